/*
 * Holds a query's whole result in memory: Open and Refresh fetch every row into a row store,
 * browsing moves a current index over it, and Edit or Insert copy a row into a buffer that field
 * writes change. Post writes the buffer to the updating table, as an INSERT or as an UPDATE
 * guarded by the values the edit began with, and only then copies it into the stored row; Cancel
 * drops it and removes an inserted row. Editing or deleting a stored row first takes a record lock
 * named after its UniqueKey, when record locks are on, and the lock is checked still held before
 * anything is written. A move tells its handlers, listeners and Qt signals in a fixed order, so
 * they see the new current row.
 */
#include "CvDataSet.h"

#include "CvExceptions.h"
#include "CvRecordLocks.h"
#include "CvRegionalSettings.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvStorableText.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <array>
#include <cstring>
#include <vector>

namespace {
// Text columns of fixed width come back padded with blanks.
qsizetype sizeWithoutTrailingBlanks(const QString& text)
{
    qsizetype end = text.size();
    // Example: "ab  " of size 4 gives 2, and a text of blanks alone gives 0.
    while (end > 0 && text[end - 1] == QLatin1Char(' '))
        --end;
    return end;
}

// Most values have no blanks to trim, so the text is looked at in place rather than copied.
void trimTrailingBlanks(QVariant& value)
{
    // Only strings are trimmed; numbers, dates and blobs pass through unchanged.
    if (value.typeId() != QMetaType::QString)
        return;
    const QString& text = *static_cast<const QString*>(value.constData());
    const qsizetype end = sizeWithoutTrailingBlanks(text);
    // A new value is built only when blanks were found: "AB  " becomes "AB".
    if (end < text.size())
        value = QVariant(text.left(end));
}

// A fetched text is copied into the store's text memory, so the driver's copy goes at once, as in a
// plain loop over the query. Texts repeat down a column: in sorted lists from one row to the next,
// and in columns of few values (cities, statuses, clerks) every few rows; a repeated text shares the
// copy already kept. Each column remembers the last few texts it kept; a column whose first rows
// repeat nothing (names, keys, numbers as text) is not compared any further, as that would cost
// every row and save nothing.
class TKeptTexts
{
public:
    // One Column of recent texts per result column; trim drops trailing blanks before a text is
    // compared or kept.
    TKeptTexts(int columns, TCvRowStore& store, bool trim) : m_columns(columns), m_store(store), m_trim(trim) {}

    void Keep(int column, QVariant& value)
    {
        // The caller has checked that value holds a QString, so it is read in place.
        const QString& text = *static_cast<const QString*>(value.constData());
        const qsizetype size = m_trim ? sizeWithoutTrailingBlanks(text) : text.size();
        // A null value's text is empty too: empty texts are never kept or shared, so a null stays
        // null, and blanks alone become an empty text.
        if (size == 0) {
            if (size < text.size())
                value = QVariant(text.left(0));
            return;
        }
        // The column's ring of its last kKept stored texts.
        Column& recent = m_columns[column];
        // A switched-off column still copies each text into the store; it only stops comparing.
        if (!recent.off) {
            for (const QVariant& held : recent.texts) {
                const QString& heldText = *static_cast<const QString*>(held.constData());
                // Same code units is same text here; memcmp is several times cheaper than the
                // general comparison on every row of a long result.
                if (size == heldText.size() &&
                    std::memcmp(text.constData(), heldText.constData(), size_t(size) * sizeof(QChar)) == 0) {
                    // The value shares the held text instead of a new copy; a hit also keeps the
                    // column switched on.
                    value = held;
                    ++recent.hits;
                    return;
                }
            }
        }
        // Only the first size code units are kept, so with trimming the blanks never reach the
        // store.
        value.setValue(m_store.KeepText(text.constData(), size)); // in place: the driver's text goes
        if (recent.off)
            return;
        // The ring overwrites its oldest slot: after five stored texts, next is 1 and slot 0 holds
        // the fifth.
        recent.texts[recent.next] = value;
        recent.next = (recent.next + 1) % kKept;
        // seen counts only stored texts, since a hit returns early: a column is switched off after
        // 64 stored texts with no hit, and a single hit among them keeps it comparing for good.
        if (++recent.seen == kTrial && recent.hits == 0)
            recent.off = true;
    }

private:
    static constexpr int kKept = 4;
    static constexpr int kTrial = 64;
    struct Column
    {
        // Slots start as non-null strings so the cast in Keep is valid before a slot is filled;
        // being empty, they never match a kept text, whose size is above zero.
        std::array<QVariant, kKept> texts{QString(), QString(), QString(), QString()};
        int next = 0;
        int seen = 0;
        int hits = 0;
        bool off = false;
    };
    std::vector<Column> m_columns;
    TCvRowStore& m_store;
    bool m_trim;
};

// Nulls match only nulls; other values match by QVariant equality or by their text, so 5 and "5"
// count as the same.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b || a.toString() == b.toString();
}
} // namespace

