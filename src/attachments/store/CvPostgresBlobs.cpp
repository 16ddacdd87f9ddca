#include "CvPostgresBlobs.h"

#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvSQLDatabase.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
constexpr qint64 kLargestAttachment = 2147483648LL;

// Marks the installed version of the functions below; a newer text replaces an older one.
const char* const kServerObjectsVersion = "Corvane attachments 1";

// The length of a large object without reading it; NULL for a null or missing object, so that
// one dangling oid never breaks a whole list.
const char* const kSizeFunction = R"SQL(
CREATE OR REPLACE FUNCTION public.cv_blob_size(blob oid) RETURNS bigint
LANGUAGE plpgsql VOLATILE AS $size$
DECLARE
    fd integer;
    size bigint;
BEGIN
    IF blob IS NULL OR NOT EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = blob) THEN
        RETURN NULL;
    END IF;
    fd := lo_open(blob, 262144);
    size := lo_lseek64(fd, 0, 2);
    PERFORM lo_close(fd);
    RETURN size;
END
$size$)SQL";

const char* const kUnlinkFunction = R"SQL(
CREATE OR REPLACE FUNCTION public.cv_unlink_attachment() RETURNS trigger
LANGUAGE plpgsql AS $unlink$
BEGIN
    IF OLD.attachment IS NOT NULL
       AND (TG_OP = 'DELETE' OR NEW.attachment IS DISTINCT FROM OLD.attachment)
       AND EXISTS (SELECT 1 FROM pg_largeobject_metadata WHERE oid = OLD.attachment) THEN
        PERFORM lo_unlink(OLD.attachment);
    END IF;
    RETURN NULL;
END
$unlink$)SQL";

class TLargeObjectWriter : public TCvBlobWriter
{
public:
    TLargeObjectWriter(TCvSQLDatabase* connection, qint64 oid) : m_query(connection->Db()), m_oid(oid)
    {
        if (!m_query.prepare(QStringLiteral("SELECT lo_put(?, ?, ?)")))
            throw EDatabaseError(m_query.lastError().text());
    }
    void Write(qint64 offset, const QByteArray& bytes) override
    {
        m_query.bindValue(0, m_oid);
        m_query.bindValue(1, offset);
        m_query.bindValue(2, bytes);
        if (!m_query.exec())
            throw EDatabaseError(QStringLiteral("The attachment cannot be written: ") + m_query.lastError().text());
        m_query.finish();
    }

private:
    QSqlQuery m_query;
    qint64 m_oid;
};

class TLargeObjectReader : public TCvBlobReader
{
public:
    TLargeObjectReader(TCvSQLDatabase* connection, qint64 oid, qint64 size)
        : m_query(connection->Db()), m_oid(oid), m_size(size)
    {
        if (!m_query.prepare(QStringLiteral("SELECT lo_get(?, ?, ?)")))
            throw EDatabaseError(m_query.lastError().text());
    }
    qint64 Size() const override { return m_size; }
    QByteArray Read(qint64 offset, qint64 count) override
    {
        m_query.bindValue(0, m_oid);
        m_query.bindValue(1, offset);
        m_query.bindValue(2, int(count));
        if (!m_query.exec() || !m_query.next())
            throw EDatabaseError(QStringLiteral("The attachment cannot be read: ") + m_query.lastError().text());
        QByteArray bytes = m_query.value(0).toByteArray();
        m_query.finish();
        return bytes;
    }

private:
    QSqlQuery m_query;
    qint64 m_oid;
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

void TCvPostgresBlobs::Prepare()
{
    if (m_prepared)
        return;
    const auto installed = [this] {
        return QueryScalar(m_connection,
                           QStringLiteral("SELECT obj_description(to_regprocedure('public.cv_blob_size(oid)'), 'pg_proc') = :Version "
                                          "AND EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = to_regclass(:TableName) "
                                          "AND tgname = 'cv_unlink_attachment')"),
                           {QString::fromLatin1(kServerObjectsVersion), m_tableName})
            .toBool();
    };
    if (!installed()) {
        // Workstations that find the objects missing at the same moment take turns; each one
        // repeats the check once it holds the lock. Inside a caller's transaction the objects
        // come and go with it.
        const bool ownTransaction = !m_connection->InTransaction();
        if (ownTransaction)
            m_connection->StartTransaction();
        try {
            m_connection->Run(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('cv_attachment_objects'))"));
            if (!installed()) {
                m_connection->Run(QString::fromUtf8(kSizeFunction));
                m_connection->Run(QString::fromUtf8(kUnlinkFunction));
                m_connection->Run(QStringLiteral("COMMENT ON FUNCTION public.cv_blob_size(oid) IS '%1'")
                                       .arg(QLatin1String(kServerObjectsVersion)));
                m_connection->Run(QStringLiteral("CREATE OR REPLACE TRIGGER cv_unlink_attachment AFTER UPDATE OF Attachment OR DELETE ON ") +
                                       m_tableName +
                                       QStringLiteral(" FOR EACH ROW EXECUTE FUNCTION public.cv_unlink_attachment()"));
            }
            if (ownTransaction)
                m_connection->Commit();
        } catch (...) {
            if (ownTransaction)
                m_connection->Rollback();
            throw;
        }
    }
    m_prepared = true;
}

std::unique_ptr<TCvBlobWriter> TCvPostgresBlobs::OpenWriter(const QString& uniqueKey, qint64 size)
{
    Q_UNUSED(size);
    Prepare();
    const qint64 oid = QueryScalar(m_connection, QStringLiteral("SELECT lo_create(0)")).toLongLong();
    if (oid == 0)
        throw EDatabaseError(QStringLiteral("No large object could be created for the attachment."));
    // The trigger unlinks the object the row held before.
    if (m_connection->Run(QStringLiteral("UPDATE ") + m_tableName + QStringLiteral(" SET Attachment = ? WHERE UniqueKey = ?"),
                          {oid, uniqueKey}) != 1)
        throw EDatabaseError(QStringLiteral("The attachment row no longer exists."));
    return std::make_unique<TLargeObjectWriter>(m_connection, oid);
}

std::unique_ptr<TCvBlobReader> TCvPostgresBlobs::OpenReader(const QString& uniqueKey)
{
    Prepare();
    const QVariant oid = QueryScalar(m_connection,
                                     QStringLiteral("SELECT Attachment FROM ") + m_tableName + QStringLiteral(" WHERE UniqueKey = :UniqueKey"),
                                     {uniqueKey});
    const QVariant size = oid.isNull() ? QVariant() : QueryScalar(m_connection, QStringLiteral("SELECT public.cv_blob_size(:Blob)"), {oid});
    if (size.isNull())
        return nullptr;
    return std::make_unique<TLargeObjectReader>(m_connection, oid.toLongLong(), size.toLongLong());
}
