#pragma once

#include <functional>
#include <memory>
#include <QBuffer>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace Ui {
class TfraSignatureBase;
}
class QHBoxLayout;
class QLabel;
class QPushButton;

enum TSignatureStatus
{
    mtAccepted,
    mtNotAccepted,
    mtEditing
};

// A panel that captures one handwritten signature and hands it out as a BMP: the caption, the
// connection and signature status, Edit, Accept and Clear, and the selection border of a host with
// several signature frames. A pad-specific frame fills in the pad's part.
class TfraSignatureBase : public QWidget
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    // Status glyphs, in the order of the frame's image list.
    enum TGlyph
    {
        glAccepted,
        glNotAccepted,
        glEditing,
        glNotConnected,
        glConnected
    };

    TfraSignatureBase(QWidget* owner, qint16 comPort);
    ~TfraSignatureBase() override;

    bool FrameSelected() const { return fFrameSelected; }
    // Shows the selection border: 5 wide when selected, 1 otherwise.
    virtual void SetFrameSelected(bool value);
    TSignatureStatus SignatureStatus() const { return fSignatureStatus; }
    void SetSignatureStatus(TSignatureStatus status);
    QString CaptureLabelCaption() const { return fCaptureLabelCaption; }
    void SetCaptureLabelCaption(const QString& caption);
    TNotifyEvent UpdateSelected;
    QString BindingField;
    QString SignatureField;
    QString ExportedFile;
    qint16 SignatureType = 0;
    // 1 makes the pad's frame put the pad back to its idle state when the frame is destroyed.
    qint16 SignaturePosition = 0;
    bool FirstSignature = false;
    bool SignaturePadActive() const { return fSignaturePadActive; }
    void SetSignaturePadActive(bool active);
    qint16 ComPort() const { return fComPort; }

    // The signature as a BMP, owned by the frame and overwritten by the next call; null when
    // there is none.
    QBuffer* SignatureBMPStream() { return GetSignatureBMPStream(); }
    QString BindingInformation() { return GetBindingInformation(); }
    // The frame or one of its controls has the focus, or the frame is selected.
    bool HasFocus() const;

    // What entering the frame does; a host may put its own handler in its place.
    std::function<void()> OnEnter;

    // The glyph each status field shows, by its index in the image list.
    int ConnectionGlyph() const { return fConnectionGlyph; }
    int StatusGlyph() const { return fStatusGlyph; }
    static QPixmap Glyph(int index);

    QLabel* lblCaptureName() const;
    QPushButton* btnEdit() const;
    QPushButton* btnAccept() const;
    QPushButton* btnClear() const;
    QWidget* pnlSignature() const;
    QWidget* RzBorderSelected() const;
    QHBoxLayout* ButtonLayout() const;
    QLabel* lblConnectionStatus() const;
    QLabel* lblSignatureStatus() const;

public slots:
    virtual void btnEditClick();
    virtual void btnAcceptClick();
    virtual void btnClearClick();

signals:
    // The pad's ink or connection changed, or the status did.
    void SignatureChanged();

protected:
    virtual QBuffer* GetSignatureBMPStream() = 0;
    virtual QString GetBindingInformation() = 0;
    // The base enter handler: a frame not yet selected tells its host and becomes selected.
    void FrameEnter();
    // After a button's base handler: a frame not selected tells its host which one was clicked.
    void NotifyClickedFrame();

    QBuffer BMPStream;

private:
    void FocusChanged(QWidget* old, QWidget* now);

    std::unique_ptr<Ui::TfraSignatureBase> ui;
    bool fFrameSelected = false;
    TSignatureStatus fSignatureStatus = mtNotAccepted;
    QString fCaptureLabelCaption;
    bool fSignaturePadActive = false;
    qint16 fComPort = 0;
    int fConnectionGlyph = glNotConnected;
    int fStatusGlyph = glNotAccepted;
    bool m_focusWithin = false;
};