// ---- TField ----

void TField::SetValue(const QVariant& value)
{
    // Writes only into the edit buffer; the stored row changes when Post succeeds.
    TCvDataSet* ds = m_dataSet;
    if (ds->m_state != TDataSetState::dsEdit && ds->m_state != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    ds->m_buffer[m_index] = value;
}

QVariant TField::OldValue() const
{
    // An inserted row has no old value, an edited one gives what the edit began with, and outside
    // editing the current value is its own old value.
    switch (m_dataSet->m_state) {
    case TDataSetState::dsInsert:
        return QVariant();
    case TDataSetState::dsEdit:
        return m_dataSet->m_original.value(m_index);
    default:
        return Value();
    }
}

bool TField::IsNull() const
{
    return Value().isNull();
}

QString TField::AsString() const
{
    // Dates and date-times are formatted by the regional settings; any other value by its own
    // text.
    const QVariant& value = Value();
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QDateTime)
        return TCvRegionalSettings::Instance().FormatDateTime(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return TCvRegionalSettings::Instance().FormatDate(value.toDate());
    return value.toString();
}

int TField::AsInteger() const
{
    return Value().toInt();
}

double TField::AsFloat() const
{
    return Value().toDouble();
}

bool TField::AsBoolean() const
{
    const QVariant& value = Value();
    // A string is true when it reads "true" in any case or an integer other than zero, so "yes" is
    // false.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toInt() != 0;
    }
    // Other values are true when they convert to a non-zero integer or hold the boolean true.
    return value.toInt() != 0 || (value.typeId() == QMetaType::Bool && value.toBool());
}

QDateTime TField::ToDateTime(const QVariant& value)
{
    // Texts are tried in turn: ISO with milliseconds, plain ISO, then with a blank between date
    // and time taken as T, then a date alone at the start of its day; when none parse, the result
    // is an invalid QDateTime.
    if (value.isNull())
        return QDateTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    const QString text = value.toString().trimmed();
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid()) {
        QString spaced = text;
        spaced.replace(QLatin1Char(' '), QLatin1Char('T'));
        parsed = QDateTime::fromString(spaced, Qt::ISODateWithMs);
    }
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            parsed = date.startOfDay();
    }
    return parsed;
}

QDateTime TField::AsDateTime() const
{
    return ToDateTime(Value());
}

// ---- TCvDataSet ----

TCvDataSet::TCvDataSet(QObject* owner) : QObject(owner) {}

TCvDataSet::~TCvDataSet()
{
    // A lock still held goes with the data set.
    ReleaseLock();
}

void TCvDataSet::SetConnection(TCvSQLDatabase* connection)
{
    // An open set is closed first, and the cached column list is dropped so the next write reads
    // the new connection's table.
    if (Active())
        Close();
    m_connection = connection;
    m_tableColumnsOf.clear();
}

void TCvDataSet::Fire(const TDataSetNotifyEvent& event)
{
    if (event)
        event(this);
}

void TCvDataSet::SetState(TDataSetState state)
{
    // StateChanged is emitted only for a real change.
    if (m_state == state)
        return;
    m_state = state;
    emit StateChanged();
}

void TCvDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(Name()));
}

int TCvDataSet::AddScrollListener(std::function<void()> listener)
{
    // Both listener lists draw ids from one counter, so RemoveScrollListener can remove an id from
    // either list.
    const int id = m_nextListenerId++;
    m_scrollListeners.append({id, std::move(listener)});
    return id;
}

int TCvDataSet::AddBeforeScrollListener(std::function<void()> listener)
{
    const int id = m_nextListenerId++;
    m_beforeScrollListeners.append({id, std::move(listener)});
    return id;
}

void TCvDataSet::RemoveScrollListener(int id)
{
    const auto same = [id](const auto& entry) { return entry.first == id; };
    m_scrollListeners.removeIf(same);
    m_beforeScrollListeners.removeIf(same);
}

