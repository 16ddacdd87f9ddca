/*
 * The handler lives in a function-local static built on first use; notify hands the error to it
 * or, with none set, prints its text to standard error.
 */
#include "CvErrorNotifier.h"

#include <cstdio>

namespace {
TCvErrorNotifier::Handler& handler()
{
    static TCvErrorNotifier::Handler installed;
    return installed;
}

void notify(const std::exception* error)
{
    if (handler())
        handler()(error);
    else
        std::fprintf(stderr, "Error: %s\n", error ? error->what() : "unknown exception");
}
} // namespace

void TCvErrorNotifier::Notify(const std::exception& error)
{
    notify(&error);
}

void TCvErrorNotifier::NotifyUnknown()
{
    notify(nullptr);
}

void TCvErrorNotifier::SetHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}
