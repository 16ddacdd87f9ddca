/*
 * Exercises the IP camera settings object against a camera suite database. Each test inserts
 * CfgIPCamera rows through the suite, builds a fresh settings object that loads the cameras of one
 * agency, and checks its lookups or the rows it writes back. Edits made through AddCameraAndMark,
 * UpdateCameraInfo and DeleteCameraAndMark stay in memory until CommitChanges, which writes all of
 * them or, when one fails, none. Rotation changes skip that queue and are written at once. init
 * creates the suite and fails with its error text; cleanup destroys it, and a test that needs
 * another setup destroys and recreates it itself.
 */
#include "CameraSuite.h"
#include "CvIPCameraSettings.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QtTest>

// The agency's network cameras in memory and their way back to the table, on both back ends.
class TestIPCameraSettings : public QObject
{
    Q_OBJECT

    TCameraSuite m_suite;

    // Counts every row in the table, whatever its agency.
    int cameraRows() { return m_suite.Count(QStringLiteral("SELECT COUNT(*) FROM CfgIPCamera")); }

private slots:
    void init()
    {
        const QString error = m_suite.Create();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanup() { m_suite.Destroy(); }

    void loadsTheUsersAgencyOnly()
    {
        // Only this row carries a rotation and credentials; Gate is left with a NULL rotation.
        m_suite.InsertCamera(QStringLiteral("Lobby"), QStringLiteral("http://lobby/video"), QStringLiteral("agency-ab"),
                             180, QStringLiteral("viewer"), QStringLiteral("secret"));
        m_suite.InsertCamera(QStringLiteral("Gate"), QStringLiteral("rtsp://gate/1"), QStringLiteral("agency-ab"));
        m_suite.InsertCamera(QStringLiteral("Other agency's"), QStringLiteral("http://x"), QStringLiteral("agency-xy"));
        TCvIPCameraSettings settings;
        // The suite's user, CLERK, resolves to agency-ab, so the agency-xy row is not loaded and
        // the count is 2.
        QCOMPARE(settings.AgencyKey(), QStringLiteral("agency-ab"));
        QCOMPARE(settings.UserName(), QStringLiteral("CLERK"));
        QCOMPARE(settings.CameraCount(), 2);
        const int lobby = settings.GetIndexByName(QStringLiteral("Lobby"));
        QCOMPARE(settings.GetURL(lobby), QStringLiteral("http://lobby/video"));
        QCOMPARE(settings.GetUserName(lobby), QStringLiteral("viewer"));
        QCOMPARE(settings.GetPassword(lobby), QStringLiteral("secret"));
        QCOMPARE(settings.GetRotationAngle(lobby), 180);
        // A NULL rotation reads as 0; an index outside the list gives empty values.
        QCOMPARE(settings.GetRotationAngle(settings.GetIndexByName(QStringLiteral("Gate"))), 0);
        QCOMPARE(settings.GetURL(7), QString());
        // Name lookup is case sensitive: lower-case lobby finds nothing.
        QCOMPARE(settings.GetIndexByName(QStringLiteral("lobby")), -1);
    }

    void withoutTheUsersAgencyThePrimaryOneIsTaken()
    {
        m_suite.Destroy();
        // Recreated with no user agency; the settings then fall back to agency-xy, and
        // CameraString ends each name with CR LF.
        QVERIFY(m_suite.Create(QString()).isEmpty());
        m_suite.InsertCamera(QStringLiteral("Sally port"), QStringLiteral("http://sally"), QStringLiteral("agency-xy"));
        TCvIPCameraSettings settings;
        QCOMPARE(settings.AgencyKey(), QStringLiteral("agency-xy"));
        QCOMPARE(settings.CameraString(), QStringLiteral("Sally port\r\n"));
    }

    void aQuoteInTheAgencyAbbreviationIsOnlyData()
    {
        // The abbreviation now holds a quote and is bound as a parameter, as is the user's agency
        // below; the lookup must still resolve agency-ab.
        m_suite.cfg->ExecSQL(QStringLiteral("UPDATE CFGAGNCY SET ORG_ABBREV = ? WHERE UniqueKey = 'agency-ab'"),
                             {QStringLiteral("A'B")});
        const auto empMast = m_suite.Connect("EMPMAST");
        empMast->ExecSQL(QStringLiteral("UPDATE EMPMAST SET PrimaryAgency = ?"), {QStringLiteral("A'B")});
        // With no agency given, the row goes to agency-ab, the agency the user resolves to here.
        m_suite.InsertCamera(QStringLiteral("Lobby"), QStringLiteral("http://lobby"));
        TCvIPCameraSettings settings;
        QCOMPARE(settings.AgencyKey(), QStringLiteral("agency-ab"));
        QCOMPARE(settings.CameraCount(), 1);
    }

    void nameConflictSetsTheCameraAsideUntilTheDeviceLeaves()
    {
        m_suite.InsertCamera(QStringLiteral("Lobby"), QStringLiteral("http://lobby"));
        m_suite.InsertCamera(QStringLiteral("USB Camera"), QStringLiteral("http://usb"));
        TCvIPCameraSettings settings;
        try {
            // The device list is matched line by line without case, so usb camera collides with
            // USB Camera and the call throws.
            settings.CheckCameraConflict(QStringLiteral("Integrated Webcam\r\nusb camera\r\n"));
            QFAIL("no conflict reported");
        } catch (const std::exception& error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                     QStringLiteral("A name conflict has been found between a camera connected to the computer and an "
                                    "IP Camera named [USB Camera]. Please rename the IP Camera to make it available "
                                    "for use."));
        }
        // The conflicting camera has already left the in-memory list.
        QCOMPARE(settings.CameraString(), QStringLiteral("Lobby\r\n"));
        // Checking the same name again does not throw, and a reload still leaves the camera out
        // until RemoveIgnoredCamera clears it.
        settings.CheckCameraConflict(QStringLiteral("usb camera"));
        settings.GetCameras();
        QCOMPARE(settings.CameraCount(), 1);
        settings.RemoveIgnoredCamera(QStringLiteral("USB Camera"));
        settings.GetCameras();
        QCOMPARE(settings.CameraCount(), 2);
    }

