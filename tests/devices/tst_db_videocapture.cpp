/*
 * Tests the video capture window, its device configuration dialog, the shared-INI settings store
 * and the frontal guide geometry against a camera suite database. A test provider replaces the
 * real video devices for the whole run. init resets it to one device named Test Camera, so each
 * test starts with that device plus whatever IP camera rows it inserts. The window keeps its
 * settings in the VideoCapture group under keys with the suffix (DESK-1); sharedIni reads them
 * back and storeSetting seeds them. Network tests start a TLoopbackCamera, insert its URL and
 * credentials as a CfgIPCamera row, and select it by storing its name as the device. Scripted
 * prompts record every message and answer queued inputs, and the tests compare their texts.
 */
#include "AttachmentsFrameFixture.h"
#include "CameraSuite.h"
#include "CvFrontalGuide.h"
#include "CvIPCameraSettings.h"
#include "CvVideoDevices.h"
#include "CvVideoSettingsSharedIni.h"
#include "faAttachments.h"
#include "fmVideoCaptureConfig.h"
#include "fmVideoFrameCapture.h"
#include "LoopbackCamera.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The one message expected whenever the window ends up with no picture to show.
const QString kMalfunction = QStringLiteral("Camera is malfunctioning or is not connected.");
// The last entry of the device list; choosing it starts the prompt for a new camera name.
const QString kAdd = QStringLiteral("<Add IP Camera>");

// Video devices for tests: each plays GStreamer's test picture.
class TTestVideoDevices : public TCvVideoDeviceProvider
{
public:
    // Public so init can clear it directly, which sends no removal signals.
    QList<TCvVideoDevice> devices;

    QList<TCvVideoDevice> Devices() const override { return devices; }

    void Add(const QString& name)
    {
        // Each device offers I420 at 640x480 and YUY2 at 320x240; tests that store VideoSize
        // 320x240 with YUY2 get the second.
        devices.append({name,
                        QStringLiteral("videotestsrc is-live=true pattern=smpte"),
                        {QStringLiteral("Camera")},
                        {{QStringLiteral("I420"), QSize(640, 480)}, {QStringLiteral("YUY2"), QSize(320, 240)}}});
        // The window reacts to this signal; re-adding a device after removing it brings a stopped
        // preview back.
        emit DeviceArrivalOrRemoval(name, true);
    }

    void Remove(const QString& name)
    {
        // Removes every device of that name before announcing it as gone.
        devices.removeIf([&name](const TCvVideoDevice& device) { return device.Name == name; });
        emit DeviceArrivalOrRemoval(name, false);
    }
};
} // namespace

// The capture window, its configuration dialog and its settings store on both back ends, with a
// test picture for the local device and a loopback network camera.
class TestVideoCapture : public QObject
{
    Q_OBJECT

    TCameraSuite m_suite;
    TTestVideoDevices m_devices;
    std::unique_ptr<TScriptedPrompts> m_prompts;

    // Gives back what the window stored for this key, or an empty string when no row exists.
    QString sharedIni(const QString& key)
    {
        return QueryScalar(m_suite.cfg.get(),
                           QStringLiteral("SELECT VariableValue FROM SHAREDINI WHERE VariableGroup = "
                                          "'VideoCapture' AND VariableId = :VariableId"),
                           {QString(key + QStringLiteral(" (DESK-1)"))})
            .toString();
    }

    void storeSetting(const QString& key, const QString& value)
    {
        // Writes through the master configuration connection under the same suffixed key that
        // sharedIni reads.
        m_suite.mastCfg->SharedIniWriteString(QStringLiteral("VideoCapture"), key + QStringLiteral(" (DESK-1)"), value);
    }

    static QComboBox* deviceList(QWidget* dialog)
    {
        return dialog->findChild<QComboBox*>(QStringLiteral("cbVideoDevice"));
    }

    // Picks an entry of the device list as a user would.
    static void choose(TfrmVideoCaptureConfig& dialog, const QString& entry)
    {
        QComboBox* list = deviceList(&dialog);
        const int index = list->findText(entry);
        QVERIFY2(index >= 0, qPrintable(entry));
        list->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, and activated is what the dialog treats
        // as a user's choice.
        emit list->activated(index);
    }

    static QStringList texts(const QList<TCvPrompts::Message>& messages)
    {
        QStringList result;
        for (const TCvPrompts::Message& message : messages)
            result.append(message.text);
        return result;
    }

