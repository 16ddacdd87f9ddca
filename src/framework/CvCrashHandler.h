#pragma once

#include <exception>

// Where an exception that reached the top of the program ends up. Lock refusals and data-entry
// errors are plain messages; anything else is reported as a failure of the program.
class TCvCrashHandler
{
public:
    static void Notify(const std::exception& error);
    static void NotifyUnknown();
};
