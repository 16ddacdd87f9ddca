#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TCvDataSet;
class TCvMSQuery;
class TCvMSTable;
class TCvSQLDatabase;

// Operations that data modules and forms apply to data sets again and again.

// Closes each data set, gives it the parameter values and opens it again. With one name in
// paramNames (";" or "," separated) the parameter takes values as it is; with several, the i-th
// takes element i of values. A failure names the data set in a further line of the message.
void ReopenDataSets(const QList<TCvDataSet*>& dataSets, const QString& paramNames, const QVariant& values);
void ReopenDataSet(TCvDataSet* dataSet, const QString& paramNames, const QVariant& values);

// Changes the sort of each data set whose order differs (ignoring blanks and case), reopening it
// when it was open; data sets already in that order are not touched.
void SetDataSetsOrderBy(const QList<TCvDataSet*>& dataSets, const QString& orderBy);
void SetDataSetOrderBy(TCvDataSet* dataSet, const QString& orderBy);
void SetTableOrderFields(TCvMSTable* table, const QString& orderFields);

QString NormalizeOrderBy(const QString& orderBy);
QString ToggleSortDirection(const QString& item);
QString ToggleOrderByDirections(const QString& orderBy);
QString StripSortDirection(const QString& item);
QString MergeOrderBy(const QString& orderBy, const QString& secondary);

// Requeries (optionally with new SQL) and returns to the row with the same UniqueKey.
void RequeryKeepUniqueKey(TCvDataSet* dataSet, const QString& newSql = QString());

// Requeries while keeping the current row (or, when it is gone, the row that followed it) at the
// same place on the grid's screen.
// What the requery routines need of a grid: where on screen its current row stands.
class TCvGridPosition
{
public:
    virtual ~TCvGridPosition() = default;
    virtual int ActiveRowOnScreen() const = 0;
    virtual void ShowCurrentAtScreenRow(int screenRow) = 0;
};

void RequeryGridKeepPosition(TCvMSQuery* query, TCvGridPosition* grid, const QString& newSql);

// The first column of the first row; null when there is none.
QVariant QueryScalar(TCvSQLDatabase* connection, const QString& sql, const QVariantList& params = {});

// Deletes the rows matching where from every table in one transaction, each row locked first: a
// row someone is editing makes the whole delete fail with ECvDBLockError and nothing is deleted.
void DeleteFromTables(TCvSQLDatabase* connection, const QStringList& tableNames, const QString& where);

// Holds one row locked until UnlockRow; false when the row does not exist.
bool LockRow(TCvSQLDatabase* connection, const QString& tableName, const QString& uniqueKey);
bool UnlockRow(TCvSQLDatabase* connection, const QString& tableName, const QString& uniqueKey);
// Locks every row matching where (all or none); keys receives their UniqueKeys when given.
void LockRows(TCvSQLDatabase* connection, const QString& tableName, const QString& where, QStringList* keys);
void UnlockRows(TCvSQLDatabase* connection, const QString& tableName, const QStringList& keys);
// Frees every row still held (at program end).
void ReleaseRowLockList();
int RowLockCount();
