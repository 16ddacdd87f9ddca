/*
 * Runs the installation's setup tool as a child process and opens suite connections, then checks
 * what each one does when the data folder holds something other than the files setup made. The
 * cases are symbolic links, FIFOs, hard links, files owned by a second account, a forged or
 * misplaced databases.record, and entries swapped while they are being checked. Cases that need
 * the second account create it through TTestAccount and are skipped without root. statOf() is
 * taken before and after each case, and verifyUntouched() shows that whatever a planted name
 * pointed at was neither written nor given away. The message builders rebuild the exact text the
 * program reports, so a change in wording there must be made here too.
 */
#include "CvConnectionString.h"
#include "CvDataFolder.h"
#include "CvExceptions.h"
#include "CvRunHandler.h"
#include "CvSqlConnector.h"
#include "CvSQLDatabase.h"
#include "CvSystemInfo.h"
#include "TestAccount.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// SQLite opens a database by its path and follows a link there. Any member of an installation's
// group can put a name in its data folder: setup, often run as root, and the program open no
// database through what a member planted, name it for the administrator, and join only the suite's
// own databases.
class TestDatabaseFiles : public QObject
{
    Q_OBJECT

    struct TRun
    {
        // Stays -1 when setup crashed, so a crash is never mistaken for an exit code.
        int exitCode = -1;
        // Setup's standard error, where the tests look for the names and messages it prints.
        QString err;
    };

