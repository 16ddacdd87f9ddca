#pragma once

#include "CvAudioPlayer.h"
#include "utThemeSupport.h"

#include <memory>
#include <QTimer>

namespace Ui {
class TfrmSoundRcr;
}

// Records sound into a wave file of its own working folder, plays it back, appends to it or
// starts again, and on Save leaves the recording under the name the user typed, with comments.
// Destroying the dialog removes the recording and the folder, so callers read Filename and
// Comments first.
class TfrmSoundRcr : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmSoundRcr.html")
public:
    // Takes the media player; without one, the computer's sound devices are used.
    explicit TfrmSoundRcr(QWidget* parent = nullptr, std::unique_ptr<TCvAudioPlayer> player = {});
    ~TfrmSoundRcr() override;

    QString Filepath() const { return fFilePath; }
    // Empties and removes the folder made at creation; the new one must exist.
    void SetFilepath(const QString& path);
    QString Filename() const { return fFilename; }
    QString Comments() const;
    bool CommentsVisible() const { return fCommentsVisible; }
    void SetCommentsVisible(bool visible);
    bool UseDialogs() const { return fUseDialogs; }
    void SetUseDialogs(bool useDialogs) { fUseDialogs = useDialogs; }

    TCvAudioPlayer* MediaPlayer() const { return m_player.get(); }

public slots:
    void btnRecordClick();
    void btnAppendClick();
    void btnStopClick();
    void btnPlayClick();
    void btnPauseClick();
    void btnClearClick();
    void btnSaveClick();
    void btnOpenClick();
    void tmrMediaTimer();
    void MediaPlayerNotify();

protected:
    void FormCreate() override;
    void done(int result) override;

private:
    struct TButtonStates
    {
        bool record, append, play, pause, stop, clear, save;
    };
    TButtonStates ButtonStates() const;
    void SetButtonStates(const TButtonStates& states);
    void ResetRecording();
    void ShowLength();
    void ShowPosition();
    // Starts recording; on failure says why and puts the buttons back as they were.
    void StartRecording(const TButtonStates& before);
    void MediaPlayerFailed(const QString& message);
    void RecordingLimitReached();
    void edFilenameChange(const QString& text);
    QString WorkingFile() const;
    bool SaveToWorkingFolder();
    bool SaveThroughDialog();

    std::unique_ptr<Ui::TfrmSoundRcr> ui;
    std::unique_ptr<TCvAudioPlayer> m_player; // MediaPlayer
    QTimer tmrMedia;
    QString fFilename;
    QString fFilePath;
    QString fTempFilePath;
    bool fUseDialogs = false;
    bool fCommentsVisible = true;
};
