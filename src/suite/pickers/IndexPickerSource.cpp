/*
 * Reads index records for the pickers through the suite's database classes. The constructor
 * connects once and keeps one read-only query. Search and Find each close that query, set its SQL
 * and parameters, and hand over to Read. Read opens the query, turns each row into a TIndexRecord
 * and closes it again. Persons come from MNI joined to a single current MNI_ADD row; businesses
 * come from MBI alone, which carries its own address columns.
 */
#include "IndexPickerSource.h"

#include "CvConfigInfo.h"
#include "CvMSAccess.h"
#include "CvRegionalSettings.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"

namespace {
// The current address joins as one row even when a person has more than one marked current.
const QString kNamesSelect =
    QStringLiteral("SELECT TOP %1 m.ECSOID AS NUMBER, m.LNAME, m.FNAME, m.MNAME, m.DOB, m.SEX,\n"
                   "  a.HOUSENU, a.QUAD, a.STREET, a.HOUSESU, a.CITY, a.STATE\n"
                   "FROM MNI m LEFT JOIN MNI_ADD a ON a.ECSOID = m.ECSOID AND a.CURRENTADD = 1\n"
                   "  AND a.UNIQUEKEY = (SELECT MAX(b.UNIQUEKEY) FROM MNI_ADD b WHERE b.ECSOID = m.ECSOID "
                   "AND b.CURRENTADD = 1)\n");
// %1 takes the row limit, as it does in kNamesSelect.
const QString kBusinessesSelect =
    QStringLiteral("SELECT TOP %1 ECSOBID AS NUMBER, BUSINESS, DBA, HOUSENU, QUAD, STREET, HOUSESU, CITY, STATE\n"
                   "FROM MBI\n");

// Parts are trimmed and blank parts dropped, so missing fields leave no doubled separators: {"12",
// "", "MAIN", ""} gives "12 MAIN".
QString joined(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            kept.append(part.trimmed());
    return kept.join(separator);
}
} // namespace

TIndexPickerSource::TIndexPickerSource(TIndexKind kind)
    : m_kind(kind), m_config(std::make_unique<TCvConfigInfo>()), m_db(std::make_unique<TCvSQLDatabase>()),
      m_query(std::make_unique<TCvMSQuery>())
{
    // The configuration and the program name must be set before Connect, which picks the
    // connection from them. The query is bound only once the connection exists.
    m_db->SetCvConfigInfo(m_config.get());
    m_db->SetProgramName(ProgramId(kind));
    m_db->Connect();
    m_query->SetConnection(m_db.get());
    m_query->SetReadOnly(true);
}

TIndexPickerSource::~TIndexPickerSource() = default;

QString TIndexPickerSource::ProgramId(TIndexKind kind)
{
    // The index kind maps to the program ID "MNI" or "MBI".
    return kind == TIndexKind::Names ? QStringLiteral("MNI") : QStringLiteral("MBI");
}

