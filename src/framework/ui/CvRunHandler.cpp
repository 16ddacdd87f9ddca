/*
 * Sorts exceptions raised in window handlers into plain messages for the clerk or program-fault
 * reports. IsPlainMessage decides the kind. ShowOrReportError sends the error to the prompts or to
 * the error notifier. ShowOrReportCurrentException rethrows the exception being handled and routes
 * it the same way.
 */
#include "CvRunHandler.h"

#include "CvErrorNotifier.h"
#include "CvExceptions.h"
#include "CvPrompts.h"

#include <cstdio>

bool IsPlainMessage(const std::exception& error)
{
    // Only the program's own Exception class can be a plain message; a bare std::exception is
    // always reported.
    const auto* own = dynamic_cast<const Exception*>(&error);
    if (!own)
        return false;
    // These four are tested first, so they stay plain messages even where they also derive from
    // EDatabaseError.
    if (dynamic_cast<const ECvDBLockError*>(own) || dynamic_cast<const ECvConnectionLost*>(own) ||
        dynamic_cast<const ECvRecordDeleted*>(own) || dynamic_cast<const ECvServerRefusal*>(own))
        return true;
    // The server's own text of any other database error is the program's fault to report.
    return !dynamic_cast<const EDatabaseError*>(own) && !dynamic_cast<const ERangeError*>(own);
}

void ShowOrReportError(const std::exception& error, const QString& plainPrefix)
{
    if (IsPlainMessage(error))
        TCvPrompts::Instance().ShowError(plainPrefix + static_cast<const Exception&>(error).Message());
    else
        TCvErrorNotifier::Notify(error);
}

void ShowOrReportCurrentException(const QString& plainPrefix) noexcept
{
    // The outer try keeps the noexcept promise: a failure while showing or reporting goes only to
    // standard error. The bare throw needs an exception being handled, so this may only be called
    // inside a catch block.
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            ShowOrReportError(error, plainPrefix);
        } catch (...) {
            TCvErrorNotifier::NotifyUnknown();
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "An error could not be shown: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "An error could not be shown.\n");
    }
}
