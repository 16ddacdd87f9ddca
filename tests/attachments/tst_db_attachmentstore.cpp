/*
 * Exercises the attachment data module directly, without widgets, over the Permit_Attachments
 * table: new rows, chunked storing and reading back with progress, failures that must keep the old
 * content, large objects on PostgreSQL, opening stored files and links through a launcher, deletes
 * under row locks, filtering by owner, file-type icons and saving to a folder. Init builds a new
 * database suite, connects to it, makes a temporary folder, installs a fixed clock and a store
 * whose file launcher is replaced by a recorder. The recorder appends each URL it is given and at
 * once reports Opened or NoApplication, as m_launcherSucceeds says. Cleanup destroys the store
 * before releasing row locks and closing the connection, and removes the fixed clock last. Helpers
 * read stored content back through the store itself and list fields through its list query.
 */
#include "CvAttachmentListQuery.h"
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvFileTypeImages.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "dmAttachments.h"
#include "ScriptedPrompts.h"
#include "SuiteDemoData.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "utFileSysUtils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {
// File-type images that answer by extension and record what they were asked.
class TRecordingImages : public TCvFileTypeImages
{
public:
    // Records each name it is asked about; names ending in ".bin" (any case) get 0, all others the
    // next number from 1 up.
    int AddImageFor(const QString& fileName) override
    {
        asked.append(fileName);
        return fileName.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive) ? 0 : ++count;
    }
    QStringList asked;
    int count = 0;
};
} // namespace

// The attachment store over the permits' attachment table, on both back ends.
class TestAttachmentStore : public QObject
{
    Q_OBJECT

