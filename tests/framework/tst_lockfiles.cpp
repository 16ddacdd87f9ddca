#include "CvClock.h"
#include "CvExceptions.h"
#include "CvRecordLocks.h"
#include "CvSystemInfo.h"
#include "TestAccount.h"
#include "TestMain.h"

#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

// SQLite's lock files live in a folder the installation's group shares: whatever a member plants
// there under a lock file's name, taking, reading and clearing locks never write through it.
class TestLockFiles : public QObject
{
    Q_OBJECT

    static TCvLockHolder holder()
    {
        return TCvLockHolder::ForThisProcess(QStringLiteral("PERMITS"), QStringLiteral("Permits"),
                                             QStringLiteral("key1"));
    }
    static QString lockName()
    {
        return TCvRecordLocks::LockName(QStringLiteral("PERMITS"), QStringLiteral("Permits"), QStringLiteral("key1"));
    }
    // What a program of this account gets when it tries to lock the record.
    static QString tryToLock(TCvFileRecordLocks& locks)
    {
        try {
            return locks.TryAcquire(lockName(), holder()) ? QStringLiteral("taken") : QStringLiteral("held");
        } catch (const Exception& refused) {
            return refused.Message();
        }
    }
    static QString plantedMessage(const QString& lockFile, const QString& owner)
    {
        return QStringLiteral("The lock file %1, owned by %2, is not a file this installation made (a link, a file the "
                              "members cannot read, or another account's); ask the administrator to remove it.")
            .arg(lockFile, owner);
    }
    // Lays out a lock folder and names the record's lock file in it, learnt in a folder beside it:
    // the first program of the process to use the folder itself then clears stale files.
    static QString layOutAndName(const QString& folder)
    {
        if (!TCvFileRecordLocks::LayOut(folder).isEmpty())
            return QString();
        const QString beside = folder + QStringLiteral("-beside");
        TCvFileRecordLocks locks(beside);
        if (!locks.TryAcquire(lockName(), holder()))
            return QString();
        return QDir(folder).filePath(QDir(beside).entryList(QDir::Files).value(0));
    }

    // The lock folder of this account's installation, its data folder shared with the member's
    // group; the record's lock file name, or nothing when it could not be laid out.
    static QString layOutSharedWith(const TTestAccount& member, const QString& folder)
    {
        const QByteArray data = QFile::encodeName(QFileInfo(folder).path());
        if (::chmod(data.constData(), 0755) != 0 || ::chown(data.constData(), uid_t(-1), member.Gid()) != 0)
            return QString();
        return layOutAndName(folder);
    }

    // Whether the temporary folders' file system makes unnamed files: the program's own lock files
    // are then never seen naming nobody.
    static bool makesUnnamedFiles()
    {
        const int fd = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR, 0600);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }

    // A member's shell that plants the lock file ("$0") and, when told, holds it until let go.
    class TPlanter
    {
    public:
        TPlanter(const TTestAccount& member, const QString& plant, const QString& lockFile, bool hold)
        {
            const QString script = plant + (hold ? QStringLiteral(" && flock -n 9 && echo held && read x")
                                                 : QStringLiteral(" && echo held"));
            m_shell.start(member.RunAs().first(),
                          member.RunAs().mid(1) +
                              QStringList{QStringLiteral("bash"), QStringLiteral("-c"), script, lockFile});
            Planted = m_shell.waitForReadyRead(10000) && m_shell.readLine().trimmed() == "held";
            if (!hold)
                Planted = Release() && Planted;
        }
        ~TPlanter() { Release(); }
        TPlanter(const TPlanter&) = delete;
        TPlanter& operator=(const TPlanter&) = delete;
        bool Release()
        {
            m_shell.closeWriteChannel();
            if (m_shell.state() != QProcess::NotRunning)
                m_shell.waitForFinished(10000);
            return m_shell.state() == QProcess::NotRunning;
        }
        bool Planted = false;

    private:
        QProcess m_shell;
    };

