/*
 * Keeps PostgreSQL attachments as large objects and works on the Qt driver's own libpq connection,
 * so every statement runs in that session and its open transaction. Chunks move through one-row
 * statements, lo_put and lo_get, with binary parameters and results. Prepare checks once per
 * instance that the server functions and the table's trigger exist. OpenWriter has the server
 * create an object for the row; OpenReader reads the row's oid and then its size through
 * cv_blob_size.
 */
#include "CvPostgresBlobs.h"

#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvServerFunctions.h"
#include "CvSQLDatabase.h"

#include <libpq-fe.h>
#include <memory>
#include <QSqlDriver>
#include <QtEndian>
#include <vector>

namespace {
// 2^31 bytes, the value MaxSize reports.
constexpr qint64 kLargestAttachment = 2147483648LL;

// The connection's own libpq handle: chunks go out and come back as binary values, where the Qt
// driver would write and parse each one as hexadecimal text.
PGconn* Handle(TCvSQLDatabase* connection)
{
    // The driver names the type by libpq's struct tag, pg_conn.
    const QVariant handle = connection->Db().driver()->handle();
    // Any other driver, or a connection with no handle, is refused before the pointer is read out
    // of the variant.
    const QByteArray type = handle.isValid() ? QByteArray(handle.typeName()) : QByteArray();
    if (type != "PGconn*" && type != "pg_conn*")
        throw EDatabaseError(QStringLiteral("The connection is not an open PostgreSQL database."));
    // The variant holds the handle pointer itself; it is read by value and stays owned by the Qt
    // driver.
    return *static_cast<PGconn* const*>(handle.constData());
}

template <class T> QByteArray NetworkOrder(T value)
{
    // libpq's binary format wants integers in network byte order; an offset of 1 goes out as the
    // eight bytes 00 00 00 00 00 00 00 01.
    const T big = qToBigEndian(value);
    return QByteArray(reinterpret_cast<const char*>(&big), sizeof big);
}

// Runs a one-row statement with binary parameters and a binary result.
class TBinaryStatement
{
public:
    TBinaryStatement(PGconn* handle, const char* sql, std::initializer_list<Oid> types)
        : m_handle(handle), m_sql(sql), m_types(types)
    {
    }

    // The first value of the result row.
    QByteArray Run(const QList<QByteArray>& values, const char* failure)
    {
        // The byte arrays stay alive in values for the whole call, so these pointers stay valid
        // until PQexecParams returns.
        std::vector<const char*> data;
        std::vector<int> lengths;
        for (const QByteArray& value : values) {
            data.push_back(value.constData());
            lengths.push_back(int(value.size()));
        }
        // Format 1 marks each parameter as binary; the final 1 in the call asks for a binary
        // result.
        const std::vector<int> formats(values.size(), 1);
        // The unique_ptr frees the result with PQclear on every path, including the throw below.
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexecParams(m_handle, m_sql, int(values.size()),
                                                                          m_types.data(), data.data(), lengths.data(),
                                                                          formats.data(), 1),
                                                             &PQclear);
        // Anything but exactly one result row counts as failure, and the message is the caller's
        // prefix followed by libpq's own error text.
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1)
            throw EDatabaseError(QString::fromLatin1(failure) + QString::fromUtf8(PQerrorMessage(m_handle)).trimmed());
        return QByteArray(PQgetvalue(result.get(), 0, 0), PQgetlength(result.get(), 0, 0));
    }

private:
    PGconn* m_handle;
    const char* m_sql;
    std::vector<Oid> m_types;
};

// The fixed catalog oids of the oid, int4, int8 and bytea types, so the server does not have to
// infer the parameter types.
constexpr Oid kOidType = 26;
constexpr Oid kInt4Type = 23;
constexpr Oid kInt8Type = 20;
constexpr Oid kByteaType = 17;

