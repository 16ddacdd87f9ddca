/*
 * Combines the filters of one search form into a single SQL condition, a saved state string and a
 * summary, and drives them together for enabling, resetting, undo and the control passes.
 * TBaseFilterList owns its filters through unique pointers, so SetItem, Remove and destruction
 * free them. It writes conditions for a dialect, which TFilterList takes from its query's
 * connection. TFilterList puts the condition into the line after the query's WHERE line, rewrites
 * the TOP cap on the first line, and opens the query. UpdateAllFromControls and UpdateAllControls
 * share two pass flags, so neither pass can start while either one runs.
 */
#include "utFilterList.h"

#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"

TBaseFilterList::~TBaseFilterList() = default;

TFilter* TBaseFilterList::GetItem(int Index) const
{
    // at() throws std::out_of_range for an index outside 0..Count()-1; a negative index wraps to a
    // huge size_t and throws too.
    return m_items.at(static_cast<size_t>(Index)).get();
}

void TBaseFilterList::SetItem(int Index, TFilter* Value)
{
    // reset frees the filter held there before it takes Value, so a caller must not use the old
    // pointer afterwards.
    m_items.at(static_cast<size_t>(Index)).reset(Value);
}

QString TBaseFilterList::FilterStr() const
{
    const TCvSqlDialect& dialect = Dialect();
    QString text;
    // A marker value, so the first filter that gives a condition opens a parenthesis unless its
    // own group index is -9999.
    int previousGroup = -9999;
    for (int i = 0; i < Count(); ++i) {
        const TFilter* filter = GetItem(i);
        if (!filter->Enabled())
            continue;
        const QString condition = filter->FilterStr(dialect);
        if (condition.isEmpty())
            continue;
        QString open;
        QString close;
        // A group index that differs from the previous one closes the open group and opens
        // another; a group index that comes back after another group opens a second parenthesis of
        // its own.
        if (filter->GroupIndex() != previousGroup) {
            open = QStringLiteral("(");
            if (!text.isEmpty())
                close = QStringLiteral(")");
        }
        QString conjunction;
        if (!text.isEmpty()) {
            // Marking the first filter OR turns the join between the first two into OR.
            const bool useOr = filter->Conjunction() == TCvFilterConjuction::fcOr ||
                               (i == 1 && GetItem(0)->Conjunction() == TCvFilterConjuction::fcOr);
            conjunction = useOr ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        }
        // Example: A and B in group 0 and C in group 1, all AND, build "(A", then "(A AND B", then
        // "(A AND B) AND (C".
        text += close + conjunction + open + condition;
        previousGroup = filter->GroupIndex();
    }
    // Closes the last open group, giving "(A AND B) AND (C)"; an empty result stays empty, so
    // TFilterList can fall back to its own condition.
    if (!text.isEmpty())
        text += QLatin1Char(')');
    return text;
}

QString TBaseFilterList::StateStr() const
{
    const TCvSqlDialect& dialect = Dialect();
    QString state;
    for (const auto& filter : m_items) {
        // Only filters that are enabled and give a condition are saved, each as a block holding
        // its field name, the separator and its own state.
        if (filter->Enabled() && !filter->FilterStr(dialect).isEmpty())
            state += StateBlockStart + filter->FieldName() + StateEntrySeparator + filter->StateStr() + StateBlockEnd;
    }
    return state;
}

void TBaseFilterList::SetStateStr(const QString& Value)
{
    // Characters outside blocks never reach a block: the search frame keeps two of its own in front.
    QStringList blocks;
    QString block;
    // Depth counts nested block marks, so a filter state that holds blocks of its own stays inside
    // its outer block with its marks; only a mark that closes depth 1 ends a block.
    int depth = 0;
    for (const QChar c : Value) {
        if (c == StateBlockStart) {
            if (depth == 0)
                block.clear();
            else
                block += c;
            ++depth;
        } else if (c == StateBlockEnd) {
            if (depth == 1)
                blocks << block;
            else
                block += c;
            --depth;
        } else {
            block += c;
        }
    }

    // Each unmasked ftFilter filter goes back to its default and out of use first, so a filter
    // missing from the state does not keep its value from the previous search.
    ResetAllValues({TCvFilterType::ftFilter});
    for (const QString& b : blocks) {
        // Only the first separator splits, so the filter's own state may contain more separators.
        const qsizetype separator = b.indexOf(StateEntrySeparator);
        if (separator < 0)
            continue;
        // Field names match case-insensitively; a block that names no filter in the list is
        // skipped.
        TFilter* filter = FindByFieldName(b.left(separator));
        if (!filter)
            continue;
        filter->SetFilterInUse(true);
        filter->SetStateStr(b.mid(separator + 1));
    }
}