    // Shows the window with this computer's settings and waits for its first picture; false when none comes.
    static bool showAndWait(TfrmVideoFrameCapture& window)
    {
        window.show();
        // Waits up to 5 s for the grabber's first frame.
        return QTest::qWaitFor([&window] { return !window.Grabber()->LastFrame().isNull(); }, 5000);
    }

private slots:
    // The provider is global: every window and dialog in this run sees m_devices until
    // cleanupTestCase clears it.
    void initTestCase() { TCvVideoDeviceProvider::SetInstance(&m_devices); }
    void cleanupTestCase() { TCvVideoDeviceProvider::SetInstance(nullptr); }

    void init()
    {
        const QString error = m_suite.Create();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_devices.devices.clear();
        // Every test starts with exactly this one local device.
        m_devices.Add(QStringLiteral("Test Camera"));
    }

    void cleanup()
    {
        m_prompts.reset();
        m_suite.Destroy();
    }

    void deviceListSortsDevicesAndCameras()
    {
        // With no devices text and no cameras, the list holds only an empty entry and the add
        // entry.
        QCOMPARE(TfrmVideoCaptureConfig().VideoDevices(), QStringList({QString(), kAdd}));
        m_suite.InsertCamera(QStringLiteral("Lobby"), QStringLiteral("http://lobby"));
        m_suite.InsertCamera(QStringLiteral("gate"), QStringLiteral("http://gate"));
        TfrmVideoCaptureConfig dialog;
        dialog.SetVideoDevicesText(QStringLiteral("Test Camera\r\n"));
        // Devices and cameras are merged and sorted without case, so gate comes before Lobby, and
        // the add entry stays last.
        QCOMPARE(dialog.VideoDevices(),
                 QStringList({QStringLiteral("gate"), QStringLiteral("Lobby"), QStringLiteral("Test Camera"), kAdd}));
        // Without a stored name, the first entry is selected.
        QCOMPARE(dialog.DeviceName(), QStringLiteral("gate"));
        // A name not in the list selects the first entry but is kept.
        dialog.SetDeviceName(QStringLiteral("Unplugged"));
        QCOMPARE(dialog.VideoDevice(), 0);
        QCOMPARE(dialog.DeviceName(), QStringLiteral("Unplugged"));
        QVERIFY(!dialog.IsIpCamera());
        dialog.SetDeviceName(QStringLiteral("Lobby"));
        QVERIFY(dialog.IsIpCamera());
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("edIPCameraURL"))->text(), QStringLiteral("http://lobby"));
        // The password field masks its text.
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("edPassword"))->echoMode(), QLineEdit::Password);
    }

    void conflictingCameraIsLeftOutWithAMessage()
    {
        m_suite.InsertCamera(QStringLiteral("TEST CAMERA"), QStringLiteral("http://x"));
        TfrmVideoCaptureConfig dialog;
        dialog.SetVideoDevicesText(QStringLiteral("Test Camera\r\n"));
        // A camera whose name matches the local device, ignoring case, is dropped and reported in
        // a single message.
        QCOMPARE(dialog.VideoDevices(), QStringList({QStringLiteral("Test Camera"), kAdd}));
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY(m_prompts->messages.first().text.contains(QStringLiteral("IP Camera named [TEST CAMERA]")));
    }

    void addingACameraChecksItsName()
    {
        TfrmVideoCaptureConfig dialog;
        dialog.SetVideoDevicesText(QStringLiteral("Test Camera\r\n"));
        m_prompts->QueueInput(QStringLiteral("test camera"));
        // 26 characters, one over the limit, is refused and the prompt comes back for the third
        // answer.
        m_prompts->QueueInput(QString(26, QLatin1Char('n')));
        m_prompts->QueueInput(QStringLiteral("Front Desk"));
        choose(dialog, kAdd);
        // Each refused name shows its error and then asks again, so the texts alternate until
        // Front Desk is accepted.
        QCOMPARE(texts(m_prompts->messages),
                 QStringList({QStringLiteral("Enter a name for the new IP camera"),
                              QStringLiteral("A camera with that name already exists. Please enter a different name."),
                              QStringLiteral("Enter a name for the new IP camera"),
                              QStringLiteral("A camera name can be at most 25 characters long."),
                              QStringLiteral("Enter a name for the new IP camera")}));
        QCOMPARE(m_prompts->messages.first().caption, QStringLiteral("Enter Camera Name"));
        QCOMPARE(dialog.VideoDevices(),
                 QStringList({QStringLiteral("Front Desk"), QStringLiteral("Test Camera"), kAdd}));
        QCOMPARE(dialog.DeviceName(), QStringLiteral("Front Desk"));
        QVERIFY(dialog.IsIpCamera());
        dialog.findChild<QLineEdit*>(QStringLiteral("edIPCameraURL"))->setText(QStringLiteral("http://desk/mjpg"));
        dialog.findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(QStringLiteral("pw"));
        // OK commits the new camera with its URL to CfgIPCamera.
        dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        QCOMPARE(QueryScalar(m_suite.cfg.get(),
                             QStringLiteral("SELECT CameraURL FROM CfgIPCamera WHERE CameraName = :CameraName"),
                             {QStringLiteral("Front Desk")})
                     .toString(),
                 QStringLiteral("http://desk/mjpg"));
    }

    void cancellingLeavesTheTableAlone()
    {
        m_suite.InsertCamera(QStringLiteral("Lobby"), QStringLiteral("http://lobby"));
        TfrmVideoCaptureConfig dialog;
        dialog.SetVideoDevicesText(QStringLiteral("Test Camera\r\n"));
        dialog.SetDeviceName(QStringLiteral("Test Camera"));
        dialog.show();
        // A cancelled prompt returns to the entry before.
        choose(dialog, kAdd);
        m_prompts->unexpected.clear();
        QCOMPARE(dialog.DeviceName(), QStringLiteral("Test Camera"));
        QCOMPARE(deviceList(&dialog)->currentText(), QStringLiteral("Test Camera"));
        m_prompts->QueueInput(QStringLiteral("Yard"));
        choose(dialog, kAdd);
        // Yard exists only in the dialog's memory at this point.
        choose(dialog, QStringLiteral("Lobby"));
        dialog.findChild<QLineEdit*>(QStringLiteral("edIPCameraURL"))->setText(QStringLiteral("http://changed"));
        choose(dialog, QStringLiteral("Test Camera"));
        // Leaving Lobby's entry took its URL change into the settings as an update, held in memory
        // only.
        QVERIFY(dialog.IPCameras()->CameraSettings[0].IsUpdated);
        dialog.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        // Cancel discards the added Yard and the changed URL alike.
        QCOMPARE(m_suite.Count(QStringLiteral("SELECT COUNT(*) FROM CfgIPCamera")), 1);
        QCOMPARE(QueryScalar(m_suite.cfg.get(), QStringLiteral("SELECT CameraURL FROM CfgIPCamera")).toString(),
                 QStringLiteral("http://lobby"));
        // After the cancel the dialog's list no longer shows Yard.
        QCOMPARE(dialog.VideoDevices(), QStringList({QStringLiteral("Lobby"), QStringLiteral("Test Camera"), kAdd}));
    }

    void deletingTheLastCameraSelectsTheEntryBefore()
    {
        m_suite.InsertCamera(QStringLiteral("Lobby"), QStringLiteral("http://lobby"));
        m_suite.InsertCamera(QStringLiteral("Yard"), QStringLiteral("http://yard"));
        TfrmVideoCaptureConfig dialog;
        dialog.SetVideoDevicesText(QStringLiteral("Test Camera\r\n"));
        choose(dialog, QStringLiteral("Yard"));
        // Answers the confirmation question with Yes.
        m_prompts->QueueAnswer(mrYes);
        dialog.findChild<QPushButton*>(QStringLiteral("btnDeleteIPCamera"))->click();
        QCOMPARE(m_prompts->messages.last().text,
                 QStringLiteral("Are you sure you want to remove this camera from the list?"));
        QCOMPARE(dialog.VideoDevices(), QStringList({QStringLiteral("Lobby"), QStringLiteral("Test Camera"), kAdd}));
        // Yard sat last before the add entry, so the selection moves to the entry before it, Test
        // Camera.
        QCOMPARE(dialog.DeviceName(), QStringLiteral("Test Camera"));
        QVERIFY(!dialog.IsIpCamera());
        dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        // After OK only Lobby is left in the table.
        QCOMPARE(m_suite.Count(QStringLiteral("SELECT COUNT(*) FROM CfgIPCamera")), 1);
    }

    void frontalGuide_data()
    {
        QTest::addColumn<QSize>("video");
        QTest::addColumn<QRect>("guide");
        QTest::addColumn<QStringList>("status");
        // A 640x480 picture gives a 384x480 guide centred across the width at (640 - 384) / 2 =
        // 128, and 384 / 480 = 0.80.
        QTest::newRow("640x480") << QSize(640, 480) << QRect(128, 0, 384, 480)
                                 << QStringList({QStringLiteral(" Resolution: 384x480"),
                                                 QStringLiteral(" Aspect Ratio: 0.80"),
                                                 QStringLiteral(" ANSI/NIST Compliant: No")});
        // A 480x640 picture gives the full width and 600 rows, centred at (640 - 600) / 2 = 20;
        // only this row is compliant.
        QTest::newRow("480x640") << QSize(480, 640) << QRect(0, 20, 480, 600)
                                 << QStringList({QStringLiteral(" Resolution: 480x600"),
                                                 QStringLiteral(" Aspect Ratio: 0.80"),
                                                 QStringLiteral(" ANSI/NIST Compliant: Yes")});
    }

    void frontalGuide()
    {
        QFETCH(QSize, video);
        QFETCH(QRect, guide);
        QFETCH(QStringList, status);
        const QRect found = CvFrontalGuide::GetFrontalGuideRect(video.width(), video.height());
        QCOMPARE(found, guide);
        QCOMPARE(QStringList({CvFrontalGuide::ResolutionText(found.width(), found.height()),
                              CvFrontalGuide::AspectRatioText(found.width(), found.height()),
                              CvFrontalGuide::CompliantText(
                                  CvFrontalGuide::IsCompliant(found) ? QStringLiteral("Yes") : QStringLiteral("No"))}),
                 status);
    }

    void firstCloseStoresThisComputersSettings()
    {
        TCvVideoSettingsSharedIni settings;
        TfrmVideoFrameCapture window;
        window.SetSettingsStorage(&settings);
        window.SetAnsiNistFrontal(true);
        QVERIFY(showAndWait(window));
        // The default rotation of 90 stands the 640 x 480 picture up; the guide fills its width.
        QCOMPARE(window.Grabber()->LastFrame().size(), QSize(480, 640));
        // Polled because the status texts change only once frames have been measured.
        QTRY_COMPARE(window.StatusTexts().last(), QStringLiteral(" ANSI/NIST Compliant: Yes"));
        window.findChild<QAction*>(QStringLiteral("actFreeze"))->trigger();
        // The frozen picture is the guide region of the 480x640 frame, 480x600 as in the
        // frontalGuide data.
        QCOMPARE(window.Picture().size(), QSize(480, 600));
        // Closing the window is what writes the settings; the five keys checked below are the
        // whole group.
        window.reject();
        QCOMPARE(sharedIni(QStringLiteral("RotationAngle")), QStringLiteral("90"));
        QCOMPARE(sharedIni(QStringLiteral("VideoDeviceName")), QStringLiteral("Test Camera"));
        QCOMPARE(sharedIni(QStringLiteral("VideoInput")), QStringLiteral("Camera"));
        QCOMPARE(sharedIni(QStringLiteral("VideoSize")), QStringLiteral("640x480"));
        QCOMPARE(sharedIni(QStringLiteral("VideoSubtype")), QStringLiteral("I420"));
        QCOMPARE(m_suite.Count(QStringLiteral("SELECT COUNT(*) FROM SHAREDINI WHERE VariableGroup = 'VideoCapture'")),
                 5);
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void storedRotation_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QSize>("frame");
        // 270 turned right wraps to 0, and 0 turned left gives 270; at 0 the 320x240 frame keeps
        // its shape, and at 270 it stands upright.
        QTest::newRow("right from 270") << "270"
                                        << "actRotateRight"
                                        << "0" << QSize(320, 240);
        QTest::newRow("left from 0") << "0"
                                     << "actRotateLeft"
                                     << "270" << QSize(240, 320);
        // A stored 45, or text that is not a number, is shown as 90 and saved as 90 on close.
        QTest::newRow("45 shown as 90") << "45"
                                        << ""
                                        << "90" << QSize(240, 320);
        QTest::newRow("not a number") << "ninety"
                                      << ""
                                      << "90" << QSize(240, 320);
    }

    void storedRotation()
    {
        QFETCH(QString, stored);
        QFETCH(QString, command);
        QFETCH(QString, saved);
        QFETCH(QSize, frame);
        storeSetting(QStringLiteral("RotationAngle"), stored);
        // Choosing the smaller YUY2 format gives the 320x240-based frame sizes in the data.
        storeSetting(QStringLiteral("VideoSize"), QStringLiteral("320x240"));
        storeSetting(QStringLiteral("VideoSubtype"), QStringLiteral("YUY2"));
        TCvVideoSettingsSharedIni settings;
        TfrmVideoFrameCapture window;
        window.SetSettingsStorage(&settings);
        QVERIFY(showAndWait(window));
        if (!command.isEmpty())
            window.findChild<QAction*>(command)->trigger();
        // Polled so that a frame produced after the rotation is the one compared.
        QTRY_COMPARE(window.Grabber()->LastFrame().size(), frame);
        window.reject();
        QCOMPARE(sharedIni(QStringLiteral("RotationAngle")), saved);
        // The stored size is written back unchanged.
        QCOMPARE(sharedIni(QStringLiteral("VideoSize")), QStringLiteral("320x240"));
    }

    void withoutAPictureTheWindowSaysSo()
    {
        // With no device left, showing the window has nothing to open.
        m_devices.Remove(QStringLiteral("Test Camera"));
        TfrmVideoFrameCapture window;
        window.show();
        QCOMPARE(texts(m_prompts->messages), QStringList({kMalfunction}));
        QAction* freeze = window.findChild<QAction*>(QStringLiteral("actFreeze"));
        QVERIFY(!freeze->isEnabled());
        // Forced on so the save handler's own check for a missing picture is reached.
        window.findChild<QAction*>(QStringLiteral("actSave"))->setEnabled(true);
        window.findChild<QAction*>(QStringLiteral("actSave"))->trigger();
        QCOMPARE(m_prompts->messages.last().text, QStringLiteral("There is no video image to save."));
        // Saving without a picture neither accepts the dialog nor leaves a JPEG.
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(window.JPEGImage().isEmpty());
    }

    void unpluggedDeviceStopsThePreview()
    {
        TfrmVideoFrameCapture window;
        QVERIFY(showAndWait(window));
        m_devices.Remove(QStringLiteral("Test Camera"));
        // Removal during the preview reports once and disables freezing; re-adding enables it
        // again without closing the window.
        QCOMPARE(texts(m_prompts->messages), QStringList({kMalfunction}));
        QVERIFY(!window.findChild<QAction*>(QStringLiteral("actFreeze"))->isEnabled());
        m_devices.Add(QStringLiteral("Test Camera"));
        QVERIFY(window.findChild<QAction*>(QStringLiteral("actFreeze"))->isEnabled());
        QVERIFY(window.isVisible());
    }

    void networkCameraAnswersWithItsCredentials()
    {
        TLoopbackCamera camera("viewer", "s3cret");
        // The row carries the same user name and password the loopback camera checks for.
        m_suite.InsertCamera(QStringLiteral("Door"), camera.Url(), QStringLiteral("agency-ab"), 0,
                             QStringLiteral("viewer"), QStringLiteral("s3cret"));
        storeSetting(QStringLiteral("VideoDeviceName"), QStringLiteral("Door"));
        // The computer's stored 180 is not applied to the network camera, whose row says 0.
        storeSetting(QStringLiteral("RotationAngle"), QStringLiteral("180"));
        TCvVideoSettingsSharedIni settings;
        TfrmVideoFrameCapture window;
        window.SetSettingsStorage(&settings);
        QVERIFY2(showAndWait(window), qPrintable(window.Grabber()->LastError()));
        QCOMPARE(window.Grabber()->LastFrame().size(), QSize(320, 240));
        window.findChild<QAction*>(QStringLiteral("actRotateRight"))->trigger();
        // A network camera's rotation is written to its own row at once: 0 turned right is 90.
        QCOMPARE(m_suite.Count(QStringLiteral("SELECT RotationAngle FROM CfgIPCamera")), 90);
        window.findChild<QAction*>(QStringLiteral("actVideoCardInfo"))->trigger();
        QCOMPARE(m_prompts->messages.last().text, QStringLiteral("IP Camera: Door"));
        window.reject();
        // The computer's own rotation stays; the camera keeps its own.
        QCOMPARE(sharedIni(QStringLiteral("RotationAngle")), QStringLiteral("180"));
        QCOMPARE(sharedIni(QStringLiteral("VideoDeviceName")), QStringLiteral("Door"));
    }

    void networkCameraFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("closed port") << "closed";
        QTest::newRow("wrong password") << "password";
        QTest::newRow("not video") << "page";
    }

    void networkCameraFailures()
    {
        QFETCH(QString, failure);
        // Only the page case makes the loopback camera answer with HTML in place of video.
        TLoopbackCamera camera("viewer", "s3cret", failure != QLatin1String("page"));
        // The closed case never reaches the loopback camera; the other two reach it with right or
        // wrong credentials.
        const QString url = failure == QLatin1String("closed") ? TLoopbackCamera::ClosedUrl() : camera.Url();
        const QString password =
            failure == QLatin1String("password") ? QStringLiteral("guess") : QStringLiteral("s3cret");
        m_suite.InsertCamera(QStringLiteral("Door"), url, QStringLiteral("agency-ab"), 0, QStringLiteral("viewer"),
                             password);
        storeSetting(QStringLiteral("VideoDeviceName"), QStringLiteral("Door"));
        TCvVideoSettingsSharedIni settings;
        TfrmVideoFrameCapture window;
        window.SetSettingsStorage(&settings);
        QElapsedTimer clock;
        clock.start();
        window.show();
        // Each failure must be detected within 4 s and reported once with the malfunction message.
        QVERIFY(clock.elapsed() < 4000);
        QCOMPARE(texts(m_prompts->messages), QStringList({kMalfunction}));
        QVERIFY(!window.findChild<QAction*>(QStringLiteral("actFreeze"))->isEnabled());
        window.findChild<QAction*>(QStringLiteral("actCancel"))->trigger();
        QCOMPARE(window.result(), int(QDialog::Rejected));
        // A failed camera does not erase the stored device name.
        QCOMPARE(sharedIni(QStringLiteral("VideoDeviceName")), QStringLiteral("Door"));
    }

    void frozenFramesAreAttachedAsJpeg_data()
    {
        QTest::addColumn<bool>("network");
        QTest::newRow("test device") << false;
        QTest::newRow("loopback camera") << true;
    }

    void frozenFramesAreAttachedAsJpeg()
    {
        QFETCH(bool, network);
        // Started for both rows but only used when network is true.
        TLoopbackCamera camera("viewer", "s3cret");
        if (network) {
            m_suite.InsertCamera(QStringLiteral("Door"), camera.Url(), QStringLiteral("agency-ab"), 0,
                                 QStringLiteral("viewer"), QStringLiteral("s3cret"));
            storeSetting(QStringLiteral("VideoDeviceName"), QStringLiteral("Door"));
        }
        const auto permits = m_suite.Connect("PERMITS");
        const TAttachmentsFrameFixture attachments(permits.get());
        TfraAttachments* frame = attachments.Frame();
        TModalDriver driver;
        driver.Then([](QWidget* dialog) {
            auto* window = static_cast<TfrmVideoFrameCapture*>(dialog);
            // Without a frame within 5 s the callback returns without saving anything.
            if (!QTest::qWaitFor([window] { return !window->Grabber()->LastFrame().isNull(); }, 5000))
                return;
            window->findChild<QAction*>(QStringLiteral("actFreeze"))->trigger();
            window->findChild<QAction*>(QStringLiteral("actSave"))->trigger();
        });
        // Answers the filename prompt that follows the save.
        m_prompts->QueueInput(QStringLiteral("applicant"));
        frame->findChild<QAction*>(QStringLiteral("miAddFromCamera"))->trigger();
        QVERIFY(driver.Done());
        QCOMPARE(m_prompts->messages.last().text,
                 QStringLiteral("Enter a filename for the captured image attachment."));
        QCOMPARE(QueryScalar(permits.get(), QStringLiteral("SELECT COUNT(*) FROM Permit_Attachments")).toInt(), 1);
        QCOMPARE(frame->dtmAttachments()->CurrentAttachment()->FileName, QStringLiteral("applicant.jpg"));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("stored"));
        frame->dtmAttachments()->SaveAttachmentToFile(frame->dtmAttachments()->CurrentAttachment()->UniqueKey, path);
        QImage stored(path, "JPG");
        // Loopback frames keep 320x240 at the row's rotation of 0; the test device's 640x480 is
        // turned by the default 90 to 480x640.
        QCOMPARE(stored.size(), network ? QSize(320, 240) : QSize(480, 640));
        if (network)
            QVERIFY(qAbs(stored.pixelColor(160, 120).blue() - 200) < 12);
        QCOMPARE(m_prompts->unexpected, QStringList());
    }
};

PR_TEST_MAIN(TestVideoCapture)
#include "tst_db_videocapture.moc"