class TLargeObjectWriter : public TCvBlobWriter
{
public:
    TLargeObjectWriter(TCvSQLDatabase* connection, qint64 oid)
        : m_put(Handle(connection), "SELECT lo_put($1, $2, $3)", {kOidType, kInt8Type, kByteaType}),
          m_oid(NetworkOrder(quint32(oid)))
    {
    }
    void Write(qint64 offset, const QByteArray& bytes) override
    {
        m_put.Run({m_oid, NetworkOrder(offset), bytes}, "The attachment cannot be written: ");
    }

private:
    TBinaryStatement m_put;
    QByteArray m_oid;
};

class TLargeObjectReader : public TCvBlobReader
{
public:
    TLargeObjectReader(TCvSQLDatabase* connection, qint64 oid, qint64 size)
        : m_get(Handle(connection), "SELECT lo_get($1, $2, $3)", {kOidType, kInt8Type, kInt4Type}),
          m_oid(NetworkOrder(quint32(oid))), m_size(size)
    {
    }
    qint64 Size() const override { return m_size; }
    QByteArray Read(qint64 offset, qint64 count) override
    {
        return m_get.Run({m_oid, NetworkOrder(offset), NetworkOrder(qint32(count))}, "The attachment cannot be read: ");
    }

private:
    TBinaryStatement m_get;
    QByteArray m_oid;
    qint64 m_size;
};
} // namespace

qint64 TCvPostgresBlobs::MaxSize()
{
    return kLargestAttachment;
}

QString TCvPostgresBlobs::LengthExpression() const
{
    return QStringLiteral("public.cv_blob_size(Attachment)");
}

// The functions and the trigger come with the installation (permits-setup, as the owner of the
// database); a clerk may not create them, and an older installation is named as such.
void TCvPostgresBlobs::Prepare()
{
    // The flag belongs to this instance; the store builds a new instance after any connection or
    // table change, and that instance checks again.
    if (m_prepared)
        return;
    // One query tests all three: to_regprocedure, to_regproc and to_regclass return NULL for a
    // missing object instead of raising an error, so a missing piece yields false.
    const bool installed =
        QueryScalar(m_connection,
                    QStringLiteral("SELECT to_regprocedure('public.cv_new_attachment_object(text)') IS NOT NULL "
                                   "AND to_regproc('public.cv_blob_size') IS NOT NULL "
                                   "AND EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = to_regclass(:TableName) "
                                   "AND tgname = 'cv_unlink_attachment')"),
                    {m_tableName})
            .toBool();
    if (!installed)
        throw EDatabaseError(
            TCvServerFunctions::MissingMessage(QStringLiteral("the attachment functions of ") + m_tableName));
    m_prepared = true;
}

std::unique_ptr<TCvBlobWriter> TCvPostgresBlobs::OpenWriter(const QString& uniqueKey, qint64 size)
{
    // The large object grows as lo_put writes, so nothing has to be sized in advance.
    Q_UNUSED(size);
    Prepare();
    // The server makes the object and points the row at it in one call; the trigger unlinks the
    // object the row held before.
    const QVariant oid =
        QueryScalar(m_connection, QStringLiteral("SELECT public.cv_new_attachment_object(:UniqueKey)"), {uniqueKey});
    // A NULL result means no row holds the key.
    if (oid.isNull())
        throw EDatabaseError(QStringLiteral("The attachment row no longer exists."));
    return std::make_unique<TLargeObjectWriter>(m_connection, oid.toLongLong());
}

std::unique_ptr<TCvBlobReader> TCvPostgresBlobs::OpenReader(const QString& uniqueKey)
{
    Prepare();
    const QVariant oid = QueryScalar(m_connection,
                                     QStringLiteral("SELECT Attachment FROM ") + m_tableName +
                                         QStringLiteral(" WHERE UniqueKey = :UniqueKey"),
                                     {uniqueKey});
    // A NULL oid skips the size query; a NULL size, from either query, returns no reader.
    const QVariant size = oid.isNull()
                              ? QVariant()
                              : QueryScalar(m_connection, QStringLiteral("SELECT public.cv_blob_size(:Blob)"), {oid});
    if (size.isNull())
        return nullptr;
    return std::make_unique<TLargeObjectReader>(m_connection, oid.toLongLong(), size.toLongLong());
}
