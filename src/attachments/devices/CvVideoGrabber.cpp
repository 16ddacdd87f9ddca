/*
 * Previews a local video device or an IP camera through a GStreamer pipeline and keeps the latest
 * picture as an RGB32 image. The device list comes from TCvVideoDeviceProvider and is read again
 * on each arrival or removal. The chosen device, input, size and subtype are kept as indexes into
 * that list and into the lists derived from it. StartPreview builds the pipeline text, starts it,
 * and waits for a first picture, an error or the time limit. After a successful start, a 100 ms
 * timer drains the bus and stops the preview on an error or end of stream. Pictures arrive on
 * GStreamer's streaming thread in OnNewSample, so m_frame is guarded by m_frameMutex.
 */
#include "CvVideoGrabber.h"

#include "CvGstInit.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QUrl>

namespace {
// videoflip's older "method" property is ignored by some versions; the direction is not.
const char* FlipDirection(TCvVideoRotation rotation)
{
    // Maps the rotation to videoflip's video-direction names. Any value not listed falls back to
    // identity.
    switch (rotation) {
    case rt_0_deg:
        return "identity";
    case rt_90_deg:
        return "90r";
    case rt_180_deg:
        return "180";
    case rt_270_deg:
        return "90l";
    }
    return "identity";
}

// Writes a size such as "640x480". LocalSourceDescription splits this text apart again.
QString SizeName(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Returns the first case-insensitive match, or -1 when there is none.
int IndexOf(const QStringList& list, const QString& name)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool HasProperty(GstElement* element, const char* name)
{
    // Checked first so that g_object_set is used only with names the element has; GLib warns about
    // unknown properties.
    return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}
} // namespace

TCvVideoGrabber::TCvVideoGrabber(QObject* parent) : QObject(parent)
{
    CvGstInit();
    // The list is refreshed before the signal is passed on, so listeners already see the new
    // devices. The refresh at the end selects the first device, when there is one.
    connect(&TCvVideoDeviceProvider::Instance(), &TCvVideoDeviceProvider::DeviceArrivalOrRemoval, this,
            [this](const QString& name, bool arrived) {
                RefreshDevices();
                emit DeviceArrivalOrRemoval(name, arrived);
            });
    m_busTimer.setInterval(100);
    connect(&m_busTimer, &QTimer::timeout, this, &TCvVideoGrabber::PollBus);
    RefreshDevices();
}

TCvVideoGrabber::~TCvVideoGrabber()
{
    StopPreview();
}

// The current device stays selected by name when it is still present. Otherwise the first device
// is taken, or -1 when there are none. The input, size and subtype are reset whenever the index
// changes. For example, with [A, B] and B selected, removing A moves B from 1 to 0, so its size
// and subtype go back to the first.
void TCvVideoGrabber::RefreshDevices()
{
    const QString current = VideoDeviceName();
    m_devices = TCvVideoDeviceProvider::Instance().Devices();
    int index = current.isEmpty() ? -1 : VideoDeviceIndex(current);
    if (index < 0 && !m_devices.isEmpty())
        index = 0;
    if (index != m_device || current.isEmpty())
        SetVideoDevice(index);
}

QString TCvVideoGrabber::VideoDevices() const
{
    QStringList names;
    for (const TCvVideoDevice& device : m_devices)
        names.append(device.Name);
    return names.join(QLatin1Char('\n'));
}

void TCvVideoGrabber::SetVideoDevice(int index)
{
    // An index out of range means no device (-1). The input, size and subtype go back to the first
    // of each.
    m_device = index >= 0 && index < m_devices.size() ? index : -1;
    m_input = 0;
    m_size = 0;
    m_subtype = 0;
}

int TCvVideoGrabber::VideoDeviceIndex(const QString& name) const
{
    for (int i = 0; i < m_devices.size(); ++i)
        if (m_devices[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TCvVideoGrabber::VideoDeviceName() const
{
    return m_device >= 0 && m_device < m_devices.size() ? m_devices[m_device].Name : QString();
}

bool TCvVideoGrabber::IsVideoDeviceConnected(int index) const
{
    return index >= 0 && index < m_devices.size();
}

QList<TCvVideoFormat> TCvVideoGrabber::Formats() const
{
    // m_device is either -1 or a valid index into m_devices, because SetVideoDevice and
    // RefreshDevices keep it that way.
    return m_device >= 0 ? m_devices[m_device].Formats : QList<TCvVideoFormat>();
}

QStringList TCvVideoGrabber::Sizes() const
{
    // Each size appears once, in the order it was first seen. For YUY2 640x480, MJPG 640x480 and
    // MJPG 1280x720, this gives 640x480 and 1280x720, and Subtypes gives YUY2 and MJPG.
    QStringList sizes;
    for (const TCvVideoFormat& format : Formats())
        if (!sizes.contains(SizeName(format.Size)))
            sizes.append(SizeName(format.Size));
    return sizes;
}

QStringList TCvVideoGrabber::Subtypes() const
{
    QStringList subtypes;
    for (const TCvVideoFormat& format : Formats())
        if (!subtypes.contains(format.Subtype))
            subtypes.append(format.Subtype);
    return subtypes;
}

QString TCvVideoGrabber::VideoInputs() const
{
    return m_device >= 0 ? m_devices[m_device].Inputs.join(QLatin1Char('\n')) : QString();
}

QString TCvVideoGrabber::VideoSizes() const
{
    return Sizes().join(QLatin1Char('\n'));
}

QString TCvVideoGrabber::VideoSubtypes() const
{
    return Subtypes().join(QLatin1Char('\n'));
}

int TCvVideoGrabber::VideoInputIndex(const QString& name) const
{
    return m_device >= 0 ? IndexOf(m_devices[m_device].Inputs, name) : -1;
}

int TCvVideoGrabber::VideoSizeIndex(const QString& name) const
{
    return IndexOf(Sizes(), name);
}

int TCvVideoGrabber::VideoSubtypeIndex(const QString& name) const
{
    return IndexOf(Subtypes(), name);
}

void TCvVideoGrabber::SetIPCameraCredentials(const QString& userName, const QString& password)
{
    m_userName = userName;
    m_password = password;
}

QString TCvVideoGrabber::LocalSourceDescription() const
{
    // Needs a valid m_device; StartPreview refuses a local source without one before the
    // description is built.
    const TCvVideoDevice& device = m_devices[m_device];
    QString description = device.SourceDescription;
    const QStringList sizes = Sizes();
    const QStringList subtypes = Subtypes();
    const QString subtype = m_subtype >= 0 && m_subtype < subtypes.size() ? subtypes[m_subtype] : QString();
    QSize size;
    if (m_size >= 0 && m_size < sizes.size()) {
        const QStringList parts = sizes[m_size].split(QLatin1Char('x'));
        // "640x480" splits into 640 and 480. A size index out of range leaves size invalid, so no
        // size is asked for.
        size = QSize(parts.value(0).toInt(), parts.value(1).toInt());
    }
    // Only a format the device lists is asked for; another pairing of size and subtype would fail.
    bool offered = false;
    for (const TCvVideoFormat& format : device.Formats)
        offered = offered || (format.Subtype == subtype && format.Size == size);
    if (offered) {
        const QString caps = subtype == QLatin1String("MJPG") ? QStringLiteral("image/jpeg")
                                                              : QStringLiteral("video/x-raw,format=%1").arg(subtype);
        // MJPG is asked for as image/jpeg, and any other subtype as raw video in that format.
        description += QStringLiteral(" ! %1,width=%2,height=%3").arg(caps).arg(size.width()).arg(size.height());
    } else if (size.isValid()) {
        // When the pair is not listed, only the size is asked for. With 1280x720 and YUY2 in the
        // lists above, this gives " ! video/x-raw,width=1280,height=720 ! decodebin".
        description += QStringLiteral(" ! video/x-raw,width=%1,height=%2").arg(size.width()).arg(size.height());
    }
    return description + QStringLiteral(" ! decodebin");
}

QString TCvVideoGrabber::PipelineDescription() const
{
    // The IP camera's URI is not part of the text; StartPreview sets it on the element named
    // source.
    const QString source =
        m_source == vs_IPCamera ? QStringLiteral("uridecodebin name=source") : LocalSourceDescription();
    // BGRx bytes lie in memory as Format_RGB32 does on little-endian machines. The appsink keeps
    // one buffer, drops older ones and ignores the clock, so the preview shows the newest picture
    // instead of a queue.
    return source + QStringLiteral(" ! videoconvert ! videoflip video-direction=%1 ! videoconvert ! "
                                   "video/x-raw,format=BGRx ! appsink name=sink max-buffers=1 drop=true sync=false")
                        .arg(QLatin1String(FlipDirection(m_rotation)));
}

bool TCvVideoGrabber::StartPreview()
{
    StopPreview();
    // m_failed stays true until a first picture has arrived.
    m_failed = true;
    m_lastError.clear();
    m_frameArrived = false;
    m_paused = false;
    {
        QMutexLocker lock(&m_frameMutex);
        m_frame = QImage();
    }
    QString initError;
    if (!CvGstInit(&initError)) {
        m_lastError = initError;
        return false;
    }
    if (m_source == vs_VideoCaptureDevice && m_device < 0) {
        m_lastError = QStringLiteral("No video device is connected.");
        return false;
    }
    if (m_source == vs_IPCamera) {
        const QUrl url(m_url);
        if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
            m_lastError = QStringLiteral("The IP Camera URL is not valid.");
            return false;
        }
    }
    GError* error = nullptr;
    // gst_parse_launch can return a pipeline together with an error. Both count as a failure here,
    // and the pipeline is released.
    GstElement* pipeline = gst_parse_launch(PipelineDescription().toUtf8().constData(), &error);
    if (error) {
        m_lastError = QString::fromUtf8(error->message);
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    m_pipeline = pipeline;
    if (m_source == vs_IPCamera) {
        GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
        g_object_set(source, "uri", m_url.toUtf8().constData(), nullptr);
        // source-setup puts the credentials and the time-out on whatever source element
        // uridecodebin creates for the URI.
        g_signal_connect(source, "source-setup", G_CALLBACK(&TCvVideoGrabber::OnSourceSetup), this);
        // A camera's multipart stream never says it has no more streams, so the decoder would hold
        // the pictures back until its queue overflows; one stream it is.
        g_signal_connect(pipeline, "deep-element-added",
                         G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer) {
                             if (HasProperty(element, "single-stream"))
                                 g_object_set(element, "single-stream", TRUE, nullptr);
                         }),
                         nullptr);
        gst_object_unref(source);
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* appSink, gpointer self) -> GstFlowReturn {
        return GstFlowReturn(OnNewSample(GST_ELEMENT(appSink), self));
    };
    // this is the callbacks' user data, so the grabber must outlive the pipeline; the destructor's
    // StopPreview sees to that.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
    gst_object_unref(sink);

    // A failure right at the start leaves its text in m_lastError through DrainBus. That text is
    // kept after the wait, in place of the time-out message.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        DrainBus();
    QElapsedTimer clock;
    clock.start();
    // An IP camera gets m_timeoutMs as it is, and a local device at least 5000 ms. With 2000 ms,
    // that is 2000 for a camera and 5000 for a device.
    const int limit = m_source == vs_IPCamera ? m_timeoutMs : std::max(m_timeoutMs, 5000);
    bool failed = false;
    // The bus is checked every 20 ms while m_frameArrived is set from the streaming thread.
    while (!m_frameArrived && !failed && clock.elapsed() < limit) {
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message =
            gst_bus_timed_pop_filtered(bus, 20 * GST_MSECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        gst_object_unref(bus);
        if (message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* busError = nullptr;
                gst_message_parse_error(message, &busError, nullptr);
                m_lastError = QString::fromUtf8(busError ? busError->message : "unknown error");
                g_clear_error(&busError);
            } else {
                m_lastError = QStringLiteral("The stream ended before a picture came.");
            }
            gst_message_unref(message);
            failed = true;
        }
    }
    if (!m_frameArrived) {
        if (m_lastError.isEmpty())
            m_lastError = QStringLiteral("No picture came within %1 milliseconds.").arg(limit);
        // The pipeline is taken down, and m_failed stays true.
        StopPreview();
        return false;
    }
    m_failed = false;
    m_busTimer.start();
    return true;
}

// The timer stops first. The NULL state stops the streaming threads before the unref, so no
// callback uses the grabber afterwards. A second call finds no pipeline and returns.
void TCvVideoGrabber::StopPreview()
{
    m_busTimer.stop();
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
}

// Takes every pending error or end-of-stream message without waiting, and keeps the text of the
// first one only. Returns whether any was found; with no pipeline, it returns false.
bool TCvVideoGrabber::DrainBus()
{
    if (!m_pipeline)
        return false;
    bool failed = false;
    GstBus* bus = gst_element_get_bus(m_pipeline);
    while (GstMessage* message = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
        if (!failed) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* busError = nullptr;
                gst_message_parse_error(message, &busError, nullptr);
                m_lastError = QString::fromUtf8(busError ? busError->message : "unknown error");
                g_clear_error(&busError);
            } else {
                m_lastError = QStringLiteral("The video stream ended.");
            }
        }
        failed = true;
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return failed;
}

void TCvVideoGrabber::PollBus()
{
    // On each timer tick, a failure stops the preview and reports the recorded text.
    if (!DrainBus())
        return;
    m_failed = true;
    StopPreview();
    emit PreviewFailed(m_lastError);
}

// Runs on the streaming thread, so FrameReady is emitted there. The sample is pulled even while
// paused, so the appsink does not stall. The row stride comes from the mapped size: 640x480 BGRx
// in 1228800 bytes gives 2560, which is enough for 4 bytes a pixel. A frame with shorter rows is
// dropped. copy() is needed because the buffer is unmapped straight after. Returning GST_FLOW_OK
// every time keeps a dropped picture from stopping the stream.
int TCvVideoGrabber::OnNewSample(_GstElement* sink, void* self)
{
    auto* grabber = static_cast<TCvVideoGrabber*>(self);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return GST_FLOW_OK;
    if (!grabber->m_paused) {
        const GstStructure* structure = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        int width = 0;
        int height = 0;
        gst_structure_get_int(structure, "width", &width);
        gst_structure_get_int(structure, "height", &height);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const int stride = int(map.size / height);
            if (stride >= width * 4) {
                QImage frame = QImage(map.data, width, height, stride, QImage::Format_RGB32).copy();
                {
                    QMutexLocker lock(&grabber->m_frameMutex);
                    grabber->m_frame = std::move(frame);
                }
                grabber->m_frameArrived = true;
                emit grabber->FrameReady();
            }
            gst_buffer_unmap(buffer, &map);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void TCvVideoGrabber::OnSourceSetup(_GstElement*, _GstElement* source, void* self)
{
    auto* grabber = static_cast<TCvVideoGrabber*>(self);
    // Credentials are set only when given and only when the element has the property.
    if (!grabber->m_userName.isEmpty() && HasProperty(source, "user-id"))
        g_object_set(source, "user-id", grabber->m_userName.toUtf8().constData(), nullptr);
    if (!grabber->m_password.isEmpty() && HasProperty(source, "user-pw"))
        g_object_set(source, "user-pw", grabber->m_password.toUtf8().constData(), nullptr);
    // souphttpsrc counts its time-out in seconds, rtspsrc in microseconds.
    if (HasProperty(source, "tcp-timeout"))
        g_object_set(source, "tcp-timeout", guint64(grabber->m_timeoutMs) * 1000, nullptr);
    else if (HasProperty(source, "timeout"))
        g_object_set(source, "timeout", guint((grabber->m_timeoutMs + 999) / 1000), nullptr);
}

QImage TCvVideoGrabber::LastFrame() const
{
    QMutexLocker lock(&m_frameMutex);
    // Returns the image under the lock, because the streaming thread replaces it.
    return m_frame;
}

int TCvVideoGrabber::VideoWidth() const
{
    QMutexLocker lock(&m_frameMutex);
    // Returns 0 until a first picture has arrived, since m_frame is a null image then.
    return m_frame.width();
}

int TCvVideoGrabber::VideoHeight() const
{
    QMutexLocker lock(&m_frameMutex);
    return m_frame.height();
}
