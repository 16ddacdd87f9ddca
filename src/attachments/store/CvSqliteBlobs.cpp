/*
 * Keeps SQLite attachments in the Attachment column and moves them through SQLite's incremental
 * blob API on the Qt driver's own sqlite3 handle. A row is found by UniqueKey to get its rowid. A
 * write first sets the column to a zeroblob of the full size and then fills it with positioned
 * writes; a read is clamped at the value's end. Each blob handle is closed in its destructor.
 */
#include "CvSqliteBlobs.h"

#include "CvExceptions.h"
#include "CvSQLDatabase.h"

#include <algorithm>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

namespace {
// The longest comments and names a row keeps beside a value of the largest size.
constexpr qint64 kRoomForOtherColumns = 1000000;
// 2^31 bytes, the ceiling MaxSize never goes above.
constexpr qint64 kLargestAttachment = 2147483648LL;

// "db.Table" names a table of an attached database; a bare name is the connection's own.
void SplitTableName(const QString& name, QByteArray& schema, QByteArray& table)
{
    QString plain = name;
    // A doubled point collapses first: "Archive..Attachments" becomes "Archive.Attachments",
    // giving schema "archive" and table "Attachments".
    plain.replace(QLatin1String(".."), QLatin1String("."));
    const qsizetype point = plain.lastIndexOf(QLatin1Char('.'));
    // Without a point the schema is "main" and the whole name is the table, since mid(0) returns
    // all of it.
    schema = point < 0 ? QByteArrayLiteral("main") : plain.left(point).toLower().toUtf8();
    table = plain.mid(point + 1).toUtf8();
}

class TBlobHandle
{
public:
    TBlobHandle(sqlite3* db, const QString& tableName, qint64 rowId, bool writable) : m_db(db)
    {
        QByteArray schema, table;
        SplitTableName(tableName, schema, table);
        // The column name is fixed as Attachment; writable picks a read-write or read-only handle.
        if (sqlite3_blob_open(db, schema.constData(), table.constData(), "Attachment", rowId, writable ? 1 : 0,
                              &m_blob) != SQLITE_OK) {
            const QString error = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_blob_close(m_blob);
            m_blob = nullptr;
            throw EDatabaseError(QStringLiteral("The attachment cannot be opened: ") + error);
        }
    }
    // The handle closes with its owner, so the writer or reader must be destroyed before the row
    // is used in other ways.
    ~TBlobHandle() { sqlite3_blob_close(m_blob); }
    TBlobHandle(const TBlobHandle&) = delete;
    TBlobHandle& operator=(const TBlobHandle&) = delete;

    qint64 Size() const { return sqlite3_blob_bytes(m_blob); }

