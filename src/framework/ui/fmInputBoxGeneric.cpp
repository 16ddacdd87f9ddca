/*
 * Asks for one line of text in a fixed-width dialog with an optional mask, length limit, forced
 * case and global-search check box. InputBoxGeneric builds the dialog under the main form and
 * keeps it reachable through frmInputBoxGeneric while it runs. It returns the text padded or cut
 * to the exact maximum length. The form's event filter takes Enter and Esc before the controls see
 * them. Without anyone to answer, the function returns at once as if the question had been
 * cancelled.
 */
#include "fmInputBoxGeneric.h"

#include "_stdlib.h"
#include "CvApplication.h"
#include "CvControlRoutines.h"
#include "CvWidgetPrompts.h"
#include "ui_fmInputBoxGeneric.h"

#include <QKeyEvent>
#include <QScreen>

#include <cstdio>

TfrmInputBoxGeneric* frmInputBoxGeneric = nullptr;

namespace {
// Client width in pixels, and the fixed heights with and without the global-search row.
constexpr int kClientWidth = 481;
constexpr int kHeightWithGlobal = 105;
constexpr int kHeightWithoutGlobal = 75;
} // namespace

TfrmInputBoxGeneric::TfrmInputBoxGeneric(QWidget* parent)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmInputBoxGeneric>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setContentsMargins(5, 5, 5, 5);
    connect(ui->btnOk, &QPushButton::clicked, this, &TfrmInputBoxGeneric::btnOKClick);
    connect(ui->edtInput, &QLineEdit::textEdited, this, &TfrmInputBoxGeneric::ApplyCharCase);
    KeepCharactersWhole(ui->edtInput);
    // The form sees the keys before its controls.
    for (QWidget* control : {static_cast<QWidget*>(ui->edtInput), static_cast<QWidget*>(ui->btnOk),
                             static_cast<QWidget*>(ui->ckGlobalSearch)})
        control->installEventFilter(this);
    SetShowGlobal(false);
    AfterConstruction();
}

TfrmInputBoxGeneric::~TfrmInputBoxGeneric() = default;

void TfrmInputBoxGeneric::SetMessage(const QString& message)
{
    ui->lblMsg->setText(message);
}

void TfrmInputBoxGeneric::SetInstruction(const QString& instruction)
{
    ui->lblInstruct->setText(instruction);
}

void TfrmInputBoxGeneric::SetMaxLength(int maxLength)
{
    // 0 or less means no practical limit: 32767 characters, the most QLineEdit allows.
    ui->edtInput->setMaxLength(maxLength > 0 ? maxLength : 32767);
}

void TfrmInputBoxGeneric::SetEditMask(const QString& editMask)
{
    if (!editMask.isEmpty())
        ui->edtInput->setInputMask(editMask);
}

void TfrmInputBoxGeneric::SetCharCase(const QString& charCase)
{
    // The case rule is applied at once to any text already present, and then to each edit through
    // ApplyCharCase.
    m_charCase = charCase;
    ApplyCharCase(ui->edtInput->text());
}

void TfrmInputBoxGeneric::SetShowGlobal(bool showGlobal)
{
    ui->ckGlobalSearch->setVisible(showGlobal);
    const int height = showGlobal ? kHeightWithGlobal : kHeightWithoutGlobal;
    // The bevel and the window are sized together, so showing the check box grows both by 30
    // pixels.
    ui->Bevel1->setGeometry(0, 0, kClientWidth, height);
    setFixedSize(kClientWidth, height);
}

QString TfrmInputBoxGeneric::Text() const
{
    return ui->edtInput->text();
}

bool TfrmInputBoxGeneric::GlobalSearch() const
{
    return ui->ckGlobalSearch->isChecked();
}

// Connected to textEdited, which fires only for the user's own edits, so the setText below does
// not call this again. The cursor position is put back because setText moves it to the end.
void TfrmInputBoxGeneric::ApplyCharCase(const QString& text)
{
    QString forced = text;
    if (m_charCase == QLatin1String("U"))
        forced = text.toUpper();
    else if (m_charCase == QLatin1String("L"))
        forced = text.toLower();
    // Leaves the text alone when the case already fits, so the edit is not reset for nothing.
    if (forced == text)
        return;
    const int cursor = ui->edtInput->cursorPosition();
    ui->edtInput->setText(forced);
    ui->edtInput->setCursorPosition(cursor);
}

void TfrmInputBoxGeneric::btnOKClick()
{
    done(mrOk);
}

void TfrmInputBoxGeneric::reject()
{
    // The window manager's close answers as Esc does.
    done(mrCancel);
}

void TfrmInputBoxGeneric::showEvent(QShowEvent* event)
{
    TOrvThemeForm::showEvent(event);
    // Centred on the screen the dialog is shown on each time it appears, then the focus goes to
    // the input.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TfrmInputBoxGeneric::FormShow()
{
    ui->edtInput->setFocus();
}

bool TfrmInputBoxGeneric::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && FormKeyPress(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return TOrvThemeForm::eventFilter(watched, event);
}

bool TfrmInputBoxGeneric::FormKeyPress(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the button confirms, as a press of the button; elsewhere it moves on.
        if (focusWidget() == ui->btnOk)
            btnOKClick();
        else
            focusNextChild();
        return true;
    case Qt::Key_Escape:
        done(mrCancel);
        return true;
    default:
        return false;
    }
}

bool InputBoxGeneric(QString& value, bool& globalSearch, const QString& caption, const QString& message,
                     const QString& charCase, const QString& editMask, int maxLength, const QString& instruction,
                     bool showGlobal)
{
    // Gives what a cancel would give: blanks of maxLength, globalSearch true and false returned.
    if (TCvWidgetPrompts::NobodyCanAnswer()) {
        std::fprintf(stderr, "%s\n", "Input box: there is no display to ask; the question is cancelled.");
        value = maxLength > 0 ? Blanks(maxLength) : QString();
        globalSearch = true;
        return false;
    }
    // The global points at the dialog only while it runs; the unique_ptr below owns and deletes
    // it.
    frmInputBoxGeneric = new TfrmInputBoxGeneric(qobject_cast<QWidget*>(TCvApplication::MainForm()));
    const std::unique_ptr<TfrmInputBoxGeneric> dialog(frmInputBoxGeneric);
    dialog->setWindowTitle(caption);
    dialog->SetMessage(message);
    dialog->SetInstruction(instruction);
    dialog->SetMaxLength(maxLength);
    dialog->SetShowGlobal(showGlobal);
    // The mask is set before the case rule, so the case is applied to the text the mask leaves.
    dialog->SetEditMask(editMask);
    dialog->SetCharCase(charCase);
    const int result = dialog->exec();
    // For example, maxLength 5 and text "AB" give "AB   ". Longer text is cut to 5, and a
    // cancelled dialog is padded the same way.
    value = maxLength > 0 ? QString(dialog->Text() + Blanks(maxLength)).left(maxLength) : QString();
    globalSearch = dialog->GlobalSearch();
    frmInputBoxGeneric = nullptr;
    // reject, Esc and the title bar close all end with mrCancel; only OK gives a different result.
    return result != mrCancel;
}

void InputBoxSimple(QString& value, const QString& caption, const QString& message, const QString& charCase,
                    const QString& editMask, int maxLength, const QString& instruction)
{
    // The check box is hidden, so its answer is dropped.
    bool globalSearch = false;
    InputBoxGeneric(value, globalSearch, caption, message, charCase, editMask, maxLength, instruction, false);
}
