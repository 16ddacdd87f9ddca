#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

// One picture format a local video device offers: the subtype (pixel format, "YUY2", "MJPG", ...)
// and the frame size.
struct TCvVideoFormat
{
    QString Subtype;
    QSize Size;
};

// A video device connected to the computer: its name, the GStreamer source element that plays
// it (as gst-launch-1.0 writes it) and what it offers.
struct TCvVideoDevice
{
    QString Name;
    QString SourceDescription;
    QStringList Inputs;
    QList<TCvVideoFormat> Formats;
};

// The connected video devices and their arrival and removal.
class TCvVideoDeviceProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QList<TCvVideoDevice> Devices() const = 0;

    // The computer's own devices, unless tests have put a provider in place (not owned).
    static TCvVideoDeviceProvider& Instance();
    static void SetInstance(TCvVideoDeviceProvider* provider);

signals:
    void DeviceArrivalOrRemoval(const QString& name, bool arrived);
};
