/*
 * Records, plays and saves one wave file through an audio player, in a dialog whose buttons are
 * enabled and disabled as a set by each handler. The recording lives in a working file inside a
 * folder made for this dialog under the run's temporary folder; ResetRecording truncates it to a
 * blank wave and reopens the player on it. A timer moves the bar and the times while sound plays
 * or records, and the player's signals for a notify, a device failure and the length limit all
 * route through Stop. Save either renames the working file to the typed name or saves to a chosen
 * path, and then accepts the dialog.
 */
#include "fmSoundRcr.h"

#include "_stdlib.h"
#include "CvApplicationInfo.h"
#include "CvClock.h"
#include "CvGstAudioPlayer.h"
#include "CvMediaTime.h"
#include "CvPrompts.h"
#include "CvWaveFile.h"
#include "ui_fmSoundRcr.h"
#include "utFileSysUtils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// One recorder is open at a time, so these live with the unit rather than the dialog.
bool recordingMade = false;
// Lets the timer run one more tick, so the bar and times show the final position; that tick then
// stops the timer and clears the flag.
bool stopTimer = false;

const QString kBlankName = QStringLiteral("AudioFile.wav");
const QString kWaveFilter = QStringLiteral("Wave Files (*.wav)");

// The name with its extension replaced by, or given, the one named.
QString changeFileExt(const QString& name, const QString& extension)
{
    // The last dot starts the extension: "memo.txt" gives "memo.wav", "a.b.txt" gives "a.b.wav"
    // and "memo" gives "memo.wav".
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    return (point >= 0 ? name.left(point) : name) + extension;
}

// The moment as a day count since 30 December 1899 with the time as its fraction, in millionths.
QString workingFolderNumber(const QDateTime& now)
{
    // Noon on 31 December 1899 is 1 day plus 43200000/86400000 = 0.5, so 1.5 days, which gives
    // "1500000"; one millionth of a day is 86.4 ms.
    const double days = QDate(1899, 12, 30).daysTo(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0;
    return QString::number(qint64(std::llround(days * 1000000.0)));
}

void processPendingMessages()
{
    // User input is held back, so a click cannot start another handler while the new button states
    // and times are painted.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

TfrmSoundRcr::TfrmSoundRcr(QWidget* parent, std::unique_ptr<TCvAudioPlayer> player)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmSoundRcr>()), m_player(std::move(player))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Without a player from the caller, a TCvGstAudioPlayer is made; a caller can pass its own
    // player in its place.
    if (!m_player)
        m_player = std::make_unique<TCvGstAudioPlayer>();
    // The display is refreshed often enough to follow the sound without spinning the processor.
    tmrMedia.setInterval(25);
    connect(&tmrMedia, &QTimer::timeout, this, &TfrmSoundRcr::tmrMediaTimer);
    connect(m_player.get(), &TCvAudioPlayer::Notify, this, &TfrmSoundRcr::MediaPlayerNotify);
    connect(m_player.get(), &TCvAudioPlayer::DeviceFailed, this, &TfrmSoundRcr::MediaPlayerFailed);
    connect(m_player.get(), &TCvAudioPlayer::RecordingLimitReached, this, &TfrmSoundRcr::RecordingLimitReached);
    connect(ui->btnRecord, &QPushButton::clicked, this, &TfrmSoundRcr::btnRecordClick);
    connect(ui->btnAppend, &QPushButton::clicked, this, &TfrmSoundRcr::btnAppendClick);
    connect(ui->btnStop, &QPushButton::clicked, this, &TfrmSoundRcr::btnStopClick);
    connect(ui->btnPlay, &QPushButton::clicked, this, &TfrmSoundRcr::btnPlayClick);
    connect(ui->btnPause, &QPushButton::clicked, this, &TfrmSoundRcr::btnPauseClick);
    connect(ui->btnClear, &QPushButton::clicked, this, &TfrmSoundRcr::btnClearClick);
    connect(ui->btnSave, &QPushButton::clicked, this, &TfrmSoundRcr::btnSaveClick);
    connect(ui->btnOpen, &QPushButton::clicked, this, &TfrmSoundRcr::btnOpenClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->edFilename, &QLineEdit::textChanged, this, &TfrmSoundRcr::edFilenameChange);
    // Moving the bar only shows where the next Play starts.
    connect(ui->barMedia, &QSlider::valueChanged, this,
            [this](int value) { ui->lblTime->setText(MediaTimeText(value)); });
    AfterConstruction();
}

