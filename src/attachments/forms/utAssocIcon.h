#pragma once

#include <QIcon>
#include <QString>

// The icon the desktop shows for a file's type, found by its name: an existing ".ico" file is its
// own icon; any other name takes the icon theme's picture for the MIME type its extension names.
// A null icon when none is found (an unknown type, or no icon theme installed).
QIcon GetFileTypeIcon(const QString& FileName);
