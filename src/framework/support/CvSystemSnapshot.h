#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The state of the machine an error report describes: computer and user, memory, disk, up time,
// processor, display, operating system and network. Read from /proc, the C library and the
// network interfaces, so it can be taken from any thread.
class TCvSystemSnapshot
{
public:
    using Items = QList<QPair<QString, QString>>;
    struct Section
    {
        QString title;
        Items items;
    };

    // Taken now. The display mode is the one last recorded by RecordDisplayMode.
    static QList<Section> Take();

    // Reads the screen's mode; call it on the user-interface thread.
    static void RecordDisplayMode();

    static QString FormatBytes(quint64 bytes);
    // When the process started, from the kernel's process table.
    static QString ProcessStartTime();
};
