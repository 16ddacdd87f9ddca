#pragma once

#include <memory>
#include <QByteArray>
#include <QString>

class TCvSQLDatabase;

// Writes one attachment's bytes in place, chunk after chunk, from offset 0 to the size it was
// opened with. Closing (destroying) it ends the write; what was written stays in the caller's
// transaction.
class TCvBlobWriter
{
public:
    virtual ~TCvBlobWriter() = default;
    virtual void Write(qint64 offset, const QByteArray& bytes) = 0;
};

// Reads one stored attachment in chunks.
class TCvBlobReader
{
public:
    virtual ~TCvBlobReader() = default;
    virtual qint64 Size() const = 0;
    // Up to count bytes from offset; fewer only when the value ends earlier.
    virtual QByteArray Read(qint64 offset, qint64 count) = 0;
};

// How one back end keeps the Attachment column of an attachment table, so that a file of any size
// moves in chunks in linear time and no more than one chunk is ever held in memory:
// - SQLite: the column holds the bytes; a write gives the row a zeroblob of the file's size and
//   fills it through SQLite's incremental blob I/O, a read goes through the same handles.
// - PostgreSQL: the column holds the oid of a large object, written with lo_put and read with
//   lo_get at offsets; a trigger on the table unlinks the object when its row is deleted or its
//   column takes another object.
class TCvAttachmentBlobs
{
public:
    static std::unique_ptr<TCvAttachmentBlobs> For(TCvSQLDatabase* connection, const QString& tableName);
    virtual ~TCvAttachmentBlobs() = default;

    // The largest value this back end stores in the column.
    virtual qint64 MaxSize() = 0;
    // A SQL expression for the length in bytes of the row's Attachment, NULL when it is null.
    virtual QString LengthExpression() const = 0;
    // Makes sure the server holds what the expression and the writers need (PostgreSQL: its
    // functions and the table's trigger). Repeating it costs one query per object.
    virtual void Prepare() {}
    // Replaces the row's value with size bytes to be written through the writer. Throws
    // EDatabaseError when the row is missing or the back end refuses.
    virtual std::unique_ptr<TCvBlobWriter> OpenWriter(const QString& uniqueKey, qint64 size) = 0;
    // Null when the row is missing or its value is null.
    virtual std::unique_ptr<TCvBlobReader> OpenReader(const QString& uniqueKey) = 0;

protected:
    TCvAttachmentBlobs(TCvSQLDatabase* connection, const QString& tableName)
        : m_connection(connection), m_tableName(tableName)
    {
    }

    TCvSQLDatabase* m_connection;
    QString m_tableName;
};
