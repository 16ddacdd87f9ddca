#pragma once

#include "CvConnectionString.h"

#include <QSqlDatabase>
#include <QString>

// The few places where SQLite and PostgreSQL differ. Statements are written once in SQL that both
// accept; what cannot be is rendered here, never through scattered ifs.
class TCvSqlDialect
{
public:
    explicit TCvSqlDialect(TCvProvider provider) : m_provider(provider) {}
    static TCvSqlDialect For(const QSqlDatabase& db);

    TCvProvider Provider() const { return m_provider; }
    bool IsPostgreSQL() const { return m_provider == TCvProvider::PostgreSQL; }

    // Expands the column-type tokens of schema sources: %KEY% (the case-sensitive UniqueKey),
    // %TEXT% (text compared without regard to case), %BIT%, %INT%, %BIGINT%, %FLOAT%, %MONEY%,
    // %DATETIME%, %BLOB%.
    QString ExpandTypes(const QString& ddl) const;

private:
    TCvProvider m_provider;
};
