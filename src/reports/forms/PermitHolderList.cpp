#include "PermitHolderList.h"

#include "CvRunHandler.h"
#include "CvSqlDialect.h"

#include <QSqlQuery>

#include <optional>

namespace {
// Never a null text: the names are bound as values that a missing part compares equal to.
QString trimmedText(const QVariant& value)
{
    const QString text = value.toString().trimmed();
    return text.isNull() ? QStringLiteral("") : text;
}

// A condition and the values of its marks, in the order they appear.
struct TCondition
{
    QString Sql;
    QVariantList Values;
};

// Rows after a stored value of `column` in the index's order, where NULL comes first; with `tie`,
// also rows with that value that satisfy the tie.
TCondition after(const QString& column, const QVariant& value, const std::optional<TCondition>& tie)
{
    TCondition condition;
    if (value.isNull()) {
        condition.Sql = column + QStringLiteral(" IS NOT NULL");
        if (tie) {
            condition.Sql = QLatin1Char('(') + condition.Sql + QStringLiteral(" OR ") + tie->Sql + QLatin1Char(')');
            condition.Values = tie->Values;
        }
        return condition;
    }
    condition.Sql = column + QStringLiteral(" > ?");
    condition.Values << value;
    if (tie) {
        condition.Sql = QLatin1Char('(') + condition.Sql + QStringLiteral(" OR (") + column +
                        QStringLiteral(" = ? AND ") + tie->Sql + QStringLiteral("))");
        condition.Values << value << tie->Values;
    }
    return condition;
}
} // namespace

QString TPermitHolder::FullName() const
{
    QString name = LastName + QStringLiteral(", ") + FirstName + QLatin1Char(' ') + MiddleName;
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

TPermitHolderList::TPermitHolderList(QObject* parent) : QAbstractListModel(parent) {}

void TPermitHolderList::Clear()
{
    beginResetModel();
    m_holders.clear();
    m_after.reset();
    m_complete = true;
    m_seen.clear();
    m_seenLastName.clear();
    endResetModel();
}

void TPermitHolderList::SetBeginning(const QString& beginning)
{
    beginResetModel();
    m_beginning = beginning;
    // The full name is "LAST, FIRST MIDDLE": before a comma the text is the last name's beginning;
    // after it the last name is whole and the first name begins with the next word.
    const qsizetype comma = beginning.indexOf(QLatin1Char(','));
    m_typedComma = comma >= 0;
    m_lastBeginning = m_typedComma ? QString() : beginning;
    m_lastName = m_typedComma ? beginning.left(comma) : QString();
    QString rest = m_typedComma ? beginning.mid(comma + 1) : QString();
    if (rest.startsWith(QLatin1Char(' ')))
        rest.remove(0, 1);
    m_firstBeginning = rest.section(QLatin1Char(' '), 0, 0);
    m_holders.clear();
    m_after.reset();
    m_seen.clear();
    m_seenLastName.clear();
    m_complete = m_connection.isNull();
    if (!m_complete)
        m_holders = ReadMore();
    endResetModel();
}

int TPermitHolderList::Find(const TPermitHolder& holder) const
{
    // The list may show the person under another of the letter cases the names are stored in.
    const auto folded = [](const TPermitHolder& h) {
        return TCvSqlDialect::FoldedText(h.LastName + QChar(0x1f) + h.FirstName + QChar(0x1f) + h.MiddleName);
    };
    const QString wanted = folded(holder);
    for (qsizetype row = 0; row < m_holders.size(); ++row)
        if (folded(m_holders.at(row)) == wanted)
            return int(row);
    return -1;
}

int TPermitHolderList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_holders.size());
}

QVariant TPermitHolderList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_holders.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_holders.at(index.row()).FullName();
    return QVariant();
}

bool TPermitHolderList::canFetchMore(const QModelIndex& parent) const
{
    return m_fetchedByViews && !parent.isValid() && !m_complete;
}

void TPermitHolderList::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        ReadNextPage();
}

void TPermitHolderList::ReadNextPage()
{
    if (m_complete)
        return;
    const QList<TPermitHolder> added = ReadMore();
    if (added.isEmpty())
        return;
    beginInsertRows(QModelIndex(), int(m_holders.size()), int(m_holders.size() + added.size() - 1));
    m_holders += added;
    endInsertRows();
}

QList<TPermitHolder> TPermitHolderList::ReadMore()
{
    QList<TPermitHolder> added;
    try {
        while (added.isEmpty() && !m_complete)
            ReadPage(added);
    } catch (...) {
        // Called from views as they scroll: the list ends here, and the error is shown or reported
        // as every window handler's is.
        m_complete = true;
        ShowOrReportCurrentException();
    }
    return added;
}

QString TPermitHolderList::PageSql(QVariantList& values) const
{
    QStringList conditions;
    if (m_typedComma) {
        conditions << QStringLiteral("LNAME = ?");
        values << m_lastName;
        if (!m_firstBeginning.isEmpty()) {
            conditions << QStringLiteral("FNAME >= ?");
            values << m_firstBeginning;
        }
    } else if (m_lastBeginning.isEmpty()) {
        conditions << QStringLiteral("LNAME > ''");
    } else {
        conditions << QStringLiteral("LNAME >= ?");
        values << m_lastBeginning;
    }
    if (m_after) {
        // The bound alone lets the index start at the previous page's last row.
        conditions << QStringLiteral("LNAME >= ?");
        values << m_after->Last;
        const TCondition rest =
            after(QStringLiteral("LNAME"), m_after->Last,
                  after(QStringLiteral("FNAME"), m_after->First, after(QStringLiteral("MNAME"), m_after->Middle, {})));
        conditions << rest.Sql;
        values << rest.Values;
    }
    return QStringLiteral("SELECT DISTINCT TOP %1 LNAME, FNAME, MNAME FROM PERMITS WHERE ").arg(kPageSize) +
           conditions.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY LNAME, FNAME, MNAME");
}

void TPermitHolderList::ReadPage(QList<TPermitHolder>& added)
{
    QVariantList values;
    const QString sql = PageSql(values);
    m_connection->Connect();
    QSqlQuery query = m_connection->Execute(m_connection->Dialect().Translate(sql), values, true);
    int rows = 0;
    while (query.next()) {
        ++rows;
        m_after = TStoredNames{query.value(0), query.value(1), query.value(2)};
        const TPermitHolder holder{trimmedText(m_after->Last), trimmedText(m_after->First),
                                   trimmedText(m_after->Middle)};
        if (holder.LastName.isEmpty())
            continue;
        if (PastTheBeginning(holder)) {
            m_complete = true;
            return;
        }
        if (!holder.FullName().startsWith(m_beginning, Qt::CaseInsensitive))
            continue;
        // Names are one holder where their columns compare equal, as the report selects them.
        const QString lastName = TCvSqlDialect::FoldedText(holder.LastName);
        if (lastName != m_seenLastName) {
            m_seenLastName = lastName;
            m_seen.clear();
        }
        const QString key = TCvSqlDialect::FoldedText(holder.FirstName + QChar(0x1f) + holder.MiddleName);
        if (m_seen.contains(key))
            continue;
        m_seen.insert(key);
        added.append(holder);
    }
    if (rows < kPageSize)
        m_complete = true;
}

bool TPermitHolderList::PastTheBeginning(const TPermitHolder& holder) const
{
    if (m_typedComma)
        return !holder.FirstName.startsWith(m_firstBeginning, Qt::CaseInsensitive);
    return !holder.LastName.startsWith(m_lastBeginning, Qt::CaseInsensitive);
}