QList<TIndexRecord> TIndexPickerSource::Search(const QString& text, int limit)
{
    const QString typed = text.trimmed();
    // A blank text or a limit below one returns empty without running a query.
    if (typed.isEmpty() || limit <= 0)
        return {};
    // Each LIKE pattern is typed text passed through the dialect's LikeEscape, followed by %, so
    // it matches as a prefix. The clause after each LIKE is the dialect's escape clause.
    const TCvSqlDialect dialect = m_db->Dialect();
    const QString escape = dialect.LikeEscapeClause();
    m_query->Close();
    if (m_kind == TIndexKind::Names) {
        const qsizetype comma = typed.indexOf(QLatin1Char(','));
        // Worked case: "SMITH, JOHN A" gives last "SMITH" and given "JOHN A". Without a comma, the
        // whole text is the last name and given is empty.
        const QString last = (comma < 0 ? typed : typed.left(comma)).trimmed();
        const QString given = comma < 0 ? QString() : typed.mid(comma + 1).trimmed();
        // A name as the picker shows it ("LAST, FIRST MIDDLE") finds its record: what follows the
        // first name's blank is the middle name, unless the first name itself holds a blank.
        const qsizetype blank = given.indexOf(QLatin1Char(' '));
        // With "SMITH, JOHN A", Last binds "SMITH%", Given binds "JOHN A%", First binds "JOHN" and
        // Middle binds "A%". A record with FNAME "JOHN" and MNAME "ALAN" matches through the
        // second branch. With no comma, Given is "%", which matches any first name, null included,
        // through COALESCE. The number is matched against the whole typed text, not the last name.
        m_query->SetSQLText(kNamesSelect.arg(limit) +
                            QStringLiteral("WHERE (m.LNAME LIKE :Last %1 OR m.ECSOID LIKE :Number %1)\n"
                                           "  AND (COALESCE(m.FNAME, '') LIKE :Given %1\n"
                                           "       OR (m.FNAME = :First AND COALESCE(m.MNAME, '') LIKE "
                                           ":Middle %1))\n"
                                           "ORDER BY m.LNAME, m.FNAME, m.MNAME, m.ECSOID")
                                .arg(escape));
        m_query->ParamByName(QStringLiteral("Last")).SetAsString(dialect.LikeEscape(last) + QLatin1Char('%'));
        m_query->ParamByName(QStringLiteral("Number")).SetAsString(dialect.LikeEscape(typed) + QLatin1Char('%'));
        m_query->ParamByName(QStringLiteral("Given")).SetAsString(dialect.LikeEscape(given) + QLatin1Char('%'));
        // First is compared with = and not LIKE, so it gets no escaping and must equal FNAME
        // exactly.
        m_query->ParamByName(QStringLiteral("First")).SetAsString(blank < 0 ? given : given.left(blank));
        m_query->ParamByName(QStringLiteral("Middle"))
            .SetAsString(dialect.LikeEscape(blank < 0 ? QString() : given.mid(blank + 1).trimmed()) + QLatin1Char('%'));
    } else {
        m_query->SetSQLText(
            kBusinessesSelect.arg(limit) +
            QStringLiteral("WHERE BUSINESS LIKE :Name %1 OR DBA LIKE :Name %1 OR ECSOBID LIKE :Name %1\n"
                           "ORDER BY BUSINESS, ECSOBID")
                .arg(escape));
        // One parameter serves all three LIKEs, so the name, the doing-business-as name or the
        // number may start with the text.
        m_query->ParamByName(QStringLiteral("Name")).SetAsString(dialect.LikeEscape(typed) + QLatin1Char('%'));
    }
    return Read();
}

std::optional<TIndexRecord> TIndexPickerSource::Find(const QString& number)
{
    m_query->Close();
    // The match on the number is exact, and TOP 1 keeps at most one row.
    m_query->SetSQLText(m_kind == TIndexKind::Names
                            ? kNamesSelect.arg(1) + QStringLiteral("WHERE m.ECSOID = :Number")
                            : kBusinessesSelect.arg(1) + QStringLiteral("WHERE ECSOBID = :Number"));
    m_query->ParamByName(QStringLiteral("Number")).Value = number.trimmed();
    const QList<TIndexRecord> found = Read();
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QList<TIndexRecord> TIndexPickerSource::Read()
{
    m_query->Open();
    QList<TIndexRecord> records;
    // Space is reserved for the number of rows the opened query reports.
    records.reserve(m_query->RecordCount());
    const auto text = [this](const char* field) { return m_query->FieldByName(QLatin1String(field)).AsString(); };
    for (m_query->First(); !m_query->Eof(); m_query->Next()) {
        TIndexRecord record;
        record.number = text("NUMBER").trimmed();
        const QString street =
            joined({text("HOUSENU"), text("QUAD"), text("STREET"), text("HOUSESU")}, QStringLiteral(" "));
        // Worked case: house number "12", street "MAIN" and no city or state give "12 MAIN", with
        // no trailing comma.
        record.address =
            joined({street, joined({text("CITY"), text("STATE")}, QStringLiteral(" "))}, QStringLiteral(", "));
        if (m_kind == TIndexKind::Names) {
            // The name reads "LAST, FIRST MIDDLE". With no first or middle name, it is just
            // "LAST".
            record.name = joined({text("LNAME"), joined({text("FNAME"), text("MNAME")}, QStringLiteral(" "))},
                                 QStringLiteral(", "));
            // An invalid date of birth, such as a null one, leaves only the sex. Two blanks
            // separate the two fields.
            const QDateTime born = m_query->FieldByName(QStringLiteral("DOB")).AsDateTime();
            record.details = joined(
                {born.isValid() ? TCvRegionalSettings::Instance().FormatDate(born.date()) : QString(), text("SEX")},
                QStringLiteral("  "));
        } else {
            record.name = text("BUSINESS").trimmed();
            record.details = text("DBA").trimmed();
        }
        records.append(record);
    }
    // The query is closed so the next Search or Find starts from a closed query.
    m_query->Close();
    return records;
}
