/*
 * Tests the sound recorder dialog TfrmSoundRcr with GStreamer pipelines set in init: a live sine
 * test tone as input and a fakesink synced to the clock, so recording and playback take real time
 * without any sound. Buttons are clicked by object name, and their enabled states are compared as
 * a seven-letter string. Saved WAV files are checked at fixed header offsets and through
 * TCvWaveFile. Messages are captured by TScriptedPrompts, and file names for dialog mode are
 * queued there before the click that asks for them.
 */
#include "CvGstAudioPlayer.h"
#include "CvMediaTime.h"
#include "CvWaveFile.h"
#include "fmSoundRcr.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtEndian>
#include <QtTest>

namespace {

// Finds a push button by object name; null if none has that name.
QPushButton* button(QWidget* form, const char* name)
{
    return form->findChild<QPushButton*>(QLatin1String(name));
}

QLineEdit* fileNameEdit(QWidget* form)
{
    return form->findChild<QLineEdit*>(QStringLiteral("edFilename"));
}

// Which of Record, Append, Play, Pause, Stop, Clear and Save are enabled, as E and D.
QString buttonStates(QWidget* form)
{
    QString states;
    // The order is fixed, so each letter position stands for one button: "EDDDDDD" means only
    // Record is enabled.
    for (const char* name : {"btnRecord", "btnAppend", "btnPlay", "btnPause", "btnStop", "btnClear", "btnSave"})
        states += button(form, name)->isEnabled() ? QLatin1Char('E') : QLatin1Char('D');
    return states;
}

quint32 le32(const QByteArray& bytes, int at)
{
    // Reads a little-endian unsigned 32-bit value at byte offset at; the caller must make sure the
    // array is long enough.
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 le16(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which then fails the comparisons.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The sound recorder with GStreamer's test tone as its input and a silent, clocked output.
class TestSoundRecorder : public QObject
{
    Q_OBJECT

    TScriptedPrompts m_prompts;

    // Records for about this long and stops.
    static void record(TfrmSoundRcr& form, int milliseconds)
    {
        // The length recorded follows the wait only roughly, so callers check bounds rather than
        // exact values.
        button(&form, "btnRecord")->click();
        QTest::qWait(milliseconds);
        button(&form, "btnStop")->click();
    }

private slots:
    void init()
    {
        // is-live makes the source produce data at the clock's rate, so recorded length follows
        // elapsed time.
        TCvGstAudioPlayer::SetSourceDescription(QStringLiteral("audiotestsrc is-live=true wave=sine"));
        // sync=true makes the sink consume at playback speed, so playing takes as long as the
        // recording.
        TCvGstAudioPlayer::SetSinkDescription(QStringLiteral("fakesink sync=true"));
        m_prompts.messages.clear();
    }

    void newRecordingStartsFromTheBlankFile()
    {
        // The exact 58 bytes a new recording starts from, compared byte for byte with BlankWave
        // and with the file the dialog writes.
        const QByteArray expected = QByteArray::fromHex("52494646"
                                                        "32000000"
                                                        "57415645"
                                                        "666d7420"
                                                        "12000000"
                                                        "0100"
                                                        "0100"
                                                        "22560000"
                                                        "22560000"
                                                        "0100"
                                                        "0800"
                                                        "0900"
                                                        "66616374"
                                                        "04000000"
                                                        "00000000"
                                                        "64617461"
                                                        "00000000");
        QCOMPARE(expected.size(), 58);
        QCOMPARE(TCvWaveFile::BlankWave(), expected);
        TfrmSoundRcr form;
        // The dialog writes this blank file into its folder when it is constructed.
        QCOMPARE(readFile(form.Filepath() + QStringLiteral("/AudioFile.wav")), expected);
        QCOMPARE(form.windowTitle(), QStringLiteral("Audio Recorder"));
        QCOMPARE(buttonStates(&form), QStringLiteral("EDDDDDD"));
        QCOMPARE(fileNameEdit(&form)->text(), QStringLiteral("AudioFile.wav"));
        QVERIFY(!button(&form, "btnOpen")->isVisibleTo(&form));
        // The folder's path holds "/Permits-".
        QVERIFY(form.Filepath().contains(QStringLiteral("/Permits-"))); // inside the run's private folder
    }

    void timeTexts_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << QStringLiteral("00:00");
        // 65400 ms is 65.4 s, rounded to 65 s and shown as "01:05"; the next row, 59.6 s, rounds
        // up to 60 s and so to "01:00".
        QTest::newRow("rounded down") << qint64(65400) << QStringLiteral("01:05");
        QTest::newRow("rounded up to a minute") << qint64(59600) << QStringLiteral("01:00");
        QTest::newRow("minutes keep two digits") << qint64(7500000) << QStringLiteral("25:00");
    }
    void timeTexts()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(MediaTimeText(milliseconds), text);
    }

    void recordStopPlayAndSave()
    {
        TfrmSoundRcr form;
        button(&form, "btnRecord")->click();
        // While recording, only Stop and Save are enabled.
        QCOMPARE(buttonStates(&form), QStringLiteral("DDDDEDE"));
        QTest::qWait(1200);
        button(&form, "btnStop")->click();
        // Once stopped, everything but Pause and Stop is enabled.
        QCOMPARE(buttonStates(&form), QStringLiteral("EEEDDEE"));
        const qint64 length = form.MediaPlayer()->Length();
        // At least 900 ms of the 1200 ms waited must have been recorded, allowing for the
        // pipeline's start.
        QVERIFY2(length >= 900, qPrintable(QString::number(length)));
        // The length label is updated later, hence the retrying comparison.
        QTRY_COMPARE(form.findChild<QLabel*>(QStringLiteral("lblLength"))->text(), MediaTimeText(length));

        // Playing runs to the end and stops by itself.
        button(&form, "btnPlay")->click();
        // While playing, only Pause, Stop and Save are enabled.
        QCOMPARE(buttonStates(&form), QStringLiteral("DDDEEDE"));
        // Allows up to 5 seconds for playback to end by itself and restore the stopped states.
        QTRY_COMPARE_WITH_TIMEOUT(buttonStates(&form), QStringLiteral("EEEDDEE"), 5000);

        // Appending makes it longer.
        button(&form, "btnAppend")->click();
        QTest::qWait(500);
        button(&form, "btnStop")->click();
        // The appended part must add more than 300 of the 500 ms waited.
        QVERIFY(form.MediaPlayer()->Length() > length + 300);
        const qint64 recorded = form.MediaPlayer()->Length();

        form.findChild<QPlainTextEdit*>(QStringLiteral("mmComments"))->setPlainText(QStringLiteral("Statement"));
        button(&form, "btnSave")->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.Filename(), form.Filepath() + QStringLiteral("/AudioFile.wav"));
        QCOMPARE(form.Comments(), QStringLiteral("Statement"));

        // Read back: PCM, one channel, 22050 Hz, 8 bits, consistent sizes, the length recorded.
        const QByteArray wave = readFile(form.Filename());
        QVERIFY(wave.size() > 58);
        // Offset 4 holds the RIFF size, which is the file size minus the 8-byte RIFF header.
        QCOMPARE(le32(wave, 4), quint32(wave.size() - 8));
        // Offsets 20, 22, 24 and 34 hold format tag, channel count, sample rate and bits per
        // sample: PCM, mono, 22050 Hz, 8 bits.
        QCOMPARE(le16(wave, 20), quint16(1));
        QCOMPARE(le16(wave, 22), quint16(1));
        QCOMPARE(le32(wave, 24), quint32(22050));
        QCOMPARE(le16(wave, 34), quint16(8));
        QCOMPARE(le16(wave, 36), quint16(0)); // no extra format bytes claimed
        // In this 58-byte header layout, offset 54 is the data chunk's size and offset 46 the fact
        // chunk's sample count; with one byte per sample the two are equal.
        const quint32 dataSize = le32(wave, 54);
        QCOMPARE(le32(wave, 46), dataSize);
        // Data is padded to an even length: a 1001-byte chunk takes 1002 bytes after the header.
        QCOMPARE(qint64(dataSize + (dataSize & 1)), qint64(wave.size() - 58));
        // The duration is derived from the byte count; at 22050 one-byte samples per second, 22050
        // bytes give 1000 ms.
        QCOMPARE(TCvWaveFile::DurationMs(dataSize), recorded);
        QByteArray samples;
        QVERIFY(TCvWaveFile::Parse(wave, &samples, nullptr));
        QVERIFY(samples.count(char(0x80)) < samples.size() / 2); // a tone, not silence
    }

