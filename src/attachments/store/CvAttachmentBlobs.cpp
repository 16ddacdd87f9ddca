/*
 * Chooses the blob back end for a connection: PostgreSQL gets large objects, and every other
 * dialect gets SQLite's in-place blobs.
 */
#include "CvAttachmentBlobs.h"

#include "CvPostgresBlobs.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvSqliteBlobs.h"

std::unique_ptr<TCvAttachmentBlobs> TCvAttachmentBlobs::For(TCvSQLDatabase* connection, const QString& tableName)
{
    if (connection->Dialect().IsPostgreSQL())
        return std::make_unique<TCvPostgresBlobs>(connection, tableName);
    return std::make_unique<TCvSqliteBlobs>(connection, tableName);
}