    static TRun setup(const QString& root)
    {
        QProcess process;
        process.start(QStringLiteral(PR_SETUP_TOOL), {QStringLiteral("--root"), root});
        // Waits up to two minutes for setup to lay out or check every suite database.
        process.waitForFinished(120000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardError())};
    }

    static bool exists(const QString& path)
    {
        struct stat info
        {
        };
        // lstat() looks at the name itself, so a dangling link counts as existing and no link is
        // followed.
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    }

    // Asked of another process, as SQLite's own locks are judged: /proc/locks is read a page at a
    // time and skips a line when other programs drop locks meanwhile.
    static bool lockedByThisProcess(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        const pid_t self = ::getpid();
        // A process's F_GETLK never reports the locks that process holds itself, so a child asks
        // instead. Opening and closing the file in the child cannot drop the parent's POSIX locks,
        // as closing it in the parent would.
        const pid_t child = ::fork();
        if (child == 0) {
            struct flock probe
            {
            };
            // The zeroed l_start and l_len make the probe cover the whole file, so any lock the
            // parent holds on it conflicts and is reported.
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
            ::_exit(held && probe.l_pid == self ? 0 : 1);
        }
        int status = 0;
        // The answer is true only when the child ran, exited normally and reported the holder as
        // this process.
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    static struct stat statOf(const QString& path)
    {
        struct stat info
        {
        };
        // Every later comparison depends on this result, so a file that cannot be read stops the
        // whole run.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            qFatal("cannot read %s", qPrintable(path));
        return info;
    }

    // Nothing was made, written, given or opened to anyone there.
    static void verifyUntouched(const struct stat& before, const struct stat& after)
    {
        // mtime changes on any write and ctime on any chmod, chown or link, so matching both with
        // nanoseconds shows that nothing at all was done to the file.
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QCOMPARE(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        QCOMPARE(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    }

    // A file of the member's own outside the data folder.
    static QString memberFile(const QString& folder, const QString& name, const TTestAccount& member,
                              const QByteArray& content = QByteArray())
    {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        file.close();
        const QByteArray at = QFile::encodeName(path);
        // chown() needs root. Mode 0600 leaves the file readable only by the member.
        if (::chown(at.constData(), member.Uid(), member.Gid()) != 0 || ::chmod(at.constData(), 0600) != 0)
            qFatal("cannot give %s to %s", qPrintable(path), qPrintable(member.Name()));
        return path;
    }

    static void plantLink(const QString& target, const QString& at, const TTestAccount& member)
    {
        const QByteArray link = QFile::encodeName(at);
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), link.constData()), 0);
        // lchown() changes the owner of the link itself rather than its target, so the link is the
        // member's even when its target does not exist.
        QCOMPARE(::lchown(link.constData(), member.Uid(), member.Gid()), 0);
    }

    static QString plantedMessage(const QString& path, const QString& owner, const QString& why)
    {
        return QStringLiteral("The database file %1, owned by %2, is not one this installation made (%3); ask the "
                              "administrator to remove it and run setup again.")
            .arg(path, owner, why);
    }

    static QString secondNameMessage(const QString& path, const QString& owner)
    {
        return QStringLiteral("The database file %1, owned by %2, has a second name and is not the file setup "
                              "recorded for this database; ask the administrator to find its other name, remove the "
                              "name that is not the installation's database, and run setup again.")
            .arg(path, owner);
    }

    static QString besideMessage(const QString& path, const QString& database, const QString& owner, const QString& why)
    {
        return QStringLiteral("The file %1 beside the database %2, owned by %3, is %4; ask the administrator to "
                              "remove the name %1 once no program has the database open.")
            .arg(path, database, owner, why);
    }

    // A value read through the program's connection, which joins the other suite databases.
    static QVariant valueOf(const QString& data, const QString& catalog, const QString& sql)
    {
        TCvSQLDatabase connection;
        connection.SetConnectString(sqliteConnection(data, catalog));
        connection.Connect();
        QSqlQuery query(connection.Db());
        // A failed query or an empty result gives a null QVariant, which fails the QCOMPARE that
        // uses it.
        if (!query.exec(sql) || !query.next())
            return QVariant();
        return query.value(0);
    }

    static QStringList tablesOf(const QString& file)
    {
        const QString name = QStringLiteral("tables");
        // The guard is declared before db and query, so it closes the connection only after both
        // have been destroyed.
        const auto forget = qScopeGuard([&name] { TCvSqlConnector::Close(name); });
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Opened read-only and outside the program's checks, so listing the tables cannot change
        // the file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QStringList tables;
        QSqlQuery query(db);
        if (db.open() &&
            query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
            while (query.next())
                tables.append(query.value(0).toString());
        return tables;
    }

    static QString sqliteConnection(const QString& data, const QString& catalog)
    {
        return QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=%2").arg(data, catalog);
    }

private slots:
    void plantedDatabaseIsNotLaidOutThrough_data()
    {
        QTest::addColumn<bool>("rerun");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("toFile");
        // Two axes are covered: the link may be met by a first layout or by a re-run after the
        // database was removed, and it may point at nothing or at the member's empty file.
        QTest::newRow("fresh layout, link to nowhere") << false << "cfg.db" << false;
        QTest::newRow("fresh layout, link to an empty file") << false << "permits.db" << true;
        QTest::newRow("re-run, database removed, link to nowhere") << true << "mbi.db" << false;
        QTest::newRow("re-run, configuration removed, link to an empty file") << true << "cfg.db" << true;
    }
    void plantedDatabaseIsNotLaidOutThrough()
    {
        QFETCH(bool, rerun);
        QFETCH(QString, database);
        QFETCH(bool, toFile);
        PR_REQUIRE_ROOT("a member's link met by root's setup needs a second account");
        const TTestAccount member(QStringLiteral("dbf"));
        QVERIFY(member.Made());
        QTemporaryDir folder;
        const QString root = folder.filePath(QStringLiteral("installer"));
        const QString data = QDir(root).filePath(QStringLiteral("Data"));
        const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere) && QDir().mkpath(data));
        // The first setup makes every database; removing one leaves its name free for the link
        // that the second run meets.
        if (rerun) {
            const TRun first = setup(root);
            QVERIFY2(first.exitCode == 0, qPrintable(first.err));
            QVERIFY(QFile::remove(QDir(data).filePath(database)));
        }
        const QString target = toFile ? memberFile(elsewhere, QStringLiteral("empty"), member)
                                      : QDir(elsewhere).filePath(QStringLiteral("target"));
        // With a dangling link, the folder that would receive a new file is compared instead,
        // because its times would change if setup made the target there.
        const struct stat before = statOf(toFile ? target : elsewhere);
        const QString planted = QDir(data).filePath(database);
        plantLink(target, planted, member);

        const TRun run = setup(root);
        QVERIFY2(run.exitCode != 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(planted + QStringLiteral(" is a symbolic link; setup left it as it is.")),
                 qPrintable(run.err));
        QVERIFY(QFileInfo(planted).isSymLink());
        // Looked up without following links, so this proves setup did not create the file through
        // the dangling link.
        QVERIFY(!exists(QDir(elsewhere).filePath(QStringLiteral("target"))));
        verifyUntouched(before, statOf(toFile ? target : elsewhere));

        // The rest is laid out: every other database, its place in ConnectLib, the settings file.
        const QString catalog = QFileInfo(database).completeBaseName().toUpper();
        for (const QString& other : TCvConnectionString::SuiteCatalogs()) {
            if (other == catalog)
                continue;
            TCvScopedConnection connection(sqliteConnection(data, other));
            QSqlQuery tables(connection.db());
            QVERIFY2(tables.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")) &&
                         tables.next() && tables.value(0).toInt() > 0,
                     qPrintable(other));
            if (other == QLatin1String("CFG")) {
                QSqlQuery rows(connection.db());
                QVERIFY(rows.exec(QStringLiteral("SELECT COUNT(*) FROM ConnectLib")) && rows.next());
                // ConnectLib holds one row for each suite catalog, including the one whose file
                // was refused.
                QCOMPARE(rows.value(0).toInt(), TCvConnectionString::SuiteCatalogs().size());
            }
        }
        QVERIFY(QFile::exists(QDir(root).filePath(QStringLiteral("Corvane.Cfg/Corvane.ini"))));
        // Setup's closing message names each catalog it could not lay out.
        QVERIFY2(run.err.contains(QStringLiteral("but the databases %1:").arg(catalog)), qPrintable(run.err));
    }

    // A member who can write the installation's database gives it a second name of her own: the
    // file is still the installation's, and it opens for everyone, its own neighbours joining it,
    // and setup goes on over it with every permit kept. A database restored from a backup is a new
    // file: setup's next run records it.
    void ownDatabaseWithASecondNameElsewhereStopsNobody_data()
    {
        QTest::addColumn<bool>("restored");
        QTest::newRow("as laid out") << false;
        QTest::newRow("restored from a backup, then set up again") << true;
    }
    void ownDatabaseWithASecondNameElsewhereStopsNobody()
    {
        QFETCH(bool, restored);
        QTemporaryDir folder;
        const QString root = folder.filePath(QStringLiteral("installer"));
        const QString data = QDir(root).filePath(QStringLiteral("Data"));
        const TRun laidOut = setup(root);
        QVERIFY2(laidOut.exitCode == 0, qPrintable(laidOut.err));
        {
            TCvScopedConnection permits(sqliteConnection(data, QStringLiteral("PERMITS")));
            QSqlQuery insert(permits.db());
            QVERIFY2(insert.exec(QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, LNAME) "
                                                "VALUES ('K1', '2026-00001', 'Smith')")),
                     qPrintable(insert.lastError().text()));
        }
        const QString permits = QDir(data).filePath(QStringLiteral("permits.db"));
        if (restored) {
            const QString backup = folder.filePath(QStringLiteral("backup.db"));
            // Copying away, removing and copying back gives the file a new inode, which the next
            // setup must record as the database.
            QVERIFY(QFile::copy(permits, backup) && QFile::remove(permits) && QFile::copy(backup, permits));
            const TRun recorded = setup(root);
            QVERIFY2(recorded.exitCode == 0, qPrintable(recorded.err));
        }
        // The hard link outside the data folder raises the file's link count to 2.
        QCOMPARE(::link(QFile::encodeName(permits).constData(),
                        QFile::encodeName(folder.filePath(QStringLiteral("x"))).constData()),
                 0);
        // Where the kernel lets a member link a file she cannot write, she may name the record too.
        QCOMPARE(::link(QFile::encodeName(QDir(data).filePath(QStringLiteral("databases.record"))).constData(),
                        QFile::encodeName(folder.filePath(QStringLiteral("r"))).constData()),
                 0);

        const QString count = QStringLiteral("SELECT COUNT(*) FROM PERMITS");
        QCOMPARE(valueOf(data, QStringLiteral("PERMITS"), count), QVariant(1));
        // The CFG connection joins PERMITS under the schema name permits and reads the same row
        // through it.
        QCOMPARE(valueOf(data, QStringLiteral("CFG"), QStringLiteral("SELECT COUNT(*) FROM permits.PERMITS")),
                 QVariant(1));
        const TRun again = setup(root);
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        // Setup neither names the file nor refuses it, and the row and the second name outlive the
        // run.
        QVERIFY2(!again.err.contains(QLatin1String("permits.db")), qPrintable(again.err));
        QCOMPARE(valueOf(data, QStringLiteral("PERMITS"), count), QVariant(1));
        QCOMPARE(statOf(permits).st_nlink, nlink_t(2));
    }

    // Another database's file given a second name under a missing database's name is not laid out
    // into, and is named; the file of the database whose it is passes as before.
    void secondNameOfAnotherDatabaseIsRefused_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("the configuration") << "cfg.db";
        QTest::newRow("the permits") << "permits.db";
    }
    void secondNameOfAnotherDatabaseIsRefused()
    {
        QFETCH(QString, source);
        QTemporaryDir folder;
        const QString root = folder.filePath(QStringLiteral("installer"));
        const QString data = QDir(root).filePath(QStringLiteral("Data"));
        const TRun laidOut = setup(root);
        QVERIFY2(laidOut.exitCode == 0, qPrintable(laidOut.err));
        const QString mbi = QDir(data).filePath(QStringLiteral("mbi.db"));
        const QString file = QDir(data).filePath(source);
        // The table list is taken before, to show afterwards that the refused run wrote nothing
        // into the source file.
        const QStringList tables = tablesOf(file);
        QVERIFY(QFile::remove(mbi));
        // mbi.db now names the very file of another database.
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(mbi).constData()), 0);

        const TRun run = setup(root);
        QVERIFY2(run.exitCode != 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(mbi + QStringLiteral(" is a file with a second name; setup left it as it is.")),
                 qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("but the databases MBI:")), qPrintable(run.err));
        // The source file is reported under no name of its own.
        QVERIFY2(!run.err.contains(file + QLatin1Char(' ')), qPrintable(run.err));
        QCOMPARE(tablesOf(file), tables);

        const QString catalog = QFileInfo(source).completeBaseName().toUpper();
        {
            // Its own file passes; a program's connection, which joins MBI too, is refused for MBI.
            TCvScopedConnection own(sqliteConnection(data, catalog));
            QSqlQuery tablesThere(own.db());
            QVERIFY(tablesThere.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) && tablesThere.next());
            QVERIFY(tablesThere.value(0).toInt() > 0);
        }
        try {
            TCvScopedConnection refused(sqliteConnection(data, QStringLiteral("MBI")));
            QFAIL("the second name was opened as the database");
        } catch (const ECvPlantedFile& refused) {
            // The test process made the link, so the owner named in the message is the effective
            // user.
            QCOMPARE(refused.Message(), secondNameMessage(mbi, TCvSystemInfo::AccountName(geteuid())));
        }
    }

    // The record of the installation's files is believed only where no member could have written
    // it or put it there.
    void recordAMemberCouldWriteIsNotBelieved_data()
    {
        QTest::addColumn<QString>("record");
        QTest::newRow("a member's file") << "member";
        QTest::newRow("open to the group") << "group";
        QTest::newRow("a link to a file of the owner's") << "link";
    }
    void recordAMemberCouldWriteIsNotBelieved()
    {
        QFETCH(QString, record);
        PR_REQUIRE_ROOT("a member's record needs a second account");
        const TTestAccount member(QStringLiteral("dbr"));
        QVERIFY(member.Made());
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        QVERIFY2(db.CreateSuite(), qPrintable(db.Error()));
        const QString data = TCvConnectionString(db.BaseConnectionString()).DataSource();
        const QString mbi = QDir(data).filePath(QStringLiteral("mbi.db"));
        const QString cfg = QDir(data).filePath(QStringLiteral("cfg.db"));
        QVERIFY(QFile::remove(mbi));
        QCOMPARE(::link(QFile::encodeName(cfg).constData(), QFile::encodeName(mbi).constData()), 0);
        const struct stat file = statOf(cfg);
        // Each record line is device, inode and file name. This one lists cfg.db's identity under
        // the name mbi.db, which would let the hard link made above pass if the record were
        // believed.
        const QByteArray forged = QByteArray::number(qulonglong(file.st_dev)) + ' ' +
                                  QByteArray::number(qulonglong(file.st_ino)) + " mbi.db\n";
        const QString path = QDir(data).filePath(QStringLiteral("databases.record"));
        QVERIFY(QFile::remove(path));
        // The "member" case writes the record straight into the data folder as the member's own
        // file. The other cases write an owner's file elsewhere and then move it or link it into
        // place.
        const QString elsewhere = record == QLatin1String("member")
                                      ? memberFile(data, QStringLiteral("databases.record"), member, forged)
                                      : QDir(db.Folder()).filePath(QStringLiteral("forged"));
        if (record != QLatin1String("member")) {
            QFile written(elsewhere);
            QVERIFY(written.open(QIODevice::WriteOnly) && written.write(forged) == forged.size());
            written.close();
            const QByteArray at = QFile::encodeName(path);
            const QByteArray from = QFile::encodeName(elsewhere);
            // The group case leaves the file writable by the group; the link case points at an
            // owner's 0644 file.
            QCOMPARE(::chmod(from.constData(), record == QLatin1String("group") ? 0664 : 0644), 0);
            if (record == QLatin1String("link"))
                QCOMPARE(::symlink(from.constData(), at.constData()), 0);
            else
                QVERIFY(QFile::rename(elsewhere, path));
        }
        TCvDataFolder folder(data);
        // CheckDatabase() must disbelieve the record and refuse mbi.db as a second name.
        QVERIFY_THROWS_EXCEPTION(ECvPlantedFile, folder.CheckDatabase(QStringLiteral("MBI"), false));
    }

    // A member's folder under the record's name cannot be replaced: setup names it and goes on.
    void recordNameTakenStopsNoSetup()
    {
        PR_REQUIRE_ROOT("a member's folder needs a second account");
        const TTestAccount member(QStringLiteral("dbn"));
        QVERIFY(member.Made());
        QTemporaryDir folder;
        const QString root = folder.filePath(QStringLiteral("installer"));
        const QString data = QDir(root).filePath(QStringLiteral("Data"));
        const TRun laidOut = setup(root);
        QVERIFY2(laidOut.exitCode == 0, qPrintable(laidOut.err));
        const QString record = QDir(data).filePath(QStringLiteral("databases.record"));
        // The folder has an entry inside, so it is not empty and setup cannot simply remove it.
        QVERIFY(QFile::remove(record) && QDir().mkpath(QDir(record).filePath(QStringLiteral("inside"))));
        QCOMPARE(::chown(QFile::encodeName(record).constData(), member.Uid(), member.Gid()), 0);

        const TRun run = setup(root);
        // Setup still succeeds: it names the record path, leaves the folder in place and fills
        // ConnectLib as usual.
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("Cannot record the database files in ") + record),
                 qPrintable(run.err));
        QVERIFY(QFileInfo(record).isDir());
        QVERIFY(valueOf(data, QStringLiteral("CFG"), QStringLiteral("SELECT COUNT(*) FROM ConnectLib")).toInt() > 0);
    }

    // A member's file or link of another name beside the databases is none of the installation's.
    void strayFilesBesideTheDatabasesAreIgnored()
    {
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        QVERIFY2(db.CreateSuite(), qPrintable(db.Error()));
        const QString data = TCvConnectionString(db.BaseConnectionString()).DataSource();
        const QString text = QDir(db.Folder()).filePath(QStringLiteral("bashrc"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("alias ls='ls -l'\n") > 0);
        file.close();
        // Three names end in .db but are not suite databases: a link to a text file, a copy of it
        // and a FIFO.
        QVERIFY(QFile::link(text, QDir(data).filePath(QStringLiteral("aaa.db"))));
        QVERIFY(QFile::copy(text, QDir(data).filePath(QStringLiteral("zzz.db"))));
        QCOMPARE(::mkfifo(QFile::encodeName(QDir(data).filePath(QStringLiteral("fifo.db"))).constData(), 0600), 0);

        TCvSQLDatabase connection;
        connection.SetConnectString(db.ConnectionString(QStringLiteral("PERMITS")));
        // The PERMITS connection also joins CFG, so the query below shows that the stray names did
        // not stop the join.
        connection.Connect();
        QSqlQuery query(connection.Db());
        QVERIFY2(query.exec(QStringLiteral("SELECT COUNT(*) FROM cfg.ConnectLib")) && query.next(),
                 qPrintable(query.lastError().text()));
        QVERIFY(query.value(0).toInt() > 0);
    }

    // Setup opens the suite's own databases to the group, and no other file that happens to end
    // in ".db": one of the owner's own stays as the owner made it, and is not named.
    void setupLeavesStrayFilesAlone()
    {
        QTemporaryDir folder;
        const QString root = folder.filePath(QStringLiteral("installer"));
        const QString data = QDir(root).filePath(QStringLiteral("Data"));
        const TRun laidOut = setup(root);
        QVERIFY2(laidOut.exitCode == 0, qPrintable(laidOut.err));
        const QString stray = QDir(data).filePath(QStringLiteral("zzz.db"));
        QFile file(stray);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("the owner's notes\n") > 0);
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(stray).constData(), 0644), 0);

        const TRun again = setup(root);
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QVERIFY2(!again.err.contains(QLatin1String("zzz.db")), qPrintable(again.err));
        // Only the permission bits are compared. Setup must not open the owner's own stray .db
        // file to the group.
        QCOMPARE(statOf(stray).st_mode & 07777, mode_t(0644));
    }

    // Closing any descriptor of a file ends every POSIX lock the process holds on it: checking a
    // database for a second connection leaves the locks SQLite holds for the first.
    void checkingADatabaseLeavesTheLocksOfConnectionsOnIt()
    {
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        QVERIFY2(db.CreateSuite(), qPrintable(db.Error()));
        const QString cfg = TCvConnectionString::SQLiteFileName(
            TCvConnectionString(db.BaseConnectionString()).DataSource(), QStringLiteral("CFG"));
        TCvSQLDatabase first;
        first.SetConnectString(db.ConnectionString(QStringLiteral("CFG")));
        QSqlQuery read(first.Db());
        QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM ConnectLib")) && read.next());
        QVERIFY(lockedByThisProcess(cfg)); // WAL: a reader holds the file shared while connected
        TCvSQLDatabase second;
        second.SetConnectString(db.ConnectionString(QStringLiteral("PERMITS")));
        second.Connect();
        // The third connection checks cfg.db again in this same process while the first connection
        // is still open.
        TCvScopedConnection third(db.ConnectionString(QStringLiteral("CFG")));
        // The first connection's lock must survive the check made for the third.
        QVERIFY(lockedByThisProcess(cfg));
    }

    void plantedDatabaseIsRefusedWithItsOwner_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");
        QTest::newRow("link to a database elsewhere") << "link"
                                                      << "mbi.db"
                                                      << "a symbolic link";
        QTest::newRow("FIFO") << "fifo"
                              << "mbi.db"
                              << "not a regular file";
        QTest::newRow("second name of a database elsewhere") << "hard link"
                                                             << "mbi.db"
                                                             << "a file with a second name";
        QTest::newRow("a member's database") << "copy"
                                             << "mbi.db"
                                             << "a file of %1, not of the installation's owner";
        // The last two rows leave mbi.db in place and plant the name beside it that SQLite's
        // write-ahead log would use.
        QTest::newRow("link beside a database") << "link"
                                                << "mbi.db-wal"
                                                << "a symbolic link";
        QTest::newRow("second name beside a database") << "hard link"
                                                       << "mbi.db-wal"
                                                       << "a file with a second name";
    }
    void plantedDatabaseIsRefusedWithItsOwner()
    {
        QFETCH(QString, plant);
        QFETCH(QString, name);
        QFETCH(QString, why);
        PR_REQUIRE_ROOT("a member's file needs a second account");
        const TTestAccount member(QStringLiteral("dbo"));
        QVERIFY(member.Made());
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        QVERIFY2(db.CreateSuite(), qPrintable(db.Error()));
        const QString data = TCvConnectionString(db.BaseConnectionString()).DataSource();
        const QString planted = QDir(data).filePath(name);
        const QString mbi = QDir(data).filePath(QStringLiteral("mbi.db"));
        // The member's copy of a database, elsewhere: a link there would be joined as one.
        QFile original(mbi);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The member's copy holds a real database, so opening any link to it would work if it were
        // not refused.
        const QString copy = memberFile(db.Folder(), QStringLiteral("copy.db"), member, original.readAll());
        original.close();
        // Only the rows that plant mbi.db itself remove the installation's file first.
        if (name == QLatin1String("mbi.db"))
            QVERIFY(QFile::remove(mbi));
        const QByteArray at = QFile::encodeName(planted);
        if (plant == QLatin1String("link"))
            plantLink(copy, planted, member);
        else if (plant == QLatin1String("hard link"))
            QCOMPARE(::link(QFile::encodeName(copy).constData(), at.constData()), 0);
        else if (plant == QLatin1String("fifo"))
            QVERIFY(::mkfifo(at.constData(), 0660) == 0 && ::chown(at.constData(), member.Uid(), member.Gid()) == 0);
        else
            QVERIFY(QFile::copy(copy, planted) && ::chown(at.constData(), member.Uid(), member.Gid()) == 0);
        const struct stat before = statOf(copy);

        // A %1 in the expected reason is filled with the member's name. Names beside a database
        // and second names each use their own message.
        QString expected =
            plantedMessage(planted, member.Name(), why.contains(QLatin1String("%1")) ? why.arg(member.Name()) : why);
        if (name != QLatin1String("mbi.db"))
            expected = besideMessage(planted, mbi, member.Name(), why);
        else if (plant == QLatin1String("hard link"))
            expected = secondNameMessage(planted, member.Name());
        // The database itself, and any other that joins it.
        for (const QString& catalog : {QStringLiteral("MBI"), QStringLiteral("PERMITS")}) {
            TCvSQLDatabase connection;
            connection.SetConnectString(db.ConnectionString(catalog));
            try {
                connection.Connect();
                QSqlQuery query(connection.Db());
                // Reaching this query means the connection was not refused, whatever the query
                // returns.
                query.exec(QStringLiteral("SELECT COUNT(*) FROM mbi.sqlite_master"));
                QFAIL(qPrintable(catalog + QStringLiteral(" opened through what the member planted")));
            } catch (const ECvPlantedFile& refused) {
                QCOMPARE(refused.Message(), expected);
                QVERIFY(IsPlainMessage(refused));
            }
        }
        // The refused connections must have left the member's copy exactly as it was.
        verifyUntouched(before, statOf(copy));
    }

    // A member swaps a database another one joins, over and over, between a link to her own copy
    // and the installation's file: whatever was checked, only the installation's file is joined.
    void aDatabaseSwappedWhileJoinedIsRefused()
    {
        TTestDatabase db;
        QVERIFY2(db.IsValid(), qPrintable(db.Error()));
        QVERIFY2(db.CreateSuite(), qPrintable(db.Error()));
        const QString data = TCvConnectionString(db.BaseConnectionString()).DataSource();
        const QString mbi = QDir(data).filePath(QStringLiteral("mbi.db"));
        const QString copy = QDir(db.Folder()).filePath(QStringLiteral("copy.db"));
        QVERIFY(QFile::copy(mbi, copy));
        {
            TCvScopedConnection installation(sqliteConnection(data, QStringLiteral("MBI")));
            QSqlQuery mark(installation.db());
            // Each file gets a mark saying whose it is, so a join can show which of the two it
            // actually read.
            QVERIFY(mark.exec(QStringLiteral("CREATE TABLE WhoseFile (Whose TEXT)")) &&
                    mark.exec(QStringLiteral("INSERT INTO WhoseFile VALUES ('installation')")));
        }
        {
            const auto forget = qScopeGuard([] { TCvSqlConnector::Close(QStringLiteral("copy")); });
            QSqlDatabase member = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
            member.setDatabaseName(copy);
            QSqlQuery mark(member);
            QVERIFY(member.open() && mark.exec(QStringLiteral("CREATE TABLE WhoseFile (Whose TEXT)")) &&
                    mark.exec(QStringLiteral("INSERT INTO WhoseFile VALUES ('member')")));
        }
        const QString swap = QDir(data).filePath(QStringLiteral("swap"));
        // The link in the data folder points at the member's copy and is the name swapped with
        // mbi.db.
        QVERIFY(QFile::link(copy, swap));
        std::atomic<bool> swapping{true};
        std::thread swapper([&] {
            const QByteArray from = QFile::encodeName(swap);
            const QByteArray to = QFile::encodeName(mbi);
            while (swapping)
                ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE);
        });
        // The guard stops and joins the thread even when a check below returns early.
        const auto stop = qScopeGuard([&] {
            swapping = false;
            swapper.join();
        });
        int joined = 0;
        int refused = 0;
        QElapsedTimer spent;
        spent.start();
        // Runs until each outcome has been seen 50 times, or for at most 20 seconds.
        while ((joined < 50 || refused < 50) && spent.elapsed() < 20000) {
            try {
                TCvSQLDatabase permits;
                permits.SetConnectString(sqliteConnection(data, QStringLiteral("PERMITS")));
                permits.Connect();
                QSqlQuery whose(permits.Db());
                if (whose.exec(QStringLiteral("SELECT Whose FROM mbi.WhoseFile")) && whose.next()) {
                    // Any join that succeeds must have read the installation's file, never the
                    // member's copy.
                    QCOMPARE(whose.value(0).toString(), QStringLiteral("installation"));
                    ++joined;
                }
            } catch (const ECvPlantedFile&) {
                ++refused;
            } catch (const ECvServerRefusal&) {
                // SQLite met the name halfway through a swap
            }
        }
        // Both outcomes must actually have occurred for the race to have been tested.
        QVERIFY2(joined > 0 && refused > 0,
                 qPrintable(QStringLiteral("%1 joined, %2 refused").arg(joined).arg(refused)));
    }

    // A member swaps the entry between its check and SQLite's opening it by its path: SQLite
    // makes nothing, and what it opened is refused before anything is read through it.
    void anEntrySwappedWhileOpenedIsRefused_data()
    {
        QTest::addColumn<QString>("swap");
        QTest::newRow("for a link to a database elsewhere") << "link";
        QTest::newRow("for a link to nowhere") << "dangling";
        QTest::newRow("for another file") << "file";
    }
    void anEntrySwappedWhileOpenedIsRefused()
    {
        QFETCH(QString, swap);
        QTemporaryDir folder;
        const QString data = folder.filePath(QStringLiteral("Data"));
        QVERIFY(QDir().mkpath(data));
        const QString entry = QDir(data).filePath(QStringLiteral("mbi.db"));
        const QString elsewhere = folder.filePath(QStringLiteral("elsewhere.db"));
        {
            // Makes MBI in a fresh data folder, with no setup run, together with a table to copy.
            TCvScopedConnection made(sqliteConnection(data, QStringLiteral("MBI")),
                                     TCvSqlConnector::OpenMode::CreateIfMissing);
            QSqlQuery table(made.db());
            QVERIFY(table.exec(QStringLiteral("CREATE TABLE Names (Name TEXT)")));
        }
        QVERIFY(QFile::copy(entry, elsewhere));
        TCvDataFolder checked(data);
        // The check passes while the entry is the file that was made.
        QVERIFY(checked.CheckDatabase(QStringLiteral("MBI"), false));

        // After the check, the entry is replaced by a copy of the file (a new inode), a link to
        // that copy, or a link to a removed file.
        QVERIFY(QFile::remove(entry));
        if (swap == QLatin1String("dangling"))
            QVERIFY(QFile::remove(elsewhere));
        if (swap == QLatin1String("file"))
            QVERIFY(QFile::copy(elsewhere, entry));
        else
            QVERIFY(QFile::link(elsewhere, entry));
        const QString name = QStringLiteral("swapped");
        const auto forget = qScopeGuard([&name] { TCvSqlConnector::Close(name); });
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // The name is the one the program's connection gives SQLite. QSQLITE_OPEN_URI lets SQLite
        // read it as a URI.
        db.setDatabaseName(checked.SQLiteName(QStringLiteral("MBI")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        if (swap == QLatin1String("dangling")) {
            // Through a dangling link the open fails, and SQLite creates no file at the link's
            // target.
            QVERIFY(!db.open());
            QVERIFY(!QFile::exists(elsewhere));
            return;
        }
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        // The open succeeds, but CheckOpened() refuses the handle before anything is read through
        // it.
        QVERIFY_THROWS_EXCEPTION(ECvPlantedFile,
                                 checked.CheckOpened(db, QStringLiteral("MBI"), QStringLiteral("main")));
    }
};

PR_TEST_MAIN(TestDatabaseFiles)
#include "tst_databasefiles.moc"
