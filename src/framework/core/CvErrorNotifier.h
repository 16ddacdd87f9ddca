#pragma once

#include <exception>
#include <functional>

// Where code below the windows hands an error it cannot handle itself: the program's crash
// handler once it is installed, standard error before.
class TCvErrorNotifier
{
public:
    // Called with the error, or with null for an exception of unknown type.
    using Handler = std::function<void(const std::exception* error)>;

    static void Notify(const std::exception& error);
    static void NotifyUnknown();
    // An empty handler returns to standard error.
    static void SetHandler(Handler handler);
};
