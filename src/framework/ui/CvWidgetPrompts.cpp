/*
 * Shows the program's prompts as Qt windows: message boxes, task dialogs with command links, text
 * input, file dialogs and a timed notice. Each prompt first asks IsHeadless; without a display it
 * writes to standard error, falls back to the TCvPrompts base version, or returns the cautious or
 * empty answer. File dialogs are all built by CreateFileDialog. The folder of the last accepted
 * dialog is kept in g_lastFolder, and LastFolder uses it as the starting place for later dialogs
 * in the same run.
 */
#include "CvWidgetPrompts.h"

#include "CvFileIconProvider.h"

#include <QCommandLinkButton>
#include <QDialog>
#include <QGridLayout>

#include <cstdio>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

namespace {
// The single windowed prompts object that Install makes the default; NobodyCanAnswer compares the
// current prompts against its address.
TCvWidgetPrompts widgetPrompts;
// Empty until a file dialog is accepted; LastFolder falls back to the home folder while it stays
// empty.
QString g_lastFolder;

// Returns an empty list on cancel and leaves the remembered folder unchanged, so only an accepted
// dialog moves it.
QStringList runFileDialog(QFileDialog::AcceptMode mode, QFileDialog::FileMode fileMode, const QString& caption,
                          const QString& start, const QString& filter)
{
    const std::unique_ptr<QFileDialog> dialog =
        TCvWidgetPrompts::CreateFileDialog(mode, fileMode, caption, start, filter);
    if (dialog->exec() != QDialog::Accepted)
        return {};
    g_lastFolder = dialog->directory().absolutePath();
    return dialog->selectedFiles();
}

QMessageBox::Icon iconFor(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// Ties each message button flag to the Qt button it adds and the modal result it returns;
// MessageDlg walks this table both ways.
struct ButtonMap
{
    TMsgDlgBtn button;
    QMessageBox::StandardButton standard;
    TModalResult result;
};

const ButtonMap buttonMap[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};
} // namespace

// No application object, or one without widgets (a QCoreApplication or QGuiApplication), counts as
// headless just as the offscreen and minimal platforms do.
bool TCvWidgetPrompts::IsHeadless()
{
    if (!qApp || !qobject_cast<QApplication*>(qApp))
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

bool TCvWidgetPrompts::NobodyCanAnswer()
{
    // The standard-error prompts cannot answer either, display or not.
    TCvPrompts& prompts = TCvPrompts::Instance();
    // Headless matters only while these windowed prompts are installed. Other installed prompts
    // count only when they are not windowed prompts and TCvPrompts::IsDefault reports them as the
    // default.
    return (IsHeadless() && &prompts == &widgetPrompts) ||
           (!dynamic_cast<TCvWidgetPrompts*>(&prompts) && TCvPrompts::IsDefault(&prompts));
}

void TCvWidgetPrompts::Install()
{
    TCvPrompts::SetDefault(&widgetPrompts);
}

int TCvWidgetPrompts::MessageDlg(const Message& message)
{
    const QString caption = message.caption.isEmpty() ? DefaultCaption(message.type) : message.caption;
    if (IsHeadless()) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(message.text));
        return CautiousResult(message.buttons);
    }
    // The parent is the active window, or none when no window is active.
    QMessageBox box(iconFor(message.type), caption, message.text, QMessageBox::NoButton, QApplication::activeWindow());
    // Messages carry names from the data (an attachment's file name, a link): never read as markup.
    box.setTextFormat(Qt::PlainText);
    // Buttons are added in table order, whatever order the flags were given in.
    for (const ButtonMap& map : buttonMap)
        if (message.buttons.testFlag(map.button))
            box.addButton(map.standard);
    // When the time runs out, the box ends as though OK were pressed, so the table yields mrOk.
    if (message.timeoutMs > 0)
        QTimer::singleShot(message.timeoutMs, &box, [&box] { box.done(QMessageBox::Ok); });
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const ButtonMap& map : buttonMap)
        if (map.standard == pressed)
            return map.result;
    // Reached when the box closes with a button the table does not hold, for example NoButton.
    return CautiousResult(message.buttons);
}

// Lays out an icon, a larger instruction line, the content and one command link per command. The
// code bound to the clicked link is returned; closing the window any other way gives mrCancel.
int TCvWidgetPrompts::TaskDlg(const TaskDialog& dialog)
{
    if (IsHeadless())
        return TCvPrompts::TaskDlg(dialog);
    QDialog window(QApplication::activeWindow());
    window.setWindowTitle(dialog.caption.isEmpty() ? DefaultCaption(dialog.type) : dialog.caption);
    auto* layout = new QGridLayout(&window);
    auto* icon = new QLabel(&window);
    // Custom, warning and any other type all fall back to the warning icon.
    const QStyle::StandardPixmap kind = dialog.type == TMsgDlgType::mtError          ? QStyle::SP_MessageBoxCritical
                                        : dialog.type == TMsgDlgType::mtInformation  ? QStyle::SP_MessageBoxInformation
                                        : dialog.type == TMsgDlgType::mtConfirmation ? QStyle::SP_MessageBoxQuestion
                                                                                     : QStyle::SP_MessageBoxWarning;
    icon->setPixmap(window.style()->standardIcon(kind).pixmap(32, 32));
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    auto* instruction = new QLabel(dialog.instruction, &window);
    QFont big = instruction->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    instruction->setFont(big);
    instruction->setWordWrap(true);
    instruction->setTextFormat(Qt::PlainText);
    layout->addWidget(instruction, 0, 1);
    auto* content = new QLabel(dialog.content, &window);
    content->setTextFormat(Qt::PlainText);
    content->setWordWrap(true);
    layout->addWidget(content, 1, 1);
    // Stays mrCancel unless a command link sets it before the dialog is accepted.
    int result = mrCancel;
    int row = 2;
    for (const auto& [code, text] : dialog.commands) {
        auto* button = new QCommandLinkButton(text, &window);
        layout->addWidget(button, row++, 1);
        // The command code is copied into the lambda, because the structured binding only names
        // the current element of the loop.
        QObject::connect(button, &QPushButton::clicked, &window, [&window, &result, code = code] {
            result = code;
            window.accept();
        });
        // Row is 3 only right after the first command was placed at row 2, so the first command
        // becomes the default button that Enter presses.
        if (row == 3)
            button->setDefault(true);
    }
    window.setMinimumWidth(420);
    if (window.exec() != QDialog::Accepted)
        return mrCancel;
    return result;
}

