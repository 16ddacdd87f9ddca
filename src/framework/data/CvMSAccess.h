#pragma once

#include "CvDataSet.h"

#include <QStringList>

class QSqlQuery;

// A text substituted into a query's SQL where "&Name" stands.
struct TMacro
{
    QString Name;
    QString Value;
};

// The locking query. Its SQL is kept as lines, so that callers can rewrite one line (the one after
// WHERE); "&Macro" places are substituted and ":Param" places bound, then the text is rendered
// for the back end.
class TCvCustomMSQuery : public TCvDataSet
{
    Q_OBJECT
public:
    explicit TCvCustomMSQuery(QObject* owner = nullptr);

    QStringList& SQL() { return m_sql; }
    const QStringList& SQL() const { return m_sql; }
    void SetSQL(const QStringList& lines) { m_sql = lines; }
    void SetSQLText(const QString& text) { m_sql = text.split(QLatin1Char('\n')); }
    QString SQLText() const { return m_sql.join(QLatin1Char('\n')); }

    // The parameters the SQL names, in order of first appearance; values survive SQL changes.
    QList<TParam>& Params();
    TParam* FindParam(const QString& name);
    // Raises EDatabaseError "Parameter 'X' not found".
    TParam& ParamByName(const QString& name);
    TMacro& MacroByName(const QString& name);

    QString OrderBy() const { return m_orderBy; }
    void SetOrderBy(const QString& orderBy);

    // The table posts go to: set explicitly, else the first table after the statement's FROM.
    QString UpdatingTable() const override;
    void SetUpdatingTable(const QString& table) { m_updatingTable = table; }

    // Runs the SQL as a statement that returns no rows; returns the rows affected.
    int ExecSQL();
    // The statement as sent to the back end, with "?" for each parameter.
    QString FinalSQL(QStringList* paramOrder = nullptr);

    // For a result read once from start to end (an export): the rows Open would fetch, read
    // forward and handed over one at a time, none kept, so memory does not grow with the result.
    // onFields gets the column names first; onRow gets each row's values (text trimmed as Open
    // trims it) and returns false to stop. The data set itself is left as it is. Returns the rows
    // handed over.
    int ReadForward(const std::function<void(const QStringList& fieldNames)>& onFields,
                    const std::function<bool(const QList<QVariant>& values)>& onRow);
    // The number of rows Open would fetch, counted by the server.
    int CountRows();

    // Master-detail: whenever the master moves, the parameters named like masterFields
    // (";"-separated) take the master's values and this query opens again.
    void SetMasterSource(TCvDataSet* master, const QString& masterFields);

protected:
    void InternalOpen(QList<FetchedField>& fields, TCvRowStore& rows) override;

private:
    void SyncParams();
    void MasterMoved();
    // The statement and its values as Open runs it; without the order set by SetOrderBy when
    // `ordered` is false (a count needs none).
    QString PreparedSQL(QVariantList& values, bool ordered = true);

    QStringList m_sql;
    QString m_parsedText;
    QList<TParam> m_params;
    QList<TMacro> m_macros;
    QString m_orderBy;
    QString m_updatingTable;
    QPointer<TCvDataSet> m_master;
    QStringList m_masterFields;
    int m_masterListener = 0;
    int m_masterLeaving = 0;
};

class TCvMSQuery : public TCvCustomMSQuery
{
    Q_OBJECT
public:
    using TCvCustomMSQuery::TCvCustomMSQuery;
};

// The locking table: all rows of one table, optionally filtered and ordered.
class TCvMSTable : public TCvDataSet
{
    Q_OBJECT
public:
    using TCvDataSet::TCvDataSet;

    QString TableName() const { return m_tableName; }
    void SetTableName(const QString& name) { m_tableName = name; }
    QString OrderFields() const { return m_orderFields; }
    void SetOrderFields(const QString& fields) { m_orderFields = fields; }
    // A condition in SQL, kept out of the table name.
    QString Filter() const { return m_filter; }
    void SetFilter(const QString& filter) { m_filter = filter; }
    QString UpdatingTable() const override { return m_tableName; }
    QString FinalSQL() const;

protected:
    void InternalOpen(QList<FetchedField>& fields, TCvRowStore& rows) override;

private:
    QString m_tableName;
    QString m_orderFields;
    QString m_filter;
};

// The suite's server routines, called by name with named parameters; RETURN_VALUE holds the result.
class TCvMSStoredProc : public TCvDataSet
{
    Q_OBJECT
public:
    using TCvDataSet::TCvDataSet;

    QString StoredProcName() const { return m_name; }
    void SetStoredProcName(const QString& name) { m_name = name; }
    QList<TParam>& Params() { return m_params; }
    // Routines take their parameters by name; a name used for the first time is added.
    TParam& ParamByName(const QString& name);
    void ExecProc();
    QString UpdatingTable() const override { return QString(); }

protected:
    void InternalOpen(QList<FetchedField>& fields, TCvRowStore& rows) override;

private:
    QString m_name;
    QList<TParam> m_params;
};
