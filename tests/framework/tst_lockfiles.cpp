#include "CvExceptions.h"
#include "CvRecordLocks.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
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

    void plantedFileIsNeverWrittenThrough_data()
    {
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("symbolic link") << true;
        QTest::newRow("hard link") << false;
    }
    void plantedFileIsNeverWrittenThrough()
    {
        QFETCH(bool, symbolic);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locks"));
        QString lockFile;
        {
            TCvFileRecordLocks locks(folder);
            QVERIFY(locks.TryAcquire(lockName(), holder()));
            const QStringList files = QDir(folder).entryList(QDir::Files);
            QCOMPARE(files.size(), 1);
            lockFile = QDir(folder).filePath(files.first());
        }
        QVERIFY(!QFileInfo::exists(lockFile));

        const QString target = dir.filePath(QStringLiteral("clerk-file.txt"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the clerk's own work\n");
        file.close();
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0604) == 0);
        const QByteArray from = QFile::encodeName(target);
        const QByteArray to = QFile::encodeName(lockFile);
        QCOMPARE(symbolic ? ::symlink(from.constData(), to.constData()) : ::link(from.constData(), to.constData()), 0);

        TCvFileRecordLocks locks(folder); // clears stale files first
        try {
            if (locks.TryAcquire(lockName(), holder())) {
                struct stat own
                {
                };
                QCOMPARE(lstat(to.constData(), &own), 0);
                QVERIFY(S_ISREG(own.st_mode) && own.st_nlink == 1);
            }
        } catch (const EDatabaseError& refused) {
            QVERIFY2(refused.Message().contains(lockFile), qPrintable(refused.Message()));
        }
        QVERIFY(!locks.Holder(lockName()) || locks.IsHeldHere(lockName()));
        locks.ReleaseAll();

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the clerk's own work\n"));
        struct stat after
        {
        };
        QCOMPARE(stat(from.constData(), &after), 0);
        QCOMPARE(after.st_mode & 07777, mode_t(0604));
    }
};

PR_TEST_GUILESS_MAIN(TestLockFiles)
#include "tst_lockfiles.moc"
