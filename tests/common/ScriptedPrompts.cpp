/*
 * Answers the program's prompts from queues the test fills beforehand, recording each prompt;
 * message and task dialogs draw on one shared answer queue, inputs and file names on their own.
 */
#include "ScriptedPrompts.h"

#include <QEventLoop>
#include <QTimer>

int TScriptedPrompts::MessageDlg(const Message& message)
{
    messages.append(message);
    // A local event loop runs for that long before the answer, so timers and queued events fire as
    // they would while a real box is open.
    if (modalMilliseconds > 0) {
        QEventLoop modal;
        QTimer::singleShot(modalMilliseconds, &modal, &QEventLoop::quit);
        modal.exec();
    }
    if (m_answers.isEmpty()) {
        // A plain OK box needs no answer, so only a box offering other buttons counts as
        // unexpected; either way the cautious result is returned.
        if (message.buttons != TMsgDlgButtons(mbOK))
            unexpected.append(message.text);
        return TCvPrompts::CautiousResult(message.buttons);
    }
    return m_answers.takeFirst();
}

bool TScriptedPrompts::InputQuery(const QString& caption, const QString& prompt, QString& value, bool)
{
    Message message;
    message.caption = caption;
    message.text = prompt;
    messages.append(message);
    if (m_inputs.isEmpty()) {
        unexpected.append(prompt);
        // An unanswered input counts as cancelled and leaves value unchanged.
        return false;
    }
    value = m_inputs.takeFirst();
    return true;
}

QString TScriptedPrompts::OpenFileName(const QString& caption, const QString&, const QString& filter)
{
    fileFilters.append(filter);
    if (m_fileNames.isEmpty()) {
        unexpected.append(caption);
        return QString();
    }
    return m_fileNames.takeFirst();
}

QStringList TScriptedPrompts::OpenFileNames(const QString& caption, const QString& folder, const QString& filter)
{
    const QString answer = OpenFileName(caption, folder, filter);
    // An answer queued by QueueFileNames is split back on newlines; an empty answer, or none at
    // all, yields no files.
    return answer.isEmpty() ? QStringList() : answer.split(QLatin1Char('\n'));
}

QString TScriptedPrompts::SaveFileName(const QString& caption, const QString& fileName, const QString& filter)
{
    // Save dialogs use the same file-name queue and filter record as open dialogs.
    return OpenFileName(caption, fileName, filter);
}

QStringList TScriptedPrompts::Texts() const
{
    QStringList texts;
    for (const Message& message : messages)
        texts.append(message.text);
    return texts;
}

int TScriptedPrompts::TaskDlg(const TaskDialog& dialog)
{
    taskDialogs.append(dialog);
    if (m_answers.isEmpty()) {
        unexpected.append(dialog.instruction);
        return mrCancel;
    }
    return m_answers.takeFirst();
}