void TCvDataSet::BeforeScrolling()
{
    Fire(BeforeScroll);
    // A copy is walked, so a listener may add or remove listeners during the call.
    const auto listeners = m_beforeScrollListeners;
    for (const auto& entry : listeners)
        entry.second();
}

void TCvDataSet::Scrolled()
{
    // Order: the signal, then the AfterScroll handler, then the listeners.
    emit CurrentChanged(m_current);
    Fire(AfterScroll);
    if (m_scrollListeners.isEmpty())
        return;
    // A listener may add or remove listeners.
    const auto listeners = m_scrollListeners;
    for (const auto& entry : listeners)
        entry.second();
}

void TCvDataSet::Open()
{
    // Opening an open set does nothing; Refresh rereads it.
    if (Active())
        return;
    Fire(BeforeOpen);
    QList<FetchedField> fetched;
    TCvRowStore rows;
    // Fetched into locals first, so a failing query leaves the set closed with its old fields.
    InternalOpen(fetched, rows);
    m_fields.clear();
    for (int i = 0; i < fetched.size(); ++i)
        m_fields.append(std::make_shared<TField>(this, i, fetched[i].name, fetched[i].type));
    m_rows = std::move(rows);
    // The first row is current; an empty result has no current row, and both BOF and EOF are set.
    m_current = m_rows.Count() == 0 ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.Count() == 0;
    SetState(TDataSetState::dsBrowse);
    emit RowsReset();
    Fire(AfterOpen);
    Scrolled();
}

void TCvDataSet::Close()
{
    if (!Active())
        return;
    // A pending edit or insert is dropped without posting, and its lock released.
    Fire(BeforeClose);
    m_buffer.clear();
    m_original.clear();
    ReleaseLock();
    m_rows = TCvRowStore(); // a closed data set holds no memory for rows
    m_current = -1;
    m_eof = m_bof = true;
    SetState(TDataSetState::dsInactive);
    emit RowsReset();
    Fire(AfterClose);
}

void TCvDataSet::Refresh()
{
    CheckActive();
    // A pending edit is posted first; if that fails, nothing is reread.
    CheckBrowseMode();
    const int recNo = RecNo();
    QList<FetchedField> fetched;
    TCvRowStore rows;
    InternalOpen(fetched, rows);
    m_rows = std::move(rows);
    // The position is kept by record number, clamped to the new rows: on record 5 of 5 with 3 rows
    // read back, index qBound(0, 4, 2) = 2 becomes current. The fields are kept as they were and
    // no BeforeScroll fires.
    m_current = m_rows.Count() == 0 ? -1 : qBound(0, recNo - 1, m_rows.Count() - 1);
    m_eof = m_rows.Count() == 0;
    m_bof = m_current <= 0;
    emit RowsReset();
    Scrolled();
}

void TCvDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    BeforeScrolling();
    // On an empty set there is no current row and both flags are set.
    m_current = m_rows.Count() == 0 ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.Count() == 0;
    Scrolled();
}

void TCvDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    BeforeScrolling();
    // On an empty set this is -1, with both flags set.
    m_current = m_rows.Count() - 1;
    m_eof = true;
    m_bof = m_rows.Count() == 0;
    Scrolled();
}

int TCvDataSet::MoveBy(int distance)
{
    CheckActive();
    CheckBrowseMode();
    // An empty set only sets both flags: no events fire and 0 rows are moved.
    if (m_rows.Count() == 0) {
        m_eof = m_bof = true;
        return 0;
    }
    BeforeScrolling();
    // The move stops at either end: from index 8 of 10 rows, MoveBy(5) reaches 9, moves 1 and sets
    // EOF.
    const int target = qBound(0, m_current + distance, m_rows.Count() - 1);
    const int moved = target - m_current;
    m_eof = distance > 0 && moved < distance;
    m_bof = distance < 0 && moved > distance;
    m_current = target;
    // A move of zero still tells the listeners, but a move the edge stops entirely fires only
    // BeforeScroll.
    if (moved != 0 || distance == 0)
        Scrolled();
    return moved;
}

void TCvDataSet::Next()
{
    MoveBy(1);
}

void TCvDataSet::Prior()
{
    MoveBy(-1);
}

void TCvDataSet::SetRecNo(int recNo)
{
    CheckActive();
    // Record numbers count from 1; one out of range leaves the position unchanged.
    if (recNo >= 1 && recNo <= RecordCount())
        MoveBy(recNo - RecNo());
}

