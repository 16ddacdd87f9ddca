/*
 * Drives the attachments frame's capture commands end to end against a test database. Each test
 * triggers an Add action, a modal driver acts on the dialog it opens, and scripted prompts answer
 * any filename request. The test then counts Permit_Attachments rows and reads the stored file
 * back through the frame. initTestCase points the scanner back end at a test configuration folder,
 * and it swaps the audio source and sink for test elements, so no hardware is used. init builds a
 * fresh database, connection, prompts and frame for every test. cleanup first fails the test on
 * any prompt the script did not expect, then tears down from the frame to the database.
 */
#include "AttachmentsFrameFixture.h"
#include "CvDBLib.h"
#include "CvGstAudioPlayer.h"
#include "CvSQLDatabase.h"
#include "faAttachments.h"
#include "fmScanImage.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// A scanned page and a recording each become one attachment of a permit through the frame's
// Add menu, on both back ends.
class TestCaptureAttachments : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TCvSQLDatabase> m_conn;
    std::unique_ptr<TAttachmentsFrameFixture> m_attachments;
    std::unique_ptr<TScriptedPrompts> m_prompts;

    int rows() { return QueryScalar(m_conn.get(), QStringLiteral("SELECT COUNT(*) FROM Permit_Attachments")).toInt(); }

    // The stored file of the frame's current row.
    QByteArray storedContent()
    {
        // The temporary folder deletes the saved copy when this returns; only the bytes read back
        // survive.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("stored"));
        // Goes through the frame's own save path, so the check covers what the store hands back.
        m_attachments->Frame()->dtmAttachments()->SaveAttachmentToFile(
            m_attachments->Frame()->dtmAttachments()->CurrentAttachment()->UniqueKey, path);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Scans a page in the scan dialog and keeps it, or only scans it.
    static bool scanOnePage(QWidget* dialog, bool save = true)
    {
        auto* scan = static_cast<TfrmScanImage*>(dialog);
        // The dialog reports Busy while a scan runs. Waiting for idle before and after the scan
        // action covers both a device still starting and the scan itself, up to 30 s each.
        const auto idle = [scan] { return !scan->Busy(); };
        if (!QTest::qWaitFor(idle, 30000))
            return false;
        scan->findChild<QAction*>(QStringLiteral("actScanImage"))->trigger();
        if (!QTest::qWaitFor(idle, 30000))
            return false;
        if (save)
            scan->findChild<QAction*>(QStringLiteral("actSaveImage"))->trigger();
        // True whenever a picture exists, even with save false; the cancel test uses this to have
        // a page present before it rejects.
        return !scan->Picture().isNull();
    }

private slots:
    void initTestCase()
    {
        qputenv("SANE_CONFIG_DIR", QByteArray(PR_DEVICES_TEST_DIR "/sane"));
        // The source options step is replaced by one that accepts at once, so scanning runs
        // without a user.
        TfrmScanImage::SetSourceUserInterface([](QWidget*, QList<TCvScanOption>&) { return true; });
        TCvGstAudioPlayer::SetSourceDescription(QStringLiteral("audiotestsrc is-live=true"));
        TCvGstAudioPlayer::SetSinkDescription(QStringLiteral("fakesink sync=true"));
    }

    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_conn = std::make_unique<TCvSQLDatabase>();
        m_conn->SetConnectString(m_db->ConnectionString(QStringLiteral("PERMITS")));
        m_conn->Connect();
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_attachments = std::make_unique<TAttachmentsFrameFixture>(m_conn.get());
    }
    void cleanup()
    {
        // Checked before the fixtures go, so a stray prompt fails the test that caused it.
        QVERIFY2(m_prompts->unexpected.isEmpty(), qPrintable(m_prompts->unexpected.join(QLatin1Char('|'))));
        m_attachments.reset();
        m_prompts.reset();
        // Row locks taken by the frame are released while the connection still exists.
        ReleaseRowLockList();
        m_conn.reset();
        m_db.reset();
    }

    void scannedPageIsAttached()
    {
        TModalDriver driver;
        bool scanned = false;
        driver.Then([&scanned](QWidget* dialog) { scanned = scanOnePage(dialog); });
        // Answers the filename prompt; the stored name still ends in .jpg, as checked below.
        m_prompts->QueueInput(QStringLiteral("page.png"));
        m_attachments->Action("miAddFromScanner")->trigger();
        QVERIFY(scanned);
        QVERIFY(driver.Done());
        QCOMPARE(m_prompts->messages.first().text,
                 QStringLiteral("Enter a filename for the scanned image attachment."));
        QCOMPARE(rows(), 1);
        QCOMPARE(m_attachments->Frame()->dtmAttachments()->CurrentAttachment()->FileName, QStringLiteral("page.jpg"));
        QImage page;
        QVERIFY(page.loadFromData(storedContent(), "JPG"));
        QVERIFY(page.width() > 100);
    }

    void recordingIsAttached()
    {
        TModalDriver driver;
        QString recordedFile;
        driver.Then([&recordedFile](QWidget* dialog) {
            dialog->findChild<QPushButton*>(QStringLiteral("btnRecord"))->click();
            // About 0.4 s of the live test tone is recorded between Record and Stop.
            QTest::qWait(400);
            dialog->findChild<QPushButton*>(QStringLiteral("btnStop"))->click();
            dialog->findChild<QLineEdit*>(QStringLiteral("edFilename"))->setText(QStringLiteral("statement"));
            dialog->findChild<QPlainTextEdit*>(QStringLiteral("mmComments"))
                ->setPlainText(QStringLiteral("Applicant's statement"));
            dialog->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        });
        m_attachments->Action("miAddFromRecorder")->trigger();
        QVERIFY(driver.Done());
        QCOMPARE(rows(), 1);
        const TCvAttachmentInfo* stored = m_attachments->Frame()->dtmAttachments()->CurrentAttachment();
        QCOMPARE(stored->FileName, QStringLiteral("statement.wav"));
        QCOMPARE(QueryScalar(m_conn.get(), QStringLiteral("SELECT Comments FROM Permit_Attachments")).toString(),
                 QStringLiteral("Applicant's statement"));
        const QByteArray wave = storedContent();
        QVERIFY(wave.startsWith("RIFF"));
        // 58 + 22050 / 4 is 5570 in integer arithmetic; the stored file must be larger than that.
        QVERIFY(wave.size() > 58 + 22050 / 4);
        // The recorder takes its name from its own field, so no prompt is expected at all.
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void cancelledCaptureAddsNothing_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("scanner") << QStringLiteral("miAddFromScanner");
        QTest::newRow("recorder") << QStringLiteral("miAddFromRecorder");
    }
    void cancelledCaptureAddsNothing()
    {
        QFETCH(QString, command);
        TModalDriver driver;
        driver.Then([](QWidget* dialog) {
            if (qobject_cast<TfrmScanImage*>(dialog))
                scanOnePage(dialog, false); // a page was there, and still the user cancels
            // Queued so that reject runs after this callback has returned, from the dialog's own
            // event loop.
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
        m_attachments->Frame()->findChild<QAction*>(command)->trigger();
        QVERIFY(driver.Done());
        // Rejecting either dialog must leave the table empty, even after a page was scanned.
        QCOMPARE(rows(), 0);
        QVERIFY(m_prompts->messages.isEmpty());
    }
};

PR_TEST_MAIN(TestCaptureAttachments)
#include "tst_db_capture.moc"
