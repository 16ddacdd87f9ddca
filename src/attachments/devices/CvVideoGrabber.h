#pragma once

#include "CvVideoDevices.h"

#include <atomic>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QTimer>

struct _GstElement;

enum TCvVideoRotation
{
    rt_0_deg,
    rt_90_deg,
    rt_180_deg,
    rt_270_deg
};
enum TCvVideoSource
{
    vs_VideoCaptureDevice,
    vs_IPCamera
};
enum TCvCaptureState
{
    cs_Down,
    cs_Preview
};

// Live pictures of a connected video device or a network camera (HTTP MJPEG or RTSP through
// uridecodebin) on GStreamer, turned by videoflip and delivered as QImage frames. Starting waits
// for the first frame, so a source that gives none is down when StartPreview returns.
class TCvVideoGrabber : public QObject
{
    Q_OBJECT
public:
    explicit TCvVideoGrabber(QObject* parent = nullptr);
    ~TCvVideoGrabber() override;

    TCvVideoSource VideoSource() const { return m_source; }
    void SetVideoSource(TCvVideoSource source) { m_source = source; }

    // The connected devices, one name per line, and the chosen one (-1: none).
    QString VideoDevices() const;
    int VideoDevice() const { return m_device; }
    void SetVideoDevice(int index);
    int VideoDeviceIndex(const QString& name) const; // letter case ignored; -1 when absent
    QString VideoDeviceName() const;
    bool IsVideoDeviceConnected(int index) const;
    // Reads the devices again from the provider.
    void RefreshDevices();

    // Inputs, sizes ("640x480") and subtypes of the chosen device, one per line, and the chosen ones.
    QString VideoInputs() const;
    QString VideoSizes() const;
    QString VideoSubtypes() const;
    int VideoInput() const { return m_input; }
    int VideoSize() const { return m_size; }
    int VideoSubtype() const { return m_subtype; }
    void SetVideoInput(int index) { m_input = index; }
    void SetVideoSize(int index) { m_size = index; }
    void SetVideoSubtype(int index) { m_subtype = index; }
    int VideoInputIndex(const QString& name) const;
    int VideoSizeIndex(const QString& name) const;
    int VideoSubtypeIndex(const QString& name) const;

    QString IPCameraURL() const { return m_url; }
    void SetIPCameraURL(const QString& url) { m_url = url; }
    void SetIPCameraCredentials(const QString& userName, const QString& password);
    int ConnectionTimeoutMs() const { return m_timeoutMs; }
    void SetConnectionTimeoutMs(int milliseconds) { m_timeoutMs = milliseconds; }

    TCvVideoRotation Rotation() const { return m_rotation; }
    void SetRotation(TCvVideoRotation rotation) { m_rotation = rotation; }

    // False, with LastError, when no frame came.
    bool StartPreview();
    void StopPreview();
    // While paused, frames are not taken; the last one stays.
    void PausePreview() { m_paused = true; }
    void ResumePreview() { m_paused = false; }
    TCvCaptureState CurrentState() const { return m_pipeline && !m_failed ? cs_Preview : cs_Down; }
    QString LastError() const { return m_lastError; }

    QImage LastFrame() const;
    int VideoWidth() const;
    int VideoHeight() const;

signals:
    void FrameReady();
    // The running preview stopped by itself (device unplugged, stream ended).
    void PreviewFailed(const QString& reason);
    void DeviceArrivalOrRemoval(const QString& name, bool arrived);

private:
    QString PipelineDescription() const;
    QString LocalSourceDescription() const;
    QList<TCvVideoFormat> Formats() const;
    QStringList Sizes() const;
    QStringList Subtypes() const;
    // Takes the pipeline's messages; true when it reported an error (kept in LastError).
    bool DrainBus();
    void PollBus();
    static int OnNewSample(_GstElement* sink, void* self);
    static void OnSourceSetup(_GstElement* bin, _GstElement* source, void* self);

    TCvVideoSource m_source = vs_VideoCaptureDevice;
    QList<TCvVideoDevice> m_devices;
    int m_device = -1;
    int m_input = 0;
    int m_size = 0;
    int m_subtype = 0;
    QString m_url;
    QString m_userName;
    QString m_password;
    int m_timeoutMs = 2000;
    TCvVideoRotation m_rotation = rt_90_deg;

    _GstElement* m_pipeline = nullptr;
    QTimer m_busTimer;
    bool m_failed = false;
    QString m_lastError;
    std::atomic_bool m_paused{false};
    std::atomic_bool m_frameArrived{false};
    mutable QMutex m_frameMutex; // the streaming thread writes, the window reads
    QImage m_frame;
};
