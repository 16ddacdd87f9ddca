/*
 * Checks how settings files are read and found: TCvIniFile parses INI files, TCorvaneIni locates
 * Corvane.ini from a program's path, the mounts and the current folder and derives the connection
 * string and folders from it, and TCvSystemInfo sorts mounts into drive types. Each test builds
 * its files under one temporary folder through makeFile, so every path the code sees lies inside
 * it. The program file name and the mount list are process-wide hooks replaced through
 * TCvSystemInfo; cleanup restores both after every test, so no test sees another's files, mounts
 * or current folder.
 */
#include "CorvaneCfg.h"
#include "CvExceptions.h"
#include "CvIniFile.h"
#include "CvSystemInfo.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

class TestSettingsFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Creates any missing parent folders and overwrites an existing file; the default content is
    // the smallest file that names a connection. A file that cannot be written ends the whole run
    // through qFatal.
    QString makeFile(const QString& relative, const QByteArray& content = "[DataProvider]\nConnStr=Provider=SQLite\n")
    {
        const QString path = QDir(m_dir.path()).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        file.write(content);
        return path;
    }
    // Only builds the name inside the test folder; unlike makeFile it creates nothing.
    QString path(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }

private slots:
    // Runs after each test function and after each data row of the data-driven ones.
    void cleanup()
    {
        TCvSystemInfo::SetProgramFileName(QString());
        TCvSystemInfo::SetMountsProvider({});
        // The current folder leaves the test folder before it is removed, since some tests set it
        // to a folder inside it.
        QDir::setCurrent(QDir::tempPath());
        QDir(m_dir.path()).removeRecursively();
        // The folder is made again because QTemporaryDir removes it only at its destruction and
        // later tests write into it.
        QDir().mkpath(m_dir.path());
    }

    // A value is read as an integer: any nonzero number is true, zero is false, and a text that is
    // no integer, "True" included, or an empty value gives the default.
    void readsBooleansAsIntegers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << "1" << false << true;
        QTest::newRow("0") << "0" << true << false;
        QTest::newRow("-1") << "-1" << false << true;
        QTest::newRow("True is no integer") << "True" << false << false;
        QTest::newRow("True gives default true") << "True" << true << true;
        QTest::newRow("empty") << "" << true << true;
    }
    void readsBooleansAsIntegers()
    {
        QFETCH(QString, value);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        const TCvIniFile ini = TCvIniFile::FromText(QStringLiteral("[Paging]\nEnabled=") + value + QLatin1Char('\n'));
        // Section and key are given in other cases than the text holds, so both are matched
        // ignoring case.
        QCOMPARE(ini.ReadBool(QStringLiteral("paging"), QStringLiteral("ENABLED"), defaultValue), expected);
    }

    void readsWindowsFilesVerbatim()
    {
        // A byte order mark, CRLF line ends, a comment line, spaces around a key and value, and
        // backslashes as Windows paths, all in one file.
        const QString file = makeFile(QStringLiteral("x.ini"),
                                      "\xEF\xBB\xBF[DataProvider]\r\nConnStr=Provider=SQLite;Data Source=C:\\x;\r\n"
                                      "; a comment\r\n[paths]\r\n helppath = \\\\srv\\help \r\n");
        const TCvIniFile ini(file);
        // The value is everything after the first '=', its own '=', ';' and backslashes included,
        // with no escapes applied.
        QCOMPARE(ini.ReadString(QStringLiteral("DATAPROVIDER"), QStringLiteral("connstr")),
                 QStringLiteral("Provider=SQLite;Data Source=C:\\x;"));
        // Spaces around the key and the value are dropped, while the doubled backslashes of the
        // share are kept.
        QCOMPARE(ini.ReadString(QStringLiteral("Paths"), QStringLiteral("HelpPath")), QStringLiteral("\\\\srv\\help"));
        // A line opening with ';' is a comment and never becomes a key.
        QVERIFY(!ini.ValueExists(QStringLiteral("paths"), QStringLiteral("; a comment")));
    }

    // Said in the log, once per file, only for a file with a password that others may read.
    void warnsOfAPasswordOthersMayRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<bool>("warned");
        const QByteArray withPassword = "[DataProvider]\nConnStr=Provider=PostgreSQL;User ID=a;Password=b\n";
        // Rows 0640 and 0604 show that read access for the group alone, or for others alone, is
        // enough for a warning.
        QTest::newRow("0644 with a password") << withPassword << 0644 << true;
        QTest::newRow("0600 with a password") << withPassword << 0600 << false;
        QTest::newRow("0640 with a password") << withPassword << 0640 << true;
        QTest::newRow("0604 with a password") << withPassword << 0604 << true;
        QTest::newRow("0644 without") << QByteArray("[DataProvider]\nConnStr=Provider=SQLite\n") << 0644 << false;
    }
    void warnsOfAPasswordOthersMayRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, permissions);
        QFETCH(bool, warned);
        // The data tag names the file, so each row reads a file of its own.
        const QString file =
            makeFile(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')) +
                         QStringLiteral(".ini"),
                     content);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(permissions)) == 0);
        const QRegularExpression warning(QStringLiteral("may hold a password and can be read by"));
        // ignoreMessage fails the test unless the warning comes; failOnWarning fails it if the
        // warning comes.
        if (warned)
            QTest::ignoreMessage(QtWarningMsg, warning);
        else
            QTest::failOnWarning(warning);
        TCvIniFile first(file);
        // Reading the same file again must stay silent, whichever way the first read went.
        QTest::failOnWarning(warning);
        TCvIniFile again(file);
    }

    void unreadableFileNamesIt()
    {
        const QString file = makeFile(QStringLiteral("locked.ini"));
        // Every permission is removed; a user who still opens the file is one the test cannot
        // check, hence the skip.
        QFile::setPermissions(file, QFileDevice::Permissions());
        if (QFile(file).open(QIODevice::ReadOnly))
            QSKIP("running as a user who reads every file");
        try {
            TCvIniFile ini(file);
            QFAIL("no exception");
        } catch (const EIniFileException& e) {
            QVERIFY(e.Message().contains(file));
        }
    }

    // The settings file sits in Corvane.Cfg beside the Corvane.App folder, though the program lies
    // two levels below Corvane.App.
    void locatesBesideCorvaneApp()
    {
        const QString expected = makeFile(QStringLiteral("Apps/Corvane.Cfg/Corvane.ini"));
        makeFile(QStringLiteral("Corvane.Cfg/Corvane.ini")); // a shared one on the "drive" is not taken
        QCOMPARE(TCorvaneIni::LocateSettingsFile(path(QStringLiteral("Apps/Corvane.App/Permits/Permits"))), expected);
    }

    void locatesIgnoringCaseOfWindowsNames()
    {
        // The returned path keeps the spelling on disk, not the spelling searched for.
        const QString expected = makeFile(QStringLiteral("Apps/CORVANE.CFG/corvane.INI"));
        QCOMPARE(TCorvaneIni::LocateSettingsFile(path(QStringLiteral("Apps/CORVANE.APP/Permits"))), expected);
    }

    void mobileFileWinsAndMarksMobile()
    {
        makeFile(QStringLiteral("Apps/Corvane.Cfg/Corvane.ini"));
        // Brintel.ini in the program's own folder is chosen over the Corvane.Cfg beside it.
        const QString mobile = makeFile(QStringLiteral("Apps/Corvane.App/Brintel.ini"),
                                        "[DataProvider]\nConnStr=Provider=SQLite;Data Source=mobile\n");
        TCvSystemInfo::SetProgramFileName(path(QStringLiteral("Apps/Corvane.App/Permits")));
        TCorvaneIni ini;
        QVERIFY(ini.IsMobile());
        QCOMPARE(ini.CorvaneIni(), mobile);
        QCOMPARE(ini.ConnectionString(), QStringLiteral("Provider=SQLite;Data Source=mobile"));
    }

    void searchOrderWithoutCorvaneApp()
    {
        // Mounts: the "program drive", a fixed disk, a USB stick and a CD, each with a settings file.
        for (const char* mount : {"prog", "fixed", "usb", "cd", "net"})
            QDir().mkpath(path(QString::fromLatin1(mount)));
        // The mounts are given out of order, so any order in the result comes from the code, not
        // from this list.
        TCvSystemInfo::SetMountsProvider([this] {
            return QList<TCvMount>{{path(QStringLiteral("usb")), TCvDriveType::dtRemovable},
                                   {path(QStringLiteral("cd")), TCvDriveType::dtOptical},
                                   {path(QStringLiteral("prog")), TCvDriveType::dtFixed},
                                   {path(QStringLiteral("net")), TCvDriveType::dtNetwork},
                                   {path(QStringLiteral("fixed")), TCvDriveType::dtFixed}};
        });
        const QString program = path(QStringLiteral("prog/bin/Permits"));
        // The current folder is prog, so prog serves at once as the program's mount and as the
        // current folder.
        QDir::setCurrent(path(QStringLiteral("prog/bin")) + QStringLiteral("/..")); // no CORVANE.APP

        makeFile(QStringLiteral("usb/Corvane.Cfg/Corvane.ini"));
        makeFile(QStringLiteral("cd/Corvane.Cfg/Corvane.ini"));
        // Files exist only on the removable and the optical mount, and neither is searched, so
        // nothing is found.
        QVERIFY_THROWS_EXCEPTION(EIniFileException, TCorvaneIni::LocateSettingsFile(program));

        const QString onNetwork = makeFile(QStringLiteral("net/Corvane.Cfg/Corvane.ini"));
        QCOMPARE(TCorvaneIni::LocateSettingsFile(program), onNetwork);
        const QString onFixed = makeFile(QStringLiteral("fixed/Corvane.Cfg/Corvane.ini"));
        QCOMPARE(TCorvaneIni::LocateSettingsFile(program), onFixed); // fixed sorts before net

        const QString onProgramDrive = makeFile(QStringLiteral("prog/Corvane.Cfg/Corvane.ini"));
        // The file under prog, here both the program's mount and the current folder, is preferred
        // over both other mounts.
        QCOMPARE(TCorvaneIni::LocateSettingsFile(program), onProgramDrive);

        QDir().mkpath(path(QStringLiteral("work")));
        QDir::setCurrent(path(QStringLiteral("work")));
        const QString relative = makeFile(QStringLiteral("work/Corvane.Cfg/Corvane.ini"));
        // A Corvane.Cfg under the new current folder is taken before the program's mount.
        QCOMPARE(TCorvaneIni::LocateSettingsFile(program), relative);
    }

    void notFoundAnywhere()
    {
        // No mounts and a current folder without Corvane.Cfg leave nothing to search.
        TCvSystemInfo::SetMountsProvider([] { return QList<TCvMount>{}; });
        QDir::setCurrent(m_dir.path());
        try {
            TCorvaneIni::LocateSettingsFile(path(QStringLiteral("nowhere/Permits")));
            QFAIL("no exception");
        } catch (const EIniFileException& e) {
            QCOMPARE(e.Message(), QStringLiteral("Corvane.ini not found."));
        }
    }

    void readsSettingsAndRequiresConnStr()
    {
        // The file has no DataProvider section, so it lacks the connection string.
        const QString file = makeFile(QStringLiteral("Corvane.Cfg/Corvane.ini"),
                                      "[Paths]\nHelpPath=h\nLogPath=l\nLibPath=Lib\n[Paging]\nEnabled=1\n"
                                      "[Server]\nServerKey=K1\n");
        TCvSystemInfo::SetProgramFileName(path(QStringLiteral("Corvane.App/Permits")));
        TCorvaneIni ini(nullptr, false);
        try {
            // Loaded throws naming the file and the missing key, yet the getters below still read
            // the other sections of the same file.
            ini.Loaded();
            QFAIL("no exception");
        } catch (const EIniFileException& e) {
            QCOMPARE(e.Message(), QStringLiteral("Database connection information not found in ") + file +
                                      QStringLiteral(" (DataProvider.ConnStr)"));
        }
        QCOMPARE(ini.HelpFilePath(), QStringLiteral("h"));
        QCOMPARE(ini.LogFilePath(), QStringLiteral("l"));
        QVERIFY(ini.PagingEnabled());
        QCOMPARE(ini.ServerKey(), QStringLiteral("K1"));
        // A relative LibPath is taken from the settings file's folder, Corvane.Cfg, not from the
        // current folder.
        QCOMPARE(ini.LibPath(), QDir::cleanPath(path(QStringLiteral("Corvane.Cfg/Lib"))));
    }

    // A workstation's file that names only its connection finds the installation's folders; keys
    // that are written keep their meaning, an empty one too.
    void foldersOfAnInstallation_data()
    {
        QTest::addColumn<QString>("settingsFile");
        QTest::addColumn<QByteArray>("paths");
        QTest::addColumn<QString>("libPath"); // "@" stands for the test folder
        QTest::addColumn<QString>("helpPath");
        // With no Paths keys, Lib and Help are the folders beside Corvane.Cfg in the installation
        // folder.
        QTest::newRow("connection only") << "inst/Corvane.Cfg/Corvane.ini" << QByteArray() << "@/inst/Lib"
                                         << "@/inst/Help";
        QTest::newRow("folder in any case") << "inst/CORVANE.CFG/Corvane.ini" << QByteArray() << "@/inst/Lib"
                                            << "@/inst/Help";
        QTest::newRow("keys written") << "inst/Corvane.Cfg/Corvane.ini"
                                      << QByteArray("[Paths]\nLibPath=\\\\srv\\lib\nHelpPath=/opt/help\n")
                                      << "\\\\srv\\lib"
                                      << "/opt/help";
        // An empty LibPath means the settings folder itself, while an empty HelpPath stays empty.
        QTest::newRow("empty keys") << "inst/Corvane.Cfg/Corvane.ini" << QByteArray("[Paths]\nLibPath=\nHelpPath=\n")
                                    << "@/inst/Corvane.Cfg" << QString();
        // "..\L2" is resolved from Corvane.Cfg, giving inst/L2, while HelpPath keeps its default.
        QTest::newRow("one key written") << "inst/Corvane.Cfg/Corvane.ini" << QByteArray("[Paths]\nLibPath=..\\L2\n")
                                         << "@/inst/L2"
                                         << "@/inst/Help";
        // A file that is not in a Corvane.Cfg folder gets its own folder as LibPath and no help
        // folder.
        QTest::newRow("outside an installation") << "mobile/Brintel.ini" << QByteArray() << "@/mobile" << QString();
    }
    void foldersOfAnInstallation()
    {
        QFETCH(QString, settingsFile);
        QFETCH(QByteArray, paths);
        QFETCH(QString, libPath);
        QFETCH(QString, helpPath);
        const QString file = makeFile(settingsFile, "[DataProvider]\nConnStr=Provider=SQLite\n" + paths);
        TCorvaneIni ini(nullptr, false);
        // Without this flag SetCorvaneIni throws, as the settings test below shows.
        ini.SetOverrideIniFileName(true);
        ini.SetCorvaneIni(file);
        // replace changes the fetched copies only, turning "@" into the test folder's path before
        // the comparison.
        QCOMPARE(ini.LibPath(), libPath.replace(QLatin1Char('@'), m_dir.path()));
        QCOMPARE(ini.HelpFilePath(), helpPath.replace(QLatin1Char('@'), m_dir.path()));
    }

    void settersGuardedByOverrideSettings()
    {
        makeFile(QStringLiteral("Corvane.Cfg/Corvane.ini"), "[DataProvider]\nConnStr=a=1\n[Server]\nServerKey=K\n");
        TCvSystemInfo::SetProgramFileName(path(QStringLiteral("Corvane.App/Permits")));
        TCorvaneIni ini;
        try {
            // While OverrideSettings is false a setter throws and leaves the value read from the
            // file.
            ini.SetServerKey(QStringLiteral("X"));
            QFAIL("no exception");
        } catch (const Exception& e) {
            QCOMPARE(e.Message(), QStringLiteral("Cannot set ServerKey when OverrideSettings is False"));
        }
        QCOMPARE(ini.ServerKey(), QStringLiteral("K"));
        QVERIFY_THROWS_EXCEPTION(Exception, ini.SetCorvaneIni(path(QStringLiteral("x.ini"))));
        ini.SetOverrideSettings(true);
        ini.SetConnectionString(QStringLiteral("b=2"));
        ini.SetConnectionStringOverlay(QStringLiteral("c=3"));
        // The overlay is applied on top of the connection string it was set against, so its key is
        // appended after b=2.
        QCOMPARE(ini.ConnectionString(), QStringLiteral("b=2;c=3"));
        ini.SetOverrideIniFileName(true);
        try {
            // With the file name open to change, a missing file is refused by name rather than by
            // the OverrideSettings rule.
            ini.SetCorvaneIni(path(QStringLiteral("missing.ini")));
            QFAIL("no exception");
        } catch (const EIniFileException& e) {
            QCOMPARE(e.Message(), QStringLiteral("File not found: '%1'").arg(path(QStringLiteral("missing.ini"))));
        }
        ini.SetOverrideSettings(false); // reads the file again
        QCOMPARE(ini.ConnectionString(), QStringLiteral("a=1;c=3"));
    }

    void overlay_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<QString>("expected");
        // Keys match ignoring case: B=3 replaces b in place, and c= with an empty value removes c,
        // which is not there, so nothing is added.
        QTest::newRow("replace and drop") << "a=1;b=2"
                                          << "B=3;c="
                                          << "a=1;B=3";
        QTest::newRow("empty overlay") << "a=1;b=2"
                                       << ""
                                       << "a=1;b=2";
        QTest::newRow("empty middle piece kept") << "a=1;;b=2"
                                                 << ""
                                                 << "a=1;;b=2";
        // The trailing ';' of the original does not leave an empty piece before the added c=3.
        QTest::newRow("trailing separator") << "a=1;b=2;"
                                            << "c=3"
                                            << "a=1;b=2;c=3";
        // An empty value removes Integrated Security; keys the original lacks are appended in the
        // overlay's order.
        QTest::newRow("remove windows login") << "Provider=SQLite;Integrated Security=SSPI;Data Source=x"
                                              << "Integrated Security=;User ID=u;Password=p"
                                              << "Provider=SQLite;Data Source=x;User ID=u;Password=p";
        // Of two overlay pieces for the same key, the value of the first is kept.
        QTest::newRow("first overlay value wins") << "a=1"
                                                  << "a=2;A=3"
                                                  << "A=2";
        // Only the first '=' splits key from value, so "x=y" is the whole value.
        QTest::newRow("value keeps equals") << "a=1"
                                            << "a=x=y"
                                            << "a=x=y";
    }
    void overlay()
    {
        QFETCH(QString, original);
        QFETCH(QString, overlay);
        QFETCH(QString, expected);
        QCOMPARE(TCorvaneIni::ApplyConnectionStringOverlay(original, overlay), expected);
    }

    void libPath_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "@" stands for the settings folder, "^" for its drive
        // "\Lib" starts at the root of the settings file's mount, k/Lib.
        QTest::newRow("drive root") << "\\Lib"
                                    << "^/Lib";
        QTest::newRow("relative") << "Lib"
                                  << "@/Lib";
        // "..\Lib" is taken from k/Corvane.Cfg, giving k/Lib as well.
        QTest::newRow("parent") << "..\\Lib"
                                << "^/Lib";
        QTest::newRow("empty") << ""
                               << "@";
        QTest::newRow("share") << "\\\\srv\\lib"
                               << "\\\\srv\\lib";
        // Shares, drive letters and absolute paths are returned unchanged.
        QTest::newRow("drive letter") << "M:\\lib"
                                      << "M:\\lib";
        QTest::newRow("absolute") << "/opt/lib"
                                  << "/opt/lib";
    }
    void libPath()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString drive = path(QStringLiteral("k"));
        // A single fixed mount at k makes k the drive that "^" and a leading backslash stand for.
        TCvSystemInfo::SetMountsProvider([drive] { return QList<TCvMount>{{drive, TCvDriveType::dtFixed}}; });
        const QString settings = drive + QStringLiteral("/Corvane.Cfg/Corvane.ini");
        expected.replace(QLatin1Char('@'), drive + QStringLiteral("/Corvane.Cfg"));
        expected.replace(QLatin1Char('^'), drive);
        QCOMPARE(TCorvaneIni::ExpandLibPath(text, settings), expected);
    }

    void classifiesMounts_data()
    {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("fsType");
        QTest::addColumn<int>("expected");
        // The type follows the file system type: ext4 is fixed, nfs4 and cifs are network, iso9660
        // optical, tmpfs RAM, and proc other.
        QTest::newRow("root") << "/"
                              << "ext4" << int(TCvDriveType::dtFixed);
        QTest::newRow("nfs") << "/srv/share"
                             << "nfs4" << int(TCvDriveType::dtNetwork);
        QTest::newRow("cifs") << "/mnt/k"
                              << "cifs" << int(TCvDriveType::dtNetwork);
        QTest::newRow("cd") << "/media/cdrom"
                            << "iso9660" << int(TCvDriveType::dtOptical);
        // A vfat stick under /media is removable.
        QTest::newRow("usb stick") << "/media/user/STICK"
                                   << "vfat" << int(TCvDriveType::dtRemovable);
        QTest::newRow("tmpfs") << "/run"
                               << "tmpfs" << int(TCvDriveType::dtRam);
        QTest::newRow("proc") << "/proc"
                              << "proc" << int(TCvDriveType::dtOther);
    }
    void classifiesMounts()
    {
        QFETCH(QString, mountPoint);
        QFETCH(QString, fsType);
        QFETCH(int, expected);
        // The device is given as "none", so only the mount point and file system type can decide.
        QCOMPARE(int(TCvSystemInfo::ClassifyMount(QStringLiteral("none"), mountPoint, fsType)), expected);
    }
};

PR_TEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
