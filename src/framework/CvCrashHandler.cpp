/*
 * Reports an exception that reached the top of the program. For exceptions of the program's own
 * Exception type it uses their message and class name, otherwise what(). Lock and edit errors are
 * shown as a plain message; everything else is announced as a fatal error.
 */
#include "CvCrashHandler.h"

#include "CvExceptions.h"
#include "CvPrompts.h"

void TCvCrashHandler::Notify(const std::exception& error)
{
    const auto* own = dynamic_cast<const Exception*>(&error);
    const QString message = own ? own->Message() : QString::fromLocal8Bit(error.what());
    // These two kinds show only their message, without the closing notice or the class name.
    if (dynamic_cast<const ECvDBLockError*>(&error) || dynamic_cast<const EDBEditError*>(&error)) {
        TCvPrompts::Instance().MessageDlg(message, TMsgDlgType::mtError, mbOK);
        return;
    }
    const QString kind = own ? own->ClassName() : QStringLiteral("std::exception");
    TCvPrompts::Instance().MessageDlg(
        QStringLiteral("The program met an error it cannot recover from and will close.\n\n%1: %2").arg(kind, message),
        TMsgDlgType::mtError, mbOK);
}

void TCvCrashHandler::NotifyUnknown()
{
    TCvPrompts::Instance().MessageDlg(QStringLiteral("The program met an unknown error and will close."),
                                      TMsgDlgType::mtError, mbOK);
}
