#pragma once

#include "CvAttachmentBlobs.h"

struct sqlite3;

// SQLite: the bytes in the column itself, written and read in place through incremental blob I/O.
class TCvSqliteBlobs : public TCvAttachmentBlobs
{
public:
    TCvSqliteBlobs(TCvSQLDatabase* connection, const QString& tableName);

    // The engine's limit on a value, less room for the row's other columns, and never above 2 GB.
    qint64 MaxSize() override;
    QString LengthExpression() const override;
    std::unique_ptr<TCvBlobWriter> OpenWriter(const QString& uniqueKey, qint64 size) override;
    std::unique_ptr<TCvBlobReader> OpenReader(const QString& uniqueKey) override;

private:
    sqlite3* Handle() const;
    // The row id of the key's row, or -1.
    qint64 RowId(const QString& uniqueKey, bool* isNull = nullptr) const;
};
