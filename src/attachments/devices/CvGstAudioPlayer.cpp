/*
 * Implements the recorder's player on GStreamer pipelines built from text. Recording runs a source
 * into an app sink whose callback appends raw bytes to m_samples, and playback pushes the samples
 * from the position on into an app source feeding the sink. At most one pipeline exists at a time,
 * since each start first calls StopPipeline. A 20 ms timer polls the bus for errors, the end of
 * playback and the recording limit, and turns them into the base class's signals. m_samplesMutex
 * guards m_samples because the sink callback appends on a GStreamer thread while other methods
 * read.
 */
#include "CvGstAudioPlayer.h"

#include "CvWaveFile.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <QMutexLocker>

namespace {

// Set by the static setters and shared by every player; empty means falling back to the
// environment and then the default element.
QString sourceDescription;
QString sinkDescription;

// Unsigned 8-bit mono at 22050 Hz; both pipelines convert to or from this, so each byte in
// m_samples is one sample.
const char* const kCaps = "audio/x-raw,format=U8,rate=22050,channels=1,layout=interleaved";

// Precedence: the setter's value, then the environment variable when it is non-empty, then the
// fallback element.
QString describe(const QString& set, const char* variable, const char* fallback)
{
    if (!set.isEmpty())
        return set;
    const QString fromEnvironment = qEnvironmentVariable(variable);
    return fromEnvironment.isEmpty() ? QString::fromLatin1(fallback) : fromEnvironment;
}

// Initialises GStreamer once per process; a failed attempt leaves initialised false, so the next
// call tries again, and the error text is filled only when a pointer is given.
bool ensureGStreamer(QString* error)
{
    static bool initialised = false;
    if (initialised)
        return true;
    GError* gerror = nullptr;
    initialised = gst_init_check(nullptr, nullptr, &gerror);
    if (!initialised && error)
        *error = QStringLiteral("The sound system could not be started: %1.")
                     .arg(QString::fromUtf8(gerror ? gerror->message : "unknown error"));
    g_clear_error(&gerror);
    return initialised;
}

// The desktop's automatic elements stand in a silent fake when they find no device.
bool usesFakeDevice(GstElement* pipeline)
{
    bool fake = false;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        gchar* name = gst_element_get_name(element);
        fake = fake || g_str_has_prefix(name, "fake-auto-audio");
        g_free(name);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return fake;
}

} // namespace

TCvGstAudioPlayer::TCvGstAudioPlayer(QObject* parent) : TCvAudioPlayer(parent)
{
    // PollBus runs every 20 ms while a pipeline is going; RunPipeline starts the timer and
    // StopPipeline stops it.
    m_busTimer.setInterval(20);
    connect(&m_busTimer, &QTimer::timeout, this, &TCvGstAudioPlayer::PollBus);
}

TCvGstAudioPlayer::~TCvGstAudioPlayer()
{
    // Sets any pipeline to NULL and releases it, so its sink callback stops receiving this object.
    StopPipeline();
}

QString TCvGstAudioPlayer::SourceDescription()
{
    return describe(sourceDescription, "PR_AUDIO_SOURCE", "autoaudiosrc");
}

void TCvGstAudioPlayer::SetSourceDescription(const QString& description)
{
    sourceDescription = description;
}

QString TCvGstAudioPlayer::SinkDescription()
{
    return describe(sinkDescription, "PR_AUDIO_SINK", "autoaudiosink");
}

void TCvGstAudioPlayer::SetSinkDescription(const QString& description)
{
    sinkDescription = description;
}

// Applies from the next appended buffer; a recording already longer is not cut back, it just takes
// no more samples.
void TCvGstAudioPlayer::SetMaxLengthMs(qint64 milliseconds)
{
    m_maxLengthMs = milliseconds;
}

