/*
 * Runs one picker call from start to finish. Pick logs the call, then chooses scripted mode when
 * the script variable is set and the picker window otherwise. It turns an Exception or
 * std::exception into an empty choice, logs the answer and copies it into the caller's buffer.
 * Each path opens its own TIndexPickerSource for the call, so every call connects again.
 * SetAppHandle stores the handle that a later windowed Pick looks up as the window's parent.
 */
#include "IndexPickerLibrary.h"

#include "CvExceptions.h"
#include "CvPrompts.h"
#include "fmIndexPicker.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstring>

TIndexPickerLibrary::TIndexPickerLibrary(TIndexKind kind, const QString& libraryName, const QString& pickerName)
    : m_kind(kind), m_libraryName(libraryName), m_pickerName(pickerName), m_script(libraryName)
{
}

void TIndexPickerLibrary::SetAppHandle(std::uintptr_t handle)
{
    m_appHandle = handle;
    m_script.Log({QStringLiteral("SetAppHandle"), QString::number(handle)});
}

void TIndexPickerLibrary::WriteResult(const QString& text, char* result)
{
    if (!result)
        return;
    QByteArray bytes = text.toUtf8();
    // One byte is kept back for the terminator, so a 30-byte text keeps 24 bytes.
    qsizetype size = qMin<qsizetype>(bytes.size(), ResultBufferSize - 1);
    // Cut before a character's continuation bytes so the caller never reads half a character.
    if (size < bytes.size())
        while (size > 0 && (static_cast<unsigned char>(bytes[size]) & 0xC0) == 0x80)
            --size;
    // Worked case: when a two-byte character fills bytes 23 and 24, byte 24 is a continuation
    // byte, so size steps back to 23 and the whole character is dropped.
    std::memcpy(result, bytes.constData(), static_cast<std::size_t>(size));
    result[size] = '\0';
}

void TIndexPickerLibrary::Pick(const char* currentNumber, const char* userName, const char* programName, char* result)
{
    // Null arguments are read as empty strings, so the call is still logged and answered.
    const QString number = QString::fromUtf8(currentNumber ? currentNumber : "");
    m_script.Log({m_pickerName, number, QString::fromUtf8(userName ? userName : ""),
                  QString::fromUtf8(programName ? programName : "")});
    QString chosen;
    try {
        // Active is read on every call, so setting or clearing the variable changes the next call
        // without loading the library again.
        chosen = TIndexPickerScript::Active() ? PickScripted(number) : PickInWindow(number);
    } catch (const Exception& error) {
        m_script.Log({QStringLiteral("error"), error.Message()});
        // A suite Exception, such as a failed connection, is shown to the user under a line naming
        // the index. Other standard exceptions are only logged.
        TCvPrompts::Instance().ShowError((m_kind == TIndexKind::Names
                                              ? QStringLiteral("The master name index could not be opened.\n")
                                              : QStringLiteral("The master business index could not be opened.\n")) +
                                         error.Message());
        chosen.clear();
    } catch (const std::exception& error) {
        m_script.Log({QStringLiteral("error"), QString::fromUtf8(error.what())});
        chosen.clear();
    }
    m_script.Log({QStringLiteral("answer"), chosen});
    // Every path ends here, failures included, so a non-null buffer always gets a terminated
    // string.
    WriteResult(chosen, result);
}

void TIndexPickerLibrary::LogOpenedRecord(TIndexPickerSource& source, const QString& currentNumber)
{
    if (currentNumber.trimmed().isEmpty())
        return;
    // Exceptions from Find are not caught here; they reach Pick.
    const std::optional<TIndexRecord> record = source.Find(currentNumber);
    m_script.Log(
        {QStringLiteral("opened"), currentNumber.trimmed(), record ? record->name : QStringLiteral("(not found)")});
}

QString TIndexPickerLibrary::PickScripted(const QString& currentNumber)
{
    // The answer is taken before the source connects, so a connection that fails still uses up its
    // script line.
    const TIndexPickerScript::Answer answer = m_script.NextAnswer();
    // Reaching the index proves the connection settings work, as the window would need them.
    TIndexPickerSource source(m_kind);
    LogOpenedRecord(source, currentNumber);
    // A local event loop keeps timers and other events running during the wait, as they do while
    // the window's exec runs.
    if (answer.waitMs > 0) {
        QEventLoop loop;
        QTimer::singleShot(answer.waitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    switch (answer.kind) {
    case TIndexPickerScript::Answer::Kind::Choose:
        return answer.text;
    case TIndexPickerScript::Answer::Kind::Search: {
        // Only MaxRecords are asked for, because scripted mode needs the list and not a test of
        // whether it was cut short.
        const QList<TIndexRecord> found = source.Search(answer.text, TfrmIndexPicker::MaxRecords);
        QStringList numbers;
        for (const TIndexRecord& record : found)
            numbers.append(record.number);
        m_script.Log(QStringList{QStringLiteral("found"), QString::number(found.size())} + numbers);
        return found.isEmpty() ? QString() : found.first().number;
    }
    case TIndexPickerScript::Answer::Kind::Cancel:
        // Cancel returns empty, and so does a missing answer, which NextAnswer reports as Cancel.
        break;
    }
    return QString();
}

QString TIndexPickerLibrary::PickInWindow(const QString& currentNumber)
{
    // Without a QApplication, the thrown Exception is shown and logged by Pick, and the call
    // chooses nothing.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw Exception(QStringLiteral("The picker needs the program's windows."));
    TIndexPickerSource source(m_kind);
    TfrmIndexPicker picker(source, QWidget::find(static_cast<WId>(m_appHandle)));
    // ApplicationModal blocks the caller's other windows until the picker closes.
    picker.setWindowModality(Qt::ApplicationModal);
    picker.OpenOn(currentNumber);
    // Only btnSelectClick accepts the dialog; Esc or Cancel rejects it, which gives an empty
    // answer.
    if (picker.exec() != QDialog::Accepted)
        return QString();
    return picker.ChosenNumber();
}
