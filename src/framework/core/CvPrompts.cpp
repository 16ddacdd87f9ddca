/*
 * Routes every prompt through whichever TCvPrompts Instance picks: the one set with SetInstance,
 * else the default, which is the standard-error implementation until SetDefault replaces it. The
 * non-virtual helpers and the base TaskDlg, TimedMessage and OpenFileNames pack their arguments
 * into a Message or a single file request and forward to the virtual methods, so a subclass need
 * only implement MessageDlg, InputQuery and the two file dialogs. The standard-error prompts print
 * caption and text and answer with CautiousResult.
 */
#include "CvPrompts.h"

#include <cstdio>
#include <QGuiApplication>

namespace {
// Until the windows install theirs: nobody can answer, so the text goes to standard error and the
// most cautious button is taken.
class TCvStandardErrorPrompts : public TCvPrompts
{
public:
    using TCvPrompts::MessageDlg;
    int MessageDlg(const Message& message) override
    {
        const QString caption = message.caption.isEmpty() ? DefaultCaption(message.type) : message.caption;
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(message.text));
        return CautiousResult(message.buttons);
    }
    // Input and file requests report cancellation: false, or an empty name.
    bool InputQuery(const QString&, const QString&, QString&, bool) override { return false; }
    QString OpenFileName(const QString&, const QString&, const QString&) override { return QString(); }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return QString(); }
};

TCvStandardErrorPrompts standardErrorPrompts;
TCvPrompts* defaultPrompts = &standardErrorPrompts;
TCvPrompts* current = nullptr;
} // namespace

QStringList TCvPrompts::OpenFileNames(const QString& caption, const QString& folder, const QString& filter)
{
    const QString fileName = OpenFileName(caption, folder, filter);
    return fileName.isEmpty() ? QStringList() : QStringList{fileName};
}

int TCvPrompts::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, const QString& caption)
{
    Message message;
    message.text = text;
    message.type = type;
    message.buttons = buttons;
    message.caption = caption;
    return MessageDlg(message);
}

int TCvPrompts::TaskDlg(const TaskDialog& dialog)
{
    // Told as a message; without command buttons of its own nobody chose one.
    Message message;
    message.caption = dialog.caption;
    message.text = dialog.instruction + QStringLiteral("\n\n") + dialog.content;
    message.type = dialog.type;
    // Only OK is offered and its answer is not used, since the dialog's commands cannot be shown
    // as message buttons; the caller always sees mrCancel.
    message.buttons = mbOK;
    MessageDlg(message);
    return mrCancel;
}

void TCvPrompts::TimedMessage(const QString& caption, const QString& text, int waitMs)
{
    Message message;
    message.caption = caption;
    message.text = text;
    message.type = TMsgDlgType::mtCustom;
    message.buttons = mbOK;
    message.timeoutMs = waitMs;
    MessageDlg(message);
}

TCvPrompts& TCvPrompts::Instance()
{
    return current ? *current : *defaultPrompts;
}

void TCvPrompts::SetInstance(TCvPrompts* prompts)
{
    current = prompts;
}

void TCvPrompts::SetDefault(TCvPrompts* prompts)
{
    // nullptr returns to the standard-error prompts, so Instance always has an object to answer.
    defaultPrompts = prompts ? prompts : &standardErrorPrompts;
}

bool TCvPrompts::IsDefault(const TCvPrompts* prompts)
{
    return !current && defaultPrompts == prompts;
}

QString TCvPrompts::DefaultCaption(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warning");
    case TMsgDlgType::mtError:
        return QStringLiteral("Error");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom:
        break;
    }
    // mtCustom, and any value outside the cases, falls back to the application's display name.
    return QGuiApplication::applicationDisplayName();
}

int TCvPrompts::CautiousResult(TMsgDlgButtons buttons)
{
    static const struct
    {
        TMsgDlgBtn button;
        TModalResult result;
    } cautiousFirst[] = {{mbCancel, mrCancel}, {mbNo, mrNo},       {mbAbort, mrAbort}, {mbOK, mrOk},
                         {mbIgnore, mrIgnore}, {mbRetry, mrRetry}, {mbYes, mrYes}};
    // The first offered button in this order wins: Yes|No gives mrNo, OK|Cancel gives mrCancel,
    // and no buttons at all give mrOk.
    for (const auto& choice : cautiousFirst)
        if (buttons.testFlag(choice.button))
            return choice.result;
    return mrOk;
}