bool TCvWidgetPrompts::InputQuery(const QString& caption, const QString& prompt, QString& value, bool masked)
{
    if (IsHeadless())
        return false;
    bool ok = false;
    // The value passed in is shown as the starting text. The value is left unchanged when the
    // question is cancelled.
    const QString entered = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                                  masked ? QLineEdit::Password : QLineEdit::Normal, value, &ok);
    if (ok)
        value = entered;
    return ok;
}

QString TCvWidgetPrompts::LastFolder()
{
    return g_lastFolder.isEmpty() ? QDir::homePath() : g_lastFolder;
}

std::unique_ptr<QFileDialog> TCvWidgetPrompts::CreateFileDialog(QFileDialog::AcceptMode mode,
                                                                QFileDialog::FileMode fileMode, const QString& caption,
                                                                const QString& start, const QString& filter)
{
    // A bare name or nothing: the folder the clerk last used, not the program's working folder.
    const QString path = QDir::isAbsolutePath(start) ? start : QDir(LastFolder()).filePath(start);
    auto dialog = std::make_unique<QFileDialog>(QApplication::activeWindow(), caption, path, filter);
    // Qt's widget dialog is used because the tree view and splitter looked up by object name below
    // exist only in that dialog. If either is missing, its adjustment is skipped.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // One icon provider serves every file dialog and lives for the whole program, so each dialog's
    // pointer to it stays valid.
    static TCvFileIconProvider iconProvider;
    dialog->setIconProvider(&iconProvider);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(fileMode);
    dialog->setViewMode(QFileDialog::Detail);
    if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* titles = details->header();
        titles->setStretchLastSection(false);
        // The name column takes the spare width, and the size, type and date columns keep just
        // their content width.
        titles->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < titles->count(); ++column)
            titles->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    const int charWidth = dialog->fontMetrics().averageCharWidth();
    // The dialog is about 120 average characters wide and 30 text lines tall, so its size follows
    // the font.
    dialog->resize(charWidth * 120, dialog->fontMetrics().height() * 30);
    if (auto* places = dialog->findChild<QSplitter*>(QStringLiteral("splitter")))
        places->setSizes({charWidth * 16, charWidth * 100});
    return dialog;
}

QString TCvWidgetPrompts::OpenFileName(const QString& caption, const QString& folder, const QString& filter)
{
    if (IsHeadless())
        return QString();
    // value(0) gives an empty string when the dialog was cancelled.
    return runFileDialog(QFileDialog::AcceptOpen, QFileDialog::ExistingFile, caption, folder, filter).value(0);
}

QStringList TCvWidgetPrompts::OpenFileNames(const QString& caption, const QString& folder, const QString& filter)
{
    if (IsHeadless())
        return QStringList();
    return runFileDialog(QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, caption, folder, filter);
}

QString TCvWidgetPrompts::SaveFileName(const QString& caption, const QString& fileName, const QString& filter)
{
    if (IsHeadless())
        return QString();
    return runFileDialog(QFileDialog::AcceptSave, QFileDialog::AnyFile, caption, fileName, filter).value(0);
}

void TCvWidgetPrompts::TimedMessage(const QString& Caption, const QString& Text, int waitMs)
{
    // Nobody could read the window without a display.
    if (IsHeadless()) {
        TCvPrompts::TimedMessage(Caption, Text, waitMs);
        return;
    }

    QWidget window(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window.setWindowTitle(Caption);
    const int clientWidth = 450;
    const QFontMetrics metrics(window.font());
    const int lineHeight = metrics.height();
    const int textWidth = metrics.horizontalAdvance(Text);
    // Lines are estimated from the text's one-line width. For example, 1000 pixels of text across
    // 450 gives 1000/450 = 2, plus 3, so 5 lines; any text up to 450 pixels gets 3 lines.
    const int labelHeight = textWidth > clientWidth ? (textWidth / clientWidth + 3) * lineHeight : 3 * lineHeight;
    // The window holds the label plus four more lines and 22 pixels of margin.
    window.setFixedSize(clientWidth, labelHeight + 4 * lineHeight + 22);

    auto* label = new QLabel(Text, &window);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(10, 10, clientWidth - 20, labelHeight);

    // Centred on the primary screen's free area; with no screen the window keeps the place Qt
    // gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    // Paints at once, so the notice is drawn before the waiting loop starts.
    window.repaint();

    // The caller waits, and the user cannot act meanwhile, but the window still paints.
    QEventLoop wait;
    QTimer::singleShot(waitMs, Qt::PreciseTimer, &wait, &QEventLoop::quit);
    // Timers, painting and other queued events still run during the wait; only keyboard and mouse
    // input is held back.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}