int TCvDataSet::FieldIndex(const QString& name) const
{
    // Case-insensitive, first match wins; -1 when no field has the name.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i]->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TField* TCvDataSet::FindField(const QString& name) const
{
    const int index = FieldIndex(name);
    return index < 0 ? nullptr : m_fields[index].get();
}

TField& TCvDataSet::FieldByName(const QString& name) const
{
    TField* field = FindField(name);
    if (!field)
        throw EDatabaseError(QStringLiteral("%1: Field '%2' not found").arg(Name(), name));
    return *field;
}

QStringList TCvDataSet::FieldNames() const
{
    QStringList names;
    for (const auto& field : m_fields)
        names.append(field->FieldName());
    return names;
}

const QVariant* TCvDataSet::CellAt(int row, int column) const
{
    // A negative row means the current row, read from the edit buffer while editing or inserting,
    // so it shows values not yet posted.
    if (row < 0) {
        if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
            return column >= 0 && column < m_buffer.size() ? &m_buffer.at(column) : nullptr;
        row = m_current;
    }
    if (row < 0 || row >= m_rows.Count() || column < 0 || column >= m_rows.Columns())
        return nullptr;
    return m_rows.Row(row) + column;
}

void TCvDataSet::SetRowValues(int row, const QList<QVariant>& values)
{
    // Missing values become null and extra values are ignored.
    QVariant* cells = m_rows.Row(row);
    for (int i = 0; i < m_rows.Columns(); ++i)
        cells[i] = values.value(i);
}

QVariant TCvDataSet::CellValue(int row, int column) const
{
    const QVariant* cell = CellAt(row, column);
    return cell ? *cell : QVariant();
}

bool TCvDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    QList<int> columns;
    // Fields are separated by ';'; an unknown name raises through FieldByName.
    for (const QString& name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        columns.append(FieldByName(name.trimmed()).Index());
    // One field takes keyValues as the value; several take it as a list, matched by position.
    const QVariantList values = columns.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    const Qt::CaseSensitivity cs = options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int row = 0; row < m_rows.Count(); ++row) {
        bool match = true;
        for (int i = 0; i < columns.size() && match; ++i) {
            const QVariant* cell = CellAt(row, columns[i]);
            const QVariant stored = cell ? *cell : QVariant();
            const QVariant wanted = values.value(i);
            // Null matches only null; a partial key matches by start of text ("Sm" finds "Smith");
            // text on either side compares as text, honouring loCaseInsensitive; other values
            // compare through sameValue.
            if (stored.isNull() || wanted.isNull()) {
                match = stored.isNull() && wanted.isNull();
            } else if (options.testFlag(loPartialKey)) {
                match = stored.toString().startsWith(wanted.toString(), cs);
            } else if (stored.typeId() == QMetaType::QString || wanted.typeId() == QMetaType::QString) {
                match = stored.toString().compare(wanted.toString(), cs) == 0;
            } else {
                match = sameValue(stored, wanted);
            }
        }
        // The first matching row from the top becomes current; with no match the position is
        // unchanged and false is returned.
        if (match) {
            BeforeScrolling();
            m_current = row;
            m_eof = m_bof = false;
            Scrolled();
            return true;
        }
    }
    return false;
}

// ---- Editing ----

void TCvDataSet::Edit()
{
    // Editing while already editing or inserting does nothing.
    CheckActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    // On an empty set Edit becomes Insert.
    if (m_rows.Count() == 0) {
        Insert();
        return;
    }
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(Name()));
    Fire(BeforeEdit);
    // The lock is taken before the reread, so the row read back is the one the lock protects; a
    // failing reread gives the lock back.
    TakeLock();
    try {
        if (m_refreshBeforeEdit) {
            const std::optional<QList<QVariant>> fresh = ReadRowFromServer(RowValues(m_current));
            // ReadRowFromServer gives no row only when the query found none.
            if (!fresh)
                throw ECvRecordDeleted(QStringLiteral("The record was deleted on another workstation or in "
                                                      "another window after it was read, so it cannot be edited."));
            SetRowValues(m_current, *fresh);
            emit RowChanged(m_current);
        }
    } catch (...) {
        ReleaseLock();
        throw;
    }
    // The original is taken after the reread, so Post's guard compares against what the server
    // held when the edit began.
    m_original = RowValues(m_current);
    m_buffer = m_original;
    SetState(TDataSetState::dsEdit);
    Fire(AfterEdit);
}

