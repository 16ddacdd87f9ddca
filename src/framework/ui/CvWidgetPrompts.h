#pragma once

#include "CvPrompts.h"

#include <memory>
#include <QFileDialog>

// The prompts people see: message boxes and dialogs. Without a display (offscreen or minimal
// platform) nobody could answer, so messages go to standard error and the safe default is taken.
class TCvWidgetPrompts : public TCvPrompts
{
public:
    using TCvPrompts::MessageDlg;
    int MessageDlg(const Message& message) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool masked) override;
    QString OpenFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString SaveFileName(const QString& caption, const QString& fileName, const QString& filter) override;
    QStringList OpenFileNames(const QString& caption, const QString& folder, const QString& filter) override;
    int TaskDlg(const TaskDialog& dialog) override;
    void TimedMessage(const QString& caption, const QString& text, int waitMs) override;

    static bool IsHeadless();
    // No display and nobody scripting the answers: a modal window would wait for ever.
    static bool NobodyCanAnswer();
    // The answer taken when nobody can answer: the most cautious button offered.
    static int DefaultResult(TMsgDlgButtons buttons) { return CautiousResult(buttons); }
    // Makes the windowed prompts the default ones of the program.
    static void Install();
    // Every file dialog of the program: Qt's own dialog with icons by name only, its columns
    // readable, opening on the given absolute folder or file, else (a bare name or nothing) in the
    // folder last used in this run, else the user's home.
    static std::unique_ptr<QFileDialog> CreateFileDialog(QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode,
                                                         const QString& caption, const QString& start,
                                                         const QString& filter);
    static QString LastFolder();
};
