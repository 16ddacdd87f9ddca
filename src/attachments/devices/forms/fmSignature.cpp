#include "fmSignature.h"

#include "CvDataSet.h"
#include "CvExceptions.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "faSignatureTopaz1By5.h"
#include "ui_fmSignature.h"

#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>

void TfrmSignature::EditSignature(TCvDataSet* dataSet, const QString& fieldName)
{
    // Over the window the clerk works in, usually the modal details form.
    QWidget* owner =
        QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    const std::unique_ptr<TfrmSignature> dialog = std::make_unique<TfrmSignature>(owner);
    TfraSignatureTopaz1By5* frame = dialog->SignatureFrame();
    if (!frame)
        return;
    dialog->exec();
    if (frame->SignatureStatus() != mtAccepted)
        return;
    QBuffer* stream = frame->SignatureBMPStream();
    if (!stream)
        return;
    QImage bitmap;
    if (!bitmap.loadFromData(stream->data(), "BMP"))
        return;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buffer, "JPG"))
        throw Exception(QStringLiteral("The signature could not be stored as a JPEG image."));
    if (dataSet->State() != TDataSetState::dsEdit && dataSet->State() != TDataSetState::dsInsert)
        dataSet->Edit();
    dataSet->FieldByName(fieldName).SetValue(jpeg);
}

TfrmSignature::TfrmSignature(QWidget* parent) : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmSignature>())
{
    ui->setupUi(this);
    // Room for the hint from the start: the dialog's size is fixed when it shows.
    ui->lblSignatureHint->setMinimumHeight(ui->lblSignatureHint->fontMetrics().height());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    actAccept = new QAction(QStringLiteral("&Accept"), this);
    actCancel = new QAction(QStringLiteral("&Cancel"), this);
    connect(actAccept, &QAction::triggered, this, &TfrmSignature::actAcceptExecute);
    connect(actCancel, &QAction::triggered, this, &TfrmSignature::actCancelExecute);
    connect(ui->pbCancel, &QPushButton::clicked, actCancel, &QAction::trigger);
    AfterConstruction();
}

TfrmSignature::~TfrmSignature() = default;

void TfrmSignature::FormCreate()
{
    CreateSignatureFrame(0, alClient, QStringLiteral("Permit Applicant"), QString(), QString(), 1, 0, 1);
}

bool TfrmSignature::CreateSignatureFrame(quint8 deviceType, TAlign align, const QString& caption,
                                         const QString& signatureField, const QString& bindingField,
                                         qint16 signatureType, qint16 signaturePosition, qint16 comPort)
{
    if (deviceType != 0)
        return false;
    // Without a frame the dialog is still made; the caller then shows nothing.
    if (!RunHandler([&] { fSignatureFrame = new TfraSignatureTopaz1By5(this, comPort); }))
        return false;
    if (align == alClient)
        ui->layMain->insertWidget(0, fSignatureFrame, 1);
    fSignatureFrame->SetCaptureLabelCaption(caption);
    fSignatureFrame->SignatureField = signatureField;
    fSignatureFrame->BindingField = bindingField;
    fSignatureFrame->SignatureType = signatureType;
    fSignatureFrame->SignaturePosition = signaturePosition;
    // The stored picture carries no time stamp, a firmer line and the pad's own size.
    fSignatureFrame->SetTimeStamp(0);
    fSignatureFrame->SetPenWidth(20);
    fSignatureFrame->SetXSize(0);
    fSignatureFrame->SetYSize(0);
    fSignatureFrame->OnEnter = [frame = fSignatureFrame] { frame->btnEditClick(); };
    connect(fSignatureFrame, &TfraSignatureBase::SignatureChanged, this, &TfrmSignature::actAcceptUpdate);
    return true;
}

void TfrmSignature::FirstShow()
{
    TfraSignatureTopaz1By5* frame = fSignatureFrame;
    if (!frame) {
        CentreOnOwner();
        return;
    }
    // Cancel joins the frame's buttons, which become Accept, Clear and Cancel; Edit is not
    // needed, since the pad captures from the start.
    QHBoxLayout* buttons = frame->ButtonLayout();
    for (QPushButton* button : {frame->btnEdit(), frame->btnAccept(), frame->btnClear()})
        buttons->removeWidget(button);
    frame->btnEdit()->hide();
    buttons->addWidget(frame->btnAccept());
    buttons->addWidget(frame->btnClear());
    buttons->addWidget(ui->pbCancel);
    ui->pbCancel->raise();

    disconnect(frame->btnClear(), &QPushButton::clicked, frame, nullptr);
    connect(frame->btnClear(), &QPushButton::clicked, this, &TfrmSignature::Restart);
    disconnect(frame->btnAccept(), &QPushButton::clicked, frame, nullptr);
    connect(frame->btnAccept(), &QPushButton::clicked, actAccept, &QAction::trigger);
    frame->btnAccept()->setAutoDefault(true);
    frame->btnAccept()->setDefault(true);
    // A dialog border: as large as its contents, and no larger.
    layout()->activate();
    setFixedSize(sizeHint());
    CentreOnOwner();

    // The focus goes to the frame, and entering it starts the pad capturing. The focus comes from
    // another window, or, while this one is not yet active, does not move yet: either way the frame
    // is entered here, and the window's activation later does not start the capture over.
    frame->setFocus();
    frame->OnEnter();
    actAcceptUpdate();
}

void TfrmSignature::actAcceptUpdate()
{
    const bool enabled = fSignatureFrame && fSignatureFrame->HasSignature();
    const bool signing =
        fSignatureFrame && fSignatureFrame->SignaturePadActive() && fSignatureFrame->NumberOfTablePoints() > 0;
    actAccept->setEnabled(enabled);
    if (fSignatureFrame)
        fSignatureFrame->btnAccept()->setEnabled(enabled);
    // A quick initial leaves Accept disabled; the clerk is told why rather than left guessing.
    ui->lblSignatureHint->setText(
        signing && !enabled ? QStringLiteral("The signature is too short to accept. Sign again.") : QString());
}

void TfrmSignature::actAcceptExecute()
{
    actAcceptUpdate();
    if (!actAccept->isEnabled())
        return;
    fSignatureFrame->btnAcceptClick();
    if (fSignatureFrame->SignatureStatus() == mtAccepted)
        accept();
}

void TfrmSignature::Restart()
{
    actAcceptUpdate();
    fSignatureFrame->setFocus();
    fSignatureFrame->btnEditClick();
}

void TfrmSignature::actCancelExecute()
{
    if (fSignatureFrame)
        fSignatureFrame->btnClear()->click();
    TOrvThemeForm::reject();
}

void TfrmSignature::reject()
{
    // Esc and the window's close button cancel as the Cancel button does.
    actCancel->trigger();
}
