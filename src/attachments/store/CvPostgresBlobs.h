#pragma once

#include "CvAttachmentBlobs.h"

// PostgreSQL: the column holds the oid of a large object. Each write makes a new object and points
// the row at it; the table's trigger unlinks the object a row lets go of, on update and on delete,
// in the same transaction, whoever deletes the row.
class TCvPostgresBlobs : public TCvAttachmentBlobs
{
public:
    TCvPostgresBlobs(TCvSQLDatabase* connection, const QString& tableName) : TCvAttachmentBlobs(connection, tableName)
    {
    }

    // The 2 GB of the attachment format; a large object itself holds far more.
    qint64 MaxSize() override;
    QString LengthExpression() const override;
    void Prepare() override;
    std::unique_ptr<TCvBlobWriter> OpenWriter(const QString& uniqueKey, qint64 size) override;
    std::unique_ptr<TCvBlobReader> OpenReader(const QString& uniqueKey) override;

private:
    bool m_prepared = false;
};
