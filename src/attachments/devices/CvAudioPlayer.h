#pragma once

#include <QObject>
#include <QString>

// The recorder's media player: one wave file at a time, recorded into and played back, with
// positions and lengths in milliseconds.
class TCvAudioPlayer : public QObject
{
    Q_OBJECT
public:
    enum TMPModes
    {
        mpNotReady,
        mpStopped,
        mpPlaying,
        mpRecording,
        mpPaused,
        mpOpen
    };

    using QObject::QObject;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName) { m_fileName = fileName; }

    // Opens FileName; false, with ErrorText, when it cannot be read.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual TMPModes Mode() const = 0;
    virtual qint64 Length() const = 0;
    virtual qint64 Position() const = 0;
    virtual void SetPosition(qint64 milliseconds) = 0;

    // Records from the position on; what followed it is replaced. False, with ErrorText, when
    // there is no sound input.
    virtual bool StartRecording() = 0;
    // Plays from the position; false, with ErrorText, when there is no sound output.
    virtual bool Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    // Writes the recording into FileName.
    virtual bool Save() = 0;

    QString ErrorText() const { return m_errorText; }

signals:
    // Playback reached the end of the recording.
    void Notify();
    // The device failed while recording or playing; the player has stopped.
    void DeviceFailed(const QString& message);
    // The recording reached its longest length and was stopped.
    void RecordingLimitReached();

protected:
    void SetErrorText(const QString& text) { m_errorText = text; }

private:
    QString m_fileName;
    QString m_errorText;
};
