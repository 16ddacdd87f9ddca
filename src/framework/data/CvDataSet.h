#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class TCvDataSet;
#include "CvRowStore.h"
#include "CvSQLDatabase.h"

enum class TDataSetState
{
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert
};

enum TLocateOption
{
    loCaseInsensitive = 0x1,
    loPartialKey = 0x2
};
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

// One column of a data set, read and written through the data set's current row.
class TField
{
public:
    TField(TCvDataSet* dataSet, int index, const QString& name, QMetaType type)
        : m_dataSet(dataSet), m_index(index), m_name(name), m_type(type)
    {
    }

    QString FieldName() const { return m_name; }
    int Index() const { return m_index; }
    QMetaType DataType() const { return m_type; }
    TCvDataSet* DataSet() const { return m_dataSet; }

    // The stored value, not a copy: valid until the data set moves, changes or closes.
    const QVariant& Value() const;
    void SetValue(const QVariant& value);
    // The value the row had before the current edit (null while inserting).
    QVariant OldValue() const;
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    void SetAsString(const QString& value) { SetValue(value); }
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(value); }
    double AsFloat() const;
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(value ? 1 : 0); } // bit columns hold 1, never -1
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value) { SetValue(value); }
    QDate AsDate() const { return AsDateTime().date(); }

    // Reads a stored date-time, whatever form the back end returned it in.
    static QDateTime ToDateTime(const QVariant& value);

private:
    TCvDataSet* m_dataSet;
    int m_index;
    QString m_name;
    QMetaType m_type;
};

// A named parameter of a query or routine.
struct TParam
{
    QString Name;
    QVariant Value;
    bool Output = false;

    void SetAsString(const QString& value) { Value = value; }
    void SetAsInteger(int value) { Value = value; }
    void SetAsDateTime(const QDateTime& value) { Value = value; }
    QString AsString() const { return Value.toString(); }
    int AsInteger() const { return Value.toInt(); }
    bool IsNull() const { return Value.isNull(); }
};

// Options every locking data set shares.
struct TCvMSDataSetOptions
{
    bool TrimVarChar = true; // text values lose trailing blanks when read
    bool QuoteNames = true;
};

// The data-set engine: rows fetched into memory, a current row, browse/edit/insert states with
// before/after events, fields by name, and pessimistic record locks shared by every program on
// the same databases. Editing or deleting a row with a UniqueKey takes its lock; posting,
// cancelling, deleting or closing releases it.
//
// Event handlers are plain callbacks (one per event, as on a form designer's event tab); a
// handler may raise to stop the step, as BeforePost does to refuse a row.
class TCvDataSet : public QObject
{
    Q_OBJECT
public:
    using TDataSetNotifyEvent = std::function<void(TCvDataSet*)>;

    explicit TCvDataSet(QObject* owner = nullptr);
    ~TCvDataSet() override;

    QString CvVersion() const { return QStringLiteral("2.1"); }
    QString Name() const { return objectName(); }

    TCvSQLDatabase* Connection() const { return m_connection; }
    virtual void SetConnection(TCvSQLDatabase* connection);

    // Lifecycle.
    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return m_state; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Re-reads the rows, staying on the same row number where possible.
    void Refresh();

    // Navigation.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return m_rows.Count() == 0; }
    int RecordCount() const { return m_rows.Count(); }
    int RecNo() const { return m_current + 1; } // 1-based; 0 when there is no current row
    void SetRecNo(int recNo);
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});

    // Editing.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit or insert.
    void CheckBrowseMode();
    // Whether posting now would change the row: while inserting always, while editing when a field
    // differs from what the edit began with.
    bool HasChanges() const;

    // Fields.
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    TField* Field(int index) const { return m_fields.at(index).get(); }
    TField* FindField(const QString& name) const;
    // Raises EDatabaseError "Field 'X' not found" when missing.
    TField& FieldByName(const QString& name) const;
    QStringList FieldNames() const;
    // A stored value, for grids.
    QVariant CellValue(int row, int column) const;

    // Record locks.
    bool RecordLocksMake() const { return m_recordLocksMake; }
    virtual void SetRecordLocksMake(bool value) { m_recordLocksMake = value; }
    bool RecordLocksCheck() const { return m_recordLocksMake; }
    void SetRecordLocksCheck(bool value) { SetRecordLocksMake(value); }
    bool RefreshBeforeEdit() const { return m_refreshBeforeEdit; }
    void SetRefreshBeforeEdit(bool value) { m_refreshBeforeEdit = value; }
    QString LockTableName() const { return m_lockTableName; }
    // Is the current row held by someone else?
    bool IsLocked();
    // Raised (as ECvDBLockError) by a save that found the row changed since the edit began; the
    // edit and its values stay.
    static QString ChangedElsewhereMessage();

    TCvMSDataSetOptions& Options() { return m_options; }
    // The table rows are written to; the key columns that find a row in it.
    virtual QString UpdatingTable() const = 0;
    QStringList KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QStringList& fields) { m_keyFields = fields; }

    // Events.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, OnNewRecord, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    TDataSetNotifyEvent BeforeScroll, AfterScroll;

    // Internal listeners for detail data sets and grids; they run after AfterScroll and AfterOpen.
    int AddScrollListener(std::function<void()> listener);
    // Run after BeforeScroll; raising stops the move.
    int AddBeforeScrollListener(std::function<void()> listener);
    // Removes a listener of either kind.
    void RemoveScrollListener(int id);