QString TBaseFilterList::Summary() const
{
    QStringList lines;
    for (const auto& filter : m_items) {
        if (!filter->Enabled())
            continue;
        const QString line = filter->Summary();
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

bool TBaseFilterList::Modified() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const auto& f) { return f->Modified(); });
}

void TBaseFilterList::SetModified(bool Value)
{
    for (const auto& filter : m_items)
        filter->SetModified(Value);
}

bool TBaseFilterList::Enabled() const
{
    // The list counts as enabled when any one filter is; an empty list is not enabled.
    return std::any_of(m_items.begin(), m_items.end(), [](const auto& f) { return f->Enabled(); });
}

void TBaseFilterList::SetEnabled(bool Value)
{
    for (const auto& filter : m_items)
        filter->SetEnabled(Value);
}

int TBaseFilterList::Add(TFilter* AFilter)
{
    // The list takes ownership of the raw pointer; the returned index is the filter's position at
    // the end.
    m_items.emplace_back(AFilter);
    return Count() - 1;
}

int TBaseFilterList::IndexOf(const TFilter* AFilter) const
{
    for (int i = 0; i < Count(); ++i) {
        // Compares pointers, not field names.
        if (GetItem(i) == AFilter)
            return i;
    }
    return -1;
}

void TBaseFilterList::Insert(int Index, TFilter* AFilter)
{
    // Index must lie in 0..Count(); the iterator arithmetic does no range check.
    m_items.emplace(m_items.begin() + Index, AFilter);
}

int TBaseFilterList::Remove(TFilter* AFilter)
{
    const int index = IndexOf(AFilter);
    // erase destroys the unique_ptr and so frees the filter; a filter not in the list is left to
    // the caller.
    if (index >= 0)
        m_items.erase(m_items.begin() + index);
    return index;
}

TFilter* TBaseFilterList::FindByFieldName(const QString& sFieldName) const
{
    for (const auto& filter : m_items) {
        if (filter->FieldName().compare(sFieldName, Qt::CaseInsensitive) == 0)
            return filter.get();
    }
    return nullptr;
}

bool TBaseFilterList::IsFiltered(const TSetofFilterType& Value) const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const auto& f) { return f->Enabled() && Value.contains(f->FilterType()); });
}

void TBaseFilterList::ResetAllValues(const TSetofFilterType& filterTypes)
{
    for (const auto& filter : m_items) {
        // Masked filters keep their values whatever types are asked for.
        if (!filterTypes.contains(filter->FilterType()) || filter->Mask())
            continue;
        filter->ResetValue();
        filter->SetFilterInUse(false);
    }
}

void TBaseFilterList::UndoAllChanges()
{
    for (const auto& filter : m_items)
        filter->UndoChanges();
}

namespace {
// Sets the flag for one pass and clears it however the pass ends.
struct PassGuard
{
    bool& flag;
    // The destructor also runs when a filter throws during the pass, so the list is not left
    // refusing both passes.
    explicit PassGuard(bool& f) : flag(f) { flag = true; }
    ~PassGuard() { flag = false; }
};
} // namespace

void TBaseFilterList::UpdateAllFromControls()
{
    // A control event raised while one pass runs must not start a pass in the other direction.
    if (m_updatingControls || m_updatingFromControls)
        return;
    const PassGuard guard(m_updatingFromControls);
    for (const auto& filter : m_items)
        filter->UpdateFromControls();
}

void TBaseFilterList::UpdateAllControls()
{
    if (m_updatingControls || m_updatingFromControls)
        return;
    const PassGuard guard(m_updatingControls);
    for (const auto& filter : m_items)
        filter->UpdateControls();
}

bool TBaseFilterList::GetGroupsEnabled(const QList<int>& GroupIndexes) const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const auto& f) { return f->Enabled() && GroupIndexes.contains(f->GroupIndex()); });
}

void TBaseFilterList::SetGroupsEnabled(const QList<int>& GroupIndexes, bool Value)
{
    for (const auto& filter : m_items) {
        if (GroupIndexes.contains(filter->GroupIndex()))
            filter->SetEnabled(Value);
    }
}

void TBaseFilterList::SetGroupsEnabledToDefault(const QList<int>& GroupIndexes)
{
    for (const auto& filter : m_items)
        filter->SetGroupsEnabledToDefault(GroupIndexes);
}

void TBaseFilterList::ResetGroupsValues(const QList<int>& GroupIndexes)
{
    for (const auto& filter : m_items) {
        if (GroupIndexes.contains(filter->GroupIndex()))
            filter->ResetValue();
    }
}

