#pragma once

#include "CvVideoDevices.h"

#include <QTimer>

struct _GstDeviceMonitor;

// The computer's video cameras as GStreamer's device monitor sees them (Video/Source), played
// through v4l2src.
class TCvGstDeviceMonitor : public TCvVideoDeviceProvider
{
    Q_OBJECT
public:
    explicit TCvGstDeviceMonitor(QObject* parent = nullptr);
    ~TCvGstDeviceMonitor() override;

    QList<TCvVideoDevice> Devices() const override;

private:
    void PollBus();

    _GstDeviceMonitor* m_monitor = nullptr;
    QTimer m_busTimer;
};