signals:
    // For views: the rows were replaced, one row changed, or the current row or state moved.
    void RowsReset();
    void RowChanged(int row);
    void RowInserted(int row);
    void RowRemoved(int row);
    void CurrentChanged(int row);
    void StateChanged();

protected:
    struct FetchedField
    {
        QString name;
        QMetaType type;
    };
    // Fills the fields and rows from the database.
    virtual void InternalOpen(QList<FetchedField>& fields, TCvRowStore& rows) = 0;
    // Writes the edit buffer (an insert or an update by key); raises on failure.
    virtual void InternalPost(bool inserting, const QList<QVariant>& buffer, const QList<QVariant>& original);
    virtual void InternalDelete(const QList<QVariant>& row);
    // The current values of the row's updating-table columns, for the refresh before an edit.
    virtual std::optional<QList<QVariant>> ReadRowFromServer(const QList<QVariant>& row);

    // Runs a statement on the connection with positional values; raises EDatabaseError. Returns
    // the number of rows affected.
    int ExecOnConnection(const QString& sql, const QVariantList& values);
    void FetchFrom(class QSqlQuery& query, QList<FetchedField>& fields, TCvRowStore& rows) const;
    // Hands the query's rows over one at a time, trimmed as FetchFrom trims them, keeping none.
    int ReadRowsFrom(class QSqlQuery& query, const std::function<void(const QStringList& fieldNames)>& onFields,
                     const std::function<bool(const QList<QVariant>& values)>& onRow) const;
    // Widens each row by `added` cells, which fill(row, added) sets from the row.
    static void AddColumns(TCvRowStore& rows, int added,
                           const std::function<void(const QVariant* row, QVariant* added)>& fill);
    QStringList UpdatingTableColumns();

private:
    friend class TField;
    void Fire(const TDataSetNotifyEvent& event);
    void SetState(TDataSetState state);
    void BeforeScrolling();
    void Scrolled();
    void InsertAt(int row);
    void CheckActive() const;
    void TakeLock();
    void ReleaseLock();
    // Before a save or delete of the row being edited; raises ECvDBLockError when the lock is lost.
    void CheckLockStillHeld();
    [[noreturn]] void RaiseRefusal(const QString& lockName);
    int FieldIndex(const QString& name) const;
    // The stored cell (row -1: the current row, or the edit buffer while editing); null if none.
    const QVariant* CellAt(int row, int column) const;
    // The current row's cell (the edit buffer's while editing), for TField::Value; inline, as walks
    // read every field of every row through it.
    const QVariant& CurrentCell(int column) const
    {
        static const QVariant none;
        if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
            return column >= 0 && column < m_buffer.size() ? m_buffer.at(column) : none;
        return m_current >= 0 && m_current < m_rows.Count() && column >= 0 && column < m_rows.Columns()
                   ? m_rows.Row(m_current)[column]
                   : none;
    }
    QList<QVariant> RowValues(int row) const { return m_rows.RowValues(row); }
    void SetRowValues(int row, const QList<QVariant>& values);

    QPointer<TCvSQLDatabase> m_connection;
    TDataSetState m_state = TDataSetState::dsInactive;
    QList<std::shared_ptr<TField>> m_fields;
    TCvRowStore m_rows;
    QList<QVariant> m_buffer;   // the row being edited or inserted
    QList<QVariant> m_original; // the row before the edit
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_readOnly = false;
    bool m_recordLocksMake = true;
    bool m_refreshBeforeEdit = true;
    QString m_lockTableName;
    QStringList m_keyFields{QStringLiteral("UniqueKey")};
    TCvMSDataSetOptions m_options;
    QStringList m_tableColumns;
    QString m_tableColumnsOf;
    QList<QPair<int, std::function<void()>>> m_scrollListeners;
    QList<QPair<int, std::function<void()>>> m_beforeScrollListeners;
    int m_nextListenerId = 1;
};

inline const QVariant& TField::Value() const
{
    return m_dataSet->CurrentCell(m_index);
}