    const QString m_owner = QStringLiteral("PermitKey000000000001");
    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TCvSQLDatabase> m_conn;
    std::unique_ptr<TdtmAttachments> m_store;
    std::unique_ptr<QTemporaryDir> m_files;
    // URLs passed to the recording launcher, in the order the store opened them.
    QList<QUrl> m_launched;
    bool m_launcherSucceeds = true;
    // Now returns this one instant, so DateAdded can be compared exactly.
    TCvFixedClock m_clock{QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53))};

    // Also used for a second session that holds row locks the store's own connection must run
    // into.
    std::unique_ptr<TCvSQLDatabase> connect()
    {
        auto conn = std::make_unique<TCvSQLDatabase>();
        conn->SetConnectString(m_db->ConnectionString(QStringLiteral("PERMITS")));
        conn->Connect();
        return conn;
    }

    // The owner is set last, after the connection and table name; setting it is what makes the
    // store list that owner's rows.
    std::unique_ptr<TdtmAttachments> makeStore(const QString& owner)
    {
        auto store = std::make_unique<TdtmAttachments>();
        // Reports the outcome at once, inside the call, so the test sees it without waiting.
        store->SetFileLauncher([this](const QUrl& url, const TdtmAttachments::TLaunchFinished& finished) {
            m_launched.append(url);
            finished(m_launcherSucceeds ? TdtmAttachments::TLaunchOutcome::Opened
                                        : TdtmAttachments::TLaunchOutcome::NoApplication,
                     QString());
        });
        store->SetConnection(m_conn.get());
        store->SetTableName(QStringLiteral("Permit_Attachments"));
        store->SetAttachedToFKey(owner);
        return store;
    }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_files->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Hex digests keep a failed comparison of a 10 MB file readable.
    static QByteArray sha256(const QByteArray& bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    // Large objects on PostgreSQL; -1 on SQLite, which keeps the bytes in the row.
    int largeObjects()
    {
        if (!m_conn->Dialect().IsPostgreSQL())
            return -1;
        // Counts large objects across the whole database, so the tests compare differences, never
        // absolute numbers.
        return QueryScalar(m_conn.get(), QStringLiteral("SELECT COUNT(*) FROM pg_largeobject_metadata")).toInt();
    }

    // The fixed seed gives the same bytes for the same size, so two calls with 40 compare equal.
    static QByteArray binary(qsizetype size)
    {
        QByteArray bytes(size, '\0');
        QRandomGenerator generator(42);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(generator.bounded(256));
        return bytes;
    }

    // A false return from loading means the new row could not be found, which would spoil every
    // check that follows.
    QString attach(const QString& name, const QByteArray& content)
    {
        const QString key = m_store->CreateAttachmentRecord();
        if (!m_store->LoadAttachmentFromFile(key, writeFile(name, content)))
            qFatal("row vanished");
        return key;
    }

    // What the row holds, read back through the store.
    QByteArray stored(const QString& key)
    {
        // Any output from a previous call is removed first, so a failed save cannot return stale
        // bytes.
        const QString path = m_files->filePath(QStringLiteral("stored.out"));
        QFile::remove(path);
        // "<null>" marks a save that reported nothing to write.
        return m_store->SaveAttachmentToFile(key, path) ? readFile(path) : QByteArray("<null>");
    }

    QString listed(const QString& key, const char* field)
    {
        // Positions the list query on the key before reading the field from its current record.
        if (!m_store->LocateAttachment(key))
            return QStringLiteral("<not listed>");
        return m_store->qryAttachmentList()->FieldByName(QLatin1String(field)).AsString();
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_conn = connect();
        m_files = std::make_unique<QTemporaryDir>();
        // Installed before the store is made, so every row it creates is dated by the fixed clock.
        TCvClock::SetInstance(&m_clock);
        m_launched.clear();
        m_launcherSucceeds = true;
        m_store = makeStore(m_owner);
    }
    void cleanup()
    {
        // The store goes first while the connection it uses is still open; the clock is cleared
        // last.
        m_store.reset();
        ReleaseRowLockList();
        m_conn.reset();
        m_db.reset();
        TCvClock::SetInstance(nullptr);
    }

    void sizesDisplayInTheirUnit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("expected");
        // Below 1024 the count stays in bytes; the number is right-aligned in 15 characters before
        // the unit.
        QTest::newRow("0") << qint64(0) << QStringLiteral("              0 bytes");
        QTest::newRow("1023") << qint64(1023) << QStringLiteral("           1023 bytes");
        QTest::newRow("1024") << qint64(1024) << QStringLiteral("           1.00 KB");
        // 1048575 / 1024 = 1023.999..., which rounds to "1024.00 KB" since MB starts only at
        // 1048576.
        QTest::newRow("1048575") << qint64(1048575) << QStringLiteral("        1024.00 KB");
        QTest::newRow("1048576") << qint64(1048576) << QStringLiteral("           1.00 MB");
        QTest::newRow("1073741824") << qint64(1073741824) << QStringLiteral("1.00 GB");
    }
    void sizesDisplayInTheirUnit()
    {
        QFETCH(qint64, size);
        QFETCH(QString, expected);
        QCOMPARE(TCvAttachmentListQuery::SizeDisplay(size), expected);
    }

    void newRowHoldsOwnerUserDateAndPlaceholder()
    {
        // The user key set here is written as AddedByFKey on the new row.
        m_store->SetUserFKey(QStringLiteral("UserKey00000000000001"));
        int added = 0;
        // The added event fires once per new row, sent by the single-row query.
        m_store->OnAttachmentAdded = [&](QObject* sender) {
            QCOMPARE(sender, m_store->qryOneAttachment());
            ++added;
        };
        const QString key = m_store->CreateAttachmentRecord();
        // New keys are 22 characters long.
        QCOMPARE(key.size(), 22);
        QCOMPARE(added, 1);
        QCOMPARE(QueryScalar(m_conn.get(),
                             QStringLiteral("SELECT AttachedToFKey FROM Permit_Attachments WHERE UniqueKey = :K"),
                             {key})
                     .toString(),
                 m_owner);
        // A new row's content is one zero byte until a file is stored.
        QCOMPARE(stored(key), QByteArray(1, '\0'));
        // The list is reloaded so the new row and its fields appear in it.
        m_store->RefreshDataSet();
        QCOMPARE(m_store->RecordCount(), 1);
        QCOMPARE(listed(key, "AddedByFKey"), QStringLiteral("UserKey00000000000001"));
        // The one-byte placeholder shows in the size column as well.
        QCOMPARE(listed(key, "SizeDisplay"), QStringLiteral("              1 bytes"));
        QCOMPARE(m_store->CurrentAttachment()->DateAdded, m_clock.Now());
    }

    // Progress reports the share done before each chunk, in both directions.
    void progressReportsTheShareBeforeEachChunk_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QList<int>>("progress");
        // Percentages are of bytes done before each chunk, rounded: with 2 * chunk + 1 bytes,
        // chunk / (2 * chunk + 1) is just under 50 and 2 * chunk / (2 * chunk + 1) just under 100.
        const int chunk = TdtmAttachments::ChunkSize;
        // An empty file has no chunk and so no report; one byte or exactly one chunk gives a
        // single 0.
        QTest::newRow("empty") << qsizetype(0) << QList<int>{};
        QTest::newRow("one byte") << qsizetype(1) << QList<int>{0};
        QTest::newRow("one chunk exactly") << qsizetype(chunk) << QList<int>{0};
        QTest::newRow("three chunks") << qsizetype(2 * chunk + 1) << QList<int>{0, 50, 100};
    }
    void progressReportsTheShareBeforeEachChunk()
    {
        QFETCH(qsizetype, size);
        QFETCH(QList<int>, progress);
        const QByteArray content = binary(size);
        const QString key = m_store->CreateAttachmentRecord();
        QList<int> reported;
        // Every report comes from the store itself with the same text.
        const TCvProgressEvent record = [&](QObject* sender, int percent, const QString& text) {
            QCOMPARE(sender, m_store.get());
            QCOMPARE(text, QStringLiteral("Processing attachment..."));
            reported.append(percent);
        };
        QVERIFY(m_store->LoadAttachmentFromFile(key, writeFile(QStringLiteral("data.bin"), content), record));
        QCOMPARE(reported, progress);
        QCOMPARE(m_store->CurrentAttachment()->UniqueKey, key);
        QCOMPARE(m_store->CurrentAttachment()->Size, qint64(size));
        QCOMPARE(listed(key, "FileName"), QStringLiteral("data.bin"));

        reported.clear();
        QVERIFY(m_store->SaveAttachmentToFile(key, m_files->filePath(QStringLiteral("copy.bin")), record));
        // Saving reports once per chunk too, so the count must match the load.
        QCOMPARE(reported.size(), progress.size());
    }

    // Files cross chunk boundaries in both directions unchanged, the empty file included.
    void filesReadBackAsStored_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::addColumn<qsizetype>("size");
        // A 16-byte chunk puts the sizes around its edges: 0 to 4, 15, 17 and 48 bytes.
        const int small = 16;
        for (const qsizetype size : {0, 1, 2, 3, 4})
            QTest::addRow("%d bytes", int(size)) << small << size;
        QTest::newRow("chunk less one") << small << qsizetype(small - 1);
        QTest::newRow("chunk and one") << small << qsizetype(small + 1);
        QTest::newRow("three chunks") << small << qsizetype(3 * small);
        // 10 MB goes through the default chunk size.
        QTest::newRow("10 MB") << int(TdtmAttachments::ChunkSize) << qsizetype(10 * 1024 * 1024);
    }
    void filesReadBackAsStored()
    {
        QFETCH(int, chunk);
        QFETCH(qsizetype, size);
        // The chunk size must be set before the file is stored, so both directions use it.
        m_store->SetChunkSize(chunk);
        const QByteArray content = binary(size);
        const QString key = attach(QStringLiteral("data.bin"), content);
        QCOMPARE(listed(key, "Size"), QString::number(size));
        const QString copy = m_files->filePath(QStringLiteral("copy.bin"));
        QVERIFY(m_store->SaveAttachmentToFile(key, copy));
        QCOMPARE(sha256(readFile(copy)), sha256(content));
        QCOMPARE(QFileInfo(copy).size(), qint64(size));
    }

    void storingAgainReplacesTheContent()
    {
        // The old content is longer than the new, so any leftover trailing bytes would show in the
        // copy.
        const QString key = attach(QStringLiteral("a.txt"), QByteArray("long first version"));
        QVERIFY(m_store->LoadAttachmentFromFile(key, writeFile(QStringLiteral("b.txt"), QByteArray("new"))));
        const QString copy = m_files->filePath(QStringLiteral("copy"));
        QVERIFY(m_store->SaveAttachmentToFile(key, copy));
        QCOMPARE(readFile(copy), QByteArray("new"));
        // The row's file name follows the latest file.
        QCOMPARE(listed(key, "FileName"), QStringLiteral("b.txt"));
    }

    // A write that cannot finish keeps what the row held, its name included, and the store goes on.
    void failedWritesKeepThePreviousContent_data()
    {
        // Each row names one way a write can fail and text the error message must contain.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("fifo") << QStringLiteral("fifo")
                              << QStringLiteral("is not a regular file and cannot be attached.");
        QTest::newRow("too large")
            << QStringLiteral("too large")
            << QStringLiteral(
                   "] is too large to be added as an attachment.\nThis database holds attachments of up to ");
        QTest::newRow("shrinks while read")
            << QStringLiteral("shrinks") << QStringLiteral("changed while it was being read; nothing was stored.");
        QTest::newRow("grows while read")
            << QStringLiteral("grows") << QStringLiteral("changed while it was being read; nothing was stored.");
        QTest::newRow("read error") << QStringLiteral("read error")
                                    << QStringLiteral("/proc/self/mem\" could not be read (");
        QTest::newRow("row locked elsewhere")
            << QStringLiteral("locked") << QStringLiteral("The requested lock could not be granted.");
    }
    void failedWritesKeepThePreviousContent()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        // Eight-byte chunks split the 100-byte file into 13 pieces, giving the resize below room
        // to act before reading ends.
        m_store->SetChunkSize(8);
        const QString key = attach(QStringLiteral("before.txt"), QByteArray("kept content"));
        // Counted after the first content is stored, so a failed write that left a new large
        // object would raise the count.
        const int objects = largeObjects();
        QString path = writeFile(QStringLiteral("new.bin"), binary(100));
        TCvProgressEvent onProgress;
        // The second connection matters only in the locked case; the unlock further on runs for
        // every row.
        auto other = connect();
        if (failure == QLatin1String("fifo")) {
            path = m_files->filePath(QStringLiteral("pipe"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (failure == QLatin1String("read error")) {
            path = QStringLiteral("/proc/self/mem"); // reports no size; its first page fails with EIO
        } else if (failure == QLatin1String("too large")) {
            QFile sparse(path);
            QVERIFY(sparse.open(QIODevice::ReadWrite) && sparse.resize(m_store->MaxAttachmentSize() + 1));
        } else if (failure == QLatin1String("shrinks") || failure == QLatin1String("grows")) {
            // At the first report, percent 0, the source is resized from 100 to 50 or 150 bytes,
            // so what is read no longer matches its starting size.
            onProgress = [&](QObject*, int percent, const QString&) {
                QFile file(path);
                if (percent == 0 && file.open(QIODevice::ReadWrite))
                    QVERIFY(file.resize(failure == QLatin1String("shrinks") ? 50 : 150));
            };
        } else {
            // The remaining case, "locked", holds the row from the other session.
            QVERIFY(LockRow(other.get(), QStringLiteral("Permit_Attachments"), key));
        }
        try {
            m_store->LoadAttachmentFromFile(key, path, onProgress);
            // Any return without throwing fails the row.
            QFAIL("no error");
        } catch (const Exception& e) {
            QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
        }
        // The lock is released before the checks below read the row through the store.
        UnlockRow(other.get(), QStringLiteral("Permit_Attachments"), key);
        // No transaction may be left open after the failure.
        QVERIFY(!m_conn->InTransaction());
        QCOMPARE(stored(key), QByteArray("kept content"));
        m_store->RefreshDataSet();
        QCOMPARE(listed(key, "FileName"), QStringLiteral("before.txt"));
        // A failure must not leave a new large object behind, nor drop the old one.
        QCOMPARE(largeObjects(), objects);
    }

    void savingKeepsAnExistingFileWhenTheCopyFails()
    {
        // With 4-byte chunks the 40 bytes take 10 chunks; the callback throws at the first report
        // of 50 or more, which comes before the sixth chunk (20 of 40 bytes).
        m_store->SetChunkSize(4);
        const QString key = attach(QStringLiteral("a.bin"), binary(40));
        const QString target = writeFile(QStringLiteral("existing.txt"), QByteArray("precious"));
        const TCvProgressEvent failHalfway = [](QObject*, int percent, const QString&) {
            if (percent >= 50)
                throw Exception(QStringLiteral("disk full"));
        };
        QVERIFY_THROWS_EXCEPTION(Exception, m_store->SaveAttachmentToFile(key, target, failHalfway));
        QCOMPARE(readFile(target), QByteArray("precious"));
        // Listing hidden files as well shows that only the original file matches the name, so no
        // partial copy beside it remains.
        QCOMPARE(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("existing")),
                 QStringList{QStringLiteral("existing.txt")});
        // A save without the failing callback then replaces the file with the stored bytes.
        QVERIFY(m_store->SaveAttachmentToFile(key, target));
        QCOMPARE(readFile(target), binary(40));
    }

    // On PostgreSQL each stored file is one large object, dropped with its row or when replaced.
    void largeObjectsFollowTheirRows()
    {
        if (largeObjects() < 0)
            QSKIP("SQLite keeps the bytes in the row");
        const int before = largeObjects();
        // Each stored file adds one large object.
        const QString a = attach(QStringLiteral("a.txt"), QByteArray("a"));
        const QString b = attach(QStringLiteral("b.txt"), QByteArray("b"));
        QCOMPARE(largeObjects(), before + 2);
        // Replacing a file's content keeps the count, so the old object is dropped.
        QVERIFY(m_store->LoadAttachmentFromFile(a, writeFile(QStringLiteral("c.txt"), QByteArray("c"))));
        QCOMPARE(largeObjects(), before + 2);
        QVERIFY(m_store->LocateAttachment(b));
        // Deleting through the store's list drops that row's object.
        m_store->qryAttachmentList()->Delete();
        QCOMPARE(largeObjects(), before + 1);
        // Deleting with plain SQL drops the object too, without the store taking part.
        m_conn->ExecSQL(QStringLiteral("DELETE FROM Permit_Attachments WHERE UniqueKey = ?"), {a});
        QCOMPARE(largeObjects(), before);
    }

    void quotesInNamesAndKeysAreData()
    {
        // Quotes, a semicolon and SQL text in a file name must come back unchanged.
        const QString name = QStringLiteral("O'Brien \"final\"; DROP TABLE x.txt");
        const QString key = attach(name, QByteArray("x"));
        QCOMPARE(listed(key, "FileName"), name);

        const QString quotedOwner = QStringLiteral("it's'owner");
        // Switching to an owner key with quotes reloads the list, which is empty for it.
        m_store->SetAttachedToFKey(quotedOwner);
        QCOMPARE(m_store->RecordCount(), 0);
        // The new row is filed under the quoted owner and appears in its list.
        const QString other = attach(QStringLiteral("b.txt"), QByteArray("y"));
        QCOMPARE(m_store->RecordCount(), 1);
        QCOMPARE(QueryScalar(m_conn.get(),
                             QStringLiteral("SELECT AttachedToFKey FROM Permit_Attachments WHERE UniqueKey = :K"),
                             {other})
                     .toString(),
                 quotedOwner);
    }

    void longFileNamesAreCut()
    {
        // An 80-character base name plus ".txt" is cut to its first 75 characters, losing the
        // extension.
        const QString name = QString(80, QLatin1Char('n')) + QStringLiteral(".txt");
        const QString key = attach(name, QByteArray("x"));
        QCOMPARE(listed(key, "FileName"), name.left(75));
    }

    void missingRowOrFileIsReported()
    {
        // An unknown key makes loading return false, while a known row with a missing source file
        // throws.
        QVERIFY(!m_store->LoadAttachmentFromFile(QStringLiteral("NoSuchKey"), writeFile(QStringLiteral("a"), "a")));
        const QString key = m_store->CreateAttachmentRecord();
        QVERIFY_THROWS_EXCEPTION(Exception,
                                 m_store->LoadAttachmentFromFile(key, m_files->filePath(QStringLiteral("gone"))));
        QVERIFY_THROWS_EXCEPTION(Exception, m_store->OpenAttachment(QStringLiteral("NoSuchKey")));
        // Saving an unknown key returns false in place of throwing.
        QVERIFY(!m_store->SaveAttachmentToFile(QStringLiteral("NoSuchKey"), m_files->filePath(QStringLiteral("none"))));
    }

    void nullBlobWritesAndOpensNothing()
    {
        const QString key = attach(QStringLiteral("a.txt"), QByteArray("x"));
        m_conn->ExecSQL(QStringLiteral("UPDATE Permit_Attachments SET Attachment = NULL WHERE UniqueKey = ?"), {key});
        const QString target = m_files->filePath(QStringLiteral("out"));
        // A NULL content saves nothing and creates no file at the target.
        QVERIFY(!m_store->SaveAttachmentToFile(key, target));
        QVERIFY(!QFileInfo::exists(target));
        // Opening it launches nothing.
        m_store->OpenAttachment(key);
        QVERIFY(m_launched.isEmpty());
        m_store->RefreshDataSet();
        // After reloading, a NULL content lists a size of 0.
        QCOMPARE(listed(key, "Size"), QStringLiteral("0"));
    }

    void openedFilesAreReadOnlyCopiesRemovedWithTheStore()
    {
        // Opening makes a copy in the run's temporary folder; the colon and question mark are
        // dropped from the name, and the second copy gets " (2)".
        const QString key = attach(QStringLiteral("Report: 1?.pdf"), QByteArray("%PDF"));
        m_store->OpenAttachment(key);
        m_store->OpenAttachment(key);
        QCOMPARE(m_launched.size(), 2);
        const QString first = m_launched[0].toLocalFile();
        const QString second = m_launched[1].toLocalFile();
        QCOMPARE(first, GetRunTempFolder(true) + QStringLiteral("Report 1.pdf"));
        QCOMPARE(second, GetRunTempFolder(true) + QStringLiteral("Report 1 (2).pdf"));
        QCOMPARE(readFile(second), QByteArray("%PDF"));
        // The copies have every write permission removed.
        QCOMPARE(QFileInfo(first).permissions() &
                     (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // The store keeps its copies in the order they were made.
        QCOMPARE(m_store->TempFiles(), (QStringList{first, second}));

        m_launcherSucceeds = false;
        // Collects the message of the failed launch below.
        TScriptedPrompts prompts;
        m_store->OpenAttachment(key);
        // Named as the clerk knows it, not by its temporary copy.
        QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("Error opening file \"Report: 1?.pdf\": No program is "
                                                             "associated with this type of file.")});
        // Destroying the store removes its copies.
        m_store.reset();
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(!QFileInfo::exists(second));
    }

    void linksAreStoredAsInternetShortcuts()
    {
        const QString url = QStringLiteral("https://www.example.com/docs/page.html");
        // The new link becomes the current attachment.
        const QString key = m_store->AddURLAttachment(url);
        QCOMPARE(m_store->CurrentAttachment()->UniqueKey, key);
        // The name runs host and path together and ends in ".url"; the comments keep the URL
        // itself.
        QCOMPARE(listed(key, "FileName"), QStringLiteral("www.example.comdocspage.url"));
        QCOMPARE(listed(key, "Comments"), url);
        // The content is an internet shortcut: a header line, CR LF, then "URL=" and the URL as
        // UTF-8.
        QCOMPARE(stored(key), QByteArray("[InternetShortcut]\r\nURL=") + url.toUtf8());
        m_store->OpenAttachment(key);
        // Opening passes the URL itself to the launcher, not a file.
        QCOMPARE(m_launched, QList<QUrl>{QUrl(url)});

        m_launcherSucceeds = false;
        TScriptedPrompts prompts;
        m_store->OpenAttachment(key);
        QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("Error opening URL \"") + url +
                                              QStringLiteral("\": No program could open the link.")});
    }

    // Opening returns once the desktop's launcher is started; how it ended is told later. A launcher
    // that cannot be started is named; one that ran and soon failed found no application for the
    // type; one still running when its time to fail has passed runs the application itself. A copy
    // stays, even past the store, until its launcher is done with it.
    void launcherFailuresAreToldApart_data()
    {
        QTest::addColumn<bool>("link");
        // A script body run by the shell; an empty value leaves a program name that cannot be run.
        QTest::addColumn<QString>("launcher"); // the script's commands; none: no launcher to run
        QTest::addColumn<QString>("cause");    // empty: opened
        const QString notRun = QStringLiteral("No program could be started to open the %1: the launcher "
                                              "\"pr-missing-launcher\" could not be run; it may not be installed.");
        const QString noApplication = QStringLiteral("No program is associated with this type of file.");
        // "file, no application after a second" counts as failing while "still running past its
        // time" counts as opened, so the time to fail lies between one and three seconds.
        QTest::newRow("file, no launcher") << false << QString() << notRun.arg(QStringLiteral("file"));
        QTest::newRow("link, no launcher") << true << QString() << notRun.arg(QStringLiteral("link"));
        QTest::newRow("file, no application") << false << "exit 3" << noApplication;
        QTest::newRow("link, no application") << true << "exit 3" << QStringLiteral("No program could open the link.");
        QTest::newRow("file, no application after a second") << false << "sleep 1; exit 4" << noApplication;
        QTest::newRow("file opened") << false << "exit 0" << QString();
        QTest::newRow("link opened") << true << "exit 0" << QString();
        QTest::newRow("file, still running past its time") << false << "sleep 3; exit 4" << QString();
    }
    void launcherFailuresAreToldApart()
    {
        QFETCH(bool, link);
        QFETCH(QString, launcher);
        QFETCH(QString, cause);
        const QString url = QStringLiteral("https://www.example.com/");
        const QString key =
            link ? m_store->AddURLAttachment(url) : attach(QStringLiteral("notes.txt"), QByteArray("text"));
        const QString ended = m_files->filePath(QStringLiteral("launcher-ended"));
        // No program of this name is installed, so the launcher cannot be started.
        QString program = QStringLiteral("pr-missing-launcher");
        if (!launcher.isEmpty()) {
            // The trap creates the marker file when the script exits, whatever its exit code; the
            // queued commands run after it.
            program = writeFile(QStringLiteral("launcher"), "#!/bin/sh\ntrap ': > \"" + QFile::encodeName(ended) +
                                                                "\"' EXIT\n" + launcher.toUtf8() + "\n");
            // Only the owner may read and run the script.
            QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        // Replaces the recording launcher with one that runs the given program.
        m_store->SetFileLauncher(TdtmAttachments::DesktopLauncher(program));
        TScriptedPrompts prompts;
        m_store->OpenAttachment(key);
        // For the sleeping scripts, no marker right after the call shows the call returned while
        // the script still ran.
        if (launcher.startsWith(QLatin1String("sleep")))
            QVERIFY(!QFileInfo::exists(ended)); // the call did not wait for the launcher
        // Even a launcher that cannot be started reports nothing yet; the outcome is told later.
        QVERIFY(prompts.messages.isEmpty());
        const QString copy = GetRunTempFolder(true) + QStringLiteral("notes.txt");
        if (!link) {
            // Destroying the store while the launcher may still use the copy must leave the copy
            // in place.
            m_store.reset();
            QVERIFY(QFileInfo::exists(copy));
        }

        // Waits up to ten seconds until no process object is left under the application, that is,
        // until every launcher has finished.
        QTRY_VERIFY_WITH_TIMEOUT(QCoreApplication::instance()->findChildren<QProcess*>().isEmpty(), 10000);
        QCOMPARE(prompts.Texts(), cause.isEmpty()
                                      ? QStringList()
                                      : QStringList{(link ? QStringLiteral("Error opening URL \"") + url
                                                          : QStringLiteral("Error opening file \"notes.txt")) +
                                                    QStringLiteral("\": ") + cause});
        // Any reported cause comes as an error message.
        if (!cause.isEmpty())
            QCOMPARE(prompts.messages.first().type, TMsgDlgType::mtError);
        if (!link)
            QTRY_VERIFY(!QFileInfo::exists(copy));
    }

    // A link may name any file of the clerk's; only the store's own copies are removed.
    void aLinkToALocalFileLeavesTheFileAlone()
    {
        const QString target = writeFile(QStringLiteral("mine.txt"), "mine");
        const QString key = m_store->AddURLAttachment(QUrl::fromLocalFile(target).toString());
        TdtmAttachments::TLaunchFinished finished;
        // The launcher keeps the finished callback without calling it, so the outcome can be told
        // after the store is destroyed.
        m_store->SetFileLauncher([&](const QUrl&, const TdtmAttachments::TLaunchFinished& told) { finished = told; });
        m_store->OpenAttachment(key);
        QVERIFY(finished);
        m_store.reset();
        // Reporting the outcome after the store is gone must leave the linked file as it was.
        finished(TdtmAttachments::TLaunchOutcome::Opened, QString());
        QCOMPARE(readFile(target), QByteArray("mine"));
    }

    void linkWithoutUrlOpensAsAFile()
    {
        // An empty URL gives the name ".url" and a shortcut with nothing after "URL=".
        const QString key = m_store->AddURLAttachment(QString());
        QCOMPARE(listed(key, "FileName"), QStringLiteral(".url"));
        m_store->OpenAttachment(key);
        QCOMPARE(m_launched.size(), 1);
        // With no URL to pass, opening falls back to a local copy of the shortcut file.
        QVERIFY(m_launched[0].isLocalFile());
        QCOMPARE(readFile(m_launched[0].toLocalFile()), QByteArray("[InternetShortcut]\r\nURL="));
    }

    void failedLinkLeavesNoRow()
    {
        // Making the single-row query refuse edits makes adding a link fail after the row is
        // begun.
        m_store->qryOneAttachment()->BeforeEdit = [](TCvDataSet*) { throw EDatabaseError(QStringLiteral("refused")); };
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, m_store->AddURLAttachment(QStringLiteral("https://example.com/")));
        // The failed add leaves no open transaction and no row.
        QVERIFY(!m_conn->InTransaction());
        QCOMPARE(QueryScalar(m_conn.get(), QStringLiteral("SELECT COUNT(*) FROM Permit_Attachments")).toInt(), 0);
    }

    void linksWithLineBreaksAreRefused()
    {
        // A line break inside a link is refused before any row is made.
        QVERIFY_THROWS_EXCEPTION(Exception, m_store->AddURLAttachment(QStringLiteral("https://a.example/\nrm -rf")));
        QVERIFY(!m_conn->InTransaction());
        QCOMPARE(QueryScalar(m_conn.get(), QStringLiteral("SELECT COUNT(*) FROM Permit_Attachments")).toInt(), 0);
        // Quotes without line breaks are taken and kept as given.
        const QString quoted = QStringLiteral("https://a.example/?q=\"it's\"");
        const QString key = m_store->AddURLAttachment(quoted);
        QCOMPARE(listed(key, "Comments"), quoted);
    }

    void imagesAreStoredWhole()
    {
        // 3000 seeded random bytes stand in for the image; they must come back byte for byte.
        const QByteArray jpeg = binary(3000);
        const QString key = m_store->AddImageAttachment(jpeg, QStringLiteral("CameraImage.jpg"));
        const QString copy = m_files->filePath(QStringLiteral("copy.jpg"));
        QVERIFY(m_store->SaveAttachmentToFile(key, copy));
        QVERIFY(readFile(copy) == jpeg);
    }

    void deleteRemovesTheRowUnlessSomeoneHoldsIt()
    {
        const QString kept = attach(QStringLiteral("kept.txt"), QByteArray("k"));
        const QString gone = attach(QStringLiteral("gone.txt"), QByteArray("g"));
        int beforeDelete = 0;
        // Counts every delete attempt, including one that fails on a lock.
        m_store->OnAttachmentBeforeDelete = [&](QObject*) { ++beforeDelete; };

        auto other = connect();
        QVERIFY(LockRow(other.get(), QStringLiteral("Permit_Attachments"), kept));
        QVERIFY(m_store->LocateAttachment(kept));
        // The row held by the other session cannot be deleted, and the error is a lock error.
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, m_store->qryAttachmentList()->Delete());
        QVERIFY(UnlockRow(other.get(), QStringLiteral("Permit_Attachments"), kept));

        QVERIFY(m_store->LocateAttachment(gone));
        m_store->qryAttachmentList()->Delete();
        // Two calls: the before-delete event fires for the attempt that failed on the lock as well
        // as for the one that succeeded.
        QCOMPARE(beforeDelete, 2);
        m_store->RefreshDataSet();
        QCOMPARE(m_store->RecordCount(), 1);
        QCOMPARE(m_store->CurrentAttachment()->UniqueKey, kept);
        QCOMPARE(QueryScalar(m_conn.get(), QStringLiteral("SELECT COUNT(*) FROM Permit_Attachments")).toInt(), 1);
    }

    void listShowsOneOwnerAndClosesWhenBlank()
    {
        attach(QStringLiteral("mine.txt"), QByteArray("m"));
        // A store for another owner lists none of this owner's rows.
        auto otherStore = makeStore(QStringLiteral("PermitKey000000000002"));
        QCOMPARE(otherStore->RecordCount(), 0);
        // A blank owner closes the list, leaving no records, no list and no current attachment.
        m_store->SetAttachedToFKey(QString());
        QVERIFY(!m_store->DataSetActive());
        QCOMPARE(m_store->RecordCount(), 0);
        QVERIFY(m_store->AttachmentList().IsEmpty());
        QVERIFY(!m_store->CurrentAttachment());

        // Added display fields, separated by semicolons, become fields of the list query once it
        // opens for an owner again.
        m_store->SetAdditionalFieldsForDisplay(QStringLiteral("Description;AttachedToFKey"));
        m_store->SetAttachedToFKey(m_owner);
        QCOMPARE(m_store->RecordCount(), 1);
        QCOMPARE(m_store->qryAttachmentList()->FieldByName(QStringLiteral("AttachedToFKey")).AsString(), m_owner);
    }

    void fileTypesShareTheirImage()
    {
        TRecordingImages images;
        m_store->SetFileTypeImages(&images);
        int updates = 0;
        // Updates are reported with a null sender.
        m_store->OnAttachmentsUpdated = [&](QObject* sender) {
            QCOMPARE(sender, nullptr);
            ++updates;
        };
        attach(QStringLiteral("Report.pdf"), QByteArray("1"));
        attach(QStringLiteral("b.PDF"), QByteArray("22"));
        attach(QStringLiteral("c.bin"), QByteArray("333"));
        QVERIFY(updates > 0);
        // "b.PDF" was not asked about: its extension matches "Report.pdf" without regard to case,
        // so it shares that icon.
        QCOMPARE(images.asked, (QStringList{QStringLiteral("Report.pdf"), QStringLiteral("c.bin")}));

        const TCvAttachmentInfoList& list = m_store->AttachmentList();
        QCOMPARE(list.Count(), 3);
        // Sorted without regard to case: "b.PDF", "c.bin", "Report.pdf".
        QCOMPARE(list.First()->FileName, QStringLiteral("b.PDF"));
        QCOMPARE(list[1]->Size, qint64(3));
        // The ".bin" file keeps the 0 its images answered.
        QCOMPARE(list[1]->IconIndex, 0);
        QCOMPARE(list.Last()->FileName, QStringLiteral("Report.pdf")); // names sort without regard to case
        QCOMPARE(list.First()->IconIndex, 1);
        QCOMPARE(list.Last()->IconIndex, 1);
        // The images object is local, so the store is cleared of it before the object goes out of
        // scope.
        m_store->SetFileTypeImages(nullptr);
    }

    // The demo installation's permits carry files of each size unit and a link, stored as the
    // program stores them.
    void demoPermitsCarryAttachments()
    {
        // Fills the suite with its demo data through the base connection string.
        TSuiteDemoData(m_db->BaseConnectionString()).Fill();
        QStringList units;
        std::unique_ptr<TCvMSQuery> owners(m_conn->CreateDataSet());
        owners->SetSQLText(QStringLiteral("SELECT DISTINCT AttachedToFKey FROM Permit_Attachments"));
        owners->Open();
        QStringList names;
        for (owners->First(); !owners->Eof(); owners->Next()) {
            // Switching the owner reloads the store's list for each owner that has attachments.
            m_store->SetAttachedToFKey(owners->FieldByName(QStringLiteral("AttachedToFKey")).AsString());
            for (const auto& info : m_store->AttachmentList()) {
                names.append(info->FileName);
                // The last space-separated word of the size text is its unit.
                units.append(TCvAttachmentListQuery::SizeDisplay(info->Size).section(QLatin1Char(' '), -1));
                if (info->FileName.endsWith(QLatin1String(".pdf")))
                    QVERIFY(stored(info->UniqueKey).startsWith("%PDF-1.4"));
            }
        }
        QVERIFY2(names.contains(QStringLiteral("www.example.govpermitsconcealed-handgun-rules.url")),
                 qPrintable(names.join(QLatin1Char(','))));
        QVERIFY(units.contains(QStringLiteral("bytes")) && units.contains(QStringLiteral("KB")) &&
                units.contains(QStringLiteral("MB")));
    }

    void attachmentsAreSavedToAFolderByName()
    {
        const QString b = attach(QStringLiteral("same.txt"), QByteArray("first"));
        // The question mark is dropped when saving, so this file lands as "a.txt".
        const QString a = attach(QStringLiteral("a?.txt"), QByteArray("a"));
        const QString c = attach(QStringLiteral("same.txt"), QByteArray("second"));
        QTemporaryDir target;
        QVERIFY(m_store->SaveAttachmentsToFolder(m_store->AttachmentList(), target.path(), true));
        QCOMPARE(readFile(target.filePath(QStringLiteral("a.txt"))), QByteArray("a"));
        // The two "same.txt" rows go to "same.txt" and "same (2).txt"; which content gets which
        // name is not fixed, so they are compared as a set.
        const QSet<QByteArray> same{readFile(target.filePath(QStringLiteral("same.txt"))),
                                    readFile(target.filePath(QStringLiteral("same (2).txt")))};
        QCOMPARE(same, (QSet<QByteArray>{"first", "second"}));
        // A key with no row makes the whole save return false.
        QVERIFY(!m_store->SaveAttachmentsToFolder(QStringList{QStringLiteral("NoSuchKey")}, target.path(), true));
        Q_UNUSED(b);
        Q_UNUSED(c);
    }
};

PR_TEST_GUILESS_MAIN(TestAttachmentStore)

#include "tst_db_attachmentstore.moc"
