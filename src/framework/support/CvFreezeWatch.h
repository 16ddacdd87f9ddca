#pragma once

#include "CvStackTrace.h"

#include <functional>

// Watches the user-interface thread from a thread of its own: a call queued to it every little
// while must be answered within the time limit. When it is not, the frozen thread's stack is
// taken and handed to onFreeze (on the watching thread), once per freeze.
class TCvFreezeWatch
{
public:
    using FreezeHandler = std::function<void(const TCvStackTrace::Addresses& userInterfaceStack, int seconds)>;

    // Call on the user-interface thread; a running watch is stopped first.
    static void Start(int timeoutMs, FreezeHandler onFreeze);
    static void Stop();
    static bool Running();
};
