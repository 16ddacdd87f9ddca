/*
 * Drives one signature pad through its property interface. The constructor connects on the frame's
 * port and, only if the pad answers, sets its image, tablet and LCD properties and marks it
 * active. Edit clears the pad and starts capture, Accept stops capture once enough points exist,
 * and Clear stops capture and wipes the pad. On LCD pads, Accept and Clear also rewrite the prompt
 * pictures. Reading the signature stops capture, has the pad render a bitmap and copies it into
 * the inherited BMPStream.
 */
#include "faSignatureTopaz1By5.h"

#include "CvBusyCursor.h"
#include "CvExceptions.h"
#include "CvPrompts.h"
#include "CvSignaturePadWidget.h"

#include <limits>
#include <optional>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>

namespace {

TfraSignatureTopaz1By5::TPadFactory& padFactory()
{
    // A function-local static, so the factory exists on first use and is shared by every frame
    // made afterwards.
    static TfraSignatureTopaz1By5::TPadFactory factory;
    return factory;
}

// More than this many points make a signature.
constexpr int kLeastPoints = 20;

// A one-bit picture for the pad's LCD, drawn black on white.
QImage lcdPicture(int width, int height, const std::function<void(QPainter&)>& draw)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    draw(painter);
    painter.end();
    // Threshold dithering leaves each pixel plain black or white for the one-bit LCD.
    return picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

} // namespace

void TfraSignatureTopaz1By5::SetPadFactory(TPadFactory factory)
{
    padFactory() = std::move(factory);
}

TfraSignatureTopaz1By5::TfraSignatureTopaz1By5(QWidget* owner, qint16 comPort) : TfraSignatureBase(owner, comPort)
{
    using P = TCvSignaturePad;
    SetSignaturePadActive(false);
    try {
        // An empty factory gives the on-screen pad widget. A factory returning null counts as an
        // error and, like any Exception here, is rethrown with the user message.
        m_pad = padFactory() ? padFactory()(comPort) : std::make_unique<TCvSignaturePadWidget>();
        if (!m_pad)
            throw Exception(QStringLiteral("No signature pad was made."));
    } catch (const Exception& error) {
        throw Exception(QStringLiteral("There was an unknown error creating the signature.  Please \r\n"
                                       "contact your system administrator.  Error: ") +
                        error.Message());
    }
    // Only a pad that is also a widget is shown, at the top left of the signature panel.
    if (auto* control = dynamic_cast<QWidget*>(m_pad.get())) {
        control->setParent(pnlSignature());
        control->move(0, 0);
        control->show();
    }
    m_pad->OnInkChanged = [this] { emit SignatureChanged(); };
    m_pad->OnConnectionLost = [this] { PadConnectionLost(); };

    m_imgPlease = lcdPicture(143, 21, [](QPainter& painter) {
        QFont font = painter.font();
        font.setPixelSize(15);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 143, 21), Qt::AlignCenter, QStringLiteral("Please Sign Below"));
    });
    m_imgSign = lcdPicture(240, 45, [](QPainter& painter) {
        painter.drawRect(0, 0, 239, 44);
        painter.drawLine(8, 26, 15, 33); // the X at the start of the line
        painter.drawLine(15, 26, 8, 33);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawLine(20, 36, 230, 36);
    });

    m_pad->SetValue(P::TabletComPort, comPort);
    // A pad that does not answer leaves the frame inactive and without an LCD, so Edit, Clear and
    // the signature reads skip it.
    if (!m_pad->TabletConnectQuery())
        return;
    fLCDDevice = m_pad->GetLCDSize() > 0;
    SetSignaturePadActive(true);
    m_pad->SetValue(P::DisplayAnnotateSize, 200);
    m_pad->SetValue(P::DisplayTimeStampSize, 200);
    m_pad->SetValue(P::DisplayAnnotate, 1);
    m_pad->SetValue(P::DisplayTimeStamp, 1);
    m_pad->SetValue(P::SaveSigInfo, 1);
    m_pad->SetValue(P::ImageFileFormat, 1);
    m_pad->SetValue(P::ImageXSize, 422);
    m_pad->SetValue(P::ImageYSize, 74);
    m_pad->SetValue(P::ImagePenWidth, 14);
    m_pad->SetValue(P::ImageTimeStamp, 1);
    m_pad->SetValue(P::JustifyY, 125);
    m_pad->SetValue(P::JustifyX, 225);
    // The plain pad signs on a smaller part of its tablet than the one with the LCD.
    if (fLCDDevice)
        m_pad->LCDSetTabletMap(0, 240, 64, 100, 0, 1900, 700);
    // Each logical size equals the span of its tablet range: 2400 - 400 = 2000 across, and 1050 -
    // 350 = 700 or 950 - 350 = 600 down.
    m_pad->SetValue(P::TabletXStart, 400);
    m_pad->SetValue(P::TabletXStop, 2400);
    m_pad->SetValue(P::TabletYStart, 350);
    m_pad->SetValue(P::TabletYStop, fLCDDevice ? 1050 : 950);
    m_pad->SetValue(P::TabletLogicalXSize, 2000);
    m_pad->SetValue(P::TabletLogicalYSize, fLCDDevice ? 700 : 600);
    if (fLCDDevice)
        RefreshLCD();
    else
        m_pad->ClearTablet();
    m_pad->SetValue(P::LCDCaptureMode, 2);
}

