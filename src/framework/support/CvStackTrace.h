#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A thread's stack as return addresses, and those addresses read back as function, source file
// and line from the program's symbols and debugging information.
//
// Every C++ throw of the process records the stack where it happened, so an error caught far
// from its origin is still reported with the frames that raised it.
class TCvStackTrace
{
public:
    using Addresses = QList<quintptr>;

    // The calling thread's stack, innermost first, without this routine's own frame.
    static Addresses Capture();
    // The stack recorded when the exception object at thrownObject was thrown on this thread
    // (nullptr: the latest throw); empty when it is not among the latest throws.
    static Addresses ThrowSite(const void* thrownObject);

    // One line per frame: "#n function at file:line (module)", as far as the symbols tell.
    static QStringList Resolve(const Addresses& addresses);

    // As Resolve, for a process that is gone: its modules as its memory map listed them (the text
    // of /proc/<pid>/maps), read from their files here. Frames of the program file stay bare
    // addresses when the file no longer has programBuildId (hex); programChanged then says so.
    static QStringList ResolveRecorded(const Addresses& addresses, const QByteArray& maps, const QString& program,
                                       const QString& programBuildId, bool* programChanged = nullptr);
    // The running program's build id in hex; empty when it was built without one.
    static QString ProgramBuildId();

    // Async-signal-safe: fills frames with the running thread's return addresses.
    static int CaptureRaw(void** frames, int capacity);
};

// From this call on, every throw records its stack (ThrowSite). Defined beside the throw hook, so
// the call is what links the hook into a program.
void InstallThrowRecording() noexcept;
