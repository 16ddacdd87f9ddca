#pragma once

#include "IndexPickerScript.h"
#include "IndexPickerSource.h"

#include <cstdint>
#include <QString>

// What one picker library does behind its two entry points: it keeps the caller's window handle,
// and runs a picker call either through the picker window or, in scripted mode, from the script.
// Nothing escapes as an exception: a failure is shown and the call chooses nothing.
class TIndexPickerLibrary
{
public:
    TIndexPickerLibrary(TIndexKind kind, const QString& libraryName, const QString& pickerName);

    void SetAppHandle(std::uintptr_t handle);
    // Writes the chosen number, or an empty string, into result (25 bytes, always terminated).
    void Pick(const char* currentNumber, const char* userName, const char* programName, char* result);

    static constexpr int ResultBufferSize = 25;
    // Copies text into a result buffer: at most 24 bytes, never a partial character, terminated.
    static void WriteResult(const QString& text, char* result);

private:
    QString PickScripted(const QString& currentNumber);
    QString PickInWindow(const QString& currentNumber);
    // Logs the record a picker opened on, as the window would show it.
    void LogOpenedRecord(TIndexPickerSource& source, const QString& currentNumber);

    TIndexKind m_kind;
    QString m_libraryName;
    QString m_pickerName;
    std::uintptr_t m_appHandle = 0;
    TIndexPickerScript m_script;
};

// Entry points are plain C functions with these names, exported by the libraries only.
#define PR_PICKER_EXPORT extern "C" __attribute__((visibility("default")))