TfraSignatureTopaz1By5::~TfraSignatureTopaz1By5()
{
    if (SignaturePadActive() && SignaturePosition == 1) {
        if (fLCDDevice) {
            m_pad->SetValue(TCvSignaturePad::TabletState, 1);
            m_pad->SetValue(TCvSignaturePad::LCDCaptureMode, 1);
            RefreshLCD();
        }
        m_pad->SetValue(TCvSignaturePad::TabletState, 0);
    }
    // The callbacks capture this, so they are cleared before the members, the pad among them, are
    // destroyed.
    m_pad->OnInkChanged = nullptr;
    m_pad->OnConnectionLost = nullptr;
}

void TfraSignatureTopaz1By5::Set(TCvSignaturePad::TProperty property, int value)
{
    // The value is checked against qint16. For example, 40000 is above 32767, so it throws an
    // ERangeError naming the property and leaves the pad unchanged.
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        throw ERangeError(QStringLiteral("Range check error: %1 does not fit %2.")
                              .arg(value)
                              .arg(TCvSignaturePad::PropertyName(property)));
    m_pad->SetValue(property, value);
}

bool TfraSignatureTopaz1By5::HasSignature() const
{
    // An inactive pad never has a signature. An active one needs at least 21 points, because 20 is
    // not more than kLeastPoints.
    return SignaturePadActive() && m_pad->NumberOfTabletPoints() > kLeastPoints;
}

void TfraSignatureTopaz1By5::RefreshLCD()
{
    m_pad->LCDRefresh(0, 0, 0, 240, 64);
}

void TfraSignatureTopaz1By5::WriteLCDPictures()
{
    m_pad->LCDWriteBitmap(0, 2, 0, 20, 240, 44, m_imgSign);
    m_pad->LCDWriteBitmap(0, 2, 0, 0, 140, 20, m_imgPlease);
}

void TfraSignatureTopaz1By5::PadConnectionLost()
{
    // What was drawn can no longer be taken from the pad: the signature starts over once it is back.
    SetSignaturePadActive(false);
    // Only an edit in progress is undone; an accepted signature keeps its status.
    if (SignatureStatus() == mtEditing)
        SetSignatureStatus(mtNotAccepted);
}

void TfraSignatureTopaz1By5::btnEditClick()
{
    // Held in an optional so the busy cursor ends before capture starts, while an early return
    // still releases it.
    std::optional<TCvBusyCursor> busy(std::in_place);
    // The status becomes Editing even when the pad is inactive.
    TfraSignatureBase::btnEditClick();
    if (!SignaturePadActive())
        return;
    if (fLCDDevice)
        WriteLCDPictures();
    m_pad->ClearTablet();
    busy.reset();
    m_pad->SetValue(TCvSignaturePad::TabletState, 1);
    // On the LCD model the signature window starts at row 22, below the prompt; the plain pad's
    // window starts at row 0.
    if (fLCDDevice) {
        m_pad->LCDSetWindow(0, 22, 240, 40);
        m_pad->SetSigWindow(1, 0, 22, 240, 40);
    } else {
        m_pad->SetSigWindow(1, 0, 0, 240, 40);
    }
}