bool TCvGstAudioPlayer::Open()
{
    // Close stops any pipeline and drops the old samples first, so a failed read leaves the player
    // closed in mpNotReady.
    Close();
    QByteArray samples;
    QString error;
    if (!TCvWaveFile::Read(FileName(), &samples, &error)) {
        SetErrorText(QStringLiteral("The audio file \"%1\" cannot be opened: %2").arg(FileName(), error));
        return false;
    }
    {
        QMutexLocker lock(&m_samplesMutex);
        m_samples = samples;
    }
    m_open = true;
    m_mode = mpStopped;
    m_position = 0;
    return true;
}

void TCvGstAudioPlayer::Close()
{
    StopPipeline();
    QMutexLocker lock(&m_samplesMutex);
    m_samples.clear();
    m_open = false;
    m_mode = mpNotReady;
    m_position = 0;
}

qint64 TCvGstAudioPlayer::Length() const
{
    QMutexLocker lock(&m_samplesMutex);
    return TCvWaveFile::DurationMs(m_samples.size());
}

// Elapsed pipeline time in whole milliseconds; 0 without a pipeline, on a failed query or for a
// negative value.
qint64 TCvGstAudioPlayer::PipelinePositionMs() const
{
    gint64 position = 0;
    if (!m_pipeline || !gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &position) || position < 0)
        return 0;
    return position / GST_MSECOND;
}

qint64 TCvGstAudioPlayer::Position() const
{
    // Recording always appends at the end, so the position is the length; playing adds the
    // pipeline's elapsed time to the start point, capped at the length, e.g. start 2000 ms plus
    // 1500 ms elapsed gives 3500 ms.
    switch (m_mode) {
    case mpRecording:
        return Length();
    case mpPlaying:
        return qMin(m_playStart + PipelinePositionMs(), Length());
    default:
        return m_position;
    }
}

void TCvGstAudioPlayer::SetPosition(qint64 milliseconds)
{
    // Clamped into 0..Length; Position returns it directly only outside playing and recording.
    m_position = qBound<qint64>(0, milliseconds, Length());
}

bool TCvGstAudioPlayer::RunPipeline(const QString& description, const QString& failureText, const QString& noDeviceText,
                                    const std::function<void()>& afterStart, TMPModes mode)
{
    QString error;
    if (!ensureGStreamer(&error)) {
        SetErrorText(error);
        return false;
    }
    GError* gerror = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &gerror);
    // A pipeline returned together with an error is also refused and released.
    if (!pipeline || gerror) {
        SetErrorText(failureText + QLatin1Char(' ') +
                     QString::fromUtf8(gerror ? gerror->message : "The sound pipeline could not be built."));
        g_clear_error(&gerror);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    // Stored before starting so StopPipeline and Play's feed, which read m_pipeline, can reach it.
    m_pipeline = pipeline;
    m_busError.clear();
    m_busEnded = false;
    // Only the recording description names an app sink pr_sink; its callback gets this player as
    // user data.
    if (GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "pr_sink")) {
        GstAppSinkCallbacks callbacks{};
        // The captureless lambda converts to the C function pointer GStreamer expects and forwards
        // to the static OnNewSample.
        callbacks.new_sample = [](GstAppSink* appSink, gpointer self) -> GstFlowReturn {
            return GstFlowReturn(OnNewSample(appSink, self));
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        gst_object_unref(sink);
    }
    const GstStateChangeReturn result = gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    if (afterStart)
        afterStart();
    if (result != GST_STATE_CHANGE_FAILURE)
        gst_element_get_state(m_pipeline, nullptr, nullptr, 3 * GST_SECOND);
    DrainBus();
    // Three ways to fail: the state change failed, an element posted an error, or an automatic
    // element fell back to a fake device; a bus error, when present, replaces noDeviceText.
    if (result == GST_STATE_CHANGE_FAILURE || !m_busError.isEmpty() || usesFakeDevice(m_pipeline)) {
        SetErrorText(failureText + QLatin1Char(' ') + (m_busError.isEmpty() ? noDeviceText : m_busError));
        StopPipeline();
        return false;
    }
    m_mode = mode;
    // Only a successful start sets the mode and begins polling.
    m_busTimer.start();
    return true;
}

