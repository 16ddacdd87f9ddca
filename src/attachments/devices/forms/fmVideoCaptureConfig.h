#pragma once

#include "CvIPCameraSettings.h"
#include "utThemeSupport.h"

#include <memory>
#include <QTimer>

namespace Ui {
class TfrmVideoCaptureConfig;
}

class TCvSQLDatabase;
class QComboBox;

// Chooses the picture source of the capture window: a connected video device with its input,
// size and subtype, or one of the agency's network cameras with its URL and credentials; adds
// and removes network cameras, which reach the table only when the dialog closes with OK.
class TfrmVideoCaptureConfig : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmVideoCaptureConfig.html")
public:
    // The cameras are read through connection, or the server access module's configuration
    // connection when none is given.
    explicit TfrmVideoCaptureConfig(QWidget* parent = nullptr, TCvSQLDatabase* connection = nullptr);
    ~TfrmVideoCaptureConfig() override;

    static const QString AddIPCameraEntry;

    QStringList VideoDevices() const;
    // The connected devices, one per line: checks them against the cameras and rebuilds the list.
    void SetVideoDevicesText(const QString& text);
    int VideoDevice() const;
    void SetVideoDevice(int index);
    QString DeviceName() const { return m_deviceName; }
    void SetDeviceName(const QString& name);

    QStringList VideoInputs() const;
    QStringList VideoSizes() const;
    QStringList VideoSubtypes() const;
    void SetVideoInputs(const QStringList& entries, int selected);
    void SetVideoSizes(const QStringList& entries, int selected);
    void SetVideoSubtypes(const QStringList& entries, int selected);
    int VideoInput() const;
    int VideoSize() const;
    int VideoSubtype() const;

    TCvIPCameraSettings* IPCameras() const { return m_ipCameras.get(); }
    bool IsIpCamera() const { return m_isIpCamera; }

    void FillDeviceList();
    void ShowIPCameraPanel();

    void done(int result) override;

signals:
    // The device or camera chosen in the list, by name.
    void VideoDeviceChanged(const QString& deviceName);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cbVideoDeviceActivated(int index);
    void btnDeleteIPCameraClick();
    void AddIPCamera();
    void StoreIPCameraFields();
    static void FillList(QComboBox* list, const QStringList& entries, int selected);

    std::unique_ptr<Ui::TfrmVideoCaptureConfig> ui;
    QString m_openingDeviceName;
    QString m_deviceName;
    std::unique_ptr<TCvIPCameraSettings> m_ipCameras;
    bool m_isIpCamera = false;
    QString m_videoGrabberDevices;
    QTimer m_comboBoxTimer;
};