// The player is closed first, so it no longer holds the working file. Only without dialogs are the
// saved file, the working file and the folder removed together with the dialog.
TfrmSoundRcr::~TfrmSoundRcr()
{
    tmrMedia.stop();
    m_player->Close();
    if (!fUseDialogs) {
        // Whatever cannot be removed is left without a message; the run's folder goes at exit.
        if (!fFilename.isEmpty())
            QFile::remove(fFilename);
        QFile::remove(WorkingFile());
        QDir().rmdir(fFilePath);
    }
}

void TfrmSoundRcr::FormCreate()
{
    // With fUseDialogs false, the name is typed into edFilename and Save renames the file within
    // the working folder; the Open button is hidden.
    fUseDialogs = false;
    SetCommentsVisible(true);
    // A private folder of this run, which no other user can predict or fill beforehand.
    fFilePath = MakeUniqueFileName(
        GetRunTempFolder(true) + QStringLiteral("Audio") + workingFolderNumber(TCvClock::Instance().Now()), false);
    // fTempFilePath keeps the first folder, so SetFilepath can empty and remove it after fFilePath
    // has moved.
    fTempFilePath = fFilePath;
    QDir().mkpath(fFilePath);
    recordingMade = false;
    stopTimer = false;
    ui->lblFilename->setVisible(!fUseDialogs);
    ui->edFilename->setVisible(!fUseDialogs);
    ui->btnOpen->setVisible(fUseDialogs);
    ResetRecording();
}

QString TfrmSoundRcr::WorkingFile() const
{
    return fFilePath + QLatin1Char('/') + kBlankName;
}

void TfrmSoundRcr::SetFilepath(const QString& path)
{
    QDir temp(fTempFilePath);
    // Files, hidden ones included, are removed first, because rmdir removes only an empty folder.
    for (const QString& file : temp.entryList(QDir::Files | QDir::Hidden))
        temp.remove(file);
    QDir().rmdir(fTempFilePath);
    fFilePath = QDir::cleanPath(path);
    // The recording's file went with the old folder; a blank one starts in the new folder.
    ResetRecording();
}

QString TfrmSoundRcr::Comments() const
{
    return ui->mmComments->toPlainText();
}

void TfrmSoundRcr::SetCommentsVisible(bool visible)
{
    fCommentsVisible = visible;
    ui->lblComments->setVisible(visible);
    ui->mmComments->setVisible(visible);
}

void TfrmSoundRcr::ShowLength()
{
    const qint64 length = m_player->Length();
    // The slider holds an int, so larger lengths are clamped for the bar, while the label still
    // shows the full length.
    ui->barMedia->setMaximum(int(qMin<qint64>(length, INT_MAX)));
    ui->lblLength->setText(MediaTimeText(length));
}

void TfrmSoundRcr::ShowPosition()
{
    ui->lblTime->setText(MediaTimeText(m_player->Position()));
}

void TfrmSoundRcr::ResetRecording()
{
    m_player->Close();
    QFile file(WorkingFile());
    // Truncate discards any earlier recording. A failed open or write reports the error and
    // returns with the player left closed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(TCvWaveFile::BlankWave()) < 0) {
        TCvPrompts::Instance().ShowError(QStringLiteral("The recording cannot be started: ") + file.errorString());
        return;
    }
    file.close();
    m_player->SetFileName(WorkingFile());
    if (!m_player->Open())
        TCvPrompts::Instance().ShowError(m_player->ErrorText());
    ShowLength();
    ShowPosition();
}

TfrmSoundRcr::TButtonStates TfrmSoundRcr::ButtonStates() const
{
    // Every braced list passed to SetButtonStates below uses this order: record, append, play,
    // pause, stop, clear, save.
    return {ui->btnRecord->isEnabled(), ui->btnAppend->isEnabled(), ui->btnPlay->isEnabled(), ui->btnPause->isEnabled(),
            ui->btnStop->isEnabled(),   ui->btnClear->isEnabled(),  ui->btnSave->isEnabled()};
}

void TfrmSoundRcr::SetButtonStates(const TButtonStates& states)
{
    ui->btnRecord->setEnabled(states.record);
    ui->btnAppend->setEnabled(states.append);
    ui->btnPlay->setEnabled(states.play);
    ui->btnPause->setEnabled(states.pause);
    ui->btnStop->setEnabled(states.stop);
    ui->btnClear->setEnabled(states.clear);
    ui->btnSave->setEnabled(states.save);
}