bool TCvDataSet::HasChanges() const
{
    // An insert always counts as a change; an edit only when some field differs by sameValue, so
    // writing "5" over 5 is no change.
    if (m_state == TDataSetState::dsInsert)
        return true;
    if (m_state != TDataSetState::dsEdit)
        return false;
    for (int i = 0; i < m_buffer.size(); ++i)
        if (!sameValue(m_buffer[i], m_original.value(i)))
            return true;
    return false;
}

void TCvDataSet::Insert()
{
    CheckActive();
    CheckBrowseMode();
    // A pending edit is posted first; the new row goes before the current one, or first on an
    // empty set.
    InsertAt(m_current < 0 ? 0 : m_current);
}

void TCvDataSet::Append()
{
    CheckActive();
    CheckBrowseMode();
    InsertAt(m_rows.Count());
}

void TCvDataSet::InsertAt(int row)
{
    // Event order: BeforeInsert, BeforeScroll, the row added to the store with every buffer value
    // null, RowInserted, insert state, OnNewRecord, AfterInsert, then the scroll notifications.
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(Name()));
    Fire(BeforeInsert);
    BeforeScrolling();
    m_rows.InsertRow(row);
    m_current = row;
    m_buffer = QList<QVariant>(m_rows.Columns());
    m_original.clear();
    m_eof = m_bof = false;
    emit RowInserted(row);
    // The state is set before OnNewRecord and AfterInsert, so handlers such as FillUniqueKey can
    // write fields.
    SetState(TDataSetState::dsInsert);
    Fire(OnNewRecord);
    Fire(AfterInsert);
    Scrolled();
}

void TCvDataSet::Post()
{
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name()));
    Fire(BeforePost);
    // An insert has taken no lock, so only an edit checks and releases one.
    const bool inserting = m_state == TDataSetState::dsInsert;
    if (!inserting)
        CheckLockStillHeld();
    InternalPost(inserting, m_buffer, m_original); // on failure the edit and its lock stay
    // The stored row gets the buffer as posted; values the server fills in are not read back.
    SetRowValues(m_current, m_buffer);
    m_buffer.clear();
    m_original.clear();
    SetState(TDataSetState::dsBrowse);
    if (!inserting)
        ReleaseLock();
    emit RowChanged(m_current);
    Fire(AfterPost);
}

void TCvDataSet::Cancel()
{
    // Outside editing or inserting, Cancel does nothing.
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    Fire(BeforeCancel);
    const bool inserting = m_state == TDataSetState::dsInsert;
    m_buffer.clear();
    m_original.clear();
    if (inserting) {
        m_rows.RemoveRow(m_current);
        emit RowRemoved(m_current);
        // An inserted row at the end moves the current row back one: inserted at index 3 of 4
        // rows, index 2 becomes current.
        m_current = qMin(m_current, m_rows.Count() - 1);
        m_eof = m_bof = m_rows.Count() == 0;
    }
    SetState(TDataSetState::dsBrowse);
    if (!inserting)
        ReleaseLock();
    emit RowChanged(m_current);
    Fire(AfterCancel);
    if (inserting)
        Scrolled();
}

void TCvDataSet::Delete()
{
    CheckActive();
    // Deleting an insert not yet posted is the same as cancelling it.
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (m_rows.Count() == 0)
        throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(Name()));
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(Name()));
    Fire(BeforeDelete);
    // A row being edited here is already locked by this data set, and stays so when the delete
    // fails: the edit goes on.
    const bool editing = m_state == TDataSetState::dsEdit;
    // m_lockTableName holds the name of the lock taken, empty when none.
    const bool alreadyLocked = editing && !m_lockTableName.isEmpty();
    if (alreadyLocked)
        CheckLockStillHeld();
    else
        TakeLock();
    try {
        // An edit deletes by its original key values, so a key changed in the buffer still finds
        // the row.
        InternalDelete(editing ? m_original : RowValues(m_current));
    } catch (...) {
        if (!alreadyLocked)
            ReleaseLock();
        throw;
    }
    // After a delete that succeeded, the lock is given back in either case, along with the edit.
    ReleaseLock();
    m_buffer.clear();
    m_original.clear();
    SetState(TDataSetState::dsBrowse);
    // The row leaves the store only after the server delete succeeded.
    m_rows.RemoveRow(m_current);
    emit RowRemoved(m_current);
    m_current = qMin(m_current, m_rows.Count() - 1);
    m_eof = m_bof = m_rows.Count() == 0;
    Fire(AfterDelete);
    Scrolled();
}

void TCvDataSet::CheckBrowseMode()
{
    // Any move, insert, locate or refresh posts a pending edit first; if Post raises, the move
    // does not happen.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        Post();
}

