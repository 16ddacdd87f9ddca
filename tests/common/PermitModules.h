#pragma once

#include <QString>

// The program's global data modules for a test, created in the order of start-up with the given
// operating-system user (who logs in silently where the settings and the user's row allow it).
class TPermitModules
{
public:
    static void Create(const QString& osUser);
    // Frees them in reverse order, clears the globals and forgets the test's user and program file.
    static void Destroy();
};
