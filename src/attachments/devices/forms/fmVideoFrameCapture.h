#pragma once

#include "CvVideoGrabber.h"
#include "utThemeSupport.h"

#include <memory>
#include <QByteArray>
#include <QImage>

namespace Ui {
class TfrmVideoFrameCapture;
}

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class TCvSQLDatabase;
class TCvVideoSettingsStorage;
class TfrmVideoCaptureConfig;

// Shows the live picture of a connected video device or of a network camera, freezes one frame,
// turns the picture and changes the source; on OK the frozen frame is read as JPEG. The choice of
// source is kept per computer in the settings store the caller gives; a network camera's rotation
// is kept with the camera.
class TfrmVideoFrameCapture : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmVideoFrameCapture.html")
public:
    explicit TfrmVideoFrameCapture(QWidget* parent = nullptr, TCvSQLDatabase* configConnection = nullptr);
    ~TfrmVideoFrameCapture() override;

    TCvVideoSettingsStorage* SettingsStorage() const { return m_settingsStorage; }
    void SetSettingsStorage(TCvVideoSettingsStorage* storage) { m_settingsStorage = storage; }
    bool AnsiNistFrontal() const { return m_ansiNistFrontal; }
    void SetAnsiNistFrontal(bool on);
    int RotationAngle() const { return m_rotationAngle; }
    void SetRotationAngle(int degrees) { m_rotationAngle = degrees; }

    QString VideoDeviceName() const;
    void SetVideoDeviceName(const QString& name);
    QString VideoInputName() const;
    void SetVideoInputName(const QString& name);
    QString VideoSizeName() const;
    void SetVideoSizeName(const QString& name);
    QString VideoSubtypeName() const;
    void SetVideoSubtypeName(const QString& name);

    // The frozen frame as JPEG; empty when none was frozen.
    QByteArray JPEGImage() const;
    QImage Picture() const { return m_picture; }

    TfrmVideoCaptureConfig* VideoCaptureConfig() const { return m_config; }
    TCvVideoGrabber* Grabber() const { return m_grabber; }

    // The status panes' texts for the video or the guide of the current frame.
    QStringList StatusTexts() const;
    void UpdateStatus();

    void done(int result) override;

public slots:
    void actFreezeExecute();
    void actLiveExecute();
    void actSaveExecute();
    void actRotateRightExecute();
    void actRotateLeftExecute();
    void actVideoConfigurationExecute();
    void actVideoCardInfoExecute();

protected:
    void FirstShow() override;
    bool CheckCameraState();
    void RestartPreview();

private:
    void LoadSettings();
    void SaveSettings();
    void SetupIPCamera();
    void ApplyRotation();
    void ReadRotation();
    void RefreshVideoDevices();
    void FillVideoFormats();
    QString ConnectedVideoDevices() const;
    void StartPreview();
    void FrameArrived();
    void PreviewFailed();
    void DeviceArrivalOrRemoval(const QString& name, bool arrived);
    void StoreCameraRotation();
    void SetStatusPaneStyle(QLabel* pane, bool compliant);

    std::unique_ptr<Ui::TfrmVideoFrameCapture> ui;
    TCvVideoGrabber* m_grabber = nullptr;
    TfrmVideoCaptureConfig* m_config = nullptr;
    TCvVideoSettingsStorage* m_settingsStorage = nullptr;
    bool m_ansiNistFrontal = false;
    int m_rotationAngle = 90;
    QImage m_picture;
    mutable QByteArray m_jpeg;
    bool m_failureShown = false;

    QMenu* m_configMenu = nullptr;
    QAction* m_actFreeze = nullptr;
    QAction* m_actLive = nullptr;
    QAction* m_actSave = nullptr;
    QAction* m_actCancel = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_panes[3] = {};
};
