/*
 * Checks that TSuiteDataFolder::OpenToTheGroup leaves alone whatever it does not own, while still
 * opening the data folder and the installation's own database file to the folder's group. Each
 * data row plants one kind of entry under a database or lock-folder name in a temporary data
 * folder. It records lstat results first, expects exactly one warning that names the entry, and
 * then compares modes and owners after the call. A second case requires an exception when the data
 * folder does not exist.
 */
#include "CvExceptions.h"
#include "SuiteDataFolder.h"
#include "TestAccount.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

// Setup, often run as root, opens an SQLite installation's data folder to its group. Any member
// can put a name in that folder beforehand: whatever stands under a database file's name or the
// lock folder's, setup changes nothing it does not own and names it for the administrator.
class TestDataFolder : public QObject
{
    Q_OBJECT

    static struct stat statOf(const QString& path)
    {
        struct stat info
        {
        };
        // lstat rather than stat, so a symbolic link is described itself and not what it points
        // to. Any failure stops the whole run through qFatal instead of returning zeroed data.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            qFatal("cannot read %s", qPrintable(path));
        return info;
    }

private slots:
    // Each row gives the kind of entry to plant, the name it takes in the data folder (a database
    // file, its -wal or -shm companion, or the lock folder), and the words the warning must use
    // for it.
    void plantedEntryIsLeftAsItIs_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");
        QTest::newRow("link to a file elsewhere") << "file link"
                                                  << "mbi.db"
                                                  << "a symbolic link";
        QTest::newRow("link to a folder") << "folder link"
                                          << "mbi.db-wal"
                                          << "a symbolic link";
        QTest::newRow("hard link") << "hard link"
                                   << "mbi.db"
                                   << "a file with a second name";
        QTest::newRow("FIFO") << "fifo"
                              << "cfg.db-shm"
                              << "not a regular file";
        QTest::newRow("another account's file") << "other owner"
                                                << "mbi.db"
                                                << "a file of 54321, not of the "
                                                   "installation's owner";
        QTest::newRow("lock folder swapped for a link") << "folder link"
                                                        << "locks"
                                                        << "a symbolic link";
    }
    void plantedEntryIsLeftAsItIs()
    {
        QFETCH(QString, plant);
        QFETCH(QString, name);
        QFETCH(QString, why);
        // Only root can hand the copied file to account 54321 with chown further down, so this row
        // needs root.
        if (plant == QLatin1String("other owner"))
            PR_REQUIRE_ROOT("giving a file to another account needs root");
        // QTemporaryDir removes the whole tree, planted links included, when it goes out of scope.
        QTemporaryDir root;
        const QString data = root.filePath(QStringLiteral("Data"));
        const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(data) && QDir().mkpath(elsewhere));
        // Root's data folder has another group than root's files, so that a group handed on shows.
        if (geteuid() == 0)
            QCOMPARE(::chown(QFile::encodeName(data).constData(), uid_t(-1), 54321), 0);
        const QString secret = QDir(elsewhere).filePath(QStringLiteral("secret"));
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // What a planted name would reach: the elsewhere folder for a folder link, otherwise the
        // secret file. Setup must change neither through the planted name.
        const QByteArray target = QFile::encodeName(plant == QLatin1String("folder link") ? elsewhere : secret);
        // Tight, known modes, so a chmod that setup made through a link or a second name would
        // show in the comparison after the call.
        QCOMPARE(::chmod(target.constData(), plant == QLatin1String("folder link") ? 0700 : 0600), 0);
        const QString planted = QDir(data).filePath(name);
        const QByteArray at = QFile::encodeName(planted);
        // "file link", "folder link" and "hard link" all end in " link". Only the hard link uses
        // link(), giving secret a second name; the other two become symbolic links to target. The
        // remaining "other owner" row copies secret and gives the copy to account 54321 with mode
        // 0600.
        if (plant.endsWith(QLatin1String(" link")))
            QCOMPARE(plant == QLatin1String("hard link") ? ::link(target.constData(), at.constData())
                                                         : ::symlink(target.constData(), at.constData()),
                     0);
        else if (plant == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(at.constData(), 0600), 0);
        else
            QVERIFY(QFile::copy(secret, planted) && ::chown(at.constData(), 54321, gid_t(-1)) == 0 &&
                    ::chmod(at.constData(), 0600) == 0);
        // The installation's own database, a regular file of the test's account, which setup is
        // still expected to open up.
        QFile database(QDir(data).filePath(QStringLiteral("permits.db")));
        QVERIFY(database.open(QIODevice::WriteOnly));
        database.close();
        // Taken before the call, so that both the link's target and the planted entry itself can
        // be compared afterwards.
        const struct stat before = statOf(QString::fromLocal8Bit(target));
        const struct stat plantedBefore = statOf(planted);

        // Any warning fails the test except the single message ignored next, which must also
        // appear. So setup has to report the planted entry once and warn about nothing else.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QStringLiteral("%1 is %2; setup left it as it is.").arg(QDir(data).filePath(name), why)));
        TSuiteDataFolder(data).OpenToTheGroup();

        const struct stat after = statOf(QString::fromLocal8Bit(target));
        // Mode, owner and group of the target are unchanged, so setup did not act through the link
        // or the second name.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        const struct stat plantedAfter = statOf(planted);
        // The planted entry itself keeps its mode and group as well.
        QCOMPARE(plantedAfter.st_mode, plantedBefore.st_mode);
        QCOMPARE(plantedAfter.st_gid, plantedBefore.st_gid);
        // The installation's own files are opened to its group all the same.
        const struct stat folder = statOf(data);
        // 03775 is the setgid and sticky bits plus rwxrwxr-x: new files take the folder's group,
        // and group members cannot remove one another's files.
        QCOMPARE(folder.st_mode & 07777, mode_t(03775));
        const struct stat own = statOf(database.fileName());
        // Read and write for owner and group, and the folder's group on the file, which is 54321
        // when run as root after the chown above.
        QCOMPARE(own.st_mode & 07777, mode_t(0660));
        QCOMPARE(own.st_gid, folder.st_gid);
    }

    void missingDataFolderIsAnError()
    {
        QTemporaryDir root;
        // With no Data folder under the temporary root, the call must throw EDatabaseError.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 TSuiteDataFolder(root.filePath(QStringLiteral("Data"))).OpenToTheGroup());
    }
};

PR_TEST_GUILESS_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
