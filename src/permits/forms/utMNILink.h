#pragma once

#include <QString>
#include <QWidget>

// Links to the suite's master name and business index pickers, two companion libraries loaded from
// the library folder on first use ("libMNILib.so", "libMBILib.so"). Each library shows its own
// picker window and hands back the chosen record's number.

// The picker's choice, or an empty string when nothing was chosen or a picker of that library is
// already open. An empty current number asks for a new choice; a non-empty one opens the picker
// on that record. With unload, the library is freed after the call; otherwise it stays loaded.
// Raises Exception when the library is missing, cannot be loaded or lacks an export.
QString LinkMasterNameIndex(const QString& CurrentNumber, const QString& UserName, const QString& ProgramName,
                            bool Unload);
QString LinkMasterBusinessIndex(const QString& CurrentNumber, const QString& UserName, const QString& ProgramName,
                                bool Unload);

// The steps of a link, on a module handle (nullptr while the library is not loaded).
void LoadLinkLibrary(void*& handle, const QString& fileName);
void FreeLinkLibrary(void*& handle);
void* GetLinkProc(void* handle, const QString& procName, const QString& fileName);
void SetLinkAppHandle(void* handle, const QString& fileName);
// The main window's handle once it has a window of its own, else 0: the pickers then centre on
// the screen.
WId GetAppWindowHandle();
