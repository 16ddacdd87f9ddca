#pragma once

#include <QString>

// The suite's library folder: the settings file's LibPath, ending with "/". The companion libraries
// (report library, index pickers) are loaded from it. Raises EIniFileException when the settings
// file cannot be found or read.
QString GetLibraryFolder();