void TBaseFilterList::SetAllEnabledCheckBoxToDefault(bool UseDefault)
{
    for (const auto& filter : m_items)
        filter->SetEnabledCheckBoxToDefault(UseDefault);
}

int TBaseFilterList::MaxFieldTitleWidth() const
{
    int width = 0;
    for (const auto& filter : m_items) {
        // The length in characters of the longest title among enabled filters; 0 when no filter is
        // enabled.
        if (filter->Enabled())
            width = std::max(width, static_cast<int>(filter->FieldTitle().size()));
    }
    return width;
}

// --- TFilterList ---

QString TFilterList::FilterStr() const
{
    const QString condition = TBaseFilterList::FilterStr();
    // With no condition from any filter, the entire-data-set condition ("1 = 1" unless set) fills
    // the line after WHERE.
    return condition.isEmpty() ? m_entireDataSetCondition : condition;
}

const TCvSqlDialect& TFilterList::Dialect() const
{
    // The QPointer turns null when the query is destroyed, so the list then falls back to its own
    // dialect.
    if (m_dataSet && m_dataSet->Connection()) {
        m_dataSet->Connection()->Db(); // the dialect is known once connected
        return m_dataSet->Connection()->Dialect();
    }
    return TBaseFilterList::Dialect();
}

void TFilterList::ApplyFilter()
{
    // SetConditionLine runs before ApplyResultsLimit because it is the step that throws when there
    // is no data set; ApplyResultsLimit uses the data set without a check.
    const QString condition = FilterStr();
    SetConditionLine(condition);
    ApplyResultsLimit();
    m_dataSet->Open();
}

void TFilterList::OpenEmptyDataSet()
{
    // The empty-data-set condition ("1 = 2" unless set) opens the query with no rows; the TOP cap
    // is left as it is.
    SetConditionLine(m_emptyDataSetCondition);
    m_dataSet->Open();
}

void TFilterList::SetConditionLine(const QString& Condition)
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("The filter list has no data set."));
    QStringList& sql = m_dataSet->SQL();
    qsizetype where = -1;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        // The whole line must be WHERE, case ignored, so a line such as "WHERE x = 1" does not
        // count; the first matching line is used.
        if (sql.at(i).compare(QLatin1String("WHERE"), Qt::CaseInsensitive) == 0) {
            where = i;
            break;
        }
    }
    if (where < 0 || where + 1 >= sql.size())
        throw EDatabaseError(QStringLiteral("The query has no WHERE line followed by a condition line.") +
                             QStringLiteral("\r\nDataSet: ") + m_dataSet->Name());
    // A changed statement runs only after the query is opened again.
    m_dataSet->Close();
    // Example: in the lines "SELECT ...", "FROM T", "WHERE", "1 = 1", the fourth line is replaced
    // by Condition.
    sql[where + 1] = Condition;
}

void TFilterList::ApplyResultsLimit()
{
    QStringList& sql = m_dataSet->SQL();
    if (sql.isEmpty())
        return;
    const QString line = sql.at(0);
    const QString head = line.trimmed().toUpper();
    // The TOP handling expects "SELECT TOP " with single spaces at the start, so index 11 is the
    // first digit of the number.
    const bool hasTop = head.startsWith(QLatin1String("SELECT TOP"));
    if (m_resultsLimit > 0) {
        if (head.startsWith(QLatin1String("SELECT")) && !hasTop) {
            // Example: "SELECT a" with limit 500 becomes "SELECT TOP 500  a", because mid(6) keeps
            // everything after the word SELECT.
            sql[0] = QStringLiteral("SELECT TOP ") + QString::number(m_resultsLimit) + QLatin1Char(' ') + line.mid(6);
        } else if (hasTop) {
            // A changed limit replaces the one written before.
            const qsizetype endOfNumber = QString(line + QLatin1Char(' ')).indexOf(QLatin1Char(' '), 11);
            // Example: in "SELECT TOP 1000 a" the search finds the space at 15, so the line
            // becomes "SELECT TOP 500 a"; the padding lets a line that ends in the number still
            // find an end.
            sql[0] = QStringLiteral("SELECT TOP ") + QString::number(m_resultsLimit) + line.mid(endOfNumber);
        }
    } else if (hasTop) {
        const QString padded = line + QLatin1Char(' ');
        const qsizetype endOfNumber = padded.indexOf(QLatin1Char(' '), 11);
        // With no limit the cap is removed: "SELECT TOP 1000 a" keeps what follows the space at 15
        // and becomes "SELECT a".
        sql[0] = QStringLiteral("SELECT ") + line.mid(endOfNumber + 1);
    }
}
