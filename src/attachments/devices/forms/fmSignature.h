#pragma once

#include "utThemeSupport.h"

#include <memory>
#include <QAction>
#include <QString>

namespace Ui {
class TfrmSignature;
}
class TCvDataSet;
class TfraSignatureTopaz1By5;

// "Permit Signature": the applicant signs on the pad, and Accept writes the signature as a JPEG
// image into a blob field of a data set, which the caller posts. The pad starts capturing as soon
// as the dialog shows; Clear erases and starts again, Cancel (or Esc) keeps nothing.
class TfrmSignature : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmSignature.html")
public:
    enum TAlign
    {
        alNone,
        alClient
    };

    // Shows the dialog; an accepted signature goes into the field as JPEG data, with the data set
    // put into edit unless it already edits or inserts. The record is not posted. Errors of the
    // data set (a lock held elsewhere) reach the caller with the field as it was.
    static void EditSignature(TCvDataSet* dataSet, const QString& fieldName);

    explicit TfrmSignature(QWidget* parent = nullptr);
    ~TfrmSignature() override;

    // Makes the frame of a pad (device type 0, the only kind); false when none could be made.
    bool CreateSignatureFrame(quint8 deviceType, TAlign align, const QString& caption, const QString& signatureField,
                              const QString& bindingField, qint16 signatureType, qint16 signaturePosition,
                              qint16 comPort);
    TfraSignatureTopaz1By5* SignatureFrame() const { return fSignatureFrame; }

    QAction* actAccept;
    QAction* actCancel;

public slots:
    void reject() override;

protected:
    void FormCreate() override;
    void FirstShow() override;

private:
    void actAcceptUpdate();
    void actAcceptExecute();
    void actCancelExecute();
    void Restart();

    std::unique_ptr<Ui::TfrmSignature> ui;
    TfraSignatureTopaz1By5* fSignatureFrame = nullptr;
};
