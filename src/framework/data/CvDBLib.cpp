/*
 * Helpers that reopen, resort and requery data sets and lock table rows by UniqueKey. Locks live
 * in one process-wide multi-hash keyed by upper-cased key. LockRow opens a one-row query, puts it
 * into edit state and stores it there; UnlockRow cancels that edit and deletes the query. LockRows
 * and DeleteFromTables build on these and undo the locks they took when a step throws. The order
 * helpers treat an ORDER BY as comma-separated items, each a column with an optional ASC or DESC.
 */
#include "CvDBLib.h"

#include "_stdlib.h"
#include "CvBusyCursor.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvTransaction.h"

#include <memory>
#include <QHash>

namespace {
// Rows held by LockRow, each by the open data set editing it, found by key without regard to case.
QMultiHash<QString, TCvMSQuery*>& rowLockList()
{
    // One static list for the whole process. It owns the queries stored in it, which are released
    // from their unique_ptr on insertion.
    static QMultiHash<QString, TCvMSQuery*> list;
    return list;
}

QString rowLockEntry(const QString& uniqueKey)
{
    // Upper-casing makes "ab12" and "AB12" the same entry.
    return uniqueKey.toUpper();
}

// Names as a comma list reads them: "," separates, blanks too, double quotes keep blanks.
QStringList paramNameList(QString text)
{
    // Example: 'A; B "C D"' becomes 'A, B "C D"'. The blank and comma after A end that name, the
    // blank after B ends B, and the quotes keep the inner blank, giving ["A", "B", "C D"].
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    QStringList names;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && (c == QLatin1Char(',') || c.isSpace())) {
            if (!current.isEmpty())
                names.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        names.append(current);
    return names;
}

QString currentOrderBy(TCvDataSet* dataSet)
{
    // Only queries and tables have an order; any other data set gives empty here, and applyOrderBy
    // leaves it alone.
    if (auto* query = qobject_cast<TCvCustomMSQuery*>(dataSet))
        return query->OrderBy();
    if (auto* table = qobject_cast<TCvMSTable*>(dataSet))
        return table->OrderFields();
    return QString();
}

void applyOrderBy(TCvDataSet* dataSet, const QString& orderBy)
{
    if (auto* query = qobject_cast<TCvCustomMSQuery*>(dataSet))
        query->SetOrderBy(orderBy);
    else if (auto* table = qobject_cast<TCvMSTable*>(dataSet))
        table->SetOrderFields(orderBy);
}

TParam& parameter(TCvDataSet* dataSet, const QString& name)
{
    // Parameters are looked up only on queries and stored procedures; any other kind of data set
    // throws.
    if (auto* query = qobject_cast<TCvCustomMSQuery*>(dataSet))
        return query->ParamByName(name);
    if (auto* proc = qobject_cast<TCvMSStoredProc*>(dataSet))
        return proc->ParamByName(name);
    throw EDatabaseError(QStringLiteral("%1: Parameter '%2' not found").arg(dataSet->Name(), name));
}

QStringList orderItems(const QString& orderBy)
{
    QStringList items;
    // Items are trimmed and upper-cased (mode 1), so every result built from them is upper case.
    // Example: "name desc, id" gives ["NAME DESC", "ID"].
    SplitToList(orderBy, QStringLiteral(","), items, true, 1);
    return items;
}

qsizetype indexOfNoCase(const QString& text, const QString& what)
{
    return text.indexOf(what, 0, Qt::CaseInsensitive);
}
} // namespace

