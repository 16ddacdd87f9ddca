/*
 * Backs the comments dialog with its generated form: the memo's text is read and set as plain
 * text, and the read-only switch applies to the memo alone, so comments can be shown without being
 * changed.
 */
#include "fmAttachmentComments.h"

#include "ui_fmAttachmentComments.h"

TfrmAttachmentComments::TfrmAttachmentComments(QWidget* parent)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmAttachmentComments>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("wwMemoDialogComments"));
    AfterConstruction();
}

TfrmAttachmentComments::~TfrmAttachmentComments() = default;

QString TfrmAttachmentComments::Comments() const
{
    return ui->memComments->toPlainText();
}

void TfrmAttachmentComments::SetComments(const QString& comments)
{
    ui->memComments->setPlainText(comments);
}

void TfrmAttachmentComments::SetReadOnly(bool readOnly)
{
    ui->memComments->setReadOnly(readOnly);
}
