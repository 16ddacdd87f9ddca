#pragma once

#include "SuiteInstallation.h"

#include <QString>

// The suite laid out once per test program, the first time a test asks for it; every test gets a
// copy of its own. On SQLite it is a data folder whose files are copied, on PostgreSQL a database
// that CREATE DATABASE ... TEMPLATE copies (nothing stays connected to it between copies).
class TTestSuiteTemplate
{
public:
    // Copies the suite into the installation of base: on SQLite into its data folder (created if
    // missing, holding no suite database yet); on PostgreSQL in place of its database, which nobody
    // may be connected to.
    // Returns the clerks' role the copy's grants name. Raises EDatabaseError on failure.
    static QString CopyTo(const QString& base);
    // Setup of the installation of base, a copy, with the group roles of the suite it copies.
    static TSuiteInstallation InstallationOf(const QString& base);
};
