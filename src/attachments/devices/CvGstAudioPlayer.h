#pragma once

#include "CvAudioPlayer.h"

#include <atomic>
#include <functional>
#include <QByteArray>
#include <QMutex>
#include <QTimer>

struct _GstElement;

// The media player on GStreamer. The recording is kept in memory in the wave file's format and
// written to the file on Save; the sound input and output are GStreamer elements described as
// gst-launch-1.0 writes them.
class TCvGstAudioPlayer : public TCvAudioPlayer
{
    Q_OBJECT
public:
    explicit TCvGstAudioPlayer(QObject* parent = nullptr);
    ~TCvGstAudioPlayer() override;

    // The desktop's input and output by default ("autoaudiosrc", "autoaudiosink"); the
    // environment's PR_AUDIO_SOURCE and PR_AUDIO_SINK, or these setters, put others in place.
    static QString SourceDescription();
    static void SetSourceDescription(const QString& description); // empty: the default
    static QString SinkDescription();
    static void SetSinkDescription(const QString& description);

    // Recording stops by itself at this length.
    static constexpr qint64 DefaultMaxLengthMs = 25 * 60 * 1000;
    void SetMaxLengthMs(qint64 milliseconds);
    qint64 MaxLengthMs() const { return m_maxLengthMs; }

    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return m_open; }
    TMPModes Mode() const override { return m_mode; }
    qint64 Length() const override;
    qint64 Position() const override;
    void SetPosition(qint64 milliseconds) override;
    bool StartRecording() override;
    bool Play() override;
    void Pause() override;
    void Stop() override;
    bool Save() override;

private:
    // Builds and starts a pipeline, with afterStart run once it is going; false, with ErrorText
    // (failureText and the cause), when it fails or finds only the desktop's silent stand-in.
    bool RunPipeline(const QString& description, const QString& failureText, const QString& noDeviceText,
                     const std::function<void()>& afterStart, TMPModes mode);
    void StopPipeline();
    void PollBus();
    // Takes every message the pipeline has posted: the first error and the end of the stream.
    void DrainBus();
    void AppendSamples(const char* data, qint64 size);
    qint64 PipelinePositionMs() const;
    static int OnNewSample(void* sink, void* self);

    _GstElement* m_pipeline = nullptr;
    QTimer m_busTimer;
    mutable QMutex m_samplesMutex; // the recording thread appends while the windows read
    QByteArray m_samples;
    TMPModes m_mode = mpNotReady;
    bool m_open = false;
    qint64 m_position = 0;
    qint64 m_playStart = 0;
    qint64 m_maxLengthMs = DefaultMaxLengthMs;
    std::atomic_bool m_limitReached{false};
    QString m_busError;
    bool m_busEnded = false;
};