bool TCvGstAudioPlayer::StartRecording()
{
    if (!m_open) {
        SetErrorText(QStringLiteral("No audio file is open."));
        return false;
    }
    // If the old pipeline was recording, stopping it moves the position to the length first.
    StopPipeline();
    {
        QMutexLocker lock(&m_samplesMutex);
        // Everything after the position is dropped so the new take replaces it; at 1000 ms the
        // samples are cut to the bytes for 1000 ms.
        m_samples.truncate(TCvWaveFile::BytesForMs(Position()));
    }
    // Cleared so AppendSamples accepts data again for the new take.
    m_limitReached = false;
    const QString noInput = QStringLiteral("No sound input device could be used for recording.");
    // sync=false lets the sink take buffers as they arrive instead of pacing them by the clock.
    const QString description = SourceDescription() + QStringLiteral(" ! audioconvert ! audioresample ! ") +
                                QLatin1String(kCaps) + QStringLiteral(" ! appsink name=pr_sink sync=false");
    return RunPipeline(description, noInput, QStringLiteral("The computer has no microphone or other sound input."), {},
                       mpRecording);
}

// Called on a GStreamer thread for each buffer reaching the app sink; no sample ends the stream,
// while an unmappable buffer is dropped and streaming goes on.
int TCvGstAudioPlayer::OnNewSample(void* sink, void* self)
{
    GstSample* sample = gst_app_sink_pull_sample(static_cast<GstAppSink*>(sink));
    if (!sample)
        return GST_FLOW_EOS;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        static_cast<TCvGstAudioPlayer*>(self)->AppendSamples(reinterpret_cast<const char*>(map.data), qint64(map.size));
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void TCvGstAudioPlayer::AppendSamples(const char* data, qint64 size)
{
    // The atomic flag is checked before locking, so once the limit is hit later buffers return at
    // once.
    if (m_limitReached)
        return;
    QMutexLocker lock(&m_samplesMutex);
    // Bytes still allowed under the maximum; a buffer that reaches or passes it is cut to the
    // room, never below zero, and the flag tells PollBus to stop. Example: 100 bytes of room and a
    // 400-byte buffer appends 100.
    const qint64 room = TCvWaveFile::BytesForMs(m_maxLengthMs) - m_samples.size();
    if (size >= room) {
        size = qMax<qint64>(room, 0);
        m_limitReached = true;
    }
    m_samples.append(data, size);
}

bool TCvGstAudioPlayer::Play()
{
    if (!m_open) {
        SetErrorText(QStringLiteral("No audio file is open."));
        return false;
    }
    StopPipeline();
    // Position adds the pipeline's elapsed time to this start, and only the bytes from here on are
    // copied into the feed.
    m_playStart = m_position;
    QByteArray rest;
    {
        QMutexLocker lock(&m_samplesMutex);
        rest = m_samples.mid(TCvWaveFile::BytesForMs(m_position));
    }
    const QString noOutput = QStringLiteral("No sound output device could be used for playing.");
    const QString description = QStringLiteral("appsrc name=pr_src format=time caps=") + QLatin1String(kCaps) +
                                QStringLiteral(" ! audioconvert ! audioresample ! ") + SinkDescription();
    // The source takes data only once it has started.
    const auto feed = [this, rest] {
        // Relies on RunPipeline having stored m_pipeline before calling afterStart.
        GstElement* source = gst_bin_get_by_name(GST_BIN(m_pipeline), "pr_src");
        if (!source)
            return;
        if (!rest.isEmpty()) {
            // The whole remainder goes as one buffer at time 0 with its full duration, then
            // end-of-stream, so playback ends by itself and PollBus sees EOS.
            GstBuffer* buffer = gst_buffer_new_memdup(rest.constData(), gsize(rest.size()));
            GST_BUFFER_PTS(buffer) = 0;
            GST_BUFFER_DURATION(buffer) = GstClockTime(TCvWaveFile::DurationMs(rest.size())) * GST_MSECOND;
            gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
        }
        gst_app_src_end_of_stream(GST_APP_SRC(source));
        gst_object_unref(source);
    };
    return RunPipeline(description, noOutput, QStringLiteral("The computer has no loudspeaker or other sound output."),
                       feed, mpPlaying);
}

void TCvGstAudioPlayer::Pause()
{
    // The position is taken before pausing, while Position still adds the pipeline time; in
    // mpPaused it returns this stored value.
    if (m_mode != mpPlaying)
        return;
    m_position = Position();
    gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    m_mode = mpPaused;
}

void TCvGstAudioPlayer::Stop()
{
    // Keeps the playing position; after recording, StopPipeline sets the position to the length
    // instead.
    if (m_mode == mpPlaying || m_mode == mpPaused)
        m_position = Position();
    StopPipeline();
    // A closed player stays in mpNotReady.
    if (m_open)
        m_mode = mpStopped;
}

void TCvGstAudioPlayer::StopPipeline()
{
    // The timer stops even when there is no pipeline.
    m_busTimer.stop();
    if (!m_pipeline)
        return;
    // A recording leaves the position at its end, so a following StartRecording truncates nothing.
    if (m_mode == mpRecording)
        m_position = Length();
    // Setting NULL shuts the elements down before the last reference is dropped.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
}

void TCvGstAudioPlayer::DrainBus()
{
    GstBus* bus = gst_element_get_bus(m_pipeline);
    // gst_bus_pop does not wait, so only messages already posted are taken; later errors after the
    // first are discarded.
    while (GstMessage* message = gst_bus_pop(bus)) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            m_busEnded = true;
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && m_busError.isEmpty()) {
            GError* gerror = nullptr;
            gst_message_parse_error(message, &gerror, nullptr);
            m_busError = QString::fromUtf8(gerror ? gerror->message : "unknown error");
            g_clear_error(&gerror);
        }
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

void TCvGstAudioPlayer::PollBus()
{
    if (!m_pipeline)
        return;
    // The flag set on the streaming thread is acted on here; Stop keeps the recording up to the
    // limit.
    if (m_mode == mpRecording && m_limitReached) {
        Stop();
        emit RecordingLimitReached();
        return;
    }
    DrainBus();
    if (!m_busError.isEmpty()) {
        const QString text = m_busError;
        // The mode is read before Stop turns it into mpStopped.
        const bool recording = m_mode == mpRecording;
        Stop();
        emit DeviceFailed(recording ? QStringLiteral("Recording stopped: %1").arg(text)
                                    : QStringLiteral("Playing stopped: %1").arg(text));
        return;
    }
    // Both the start and the position move to the length and polling stops; the mode stays
    // mpPlaying, so Position reports the length until Stop or the next start.
    if (m_busEnded && m_mode == mpPlaying) {
        m_busEnded = false;
        m_busTimer.stop();
        m_playStart = Length();
        m_position = Length();
        emit Notify();
    }
}

bool TCvGstAudioPlayer::Save()
{
    if (!m_open) {
        SetErrorText(QStringLiteral("No audio file is open."));
        return false;
    }
    // Stopping first means no more samples arrive while the copy is taken.
    if (m_pipeline)
        Stop();
    QByteArray samples;
    {
        QMutexLocker lock(&m_samplesMutex);
        // Copied under the lock so the file is written without holding it.
        samples = m_samples;
    }
    QString error;
    if (!TCvWaveFile::Write(FileName(), samples, &error)) {
        SetErrorText(QStringLiteral("The audio file \"%1\" cannot be written: %2").arg(FileName(), error));
        return false;
    }
    return true;
}