void ReopenDataSets(const QList<TCvDataSet*>& dataSets, const QString& paramNames, const QVariant& values)
{
    TCvBusyCursor busy;
    const QStringList names = paramNameList(paramNames);
    for (TCvDataSet* dataSet : dataSets) {
        try {
            dataSet->Close();
            // With a single name, values is assigned whole, even if it holds a list.
            if (names.size() == 1) {
                parameter(dataSet, paramNames.trimmed()).Value = values;
            } else {
                // list.value(i) gives a null QVariant past its end. Example: names "A,B" with
                // values [1] set A to 1 and B to null.
                const QVariantList list = values.toList();
                for (int i = 0; i < names.size(); ++i)
                    parameter(dataSet, names[i]).Value = list.value(i);
            }
            dataSet->Open();
        } catch (Exception& error) {
            // The same exception is rethrown with the data set's name added. Data sets after the
            // failing one are not touched, and the failing one may be left closed.
            error.AddContext(QStringLiteral("DataSet: ") + dataSet->Name());
            throw;
        }
    }
}

void ReopenDataSet(TCvDataSet* dataSet, const QString& paramNames, const QVariant& values)
{
    ReopenDataSets({dataSet}, paramNames, values);
}

void SetDataSetsOrderBy(const QList<TCvDataSet*>& dataSets, const QString& orderBy)
{
    for (TCvDataSet* dataSet : dataSets) {
        // Example: "Name, Id" and "NAME,ID" normalize alike, so no needless close and reopen
        // happens.
        if (NormalizeOrderBy(currentOrderBy(dataSet)) == NormalizeOrderBy(orderBy))
            continue;
        const bool wasOpen = dataSet->Active();
        dataSet->Close();
        // The order is applied while the data set is closed, and it is reopened only when it was
        // open before.
        applyOrderBy(dataSet, orderBy);
        if (wasOpen)
            dataSet->Open();
    }
}

void SetDataSetOrderBy(TCvDataSet* dataSet, const QString& orderBy)
{
    SetDataSetsOrderBy({dataSet}, orderBy);
}

void SetTableOrderFields(TCvMSTable* table, const QString& orderFields)
{
    table->SetOrderFields(orderFields);
}

QString NormalizeOrderBy(const QString& orderBy)
{
    QString result = orderBy;
    // Only spaces are removed; tabs and other blanks stay.
    result.remove(QLatin1Char(' '));
    return result.toUpper();
}

QString ToggleSortDirection(const QString& item)
{
    QString result = item;
    // Examples: "NAME DESC" becomes "NAME ASC", "NAME ASC" becomes "NAME DESC", and "NAME" becomes
    // "NAME DESC".
    if (item.endsWith(QLatin1String(" DESC"))) {
        result.replace(indexOfNoCase(result, QStringLiteral(" DESC")), 5, QStringLiteral(" ASC"));
    } else if (item.endsWith(QLatin1String(" ASC"))) {
        result.replace(indexOfNoCase(result, QStringLiteral(" ASC")), 4, QStringLiteral(" DESC"));
    } else {
        result += QStringLiteral(" DESC");
    }
    return result;
}

QString ToggleOrderByDirections(const QString& orderBy)
{
    QStringList items = orderItems(orderBy);
    for (QString& item : items)
        item = ToggleSortDirection(item);
    // The items are rejoined with "," and no blanks.
    return items.join(QLatin1Char(','));
}

QString StripSortDirection(const QString& item)
{
    QString result = item;
    // The first " ASC" and the first " DESC" are removed, in either case: "NAME DESC" gives
    // "NAME".
    if (const qsizetype asc = indexOfNoCase(result, QStringLiteral(" ASC")); asc >= 0)
        result.remove(asc, 4);
    if (const qsizetype desc = indexOfNoCase(result, QStringLiteral(" DESC")); desc >= 0)
        result.remove(desc, 5);
    return result;
}

QString MergeOrderBy(const QString& orderBy, const QString& secondary)
{
    QStringList items = orderItems(orderBy);
    // A secondary item is added only when its column is not already in orderBy, whatever its
    // direction. Example: MergeOrderBy("name desc", "NAME ASC, ID") gives "NAME DESC,ID".
    for (const QString& extra : orderItems(secondary)) {
        const QString column = StripSortDirection(extra);
        const bool present = std::any_of(items.begin(), items.end(),
                                         [&](const QString& item) { return StripSortDirection(item) == column; });
        if (!present)
            items.append(extra);
    }
    return items.join(QLatin1Char(','));
}