// ---- Record locks ----

void TCvDataSet::TakeLock()
{
    // Without record locks no lock is taken and none is checked.
    if (!m_recordLocksMake)
        return;
    const int keyIndex = FieldIndex(QStringLiteral("UniqueKey"));
    // A set without a connection, a UniqueKey field or a current row locks nothing and forgets any
    // lock name.
    if (!m_connection || keyIndex < 0 || m_current < 0) {
        m_lockTableName.clear();
        return;
    }
    const QString key = CellValue(m_current, keyIndex).toString();
    const QString table = UpdatingTable();
    const QString database = m_connection->Database();
    const QString lockName = TCvRecordLocks::LockName(database, table, key);
    // A failure of the lock store is reported as what it is, never as someone else's lock.
    const bool granted = m_connection->AcquireLock(lockName, TCvLockHolder::ForThisProcess(database, table, key));
    // A refusal raises, so m_lockTableName is set only for a lock granted.
    if (!granted)
        RaiseRefusal(lockName);
    m_lockTableName = lockName;
}

void TCvDataSet::RaiseRefusal(const QString& lockName)
{
    const QString first = QStringLiteral("The requested lock could not be granted.");
    std::optional<TCvLockHolder> holder;
    try {
        // A lookup that fails gives the short message without holder details.
        holder = m_connection->Locks().Holder(lockName);
    } catch (const std::exception&) {
        holder.reset();
    }
    if (!holder)
        throw ECvDBLockError(first);
    const QString crlf = QStringLiteral("\r\n");
    const QString indent = QStringLiteral("     ");
    // Holder details follow on lines separated by CR LF, each indented five spaces.
    const QString message =
        first + crlf + crlf + QStringLiteral("The record is already being edited.") + crlf + indent +
        QStringLiteral("User Name: ") + holder->UserName + crlf + indent + QStringLiteral("Computer Name: ") +
        holder->ComputerName + crlf + indent + QStringLiteral("Program Name: ") + holder->ProgramName + crlf + indent +
        QStringLiteral("Time Locked: ") + TCvRegionalSettings::Instance().FormatDateTime(holder->TimeLocked) + crlf +
        indent + QStringLiteral("Table Name: ") + holder->TableName;
    throw ECvDBLockError(message, holder->DatabaseName, holder->TableName, holder->UniqueKey, holder->ComputerName,
                         holder->UserName, holder->ProgramName, holder->TimeLocked);
}

void TCvDataSet::ReleaseLock()
{
    // The name is forgotten even when the connection is down and nothing could be released.
    if (m_lockTableName.isEmpty())
        return;
    if (m_recordLocksMake && m_connection && m_connection->Connected())
        m_connection->ReleaseLock(m_lockTableName);
    m_lockTableName.clear();
}

void TCvDataSet::CheckLockStillHeld()
{
    // Nothing to check when no lock was taken.
    if (m_lockTableName.isEmpty() || !m_connection)
        return;
    if (m_connection->HoldsLock(m_lockTableName))
        return;
    // The lock went with a lost session and another workstation has the row now: saving would
    // write over work this edit has not seen.
    std::optional<TCvLockHolder> holder;
    try {
        holder = m_connection->Locks().Holder(m_lockTableName);
    } catch (const std::exception&) {
        holder.reset();
    }
    QString message = QStringLiteral("Your lock on this record was lost when the connection to the database server "
                                     "was interrupted, and another workstation has locked the record since. Your "
                                     "changes were not saved; cancel the edit and open the record again.");
    if (holder)
        message += QStringLiteral("\r\n\r\n     User Name: ") + holder->UserName +
                   QStringLiteral("\r\n     Computer Name: ") + holder->ComputerName;
    // The lock belongs to another workstation now, so its name is forgotten before raising; a
    // later ReleaseLock cannot give it away.
    m_lockTableName.clear();
    if (holder)
        throw ECvDBLockError(message, holder->DatabaseName, holder->TableName, holder->UniqueKey, holder->ComputerName,
                             holder->UserName, holder->ProgramName, holder->TimeLocked);
    throw ECvDBLockError(message);
}

QString TCvDataSet::ChangedElsewhereMessage()
{
    return QStringLiteral("The record was changed by another workstation after you began editing it. Your "
                          "changes were not saved; cancel the edit and open the record again to see the other "
                          "changes.");
}

