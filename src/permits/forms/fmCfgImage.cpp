/*
 * Implements a window that edits one picture field of the permits configuration row, with the
 * field name, captions and prompts all supplied through TTexts. The image control is bound to that
 * field when the form is created, and it stays read-only except while WithWritableImage runs a
 * load or paste. Each button command goes through Guarded, so an exception it throws reaches
 * RunHandler instead of escaping the slot. Remove clears the field and posts it at once,
 * cancelling the edit if either step throws.
 */
#include "fmCfgImage.h"

#include "CvDBImage.h"
#include "CvExceptions.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "dmPermits.h"
#include "ui_fmCfgImage.h"

TfrmCfgImage::TfrmCfgImage(const TTexts& texts, QWidget* parent)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmCfgImage>()), m_texts(texts)
{
    ui->setupUi(this);
    setWindowTitle(texts.Caption);
    ui->btnRemove->setText(texts.RemoveCaption);
    connect(ui->btnLoad, &QPushButton::clicked, this, [this] { Guarded(&TfrmCfgImage::btnLoadClick); });
    connect(ui->btnSave, &QPushButton::clicked, this, [this] { Guarded(&TfrmCfgImage::btnSaveClick); });
    connect(ui->btnRemove, &QPushButton::clicked, this, [this] { Guarded(&TfrmCfgImage::btnRemoveClick); });
    connect(ui->btnCopy, &QPushButton::clicked, this, [this] { Guarded(&TfrmCfgImage::btnCopyClick); });
    connect(ui->btnPaste, &QPushButton::clicked, this, [this] { Guarded(&TfrmCfgImage::btnPasteClick); });
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    AfterConstruction();
}

TfrmCfgImage::~TfrmCfgImage() = default;

TCvDBImage* TfrmCfgImage::Image() const
{
    return ui->dbImage;
}

void TfrmCfgImage::FormCreate()
{
    // Binding to the field named in the texts lets the same form serve any picture column of
    // tblConfig.
    ui->dbImage->SetDataField(dtmPermits->tblConfig(), m_texts.FieldName);
    // Read-only by default; only WithWritableImage lifts this, and only for one load or paste.
    ui->dbImage->SetReadOnly(true);
}

void TfrmCfgImage::FirstShow()
{
    CentreOnOwner();
    // Pasting is not offered: the Remove button takes its place.
    auto* buttons = ui->layButtons;
    buttons->removeWidget(ui->btnRemove);
    // indexOf is read after the removal, since taking Remove out of the layout can shift Paste's
    // index.
    buttons->insertWidget(buttons->indexOf(ui->btnPaste), ui->btnRemove);
    ui->btnPaste->hide();
    ui->btnClose->setFocus();
}

void TfrmCfgImage::Guarded(void (TfrmCfgImage::*command)())
{
    RunHandler([&] { (this->*command)(); });
}

void TfrmCfgImage::btnLoadClick()
{
    WithWritableImage([this] { ui->dbImage->LoadPicture(); });
}

void TfrmCfgImage::btnSaveClick()
{
    ui->dbImage->SavePicture();
}

void TfrmCfgImage::btnRemoveClick()
{
    // Any answer other than Yes leaves the field untouched.
    if (TCvPrompts::Instance().MessageDlg(m_texts.RemoveQuestion, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    TCvDataSet* config = dtmPermits->tblConfig();
    config->Edit();
    try {
        config->FieldByName(m_texts.FieldName).Clear();
        config->Post();
    } catch (const Exception&) {
        // Cancel discards the half-made edit so the dataset does not stay in edit state; the
        // rethrow lets Guarded report the error.
        config->Cancel();
        throw;
    }
    // Reached only after Post succeeded.
    TCvPrompts::Instance().MessageDlg(m_texts.RemovedMessage, TMsgDlgType::mtInformation, mbOK);
}

void TfrmCfgImage::btnCopyClick()
{
    ui->dbImage->CopyToClipboard();
}

void TfrmCfgImage::btnPasteClick()
{
    WithWritableImage([this] { ui->dbImage->PasteFromClipboard(); });
}

// Runs change with the control writable, then restores read-only whether change returns or throws;
// the catch rethrows so the caller still sees the error.
void TfrmCfgImage::WithWritableImage(const std::function<void()>& change)
{
    // The control is writable only while the user's own change is stored.
    ui->dbImage->SetReadOnly(false);
    try {
        change();
    } catch (...) {
        ui->dbImage->SetReadOnly(true);
        throw;
    }
    ui->dbImage->SetReadOnly(true);
}
