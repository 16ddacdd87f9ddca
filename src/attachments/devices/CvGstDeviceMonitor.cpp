/*
 * Lists video cameras through a GStreamer device monitor filtered to Video/Source, and reports
 * cameras as they arrive or go away. Describe turns each GstDevice into a TCvVideoDevice with a
 * v4l2src source description and a list of fixed sizes with no repeats, and Devices keeps only the
 * devices that have such a description. The constructor starts the monitor and a 500 ms timer. On
 * each tick, PollBus empties the monitor's bus into DeviceArrivalOrRemoval signals. Instance hands
 * out one provider for the process: the one given to SetInstance, or else a monitor built on first
 * use.
 */
#include "CvGstDeviceMonitor.h"

#include "CvGstInit.h"

#include <gst/gst.h>

namespace {
// Set by SetInstance; while it is null, Instance falls back to its own static monitor.
TCvVideoDeviceProvider* g_provider = nullptr;

QString DeviceName(GstDevice* device)
{
    // The display name is a newly allocated copy, so it is turned into a QString before it is
    // freed.
    gchar* name = gst_device_get_display_name(device);
    const QString result = QString::fromUtf8(name);
    g_free(name);
    return result;
}

QString SubtypeOf(const GstStructure* structure)
{
    // JPEG caps carry no format field, so they get the MJPG subtype. Raw caps give their format
    // field, for example YUY2, and anything else falls back to the media type name.
    if (gst_structure_has_name(structure, "image/jpeg"))
        return QStringLiteral("MJPG");
    if (const gchar* format = gst_structure_get_string(structure, "format"))
        return QString::fromUtf8(format);
    return QString::fromUtf8(gst_structure_get_name(structure));
}

TCvVideoDevice Describe(GstDevice* device)
{
    TCvVideoDevice result;
    result.Name = DeviceName(device);
    result.Inputs = {QStringLiteral("Camera")};
    // The path comes from device.path or, failing that, from api.v4l2.path. A device with neither
    // keeps an empty SourceDescription and is dropped by Devices.
    if (GstStructure* properties = gst_device_get_properties(device)) {
        if (const gchar* path = gst_structure_get_string(properties, "device.path"))
            result.SourceDescription = QStringLiteral("v4l2src device=\"%1\"").arg(QString::fromUtf8(path));
        else if (const gchar* path = gst_structure_get_string(properties, "api.v4l2.path"))
            result.SourceDescription = QStringLiteral("v4l2src device=\"%1\"").arg(QString::fromUtf8(path));
        gst_structure_free(properties);
    }
    if (GstCaps* caps = gst_device_get_caps(device)) {
        for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
            const GstStructure* structure = gst_caps_get_structure(caps, i);
            int width = 0;
            int height = 0;
            // Ranges of sizes are left out: a device lists the sizes it takes.
            if (!gst_structure_get_int(structure, "width", &width) ||
                !gst_structure_get_int(structure, "height", &height))
                continue;
            const TCvVideoFormat format{SubtypeOf(structure), QSize(width, height)};
            // Caps often repeat a subtype and size at several frame rates; for example, YUY2
            // 640x480 at 30 and at 15 fps gives one entry.
            bool known = false;
            for (const TCvVideoFormat& other : std::as_const(result.Formats))
                known = known || (other.Subtype == format.Subtype && other.Size == format.Size);
            if (!known)
                result.Formats.append(format);
        }
        gst_caps_unref(caps);
    }
    return result;
}
} // namespace

TCvVideoDeviceProvider& TCvVideoDeviceProvider::Instance()
{
    if (!g_provider) {
        // Built by the first call made while no provider is set, and kept for the life of the
        // process even if SetInstance is called later.
        static TCvGstDeviceMonitor monitor;
        return monitor;
    }
    return *g_provider;
}

void TCvVideoDeviceProvider::SetInstance(TCvVideoDeviceProvider* provider)
{
    g_provider = provider;
}

TCvGstDeviceMonitor::TCvGstDeviceMonitor(QObject* parent) : TCvVideoDeviceProvider(parent)
{
    // Without GStreamer the monitor stays null, so Devices returns an empty list and the timer
    // never starts, which means PollBus never runs.
    if (!CvGstInit())
        return;
    m_monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(m_monitor, "Video/Source", nullptr);
    gst_device_monitor_start(m_monitor);
    m_busTimer.setInterval(500);
    connect(&m_busTimer, &QTimer::timeout, this, &TCvGstDeviceMonitor::PollBus);
    m_busTimer.start();
}

TCvGstDeviceMonitor::~TCvGstDeviceMonitor()
{
    if (m_monitor) {
        gst_device_monitor_stop(m_monitor);
        gst_object_unref(m_monitor);
    }
}

QList<TCvVideoDevice> TCvGstDeviceMonitor::Devices() const
{
    QList<TCvVideoDevice> result;
    if (!m_monitor)
        return result;
    // The list holds a reference to each device, and g_list_free_full releases them all once they
    // are described.
    GList* devices = gst_device_monitor_get_devices(m_monitor);
    for (GList* item = devices; item; item = item->next) {
        TCvVideoDevice device = Describe(GST_DEVICE(item->data));
        if (!device.SourceDescription.isEmpty())
            result.append(device);
    }
    g_list_free_full(devices, gst_object_unref);
    return result;
}

void TCvGstDeviceMonitor::PollBus()
{
    GstBus* bus = gst_device_monitor_get_bus(m_monitor);
    // gst_bus_pop does not wait. The loop empties every queued message in one tick and stops when
    // the bus is empty.
    while (GstMessage* message = gst_bus_pop(bus)) {
        // Stays null for other message types, so only a parsed device, which is a new reference,
        // gets unreferenced below.
        GstDevice* device = nullptr;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED) {
            gst_message_parse_device_added(message, &device);
            emit DeviceArrivalOrRemoval(DeviceName(device), true);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
            gst_message_parse_device_removed(message, &device);
            emit DeviceArrivalOrRemoval(DeviceName(device), false);
        }
        if (device)
            gst_object_unref(device);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}