bool TCvDataSet::IsLocked()
{
    // Record locks off, a closed set or no current row count as unlocked; a set editing or
    // inserting counts as locked.
    if (!m_recordLocksMake || !Active() || m_current < 0)
        return false;
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return true;
    bool locked = false;
    try {
        // Probes by trying an edit and cancelling it: any exception, a refused lock, a read-only
        // set or a deleted row alike, counts as locked, and a successful probe fires the edit and
        // cancel handlers.
        Edit();
    } catch (const std::exception&) {
        locked = true;
    }
    if (m_state == TDataSetState::dsEdit)
        Cancel();
    return locked;
}

// ---- Writing rows ----

int TCvDataSet::ExecOnConnection(const QString& sql, const QVariantList& values)
{
    if (!m_connection)
        throw EDatabaseError(QStringLiteral("%1: No connection").arg(Name()));
    // The count Run returns is what InternalPost reads as the rows written.
    return m_connection->Run(sql, values);
}

QStringList TCvDataSet::UpdatingTableColumns()
{
    const QString table = UpdatingTable();
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: No table to update").arg(Name()));
    // Columns are cached per table name; a changed UpdatingTable reads them again.
    if (m_tableColumnsOf == table)
        return m_tableColumns;
    QSqlQuery query =
        m_connection->Execute(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 = 0"), {}, true);
    const QSqlRecord record = query.record();
    m_tableColumns.clear();
    for (int i = 0; i < record.count(); ++i)
        m_tableColumns.append(record.fieldName(i));
    m_tableColumnsOf = table;
    return m_tableColumns;
}

void TCvDataSet::InternalPost(bool inserting, const QList<QVariant>& buffer, const QList<QVariant>& original)
{
    const QStringList columns = UpdatingTableColumns();
    QStringList names;
    QVariantList values;
    // Only fields that are columns of the updating table are written; an insert skips nulls,
    // leaving them to the table's defaults, and an edit skips unchanged fields.
    for (const auto& field : m_fields) {
        const int i = field->Index();
        if (!columns.contains(field->FieldName(), Qt::CaseInsensitive))
            continue;
        if (inserting ? buffer[i].isNull() : sameValue(buffer[i], original.value(i)))
            continue;
        TCvStorableText::Check(buffer[i], field->FieldName());
        names.append(field->FieldName());
        values.append(buffer[i]);
    }
    const QString table = UpdatingTable();
    if (inserting) {
        QStringList marks(names.size(), QStringLiteral("?"));
        QString sql = QStringLiteral("INSERT INTO ") + table;
        // An insert with nothing to write uses DEFAULT VALUES; an edit with nothing changed writes
        // nothing.
        if (names.isEmpty())
            sql += QStringLiteral(" DEFAULT VALUES");
        else
            sql += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                   marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        ExecOnConnection(sql, values);
        return;
    }
    if (names.isEmpty())
        return;
    QStringList assignments;
    for (const QString& name : names)
        assignments.append(name + QStringLiteral(" = ?"));
    QStringList conditions;
    // Key conditions use the original values; they come first, so their values follow the SET
    // values in the same order as the marks.
    for (const QString& key : m_keyFields) {
        conditions.append(key + QStringLiteral(" = ?"));
        values.append(original.value(FieldByName(key).Index()));
    }
    // Only while the changed columns still hold what the edit began with: a row changed meanwhile
    // by someone who held no lock (or whose lock this edit lost) is never written over. Text was
    // read without its trailing blanks; blobs are left to the lock alone.
    for (const QString& name : names) {
        const QVariant& old = original.value(FieldByName(name).Index());
        if (old.typeId() == QMetaType::QByteArray)
            continue;
        const bool trimmed = m_options.TrimVarChar && old.typeId() == QMetaType::QString;
        conditions.append((trimmed ? QStringLiteral("RTRIM(") + name + QLatin1Char(')') : name) +
                          QStringLiteral(" IS NOT DISTINCT FROM ?"));
        values.append(old);
    }
    // Example: changing Name from "Ann" to "Bo" on key ID 7, with trimming on, runs UPDATE T SET
    // Name = ? WHERE ID = ? AND RTRIM(Name) IS NOT DISTINCT FROM ? with Bo, 7, Ann.
    const int affected = ExecOnConnection(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                                              assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                                              conditions.join(QStringLiteral(" AND ")),
                                          values);
    // No row matched, so the key or a guarded column was changed on the server since the edit
    // began.
    if (affected == 0)
        throw ECvDBLockError(ChangedElsewhereMessage());
}

void TCvDataSet::InternalDelete(const QList<QVariant>& row)
{
    QStringList conditions;
    QVariantList values;
    // Only key values select the row; nothing guards a delete but the lock.
    for (const QString& key : m_keyFields) {
        conditions.append(key + QStringLiteral(" = ?"));
        values.append(row.value(FieldByName(key).Index()));
    }
    ExecOnConnection(QStringLiteral("DELETE FROM ") + UpdatingTable() + QStringLiteral(" WHERE ") +
                         conditions.join(QStringLiteral(" AND ")),
                     values);
}

std::optional<QList<QVariant>> TCvDataSet::ReadRowFromServer(const QList<QVariant>& row)
{
    // Without a connection, a table or all key fields, the row is given back unchanged, as if
    // reread.
    if (!m_connection || UpdatingTable().isEmpty())
        return row;
    for (const QString& key : m_keyFields)
        if (FieldIndex(key) < 0)
            return row; // without a key the row cannot be found again
    const QStringList columns = UpdatingTableColumns();
    QStringList selected;
    QList<int> targets;
    // Fields that are not table columns keep their values from row.
    for (const auto& field : m_fields) {
        if (columns.contains(field->FieldName(), Qt::CaseInsensitive)) {
            selected.append(field->FieldName());
            targets.append(field->Index());
        }
    }
    QStringList conditions;
    QVariantList values;
    for (const QString& key : m_keyFields) {
        conditions.append(key + QStringLiteral(" = ?"));
        values.append(row.value(FieldIndex(key)));
    }
    QSqlQuery query = m_connection->Execute(QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) +
                                                QStringLiteral(" FROM ") + UpdatingTable() + QStringLiteral(" WHERE ") +
                                                conditions.join(QStringLiteral(" AND ")),
                                            values, true);
    if (!query.next())
        return std::nullopt;
    QList<QVariant> fresh = row;
    for (int i = 0; i < targets.size(); ++i) {
        fresh[targets[i]] = query.value(i);
        // Trimmed as a fetch trims, so the guard in InternalPost compares like with like.
        if (m_options.TrimVarChar)
            trimTrailingBlanks(fresh[targets[i]]);
    }
    return fresh;
}