void TfraSignatureTopaz1By5::btnAcceptClick()
{
    const TCvBusyCursor busy;
    // Without enough points, the status stays Editing, the user is told, and the base handler does
    // not run.
    if (!HasSignature()) {
        TCvPrompts::Instance().MessageDlg(QStringLiteral("Please enter a signature to accept."),
                                          TMsgDlgType::mtInformation, mbOK);
        return;
    }
    TfraSignatureBase::btnAcceptClick();
    m_pad->SetValue(TCvSignaturePad::TabletState, 0);
    if (fLCDDevice) {
        RefreshLCD();
        WriteLCDPictures();
    }
}

void TfraSignatureTopaz1By5::btnClearClick()
{
    const TCvBusyCursor busy;
    // The base handler runs first, so the status becomes Not Accepted even on an inactive pad.
    TfraSignatureBase::btnClearClick();
    if (!SignaturePadActive())
        return;
    m_pad->SetValue(TCvSignaturePad::TabletState, 0);
    m_pad->ClearTablet();
    m_pad->ClearSigWindow(1);
    if (fLCDDevice) {
        RefreshLCD();
        WriteLCDPictures();
    }
}

QBuffer* TfraSignatureTopaz1By5::GetSignatureBMPStream()
{
    using P = TCvSignaturePad;
    // Returns null when there is no signature, which includes an inactive pad. Otherwise capture
    // stops first, so no points arrive while the bitmap is made.
    if (!HasSignature())
        return nullptr;
    m_pad->SetValue(P::TabletState, 0);
    if (m_pad->Value(P::ImageTimeStamp) != 0) {
        m_pad->SetValue(P::ImageTimeStampSize, 125);
        m_pad->SetValue(P::ImageTimeStampPosX, 1100);
        m_pad->AutoTimeStamp();
    }
    m_pad->SetValue(P::JustifyMode, 4);
    m_pad->BitMapBufferWrite();
    // The buffer is rewound, its bytes are replaced by the pad's bitmap, and it is rewound again,
    // so the caller reads the whole BMP from the start. The pad's own buffer is closed once
    // copied.
    BMPStream.seek(0);
    BMPStream.buffer() = m_pad->GetBitmapBufferBytes();
    BMPStream.seek(0);
    m_pad->BitMapBufferClose();
    return &BMPStream;
}

QString TfraSignatureTopaz1By5::GetBindingInformation()
{
    // Returns empty unless the pad is active and ExportedFile names an existing file. That file is
    // handed to the pad as key data before the signature string is read.
    if (!SignaturePadActive() || ExportedFile.isEmpty() || !QFileInfo::exists(ExportedFile))
        return QString();
    m_pad->SetValue(TCvSignaturePad::TabletState, 0);
    m_pad->SetAutoKeyData(ExportedFile);
    m_pad->AutoKeyFinish();
    m_pad->SetValue(TCvSignaturePad::EncryptionMode, 2);
    return m_pad->SigString();
}

void TfraSignatureTopaz1By5::SetFrameSelected(bool value)
{
    TfraSignatureBase::SetFrameSelected(value);
    // Any change of selection while editing ends the edit, whether the frame is being selected or
    // deselected.
    if (SignatureStatus() != mtEditing)
        return;
    // With a signature, Yes accepts and No clears; without one, the edit is cleared. The buttons
    // are clicked rather than the slots called, so the overriding handlers and the host
    // notification both run.
    if (HasSignature()) {
        const int answer = TCvPrompts::Instance().MessageDlg(QStringLiteral("Do you want to accept the ") +
                                                                 CaptureLabelCaption() + QStringLiteral(" signature?"),
                                                             TMsgDlgType::mtConfirmation, mbYes | mbNo);
        (answer == mrYes ? btnAccept() : btnClear())->click();
    } else {
        btnClear()->click();
    }
}