void RequeryKeepUniqueKey(TCvDataSet* dataSet, const QString& newSql)
{
    TCvBusyCursor busy;
    // A pending edit is saved rather than dropped with the rows; a failed save stops the requery.
    if (dataSet->Active())
        dataSet->CheckBrowseMode();
    QString key;
    bool haveKey = false;
    if (dataSet->Active()) {
        // A key is remembered only when a UniqueKey field exists and there is a current row.
        if (const TField* field = dataSet->FindField(QStringLiteral("UniqueKey")); field && !dataSet->IsEmpty()) {
            key = field->AsString();
            haveKey = true;
        }
    }
    const bool wasOpen = dataSet->Active();
    dataSet->Close();
    // New SQL reaches only query data sets; other kinds keep their statement.
    if (!newSql.isEmpty())
        if (auto* query = qobject_cast<TCvCustomMSQuery*>(dataSet))
            query->SetSQLText(newSql);
    // A data set that was closed stays closed, even when it got new SQL.
    if (!wasOpen)
        return;
    dataSet->Open();
    // When the row is gone, Locate finds nothing and the data set stays where Open left it.
    if (haveKey)
        dataSet->Locate(QStringLiteral("UniqueKey"), key);
}

void RequeryGridKeepPosition(TCvMSQuery* query, TCvGridPosition* grid, const QString& newSql)
{
    // Without a grid the screen row is -1 and is never used.
    const int screenRow = grid ? grid->ActiveRowOnScreen() : -1;
    // The key is read before the cursor moves to the neighbour.
    const QString key = query->FieldByName(QStringLiteral("UniqueKey")).AsString();
    // Not at the end: the next row (the current one when it is the last); at the end: the row
    // before, unless the query is at its beginning too.
    QString neighbour;
    if (!query->Eof()) {
        query->Next();
        neighbour = query->FieldByName(QStringLiteral("UniqueKey")).AsString();
    } else if (!query->Bof()) {
        query->Prior();
        neighbour = query->FieldByName(QStringLiteral("UniqueKey")).AsString();
    }
    RequeryKeepUniqueKey(query, newSql);
    // The current row is sought first, then its neighbour. When neither is found, the grid keeps
    // whatever position the requery gave it.
    if (!query->Locate(QStringLiteral("UniqueKey"), key) &&
        (neighbour.isEmpty() || !query->Locate(QStringLiteral("UniqueKey"), neighbour)))
        return;
    if (grid)
        grid->ShowCurrentAtScreenRow(screenRow);
}

QVariant QueryScalar(TCvSQLDatabase* connection, const QString& sql, const QVariantList& params)
{
    // The query is deleted on return. Values go to the parameters by position; extra values are
    // ignored, and parameters without a value keep theirs.
    std::unique_ptr<TCvMSQuery> query(connection->CreateDataSet());
    query->SetReadOnly(true);
    query->SetSQLText(sql);
    QList<TParam>& list = query->Params();
    for (int i = 0; i < list.size() && i < params.size(); ++i)
        list[i].Value = params[i];
    query->Open();
    // No column or no row gives a null QVariant.
    if (query->FieldCount() == 0 || query->IsEmpty())
        return QVariant();
    return query->Field(0)->Value();
}

bool LockRow(TCvSQLDatabase* connection, const QString& tableName, const QString& uniqueKey)
{
    auto query = std::unique_ptr<TCvMSQuery>(connection->CreateDataSet());
    query->setObjectName(QStringLiteral("RowLock"));
    // The table name is pasted into the SQL text, while the key is bound.
    query->SetSQLText(QStringLiteral("SELECT UniqueKey FROM ") + tableName + QStringLiteral(" WHERE UniqueKey = :Key"));
    query->SetUpdatingTable(tableName);
    query->ParamByName(QStringLiteral("Key")).Value = uniqueKey;
    query->Open();
    // A missing row returns false holding no lock; the unique_ptr deletes the query.
    if (query->IsEmpty())
        return false;
    query->Edit(); // raises ECvDBLockError when someone holds the row
    // Stored only after Edit succeeded; when Edit throws, the unique_ptr deletes the query. The
    // lock lasts as long as the query stays in edit state.
    rowLockList().insert(rowLockEntry(uniqueKey), query.release());
    return true;
}

