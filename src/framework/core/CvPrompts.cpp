#include "CvPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {
TCvWidgetPrompts widgetPrompts;
TCvPrompts* current = &widgetPrompts;

QMessageBox::Icon iconFor(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

QString captionFor(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
    case TMsgDlgType::mtError: return QStringLiteral("Error");
    case TMsgDlgType::mtInformation: return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom: break;
    }
    return QApplication::applicationDisplayName();
}

struct ButtonMap
{
    TMsgDlgBtn button;
    QMessageBox::StandardButton standard;
    TModalResult result;
};

const ButtonMap buttonMap[] = {
    {mbYes, QMessageBox::Yes, mrYes},       {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},          {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort}, {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};
} // namespace

int TCvPrompts::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, const QString& caption)
{
    Message message;
    message.text = text;
    message.type = type;
    message.buttons = buttons;
    message.caption = caption;
    return MessageDlg(message);
}

TCvPrompts& TCvPrompts::Instance()
{
    return *current;
}

void TCvPrompts::SetInstance(TCvPrompts* prompts)
{
    current = prompts ? prompts : &widgetPrompts;
}

bool TCvWidgetPrompts::IsHeadless()
{
    if (!qApp || !qobject_cast<QApplication*>(qApp))
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

bool TCvWidgetPrompts::NobodyCanAnswer()
{
    return IsHeadless() && &TCvPrompts::Instance() == &widgetPrompts;
}

int TCvWidgetPrompts::DefaultResult(TMsgDlgButtons buttons)
{
    for (TMsgDlgBtn cautious : {mbCancel, mbNo, mbAbort, mbOK, mbIgnore, mbRetry, mbYes}) {
        if (buttons.testFlag(cautious)) {
            for (const ButtonMap& map : buttonMap)
                if (map.button == cautious)
                    return map.result;
        }
    }
    return mrOk;
}

int TCvWidgetPrompts::MessageDlg(const Message& message)
{
    const QString caption = message.caption.isEmpty() ? captionFor(message.type) : message.caption;
    if (IsHeadless()) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(message.text));
        return DefaultResult(message.buttons);
    }
    QMessageBox box(iconFor(message.type), caption, message.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    for (const ButtonMap& map : buttonMap)
        if (message.buttons.testFlag(map.button))
            box.addButton(map.standard);
    if (message.timeoutMs > 0)
        QTimer::singleShot(message.timeoutMs, &box, [&box] { box.done(QMessageBox::Ok); });
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const ButtonMap& map : buttonMap)
        if (map.standard == pressed)
            return map.result;
    return DefaultResult(message.buttons);
}

bool TCvWidgetPrompts::InputQuery(const QString& caption, const QString& prompt, QString& value, bool masked)
{
    if (IsHeadless())
        return false;
    bool ok = false;
    const QString entered = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                                  masked ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (ok)
        value = entered;
    return ok;
}

QString TCvWidgetPrompts::OpenFileName(const QString& caption, const QString& folder, const QString& filter)
{
    if (IsHeadless())
        return QString();
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, folder, filter);
}

QString TCvWidgetPrompts::SaveFileName(const QString& caption, const QString& fileName, const QString& filter)
{
    if (IsHeadless())
        return QString();
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, fileName, filter);
}