void TfrmSoundRcr::StartRecording(const TButtonStates& before)
{
    // On success the timer follows the growing length. Only a failed start restores the buttons
    // from before the click and reports the player's error.
    if (m_player->StartRecording()) {
        ShowLength();
        tmrMedia.start();
        return;
    }
    SetButtonStates(before);
    TCvPrompts::Instance().ShowError(m_player->ErrorText());
}

void TfrmSoundRcr::btnRecordClick()
{
    const TButtonStates before = ButtonStates();
    // This is set before recording starts, so a name typed meanwhile enables Save; it is reset
    // below if recording did not start.
    recordingMade = true;
    SetButtonStates({false, false, false, false, true, false, true});
    ResetRecording();
    processPendingMessages();
    StartRecording(before);
    if (m_player->Mode() != TCvAudioPlayer::mpRecording) {
        // Nothing was recorded: what was there before is gone, so only a new recording is offered.
        recordingMade = false;
        SetButtonStates({true, false, false, false, false, false, false});
    }
}

void TfrmSoundRcr::btnAppendClick()
{
    const TButtonStates before = ButtonStates();
    SetButtonStates({false, false, false, false, true, false, before.save});
    // Putting the position at the end makes the new recording start after the existing sound.
    m_player->SetPosition(m_player->Length());
    ShowPosition();
    processPendingMessages();
    StartRecording(before);
}

void TfrmSoundRcr::btnStopClick()
{
    m_player->Stop();
    m_player->SetPosition(0);
    ui->barMedia->setValue(0); // the next Play starts at the beginning, also before the timer ticks
    ShowPosition();
    processPendingMessages();
    tmrMedia.start();
    stopTimer = true;
    const TButtonStates now = ButtonStates();
    SetButtonStates({true, true, true, false, false, true, now.save});
}

void TfrmSoundRcr::btnPlayClick()
{
    const TButtonStates before = ButtonStates();
    // Play starts where the bar stands, which Stop sets to 0 and which dragging can move.
    m_player->SetPosition(ui->barMedia->value());
    ShowPosition();
    processPendingMessages();
    SetButtonStates({false, false, false, true, true, false, before.save});
    if (!m_player->Play()) {
        SetButtonStates(before);
        TCvPrompts::Instance().ShowError(m_player->ErrorText());
        return;
    }
    tmrMedia.start();
}

void TfrmSoundRcr::btnPauseClick()
{
    m_player->Pause();
    // The timer stops after its next tick, which leaves the bar at the paused point; Play then
    // resumes from there.
    stopTimer = true;
    ui->btnPlay->setEnabled(true);
    ui->btnPause->setEnabled(false);
    ui->btnClear->setEnabled(false);
}

void TfrmSoundRcr::btnClearClick()
{
    recordingMade = false;
    ResetRecording();
    ui->btnAppend->setEnabled(false);
    ui->btnPlay->setEnabled(false);
    ui->btnClear->setEnabled(false);
    ui->btnSave->setEnabled(false);
}

void TfrmSoundRcr::tmrMediaTimer()
{
    const qint64 position = m_player->Position();
    // While recording, the position outgrows the bar, so the maximum is raised to the current
    // length first; otherwise the slider would clamp setValue at the old maximum.
    if (position > ui->barMedia->maximum())
        ui->barMedia->setMaximum(int(qMin<qint64>(m_player->Length(), INT_MAX)));
    ui->barMedia->setValue(int(qMin<qint64>(position, INT_MAX)));
    ShowPosition();
    ui->lblLength->setText(MediaTimeText(m_player->Length()));
    if (stopTimer) {
        stopTimer = false;
        tmrMedia.stop();
    }
}

// A notify during play is treated as the end of play: the position goes back to 0 and Stop is
// clicked, which resets the buttons and the bar.
void TfrmSoundRcr::MediaPlayerNotify()
{
    ShowLength();
    if (m_player->Mode() == TCvAudioPlayer::mpPlaying) {
        m_player->SetPosition(0);
        ShowPosition();
        stopTimer = true;
        ui->btnStop->click();
    } else if (m_player->Mode() == TCvAudioPlayer::mpRecording) {
        ShowLength();
    }
}