    void savingNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fileName");
        // The typed name is kept, ".wav" is added when there is no extension, and any other
        // extension is replaced by ".wav".
        QTest::newRow("left as it was") << QStringLiteral("AudioFile.wav") << QStringLiteral("AudioFile.wav");
        QTest::newRow("no extension") << QStringLiteral("memo1") << QStringLiteral("memo1.wav");
        QTest::newRow("another extension") << QStringLiteral("interview.mp3") << QStringLiteral("interview.wav");
    }
    void savingNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, fileName);
        QString folder;
        QString saved;
        {
            TfrmSoundRcr form;
            folder = form.Filepath();
            record(form, 300);
            fileNameEdit(&form)->setText(typed);
            button(&form, "btnSave")->click();
            QCOMPARE(form.result(), int(QDialog::Accepted));
            saved = form.Filename();
            QCOMPARE(saved, folder + QLatin1Char('/') + fileName);
            QVERIFY(QFileInfo(saved).size() > 58);
            // Exactly one file, under the saved name, is left in the folder.
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{fileName});
        }
        // Freeing the dialog removes the recording and its folder.
        QVERIFY(!QFileInfo::exists(saved));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(m_prompts.messages.isEmpty());
    }

    void namesThatCannotBeSaved()
    {
        TfrmSoundRcr form;
        form.show();
        record(form, 300);
        const qint64 length = form.MediaPlayer()->Length();

        // A colon is refused by the name check: one message, and the dialog stays open.
        fileNameEdit(&form)->setText(QStringLiteral("a:b"));
        button(&form, "btnSave")->click();
        QVERIFY(form.isVisible());
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY(m_prompts.messages.first().text.startsWith(QStringLiteral("A filename cannot contain")));

        fileNameEdit(&form)->setText(QString());
        // An empty name turns Save off.
        QVERIFY(!button(&form, "btnSave")->isEnabled());

        // A file of that name is there already: the recording stays, open again.
        QFile taken(form.Filepath() + QStringLiteral("/memo1.wav"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        fileNameEdit(&form)->setText(QStringLiteral("memo1"));
        QVERIFY(button(&form, "btnSave")->isEnabled());
        button(&form, "btnSave")->click();
        QVERIFY(form.isVisible());
        QCOMPARE(m_prompts.messages.last().text,
                 QStringLiteral("Unable to save the audio file. \n\rPlease check the filename."));
        QCOMPARE(m_prompts.messages.last().type, TMsgDlgType::mtWarning);
        // After the failed save there is no file name, and the recording stays open at its former
        // length.
        QVERIFY(form.Filename().isEmpty());
        QVERIFY(form.MediaPlayer()->IsOpen());
        QCOMPARE(form.MediaPlayer()->Length(), length);
        QCOMPARE(taken.size(), 0);

        fileNameEdit(&form)->setText(QStringLiteral("memo2"));
        button(&form, "btnSave")->click();
        // A successful save hides the dialog.
        QVERIFY(!form.isVisible());
        QByteArray samples;
        QVERIFY(TCvWaveFile::Read(form.Filename(), &samples, nullptr));
        // The samples read back last exactly as long as the recording did.
        QCOMPARE(TCvWaveFile::DurationMs(samples.size()), length);
    }

    void dialogModeSavesAndOpensChosenFiles()
    {
        QTemporaryDir folder;
        QString kept;
        qint64 length = 0;
        {
            TfrmSoundRcr form;
            // In dialog mode file names are asked for through the prompts; each queued name
            // answers the next request.
            form.SetUseDialogs(true);
            record(form, 300);
            length = form.MediaPlayer()->Length();
            // Chosen with ".mp3" yet saved with ".wav".
            m_prompts.QueueFileName(folder.filePath(QStringLiteral("interview.mp3")));
            button(&form, "btnSave")->click();
            QCOMPARE(form.result(), int(QDialog::Accepted));
            kept = form.Filename();
        }
        QCOMPARE(kept, folder.filePath(QStringLiteral("interview.wav")));
        QVERIFY(QFileInfo::exists(kept)); // chosen files are the user's: nothing is deleted

        TfrmSoundRcr form;
        form.SetUseDialogs(true);
        m_prompts.QueueFileName(kept);
        // Opening a saved file restores its length and enables Play and Save.
        button(&form, "btnOpen")->click();
        QCOMPARE(form.MediaPlayer()->Length(), length);
        QVERIFY(button(&form, "btnPlay")->isEnabled());
        QVERIFY(button(&form, "btnSave")->isEnabled());
        QVERIFY(m_prompts.unexpected.isEmpty());
    }

    void cancelAndClear()
    {
        QString folder;
        {
            TfrmSoundRcr form;
            folder = form.Filepath();
            record(form, 300);
            // Clear returns to the fresh state with a length of zero.
            button(&form, "btnClear")->click();
            QCOMPARE(buttonStates(&form), QStringLiteral("EDDDDDD"));
            QCOMPARE(form.MediaPlayer()->Length(), qint64(0));
            fileNameEdit(&form)->setText(QStringLiteral("x")); // nothing recorded: Save stays off
            QVERIFY(!button(&form, "btnSave")->isEnabled());
            record(form, 300);
            button(&form, "btnCancel")->click();
            // Cancel rejects the dialog and leaves no file name; leaving the scope still removes
            // the folder.
            QCOMPARE(form.result(), int(QDialog::Rejected));
            QVERIFY(form.Filename().isEmpty());
        }
        QVERIFY(!QFileInfo::exists(folder));
    }

    void noSoundInput()
    {
        // A PulseAudio server path that does not exist, so the input cannot start.
        TCvGstAudioPlayer::SetSourceDescription(QStringLiteral("pulsesrc server=unix:/nonexistent/pulse"));
        TfrmSoundRcr form;
        button(&form, "btnRecord")->click();
        QCOMPARE(m_prompts.messages.size(), 1);
        QVERIFY2(m_prompts.messages.first().text.startsWith(QStringLiteral("No sound input device could be used")),
                 qPrintable(m_prompts.messages.first().text));
        // After the failure only Record is enabled again.
        QCOMPARE(buttonStates(&form), QStringLiteral("EDDDDDD"));
    }

    void recordingStopsAtItsLongestLength()
    {
        TfrmSoundRcr form;
        // SetMaxLengthMs belongs to the GStreamer player, hence the cast; a 400 ms limit makes the
        // automatic stop come quickly, while the message keeps its fixed 25-minute text.
        static_cast<TCvGstAudioPlayer*>(form.MediaPlayer())->SetMaxLengthMs(400);
        button(&form, "btnRecord")->click();
        QTRY_COMPARE_WITH_TIMEOUT(buttonStates(&form), QStringLiteral("EEEDDEE"), 5000);
        // The recording is cut at exactly the limit.
        QCOMPARE(form.MediaPlayer()->Length(), qint64(400));
        QCOMPARE(m_prompts.Texts(),
                 QStringList{QStringLiteral("A recording can be at most 25 minutes long; the recording was stopped.")});
    }

    void waveFilesOfOtherFormatsAreRefused()
    {
        QByteArray samples;
        QVERIFY(TCvWaveFile::Parse(TCvWaveFile::BlankWave(), &samples, nullptr));
        QVERIFY(samples.isEmpty());
        // Composes a file around three sample bytes, then writes 2 into the channel count at
        // offset 22, making it stereo.
        QByteArray stereo = TCvWaveFile::Compose("abc");
        qToLittleEndian<quint16>(2, stereo.data() + 22);
        QString error;
        QVERIFY(!TCvWaveFile::Parse(stereo, &samples, &error));
        QVERIFY(!error.isEmpty());
        // A bare header without a format chunk is refused too.
        QVERIFY(!TCvWaveFile::Parse("RIFF....WAVEdata", &samples, &error));
    }
};

PR_TEST_MAIN(TestSoundRecorder)
#include "tst_soundrcr.moc"
