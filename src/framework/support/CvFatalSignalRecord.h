#pragma once

#include "CvStackTrace.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class TCvCrashReport;

// What a fatal signal leaves behind. The handler may do only what is safe in a signal handler, so
// it writes the bare facts into a file of its own in the report folder: the signal, the raw stack,
// the program's build id and the process's memory map. The next start reads each such file back
// and makes the ordinary error report of it, with the stack named through the recorded map.
class TCvFatalSignalRecord
{
public:
    // Prepares the handler's file name, the build id and the alternate stack (for a stack
    // overflow) and installs the handler for the fatal signals. Call once the report folder is
    // known; calling again takes a new folder.
    static void InstallHandler(const QString& reportFolder);

    // The records left in folder by earlier runs, oldest first.
    static QStringList PendingFiles(const QString& folder);

    // Reads a record; false (with the reason in error) when the file is none.
    bool Load(const QString& fileName, QString& error);

    int Signal() const { return m_signal; }
    QString SignalName() const;
    QDateTime Time() const { return m_time; }
    qint64 ProcessId() const { return m_pid; }
    // The report: the signal as its class, the stack named by function, file and line as far as
    // the program files on this machine still match the crashed ones.
    TCvCrashReport Report() const;

private:
    QStringList ResolvedStack() const;

    int m_signal = 0;
    bool m_fault = false;
    quint64 m_address = 0;
    qint64 m_pid = 0;
    QDateTime m_time;
    QString m_program;
    QString m_buildId;
    TCvStackTrace::Addresses m_stack;
    QByteArray m_maps;
};
