#pragma once

#include "utThemeSupport.h"

#include <functional>
#include <memory>
#include <QString>

namespace Ui {
class TfrmCfgImage;
}
class TCvDBImage;

// One picture of the agency's configuration row (tblConfig), kept in its own window: loaded from
// a file or the clipboard, saved, copied or removed, each change posted at once.
class TfrmCfgImage : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmCfgImage.html")
public:
    struct TTexts
    {
        QString Caption;
        QString FieldName;
        QString RemoveCaption;
        QString RemoveQuestion;
        QString RemovedMessage;
    };

    TfrmCfgImage(const TTexts& texts, QWidget* parent);
    ~TfrmCfgImage() override;

    TCvDBImage* Image() const;

    void btnLoadClick();
    void btnSaveClick();
    void btnRemoveClick();
    void btnCopyClick();
    void btnPasteClick();

protected:
    void FormCreate() override;
    void FirstShow() override;

private:
    // Runs a button's command; an error is shown and leaves the picture as it was.
    void Guarded(void (TfrmCfgImage::*command)());
    void WithWritableImage(const std::function<void()>& change);

    std::unique_ptr<Ui::TfrmCfgImage> ui;
    TTexts m_texts;
};
