#pragma once

#include <QFlags>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

enum class TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom
};

enum TMsgDlgBtn
{
    mbYes = 0x01,
    mbNo = 0x02,
    mbOK = 0x04,
    mbCancel = 0x08,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

enum TModalResult
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// Every message box, confirmation, input box and file dialog of the program goes through this one
// service, so that tests can script the answers and read the exact texts.
class TCvPrompts
{
public:
    struct Message
    {
        QString caption;
        QString text;
        TMsgDlgType type = TMsgDlgType::mtInformation;
        TMsgDlgButtons buttons = mbOK;
        int timeoutMs = 0; // closes by itself after this long (0: stays until answered)
    };

    // A task dialog: a main instruction over its content, and one command button per choice.
    struct TaskDialog
    {
        QString caption;
        QString instruction;
        QString content;
        TMsgDlgType type = TMsgDlgType::mtWarning;
        QList<QPair<int, QString>> commands; // result, caption; the first is the default
    };

    virtual ~TCvPrompts() = default;

    // Returns the TModalResult of the button pressed.
    virtual int MessageDlg(const Message& message) = 0;
    // True when the user confirmed; value holds the text entered.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool masked = false) = 0;
    // An empty string when cancelled.
    virtual QString OpenFileName(const QString& caption, const QString& folder, const QString& filter) = 0;
    virtual QString SaveFileName(const QString& caption, const QString& fileName, const QString& filter) = 0;
    // Several files chosen at once; empty when cancelled. Without a dialog of its own, the one file
    // of OpenFileName.
    virtual QStringList OpenFileNames(const QString& caption, const QString& folder, const QString& filter);

    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, const QString& caption = QString());
    void ShowMessage(const QString& text) { MessageDlg(text, TMsgDlgType::mtInformation, mbOK); }
    void ShowError(const QString& text) { MessageDlg(text, TMsgDlgType::mtError, mbOK); }
    // Returns the result of the command chosen, or mrCancel when the dialog was closed (Escape).
    // Nobody to answer: mrCancel.
    virtual int TaskDlg(const TaskDialog& dialog);
    // A message that stays for waitMs and cannot be answered; the caller waits meanwhile.
    virtual void TimedMessage(const QString& caption, const QString& text, int waitMs);

    static TCvPrompts& Instance();
    // Takes no ownership; pass nullptr to return to the default prompts.
    static void SetInstance(TCvPrompts* prompts);
    // The prompts used while none is set: standard error until the windows install theirs.
    static void SetDefault(TCvPrompts* prompts);
    // True when prompts answers because nothing else was set.
    static bool IsDefault(const TCvPrompts* prompts);
    // "Warning", "Error", ... and the program's name for a custom message.
    static QString DefaultCaption(TMsgDlgType type);
    // The answer taken when nobody can answer: the most cautious button offered.
    static int CautiousResult(TMsgDlgButtons buttons);
};