    void Write(qint64 offset, const QByteArray& bytes)
    {
        // sqlite3_blob_write cannot change a value's length, which is why OpenWriter first sizes
        // the value with zeroblob.
        if (sqlite3_blob_write(m_blob, bytes.constData(), int(bytes.size()), int(offset)) != SQLITE_OK)
            throw EDatabaseError(QStringLiteral("The attachment cannot be written: ") +
                                 QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

    QByteArray Read(qint64 offset, qint64 count)
    {
        // The count is clamped to what is left: with a size of 10, an offset of 8 and a count of
        // 5, two bytes are read; an offset past the end reads none.
        const qint64 n = std::clamp<qint64>(Size() - offset, 0, count);
        QByteArray bytes(n, Qt::Uninitialized);
        if (n > 0 && sqlite3_blob_read(m_blob, bytes.data(), int(n), int(offset)) != SQLITE_OK)
            throw EDatabaseError(QStringLiteral("The attachment cannot be read: ") +
                                 QString::fromUtf8(sqlite3_errmsg(m_db)));
        return bytes;
    }

private:
    sqlite3* m_db;
    sqlite3_blob* m_blob = nullptr;
};

class TSqliteWriter : public TCvBlobWriter
{
public:
    TSqliteWriter(sqlite3* db, const QString& tableName, qint64 rowId) : m_handle(db, tableName, rowId, true) {}
    void Write(qint64 offset, const QByteArray& bytes) override { m_handle.Write(offset, bytes); }

private:
    TBlobHandle m_handle;
};

class TSqliteReader : public TCvBlobReader
{
public:
    TSqliteReader(sqlite3* db, const QString& tableName, qint64 rowId) : m_handle(db, tableName, rowId, false) {}
    qint64 Size() const override { return m_handle.Size(); }
    QByteArray Read(qint64 offset, qint64 count) override { return m_handle.Read(offset, count); }

private:
    TBlobHandle m_handle;
};
} // namespace

TCvSqliteBlobs::TCvSqliteBlobs(TCvSQLDatabase* connection, const QString& tableName)
    : TCvAttachmentBlobs(connection, tableName)
{
}

sqlite3* TCvSqliteBlobs::Handle() const
{
    const QVariant handle = m_connection->Db().driver()->handle();
    // The Qt SQLite driver hands out its handle as a "sqlite3*" variant; any other type means
    // another driver or a closed connection.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw EDatabaseError(QStringLiteral("The connection is not an open SQLite database."));
    return *static_cast<sqlite3* const*>(handle.constData());
}

qint64 TCvSqliteBlobs::MaxSize()
{
    // A negative new value makes sqlite3_limit only report the current limit; with a length limit
    // of 1000000000 the result is 999000000.
    const qint64 engineLimit = sqlite3_limit(Handle(), SQLITE_LIMIT_LENGTH, -1);
    return std::min(kLargestAttachment, engineLimit - kRoomForOtherColumns);
}

QString TCvSqliteBlobs::LengthExpression() const
{
    return QStringLiteral("length(Attachment)");
}

qint64 TCvSqliteBlobs::RowId(const QString& uniqueKey, bool* isNull) const
{
    QSqlQuery query(m_connection->Db());
    // typeof(), unlike "IS NULL", tells without loading the value.
    query.prepare(QStringLiteral("SELECT rowid, typeof(Attachment) = 'null' FROM ") + m_tableName +
                  QStringLiteral(" WHERE UniqueKey = ?"));
    query.addBindValue(uniqueKey);
    // A failing statement throws with the driver's message; a missing row is not an error and
    // yields -1.
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
    if (!query.next())
        return -1;
    if (isNull)
        *isNull = query.value(1).toInt() != 0;
    return query.value(0).toLongLong();
}

std::unique_ptr<TCvBlobWriter> TCvSqliteBlobs::OpenWriter(const QString& uniqueKey, qint64 size)
{
    const qint64 rowId = RowId(uniqueKey);
    if (rowId < 0)
        throw EDatabaseError(QStringLiteral("The attachment row no longer exists."));
    // The zeroblob gives the row a value of exactly size bytes, which the writer then fills in
    // place.
    QSqlQuery query(m_connection->Db());
    query.prepare(QStringLiteral("UPDATE ") + m_tableName +
                  QStringLiteral(" SET Attachment = zeroblob(?) WHERE rowid = ?"));
    query.addBindValue(size);
    query.addBindValue(rowId);
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
    // finish releases the UPDATE statement before the blob handle is opened on the same
    // connection.
    query.finish();
    return std::make_unique<TSqliteWriter>(Handle(), m_tableName, rowId);
}

std::unique_ptr<TCvBlobReader> TCvSqliteBlobs::OpenReader(const QString& uniqueKey)
{
    bool isNull = true;
    const qint64 rowId = RowId(uniqueKey, &isNull);
    // A missing row and a NULL column both give no reader, so the caller sees no stored value in
    // either case.
    if (rowId < 0 || isNull)
        return nullptr;
    return std::make_unique<TSqliteReader>(Handle(), m_tableName, rowId);
}
