#pragma once

#include <QString>

// The temporary folder and names that no file has yet, for copies of opened attachments and
// working files of recordings.

// The operating system's folder for temporary files; with AddDelimiter it ends in "/".
QString GetTempFolder(bool AddDelimiter);

// A private folder of this run inside the system's temporary folder, created at first use and
// removed with everything in it when the program ends. Copies made for other programs go here,
// so that no other user can predict or replace them, and none are left behind.
QString GetRunTempFolder(bool AddDelimiter);

// FileName itself when no file has that name, else FileName with " (2)", " (3)", ... before its
// extension, always counted from the original name. With InTempFolder the name is placed in the
// run's temporary folder first.
QString MakeUniqueFileName(const QString& FileName, bool InTempFolder);
