/*
 * Shows an error to the user as described by a TCvCrashDialogRequest, and returns the user's
 * choices as a TCvCrashDialogAnswer. The constructor configures every control from the request.
 * Execute runs the dialog modally and reads Answer after exec returns. An optional countdown ticks
 * once a second through CountDown, which presses Continue when it reaches zero; any interaction
 * calls StopCountDown, which cancels it. The answer comes from the checkbox states and
 * m_terminate, which the Continue and Terminate buttons set.
 */
#include "fmCrashDialog.h"

#include "CvApplication.h"
#include "ui_fmCrashDialog.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyle>

TfrmCrashDialog::TfrmCrashDialog(const TCvCrashDialogRequest& request, QWidget* parent)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmCrashDialog>()), m_request(request)
{
    ui->setupUi(this);
    // No minimize or maximize button; the window stays on top only when the request asks for it.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (request.topMost)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    if (!TCvApplication::Title().isEmpty())
        setWindowTitle(TCvApplication::Title());
    ui->imgError->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));

    ui->lblException->setText(request.exceptionClass);
    ui->lblMessage->setText(request.message);
    // No report file means saving failed; a repeated error made no new report; otherwise the saved
    // path is shown.
    if (request.reportFile.isEmpty())
        ui->lblReportFile->setText(QStringLiteral("The error report could not be saved."));
    else if (request.repeated)
        ui->lblReportFile->setText(QStringLiteral("This error was reported before; no new report was made."));
    else
        ui->lblReportFile->setText(QStringLiteral("The error report was saved as \"%1\".").arg(request.reportFile));
    ui->memDetails->setPlainText(request.reportText);
    // The Details button is hidden when there is no report text to reveal.
    ui->btnDetails->setVisible(request.showDetailsButton && !request.reportText.isEmpty());
    ui->chkSendErrorReport->setVisible(request.showSendOption);
    // The box is checked only when the send option is shown and the request asks for it.
    ui->chkSendErrorReport->setChecked(request.showSendOption && request.sendChecked);
    ui->chkAttachScreenshot->setVisible(request.showSendOption && request.showScreenshotOption);
    ui->chkAttachScreenshot->setChecked(request.screenshotChecked);
    // A screenshot can be chosen only while sending is checked; the toggled handler below keeps
    // the two in step.
    ui->chkAttachScreenshot->setEnabled(ui->chkSendErrorReport->isChecked());
    ui->lblReproduce->setVisible(request.showReproduceText);
    ui->memReproduce->setVisible(request.showReproduceText);
    ui->btnTerminate->setVisible(request.showTerminateButton);

    connect(ui->btnDetails, &QPushButton::clicked, this, &TfrmCrashDialog::btnDetailsClick);
    connect(ui->btnContinue, &QPushButton::clicked, this, &TfrmCrashDialog::btnContinueClick);
    connect(ui->btnTerminate, &QPushButton::clicked, this, &TfrmCrashDialog::btnTerminateClick);
    // Any change to the user's choices stops the countdown.
    connect(ui->chkSendErrorReport, &QCheckBox::toggled, this, [this](bool send) {
        ui->chkAttachScreenshot->setEnabled(send);
        StopCountDown();
    });
    connect(ui->chkAttachScreenshot, &QCheckBox::toggled, this, &TfrmCrashDialog::StopCountDown);
    connect(ui->memReproduce, &QPlainTextEdit::textChanged, this, &TfrmCrashDialog::StopCountDown);

    // An autoCloseSecs of zero or less starts no timer, and the caption carries no count.
    m_secondsLeft = request.autoCloseSecs;
    m_countDown.setInterval(1000);
    connect(&m_countDown, &QTimer::timeout, this, &TfrmCrashDialog::CountDown);
    if (m_secondsLeft > 0)
        m_countDown.start();
    UpdateContinueCaption();
    AfterConstruction();
    // The report is laid out in columns of text.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A fixed-pitch font keeps the report's columns aligned, at the same point size as the
    // dialog's font.
    fixed.setPointSizeF(font().pointSizeF());
    ui->memDetails->setFont(fixed);
}

TfrmCrashDialog::~TfrmCrashDialog() = default;

TCvCrashDialogAnswer TfrmCrashDialog::Answer() const
{
    TCvCrashDialogAnswer answer;
    // With the send option hidden, send is false whatever the checkbox holds.
    answer.send = m_request.showSendOption && ui->chkSendErrorReport->isChecked();
    // A screenshot is attached only when the report is sent.
    answer.attachScreenshot = answer.send && ui->chkAttachScreenshot->isChecked();
    answer.terminate = m_terminate;
    answer.reproduceText = ui->memReproduce->toPlainText().trimmed();
    return answer;
}

TCvCrashDialogAnswer TfrmCrashDialog::Execute(const TCvCrashDialogRequest& request)
{
    // The parent may be null when no window is active.
    TfrmCrashDialog dialog(request, QApplication::activeWindow());
    dialog.exec();
    return dialog.Answer();
}

void TfrmCrashDialog::btnDetailsClick()
{
    StopCountDown();
    // Toggles the details pane, and adjustSize refits the dialog to it.
    const bool show = !ui->memDetails->isVisible();
    ui->memDetails->setVisible(show);
    ui->btnDetails->setText(show ? QStringLiteral("&Details <<") : QStringLiteral("&Details >>"));
    adjustSize();
}

void TfrmCrashDialog::btnContinueClick()
{
    m_terminate = false;
    accept();
}

void TfrmCrashDialog::btnTerminateClick()
{
    m_terminate = true;
    accept();
}

void TfrmCrashDialog::CountDown()
{
    // With autoCloseSecs 3, the caption counts (3), (2), (1), and the third tick reaches 0 and
    // continues.
    if (--m_secondsLeft <= 0) {
        StopCountDown();
        btnContinueClick();
        return;
    }
    UpdateContinueCaption();
}

void TfrmCrashDialog::StopCountDown()
{
    // Does nothing when the timer is not running.
    if (!m_countDown.isActive())
        return;
    m_countDown.stop();
    // Zero makes the caption drop its count.
    m_secondsLeft = 0;
    UpdateContinueCaption();
}

void TfrmCrashDialog::UpdateContinueCaption()
{
    ui->btnContinue->setText(m_secondsLeft > 0 ? QStringLiteral("&Continue (%1)").arg(m_secondsLeft)
                                               : QStringLiteral("&Continue"));
}
