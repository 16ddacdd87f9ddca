/*
 * Declares the comments dialog, a themed form that owns its generated widgets through ui; a caller
 * sets the text and the read-only state and reads the edited text back through Comments.
 */
#pragma once

#include "utThemeSupport.h"

#include <memory>

namespace Ui {
class TfrmAttachmentComments;
}

// The memo dialog in which an attachment's comments are edited.
class TfrmAttachmentComments : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmAttachmentComments.html")
public:
    explicit TfrmAttachmentComments(QWidget* parent = nullptr);
    ~TfrmAttachmentComments() override;

    QString Comments() const;
    void SetComments(const QString& comments);
    void SetReadOnly(bool readOnly);

private:
    std::unique_ptr<Ui::TfrmAttachmentComments> ui;
};