void TfrmSoundRcr::MediaPlayerFailed(const QString& message)
{
    // Failures and the length limit both go through Stop first, so the buttons and the bar are
    // settled before the message shows.
    btnStopClick();
    TCvPrompts::Instance().ShowError(message);
}

void TfrmSoundRcr::RecordingLimitReached()
{
    btnStopClick();
    // This uses integer division, so a limit of 90000 would read as 1 minute.
    TCvPrompts::Instance().ShowMessage(
        QStringLiteral("A recording can be at most %1 minutes long; the recording was stopped.")
            .arg(TCvGstAudioPlayer::DefaultMaxLengthMs / 60000));
}

void TfrmSoundRcr::edFilenameChange(const QString& text)
{
    // A blank or all-space name disables Save. Otherwise a name enables Save only after a
    // recording, and Save is left as it was when none was made.
    if (text.trimmed().isEmpty())
        ui->btnSave->setEnabled(false);
    else if (recordingMade)
        ui->btnSave->setEnabled(true);
}

void TfrmSoundRcr::btnSaveClick()
{
    tmrMedia.stop();
    if (HasInvalidFileNameChars(ui->edFilename->text()))
        return;
    if (fUseDialogs ? SaveThroughDialog() : SaveToWorkingFolder())
        accept();
}

bool TfrmSoundRcr::SaveToWorkingFolder()
{
    if (!m_player->Save()) {
        TCvPrompts::Instance().ShowError(m_player->ErrorText());
        return false;
    }
    m_player->Close();
    // The typed name gets a .wav extension and stays in the working folder: "memo" or "memo.txt"
    // becomes "<folder>/memo.wav".
    fFilename = fFilePath + QLatin1Char('/') + changeFileExt(ui->edFilename->text(), QStringLiteral(".wav"));
    // A name equal to the working file needs no rename. QFile::rename fails when the target
    // already exists, and that case leads to the warning below.
    if (fFilename == WorkingFile() || QFile::rename(WorkingFile(), fFilename))
        return true;
    TCvPrompts::Instance().MessageDlg(QStringLiteral("Unable to save the audio file. ") + QStringLiteral("\n\r") +
                                          QStringLiteral("Please check the filename."),
                                      TMsgDlgType::mtWarning, mbOK);
    // The recording stays in the working file, open again for playing, appending or saving.
    fFilename.clear();
    m_player->SetFileName(WorkingFile());
    m_player->Open();
    ShowLength();
    ShowPosition();
    // Every button except Pause and Stop is enabled, Save included, so the name can be corrected
    // and the file saved again.
    SetButtonStates({true, true, true, false, false, true, true});
    return false;
}

bool TfrmSoundRcr::SaveThroughDialog()
{
    // The dialog proposes the player's current file name, placed in the folder of the last saved
    // file, or else beside the program.
    const QString proposed = QFileInfo(m_player->FileName()).fileName();
    const QString folder =
        fFilename.isEmpty() ? QFileInfo(GetOwnModuleFileName()).absolutePath() : QFileInfo(fFilename).absolutePath();
    const QString chosen =
        TCvPrompts::Instance().SaveFileName(QString(), folder + QLatin1Char('/') + proposed, kWaveFilter);
    if (chosen.isEmpty())
        return false;
    fFilename = changeFileExt(chosen, QStringLiteral(".wav"));
    m_player->SetFileName(fFilename);
    if (!m_player->Save()) {
        TCvPrompts::Instance().ShowError(m_player->ErrorText());
        return false;
    }
    m_player->Close();
    return true;
}

void TfrmSoundRcr::btnOpenClick()
{
    const QString chosen = TCvPrompts::Instance().OpenFileName(QString(), QString(), kWaveFilter);
    if (chosen.isEmpty())
        return;
    ui->btnPlay->setEnabled(true);
    // An opened file replaces the working recording, whose file and folder are removed. Play and
    // Save are enabled even when Open fails.
    QFile::remove(WorkingFile());
    QDir().rmdir(fFilePath);
    m_player->SetFileName(chosen);
    if (!m_player->Open())
        TCvPrompts::Instance().ShowError(m_player->ErrorText());
    ShowLength();
    ShowPosition();
    ui->btnSave->setEnabled(true);
}

void TfrmSoundRcr::done(int result)
{
    tmrMedia.stop();
    m_player->Close();
    TOrvThemeForm::done(result);
}