void TCvDataSet::FetchFrom(QSqlQuery& query, QList<FetchedField>& fields, TCvRowStore& rows) const
{
    const QSqlRecord record = query.record();
    const int count = record.count();
    fields.reserve(count);
    for (int i = 0; i < count; ++i)
        fields.append({record.fieldName(i), record.field(i).metaType()});
    // The store is made with the result's column count and texts are kept in it as each cell
    // arrives.
    rows = TCvRowStore(count);
    TKeptTexts texts(count, rows, m_options.TrimVarChar);
    while (query.next()) {
        for (int i = 0; i < count; ++i) {
            // Each cell is appended in place, so Keep can swap the driver's text for the store's
            // copy.
            QVariant& value = rows.AppendCell(query.value(i));
            if (value.typeId() == QMetaType::QString)
                texts.Keep(i, value);
        }
    }
}

int TCvDataSet::ReadRowsFrom(QSqlQuery& query, const std::function<void(const QStringList& fieldNames)>& onFields,
                             const std::function<bool(const QList<QVariant>& values)>& onRow) const
{
    const QSqlRecord record = query.record();
    const int count = record.count();
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(record.fieldName(i));
    // Rows are handed over one at a time, without a store; the one values list is reused, so onRow
    // must copy what it keeps.
    if (onFields)
        onFields(names);
    QList<QVariant> values(count);
    const bool trim = m_options.TrimVarChar;
    int rows = 0;
    while (query.next()) {
        for (int i = 0; i < count; ++i) {
            values[i] = query.value(i);
            if (trim && values[i].typeId() == QMetaType::QString)
                trimTrailingBlanks(values[i]);
        }
        ++rows;
        // onRow returning false stops the read; the row that stopped it is counted.
        if (!onRow(values))
            break;
    }
    return rows;
}

void TCvDataSet::AddColumns(TCvRowStore& rows, int added,
                            const std::function<void(const QVariant* row, QVariant* added)>& fill)
{
    const int columns = rows.Columns();
    // Example: 3 columns with 2 added give rows of 5, and fill gets pointers to cell 0 and to cell
    // 3.
    TCvRowStore widened(columns + added);
    for (int row = 0; row < rows.Count(); ++row) {
        QVariant* cells = widened.AppendRow();
        if (columns > 0)
            std::move(rows.Row(row), rows.Row(row) + columns, cells);
        fill(cells, cells + columns);
    }
    rows = std::move(widened);
}