bool UnlockRow(TCvSQLDatabase*, const QString&, const QString& uniqueKey)
{
    // take removes one entry for the key, matched without regard to case; a key not held gives
    // false.
    TCvMSQuery* query = rowLockList().take(rowLockEntry(uniqueKey));
    if (!query)
        return false;
    try {
        query->Cancel();
    } catch (const Exception&) {
        // the lock goes with the data set below in any case
    }
    delete query;
    return true;
}

// where is appended as raw SQL text; an empty one scans the whole table.
void LockRows(TCvSQLDatabase* connection, const QString& tableName, const QString& where, QStringList* keys)
{
    std::unique_ptr<TCvMSQuery> scan(connection->CreateDataSet());
    scan->SetReadOnly(true);
    scan->SetSQLText(QStringLiteral("SELECT UniqueKey FROM ") + tableName +
                     (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    scan->Open();
    QStringList taken;
    // keys receives every key scanned, including rows that LockRow found gone; only the keys in
    // taken hold locks.
    if (keys)
        keys->clear();
    try {
        for (scan->First(); !scan->Eof(); scan->Next()) {
            const QString key = scan->Field(0)->AsString();
            if (keys)
                keys->append(key);
            if (LockRow(connection, tableName, key))
                taken.append(key);
        }
    } catch (...) {
        if (keys)
            keys->clear();
        // Locks are freed in reverse order of taking, and keys was emptied, so the caller has
        // nothing left to unlock.
        for (auto it = taken.crbegin(); it != taken.crend(); ++it)
            UnlockRow(connection, tableName, *it);
        throw;
    }
}

void UnlockRows(TCvSQLDatabase* connection, const QString& tableName, const QStringList& keys)
{
    for (const QString& key : keys)
        UnlockRow(connection, tableName, key);
}

void DeleteFromTables(TCvSQLDatabase* connection, const QStringList& tableNames, const QString& where)
{
    TCvBusyCursor busy;
    // The prior connection state is restored on both exits; only a connection this call opened is
    // closed.
    const bool wasConnected = connection->Connected();
    connection->Connect();
    QStringList keys;
    QString lockedTable;
    try {
        TCvTransaction transaction(*connection);
        try {
            for (const QString& table : tableNames) {
                // lockedTable names the table whose keys are held, for the inner catch. When
                // LockRows itself throws, it has already freed its locks and emptied keys, so that
                // UnlockRows does nothing.
                lockedTable = table;
                LockRows(connection, table, where, &keys);
                connection->ExecSQL(QStringLiteral("DELETE FROM ") + table +
                                    (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
                // Each table's locks are freed right after its DELETE, before the next table,
                // while the transaction commits only after all of them.
                UnlockRows(connection, table, keys);
                keys.clear();
            }
        } catch (...) {
            // A failed DELETE must not leave its row locks behind.
            UnlockRows(connection, lockedTable, keys);
            throw;
        }
        transaction.Commit();
    } catch (...) {
        if (!wasConnected)
            connection->Disconnect();
        throw;
    }
    if (!wasConnected)
        connection->Disconnect();
}

void ReleaseRowLockList()
{
    // The keys are copied first, because UnlockRow removes entries while the loop runs.
    const QStringList keys = rowLockList().keys();
    for (const QString& key : keys)
        UnlockRow(nullptr, QString(), key);
}

int RowLockCount()
{
    // Counts the stored entries, one per held lock.
    return static_cast<int>(rowLockList().size());
}
