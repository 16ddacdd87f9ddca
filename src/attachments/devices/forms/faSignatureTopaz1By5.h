#pragma once

#include "CvSignaturePad.h"
#include "faSignatureBase.h"

#include <functional>
#include <memory>
#include <QImage>

// The signature frame of a signature pad, with or without the 240 by 64 LCD of the one-by-five
// model: it sets the pad up, starts and stops its capture, shows the prompts on its LCD and gives
// the signature as a BMP. A signature needs more than 20 of the pad's points.
//
// The pad comes from the pad factory: the on-screen pad unless a test puts its own in its place.
class TfraSignatureTopaz1By5 : public TfraSignatureBase
{
    Q_OBJECT
public:
    using TPadFactory = std::function<std::unique_ptr<TCvSignaturePad>(qint16 comPort)>;
    // An empty factory returns to the on-screen pad.
    static void SetPadFactory(TPadFactory factory);

    TfraSignatureTopaz1By5(QWidget* owner, qint16 comPort);
    ~TfraSignatureTopaz1By5() override;

    TCvSignaturePad* SignatureComponent() const { return m_pad.get(); }
    bool LCDDevice() const { return fLCDDevice; }
    const QImage& imgSign() const { return m_imgSign; }
    const QImage& imgPlease() const { return m_imgPlease; }

    // The pad's image and tablet settings; writing refuses values beyond 16 signed bits.
    int TimeStamp() const { return Get(TCvSignaturePad::ImageTimeStamp); }
    void SetTimeStamp(int value) { Set(TCvSignaturePad::ImageTimeStamp, value); }
    int PenWidth() const { return Get(TCvSignaturePad::ImagePenWidth); }
    void SetPenWidth(int value) { Set(TCvSignaturePad::ImagePenWidth, value); }
    int XSize() const { return Get(TCvSignaturePad::ImageXSize); }
    void SetXSize(int value) { Set(TCvSignaturePad::ImageXSize, value); }
    int YSize() const { return Get(TCvSignaturePad::ImageYSize); }
    void SetYSize(int value) { Set(TCvSignaturePad::ImageYSize, value); }
    int FileFormat() const { return Get(TCvSignaturePad::ImageFileFormat); }
    void SetFileFormat(int value) { Set(TCvSignaturePad::ImageFileFormat, value); }
    int JustifyX() const { return Get(TCvSignaturePad::JustifyX); }
    void SetJustifyX(int value) { Set(TCvSignaturePad::JustifyX, value); }
    int JustifyY() const { return Get(TCvSignaturePad::JustifyY); }
    void SetJustifyY(int value) { Set(TCvSignaturePad::JustifyY, value); }
    int TabletXStart() const { return Get(TCvSignaturePad::TabletXStart); }
    void SetTabletXStart(int value) { Set(TCvSignaturePad::TabletXStart, value); }
    int TabletYStart() const { return Get(TCvSignaturePad::TabletYStart); }
    void SetTabletYStart(int value) { Set(TCvSignaturePad::TabletYStart, value); }
    int TabletXStop() const { return Get(TCvSignaturePad::TabletXStop); }
    void SetTabletXStop(int value) { Set(TCvSignaturePad::TabletXStop, value); }
    int TabletYStop() const { return Get(TCvSignaturePad::TabletYStop); }
    void SetTabletYStop(int value) { Set(TCvSignaturePad::TabletYStop, value); }
    int TabletLogicalXSize() const { return Get(TCvSignaturePad::TabletLogicalXSize); }
    void SetTabletLogicalXSize(int value) { Set(TCvSignaturePad::TabletLogicalXSize, value); }
    int TabletLogicalYSize() const { return Get(TCvSignaturePad::TabletLogicalYSize); }
    void SetTabletLogicalYSize(int value) { Set(TCvSignaturePad::TabletLogicalYSize, value); }
    int NumberOfTablePoints() const { return m_pad->NumberOfTabletPoints(); }
    // Enough points on an active pad to make a signature, not a touch of the pen.
    bool HasSignature() const;
    int TabletState() const { return Get(TCvSignaturePad::TabletState); }
    void ClearTablet() { m_pad->ClearTablet(); }

    void SetFrameSelected(bool value) override;

public slots:
    void btnEditClick() override;
    void btnAcceptClick() override;
    void btnClearClick() override;

protected:
    QBuffer* GetSignatureBMPStream() override;
    QString GetBindingInformation() override;

private:
    int Get(TCvSignaturePad::TProperty property) const { return m_pad->Value(property); }
    void Set(TCvSignaturePad::TProperty property, int value);
    void WriteLCDPictures();
    void RefreshLCD();
    void PadConnectionLost();

    std::unique_ptr<TCvSignaturePad> m_pad; // SignatureComponent
    QImage m_imgSign;
    QImage m_imgPlease;
    bool fLCDDevice = false;
};
