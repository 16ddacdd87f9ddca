#pragma once

#include <QString>

// The pickers' scripted mode, which lets tests run them without a window.
//
// PR_PICKER_LOG names a file to which every call into a picker library is appended as one line of
// tab-separated fields: the library, the entry point and its arguments ("MNILib", "SetAppHandle",
// the handle; "MNILib", "MasterNameIndex_Linked", current number, user, program), followed by the
// lines the picker adds about what it did ("opened", "found", "answer").
//
// PR_PICKER_SCRIPT names a file of answers, one per picker call, each line starting with the
// library it is meant for ("MNILib:" or "MBILib:"); a library takes (and removes) its first line
// and shows no window while the variable is set. An answer is one of:
//   choose <text>      returns the text after "choose " as it stands (blanks included)
//   search <text>      searches as a clerk typing the text would and returns the first record's
//                      number, or nothing when none matches
//   cancel             returns nothing
// and may be preceded by "wait <milliseconds> ", during which the event loop runs as it does
// while a picker window is open. With no answer left, the picker returns nothing.
class TIndexPickerScript
{
public:
    struct Answer
    {
        enum class Kind
        {
            Choose,
            Search,
            Cancel
        };
        Kind kind = Kind::Cancel;
        QString text;
        int waitMs = 0;
    };

    explicit TIndexPickerScript(const QString& libraryName) : m_libraryName(libraryName) {}

    static bool Active();
    // The next answer meant for this library, taken out of the script; Cancel when none is left.
    Answer NextAnswer();
    // Appends one line to the call log, when there is one.
    void Log(const QStringList& fields) const;

    static Answer ParseAnswer(const QString& line);

private:
    QString m_libraryName;
};