private slots:
    void lockFolderKeepsMembersFromEachOthersFiles()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locks"));
        TCvFileRecordLocks locks(folder);
        struct stat info
        {
        };
        QCOMPARE(stat(QFile::encodeName(folder).constData(), &info), 0);
        QVERIFY(info.st_mode & S_ISVTX);
        QVERIFY(info.st_mode & S_ISGID);
    }

    // A lock folder a member could have put in the installation's place is never written through.
    void foreignLockFolderIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("another account's folder") << "owner";
        QTest::newRow("not sticky") << "mode";
    }
    void foreignLockFolderIsRefused()
    {
        QFETCH(QString, kind);
        if (kind != QLatin1String("link"))
            PR_REQUIRE_ROOT("giving a folder to another account needs root");
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locks"));
        const QString real = dir.filePath(QStringLiteral("members-own"));
        const QByteArray encoded = QFile::encodeName(folder);
        constexpr uid_t kOtherAccount = 54321;
        if (kind == QLatin1String("link")) {
            TCvFileRecordLocks::LayOut(real); // sticky and this account's, but not at the lock folder's name
            QCOMPARE(::symlink(QFile::encodeName(real).constData(), encoded.constData()), 0);
        } else if (kind == QLatin1String("owner")) {
            TCvFileRecordLocks::LayOut(folder);
            QCOMPARE(::chown(encoded.constData(), kOtherAccount, gid_t(-1)), 0);
        } else {
            // the installation's owner is another account, whose folder has lost its sticky bit
            TCvFileRecordLocks::LayOut(folder);
            QCOMPARE(::chown(encoded.constData(), kOtherAccount, gid_t(-1)), 0);
            QCOMPARE(::chown(QFile::encodeName(dir.path()).constData(), kOtherAccount, gid_t(-1)), 0);
            QCOMPARE(::chmod(encoded.constData(), 02770), 0);
        }
        TCvFileRecordLocks locks(folder);
        try {
            locks.TryAcquire(lockName(), holder());
            QFAIL("the lock was taken");
        } catch (const Exception& refused) {
            QCOMPARE(refused.Message(),
                     QStringLiteral("The lock folder %1 is not the one this installation made (a link, another "
                                    "account's folder, or one that lets members remove each other's lock files); "
                                    "ask the administrator to remove it and run setup again.")
                         .arg(folder));
        }
        QVERIFY(!locks.Holder(lockName()));
        QVERIFY(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden).isEmpty());
        QVERIFY(QDir(real).entryList(QDir::Files | QDir::System | QDir::Hidden).isEmpty());
        if (kind == QLatin1String("owner")) {
            // setup, run by the administrator, hands the folder back to the installation's owner
            TCvFileRecordLocks::LayOut(folder);
            TCvFileRecordLocks laidOut(folder);
            QVERIFY(laidOut.TryAcquire(lockName(), holder()));
        }
    }

    // Only the holder writes the name in its lock file; a text other members could have written
    // names nobody.
    void holderTextIsTheHoldersAlone()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locks"));
        TCvFileRecordLocks locks(folder);
        QVERIFY(locks.TryAcquire(lockName(), holder()));
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QByteArray lockFile = QFile::encodeName(QDir(folder).filePath(files.first()));
        struct stat info
        {
        };
        QCOMPARE(::stat(lockFile.constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0640));
        TCvFileRecordLocks other(folder);
        QCOMPARE(other.Holder(lockName())->ComputerName, holder().ComputerName);
        QCOMPARE(::chmod(lockFile.constData(), 0660), 0);
        QVERIFY(!other.Holder(lockName()));
    }

    // A link, a second name or a FIFO at a lock file's name is the administrator's to see; nothing
    // is written through it and it stays as it is.
    void plantedFileIsNeverWrittenThrough_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "symbolic";
        QTest::newRow("hard link") << "hard";
        QTest::newRow("FIFO") << "fifo";
    }
    void plantedFileIsNeverWrittenThrough()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locks"));
        const QString lockFile = layOutAndName(folder);
        QVERIFY(!lockFile.isEmpty());

        const QString target = dir.filePath(QStringLiteral("clerk-file.txt"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the clerk's own work\n");
        file.close();
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0604) == 0);
        const QByteArray from = QFile::encodeName(target);
        const QByteArray to = QFile::encodeName(lockFile);
        if (kind == QLatin1String("symbolic"))
            QCOMPARE(::symlink(from.constData(), to.constData()), 0);
        else if (kind == QLatin1String("hard"))
            QCOMPARE(::link(from.constData(), to.constData()), 0);
        else
            QCOMPARE(::mkfifo(to.constData(), 0660), 0);

        TCvFileRecordLocks locks(folder); // the first program here clears stale files
        QCOMPARE(tryToLock(locks), plantedMessage(lockFile, TCvSystemInfo::AccountName(geteuid())));
        QVERIFY(!locks.Holder(lockName()));

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the clerk's own work\n"));
        struct stat targetAfter
        {
        };
        QCOMPARE(::lstat(from.constData(), &targetAfter), 0);
        QCOMPARE(targetAfter.st_mode & 07777, mode_t(0604));
        struct stat planted
        {
        };
        QCOMPARE(::lstat(to.constData(), &planted), 0);
        if (kind == QLatin1String("symbolic")) {
            QVERIFY(S_ISLNK(planted.st_mode));
            QCOMPARE(QFile::symLinkTarget(lockFile), target);
        } else if (kind == QLatin1String("hard")) {
            QCOMPARE(planted.st_ino, targetAfter.st_ino);
            QCOMPARE(planted.st_nlink, nlink_t(2));
        } else {
            QVERIFY(S_ISFIFO(planted.st_mode));
        }
    }

    // A member's file that refuses a record to everyone, names nobody (where the program's own are
    // made unnamed; else past the moment it is made), or names a holder other than its owner, is the
    // administrator's to see; the installation's owner removes it once nobody holds it.
    void plantedFileOfAMemberIsRefusedThenRemoved_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<int>("age");           // milliseconds since the file was born, as the clock says
        QTest::addColumn<bool>("refused");      // the administrator's message, else held as it stands
        QTest::addColumn<bool>("removedAfter"); // once let go: made anew by this program, else taken as it is
        const QString empty = QStringLiteral("exec 9>\"$0\" && chmod 640 \"$0\"");
        QTest::newRow("unreadable") << QStringLiteral("exec 9>\"$0\" && chmod 000 \"$0\"") << 0 << true << true;
        QTest::newRow("forged holder")
            << QStringLiteral("printf 'PERMITS\\nPermits\\nkey1\\nCHIEFPC\\nCHIEF\\nPermits\\n2026-01-05T08:00:00.000' "
                              "> \"$0\" && chmod 640 \"$0\" && exec 9<\"$0\"")
            << 0 << true << true;
        QTest::newRow("empty, past the moment it is made") << empty << 60000 << true << true;
        // what touch can do: set the other times ahead, renew the change time
        QTest::newRow("empty, its times set ahead")
            << empty + QStringLiteral(" && touch -d \"@$(($(date +%s) + 60))\" \"$0\"") << 60000 << true << true;
        QTest::newRow("empty, touched since it was made")
            << empty + QStringLiteral(" && sleep 0.3 && touch \"$0\"") << 5150 << true << true;
        // held like any other where lock files are made under their name
        QTest::newRow("empty, being made") << empty << 1000 << makesUnnamedFiles() << makesUnnamedFiles();
    }
    void plantedFileOfAMemberIsRefusedThenRemoved()
    {
        QFETCH(QString, plant);
        QFETCH(int, age);
        QFETCH(bool, refused);
        QFETCH(bool, removedAfter);
        PR_REQUIRE_ROOT("a member's account needs root");
        const TTestAccount member(QStringLiteral("lk"));
        QVERIFY(member.Made());
        // The installation is this account's, shared with the member's group.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locks"));
        const QString lockFile = layOutSharedWith(member, folder);
        QVERIFY(!lockFile.isEmpty());

        TPlanter planter(member, plant, lockFile, true);
        QVERIFY(planter.Planted);
        struct statx born
        {
        };
        QCOMPARE(::statx(AT_FDCWD, QFile::encodeName(lockFile).constData(), 0, STATX_BTIME, &born), 0);
        if (!(born.stx_mask & STATX_BTIME))
            QSKIP("this file system keeps no birth time");
        TCvFixedClock clock(QDateTime::fromMSecsSinceEpoch(qint64(born.stx_btime.tv_sec) * 1000 +
                                                           born.stx_btime.tv_nsec / 1000000 + age));
        TCvClock::SetInstance(&clock);
        const auto systemClock = qScopeGuard([] { TCvClock::SetInstance(nullptr); });
        TCvFileRecordLocks locks(folder);
        QCOMPARE(tryToLock(locks), refused ? plantedMessage(lockFile, member.Name()) : QStringLiteral("held"));
        QVERIFY(!locks.Holder(lockName()));

        QVERIFY(planter.Release());
        QCOMPARE(tryToLock(locks), QStringLiteral("taken"));
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(lockFile).constData(), &info), 0);
        QCOMPARE(info.st_uid, removedAfter ? geteuid() : member.Uid());
        if (removedAfter)
            QCOMPARE(locks.Holder(lockName())->UserName, holder().UserName);
    }

    // A member who puts a new empty file she holds under a record's lock name every two seconds
    // keeps every file young: it is refused all the same, naming her, at once and after a renewal.
    void renewedNamelessFileIsRefused()
    {
        PR_REQUIRE_ROOT("a member's account needs root");
        if (!makesUnnamedFiles())
            QSKIP("this file system makes no unnamed files: a lock file names nobody for a moment while made");
        const TTestAccount member(QStringLiteral("lr"));
        QVERIFY(member.Made());
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locks"));
        const QString lockFile = layOutSharedWith(member, folder);
        QVERIFY(!lockFile.isEmpty());
        // Each round: a new file, held, put over her previous one; until told to stop.
        QProcess renewer;
        renewer.start(member.RunAs().first(),
                      member.RunAs().mid(1) +
                          QStringList{QStringLiteral("bash"), QStringLiteral("-c"),
                                      QStringLiteral("while :; do exec 9>\"$0.new\" && chmod 640 \"$0.new\" && "
                                                     "flock -n 9 && mv -f \"$0.new\" \"$0\" && echo renewed; "
                                                     "read -t 2 x; [ $? -gt 128 ] || exit 0; done"),
                                      lockFile});
        const auto stop = qScopeGuard([&renewer] {
            renewer.closeWriteChannel();
            renewer.waitForFinished(10000);
        });
        for (int round = 0; round < 2; ++round) {
            QVERIFY2(renewer.waitForReadyRead(10000), renewer.readAllStandardError().constData());
            QCOMPARE(renewer.readLine().trimmed(), QByteArray("renewed"));
            TCvFileRecordLocks locks(folder);
            QCOMPARE(tryToLock(locks), plantedMessage(lockFile, member.Name()));
            QVERIFY(!locks.Holder(lockName()));
        }
    }

    // The installation's owner, when not root, cannot try the lock of a member's file it cannot
    // read: it leaves the file, held or not, and says whose it is. Files it can read keep the
    // contract: a held one is refused as held, one nobody holds is free.
    void ownersProgramLeavesWhatItCannotTry_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<QString>("expected"); // "planted": the administrator's message
        QTest::addColumn<bool>("stays");
        const QString unreadable = QStringLiteral("exec 9>\"$0\" && chmod 000 \"$0\"");
        const QString own = QStringLiteral(
            "printf 'PERMITS\\nPermits\\nkey1\\nPC\\n%s\\nPermits\\n2026-01-05T08:00:00.000' \"$(id -un)\" > \"$0\" && "
            "chmod 640 \"$0\" && exec 9<\"$0\"");
        QTest::newRow("unreadable, held") << unreadable << true << "planted" << true;
        QTest::newRow("unreadable, nobody holds it") << unreadable << false << "planted" << true;
        QTest::newRow("member's own, held") << own << true << "HELD" << true;
        QTest::newRow("member's own, nobody holds it") << own << false << "TAKEN" << false;
    }
    void ownersProgramLeavesWhatItCannotTry()
    {
        QFETCH(QString, plant);
        QFETCH(bool, hold);
        QFETCH(QString, expected);
        QFETCH(bool, stays);
        PR_REQUIRE_ROOT("the owner's and a member's accounts need root");
        const TTestAccount owner(QStringLiteral("lo"));
        const TTestAccount member(QStringLiteral("lm"));
        QVERIFY(owner.Made() && member.Made());
        // The owner is a member of the installation's group, as the README says.
        QCOMPARE(QProcess::execute(QStringLiteral("usermod"),
                                   {QStringLiteral("-a"), QStringLiteral("-G"), member.Group(), owner.Name()}),
                 0);
        QTemporaryDir dir;
        const QByteArray data = QFile::encodeName(dir.path());
        QCOMPARE(::chown(data.constData(), owner.Uid(), member.Gid()), 0);
        QCOMPARE(::chmod(data.constData(), 0750), 0);
        const QString folder = dir.filePath(QStringLiteral("locks"));
        const QString lockFile = layOutAndName(folder);
        QVERIFY(!lockFile.isEmpty());
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), owner.Uid(), uid_t(-1)), 0);

        TPlanter planter(member, plant, lockFile, hold);
        QVERIFY(planter.Planted);
        struct stat planted
        {
        };
        QCOMPARE(::stat(QFile::encodeName(lockFile).constData(), &planted), 0);
        // The owner's program runs in a PID namespace of its own, as in a container, where the
        // kernel's list of locks shows none of the member's.
        QProcess program;
        program.start(QStringLiteral("unshare"),
                      QStringList{QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc")} +
                          owner.RunAs() +
                          QStringList{QStringLiteral(PR_LOCK_HELPER), QStringLiteral("file-lock"), folder, lockName()});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).trimmed(),
                 expected == QLatin1String("planted")
                     ? QStringLiteral("REFUSED ") + plantedMessage(lockFile, member.Name())
                     : expected);
        struct stat after
        {
        };
        const bool found = ::stat(QFile::encodeName(lockFile).constData(), &after) == 0;
        QCOMPARE(found && after.st_ino == planted.st_ino, stays);
    }
};

PR_TEST_GUILESS_MAIN(TestLockFiles)
#include "tst_lockfiles.moc"
