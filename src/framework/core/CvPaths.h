#pragma once

#include <QString>

// Paths that came from Windows: either separator is accepted, and a name that does not exist as
// spelled is looked up again without regard to case, one folder at a time.
namespace CvPaths {
QString ToLinuxSeparators(const QString& path);
// The existing file or folder that path names, ignoring case where the exact spelling is missing;
// an empty string when there is none.
QString FindNoCase(const QString& path);
// The folder part of a file path, ending with "/".
QString IncludeTrailingDelimiter(const QString& folder);
} // namespace CvPaths
