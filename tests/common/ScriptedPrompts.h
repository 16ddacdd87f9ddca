#pragma once

#include "CvPrompts.h"

#include <QList>
#include <QStringList>

// Prompts for tests: every message is recorded, and answers come from a queue set up beforehand.
// A prompt with no answer queued is recorded as unexpected and answered with the cautious default.
class TScriptedPrompts : public TCvPrompts
{
public:
    TScriptedPrompts() { TCvPrompts::SetInstance(this); }
    ~TScriptedPrompts() override { TCvPrompts::SetInstance(nullptr); }

    using TCvPrompts::MessageDlg;
    int MessageDlg(const Message& message) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool masked) override;
    QString OpenFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString SaveFileName(const QString& caption, const QString& fileName, const QString& filter) override;
    QStringList OpenFileNames(const QString& caption, const QString& folder, const QString& filter) override;
    // Recorded in taskDialogs and answered from the same queue as the messages (mrCancel when empty).
    int TaskDlg(const TaskDialog& dialog) override;

    void QueueAnswer(int modalResult) { m_answers.append(modalResult); }
    void QueueInput(const QString& text) { m_inputs.append(text); }
    void QueueFileName(const QString& fileName) { m_fileNames.append(fileName); }
    // One answer of several files to OpenFileNames.
    void QueueFileNames(const QStringList& fileNames) { m_fileNames.append(fileNames.join(QLatin1Char('\n'))); }

    // A real box runs the event loop while it is open; a test of code that must survive that sets
    // how long each scripted message keeps it running.
    int modalMilliseconds = 0;

    QList<Message> messages;
    QList<TaskDialog> taskDialogs;
    QStringList unexpected;
    QStringList fileFilters; // the filter of every file dialog asked for

    QStringList Texts() const;

private:
    QList<int> m_answers;
    QStringList m_inputs;
    QStringList m_fileNames;
};
