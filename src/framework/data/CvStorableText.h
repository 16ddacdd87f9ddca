#pragma once

#include <QString>
#include <QVariant>

// Text the database cannot hold: a NUL character, which PostgreSQL refuses. It is refused before
// it is sent, alike on both back ends, with a message the clerk can act on: every value bound to a
// statement (TCvSQLDatabase::Execute) or passed to a server routine (TCvStoredRoutines::Call,
// naming the parameter), and a data set's post first, naming the field. Values written into SQL
// text lose it (TCvSqlDialect::QuotedString).
class TCvStorableText
{
public:
    // Raises EDBEditError naming the field, or any value when no field is named.
    static void Check(const QVariant& value, const QString& fieldName = QString());
};