    void tokensMatchWholeLinesWithoutCase_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("found");
        // CR LF, LF and CR all end a line; a match ignores case but must cover the whole line, and
        // an empty list matches nothing.
        QTest::newRow("CR LF") << "One\r\nTwo\r\n"
                               << "two" << true;
        QTest::newRow("LF") << "One\nTwo"
                            << "TWO" << true;
        QTest::newRow("CR") << "One\rTwo"
                            << "one" << true;
        QTest::newRow("part of a line") << "One Two\r\n"
                                        << "Two" << false;
        QTest::newRow("empty list") << ""
                                    << "One" << false;
    }

    void tokensMatchWholeLinesWithoutCase()
    {
        QFETCH(QString, list);
        QFETCH(QString, value);
        QFETCH(bool, found);
        QCOMPARE(TCvIPCameraSettings::TokenInDelimString(list, value), found);
    }

    void commitWritesAddedChangedAndDeletedCameras()
    {
        m_suite.InsertCamera(QStringLiteral("Lobby"), QStringLiteral("http://lobby"));
        m_suite.InsertCamera(QStringLiteral("Gate"), QStringLiteral("http://gate"));
        // A Gate of the same name in agency-xy must survive the delete of agency-ab's Gate.
        m_suite.InsertCamera(QStringLiteral("Gate"), QStringLiteral("http://their-gate"), QStringLiteral("agency-xy"));
        TCvIPCameraSettings settings;
        settings.AddCameraAndMark(QStringLiteral("Desk"));
        settings.UpdateCameraInfo(QStringLiteral("Desk"), QStringLiteral("http://desk/mjpg"), QStringLiteral("clerk"),
                                  QStringLiteral("pw"));
        settings.UpdateCameraInfo(QStringLiteral("Lobby"), QStringLiteral("http://lobby2"), QString(), QString());
        settings.DeleteCameraAndMark(QStringLiteral("Gate"));
        // Added and deleted again before the commit: no statement at all.
        settings.AddCameraAndMark(QStringLiteral("Passing"));
        settings.DeleteCameraAndMark(QStringLiteral("Passing"));
        QCOMPARE(settings.CameraString(), QStringLiteral("Lobby\r\nDesk\r\n"));
        // CameraString lists two names but the count is 3, so the count includes an entry that
        // CameraString leaves out.
        QCOMPARE(settings.CameraCount(), 3);
        // Writes the insert for Desk, the URL update for Lobby and the delete for Gate together.
        settings.CommitChanges();

        // Left are Lobby, Desk and agency-xy's Gate.
        QCOMPARE(cameraRows(), 3);
        QCOMPARE(m_suite.Count(QStringLiteral("SELECT COUNT(*) FROM CfgIPCamera WHERE CameraName = 'Gate'")), 1);
        QCOMPARE(QueryScalar(m_suite.cfg.get(),
                             QStringLiteral("SELECT CameraURL FROM CfgIPCamera WHERE CameraName = 'Gate'"))
                     .toString(),
                 QStringLiteral("http://their-gate"));
        QCOMPARE(QueryScalar(m_suite.cfg.get(),
                             QStringLiteral("SELECT CameraURL FROM CfgIPCamera WHERE CameraName = 'Lobby'"))
                     .toString(),
                 QStringLiteral("http://lobby2"));
        const QString desk = QStringLiteral("SELECT %1 FROM CfgIPCamera WHERE CameraName = 'Desk'");
        QCOMPARE(QueryScalar(m_suite.cfg.get(), desk.arg(QStringLiteral("AgencyFKey"))).toString(),
                 QStringLiteral("agency-ab"));
        // The new row gets a generated 22-character key, the user's agency, the password given and
        // a NULL rotation, which reads back as 0.
        QCOMPARE(QueryScalar(m_suite.cfg.get(), desk.arg(QStringLiteral("UniqueKey"))).toString().size(), 22);
        QCOMPARE(QueryScalar(m_suite.cfg.get(), desk.arg(QStringLiteral("Password"))).toString(), QStringLiteral("pw"));
        QVERIFY(QueryScalar(m_suite.cfg.get(), desk.arg(QStringLiteral("RotationAngle"))).isNull());
        settings.GetCameras();
        QCOMPARE(settings.GetRotationAngle(settings.GetIndexByName(QStringLiteral("Desk"))), 0);
    }

    void aFailedCommitWritesNothing()
    {
        m_suite.InsertCamera(QStringLiteral("Lobby"), QStringLiteral("http://lobby"));
        TCvIPCameraSettings settings;
        settings.AddCameraAndMark(QStringLiteral("Desk"));
        settings.DeleteCameraAndMark(QStringLiteral("Lobby"));
        // Comes after the other marks, so its failed insert must also undo the Desk insert and the
        // Lobby delete.
        settings.AddCameraAndMark(QString()); // no name: the table refuses the row
        QVERIFY_THROWS_EXCEPTION(std::exception, settings.CommitChanges());
        // Only the original Lobby row is still there.
        QCOMPARE(cameraRows(), 1);
        QCOMPARE(m_suite.Count(QStringLiteral("SELECT COUNT(*) FROM CfgIPCamera WHERE CameraName = 'Lobby'")), 1);
    }

    void rotationIsWrittenAtOnceAndOnlyWhenChanged()
    {
        m_suite.InsertCamera(QStringLiteral("Lobby"), QStringLiteral("http://lobby"), QStringLiteral("agency-ab"), 90);
        m_suite.InsertCamera(QStringLiteral("Lobby"), QStringLiteral("http://x"), QStringLiteral("agency-xy"), 90);
        TCvIPCameraSettings settings;
        // Changed behind its back: the same angle sends nothing, so the table keeps the other value.
        m_suite.cfg->ExecSQL(QStringLiteral("UPDATE CfgIPCamera SET RotationAngle = 0"));
        settings.UpdateRotationAngle(QStringLiteral("Lobby"), 90);
        // The sum over both rows stays 0: the unchanged 90 sent no statement.
        QCOMPARE(m_suite.Count(QStringLiteral("SELECT SUM(RotationAngle) FROM CfgIPCamera")), 0);
        // A real change is written at once and only to the row of the user's agency.
        settings.UpdateRotationAngle(QStringLiteral("Lobby"), 270);
        QCOMPARE(m_suite.Count(QStringLiteral("SELECT RotationAngle FROM CfgIPCamera WHERE AgencyFKey = 'agency-ab'")),
                 270);
        QCOMPARE(m_suite.Count(QStringLiteral("SELECT RotationAngle FROM CfgIPCamera WHERE AgencyFKey = 'agency-xy'")),
                 0);
        // An unknown name must simply not throw.
        settings.UpdateRotationAngle(QStringLiteral("Nobody"), 180);
    }
};

PR_TEST_GUILESS_MAIN(TestIPCameraSettings)
#include "tst_db_ipcamera.moc"
