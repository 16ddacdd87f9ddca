/*
 * Turns a query's SQL lines into the statement sent to the back end. "&Name" macros are replaced
 * by their text, ":Name" parameters become "?" with their values collected in order, any order set
 * by SetOrderBy replaces the statement's own top-level ORDER BY, and a connected dialect
 * translates the result. SyncParams rebuilds the parameter list only when the text changed,
 * keeping the values of names it already knew. InternalOpen, ReadForward, CountRows and ExecSQL
 * all take this path, and a master link reopens the query with the master's field values. The
 * table class builds a SELECT * from its table, filter and order, and the stored-procedure class
 * calls a routine by name and shows its parameters as one row.
 */
#include "CvMSAccess.h"

#include "CvExceptions.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvStoredRoutines.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>

#include <algorithm>
#include <QSqlQuery>

namespace {
bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Walks SQL text outside literals, quoted names and comments, calling visit(position) at each
// place where a marker character starts a name; visit returns how far to skip.
template <typename Visit> QString rewriteMarked(const QString& text, QChar marker, Visit visit)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        // Quoted text is copied whole. Inside ' or " a doubled quote stays part of it ('it''s'),
        // while a [ ] name ends at its first ].
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (text[j] == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && text[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // For an unclosed quote j reaches n, so the rest of the text is copied and i becomes
            // n+1, which ends the loop.
            out += QStringView(text).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && text[i + 1] == QLatin1Char('-')) {
            // A line comment is copied up to its newline, and the newline itself then goes through
            // as an ordinary character.
            qsizetype j = text.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out += QStringView(text).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('*')) {
            // An unclosed block comment runs to the end of the text.
            qsizetype j = text.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(text).mid(i, j - i);
            i = j;
        } else if (c == marker && i + 1 < n && isIdentifierChar(text[i + 1]) &&
                   !(marker == QLatin1Char(':') && i > 0 && text[i - 1] == QLatin1Char(':'))) {
            // The name runs to the first character that is not a letter, digit or underscore, and
            // visit's text replaces marker and name together: in ":Id)" visit gets "Id" and ')'
            // follows.
            qsizetype j = i + 1;
            while (j < n && isIdentifierChar(text[j]))
                ++j;
            out += visit(text.mid(i + 1, j - i - 1));
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && text[i + 1] == QLatin1Char(':')) {
            // A cast such as x::int is copied as a unit, so its second colon is never read as a
            // parameter marker.
            out += QLatin1String("::");
            i += 2;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The position of the statement's last top-level ORDER BY, or -1.
qsizetype topLevelOrderBy(const QString& sql)
{
    qsizetype found = -1;
    int depth = 0;
    const QString upper = sql.toUpper();
    bool inLiteral = false;
    for (qsizetype i = 0; i < upper.size(); ++i) {
        const QChar c = upper[i];
        // Only single quotes are tracked, and a doubled quote flips the flag twice, so it stays
        // inside. Parentheses raise the depth, so an ORDER BY in a subquery or window clause is
        // skipped.
        if (c == QLatin1Char('\'')) {
            inLiteral = !inLiteral;
        } else if (inLiteral) {
            continue;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && upper.mid(i, 5) == QLatin1String("ORDER") &&
                   (i == 0 || !isIdentifierChar(upper[i - 1]))) {
            // ORDER counts only at a word start with BY after optional whitespace, and the last
            // such match wins: "SELECT a FROM t ORDER BY a" gives 16.
            qsizetype j = i + 5;
            while (j < upper.size() && upper[j].isSpace())
                ++j;
            if (upper.mid(j, 2) == QLatin1String("BY"))
                found = i;
        }
    }
    return found;
}
} // namespace

TCvCustomMSQuery::TCvCustomMSQuery(QObject* owner) : TCvDataSet(owner) {}

void TCvCustomMSQuery::SyncParams()
{
    const QString text = SQLText();
    // The text is parsed again only when the joined lines differ from the last text parsed.
    if (text == m_parsedText)
        return;
    QList<TParam> parsed;
    // The rewrite is used only to visit the names, and its output is dropped. Names are kept once
    // each, compared without case, in order of first appearance; a known name keeps its old TParam
    // and value. ":A, :a, :B" gives A, B.
    rewriteMarked(text, QLatin1Char(':'), [&](const QString& name) {
        const auto same = [&](const TParam& p) { return p.Name.compare(name, Qt::CaseInsensitive) == 0; };
        if (std::none_of(parsed.begin(), parsed.end(), same)) {
            const auto old = std::find_if(m_params.begin(), m_params.end(), same);
            parsed.append(old != m_params.end() ? *old : TParam{name, QVariant(), false});
        }
        return QString();
    });
    m_params = parsed;
    m_parsedText = text;
}

QList<TParam>& TCvCustomMSQuery::Params()
{
    SyncParams();
    return m_params;
}

// The pointer points into m_params, which is replaced when the SQL text changes.
TParam* TCvCustomMSQuery::FindParam(const QString& name)
{
    SyncParams();
    for (TParam& param : m_params)
        if (param.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &param;
    return nullptr;
}

TParam& TCvCustomMSQuery::ParamByName(const QString& name)
{
    if (TParam* param = FindParam(name))
        return *param;
    throw EDatabaseError(QStringLiteral("%1: Parameter '%2' not found").arg(Name(), name));
}

TMacro& TCvCustomMSQuery::MacroByName(const QString& name)
{
    for (TMacro& macro : m_macros)
        if (macro.Name.compare(name, Qt::CaseInsensitive) == 0)
            return macro;
    // An unknown name is added with an empty value, so this never raises.
    m_macros.append({name, QString()});
    return m_macros.last();
}

void TCvCustomMSQuery::SetOrderBy(const QString& orderBy)
{
    m_orderBy = orderBy;
}

QString TCvCustomMSQuery::UpdatingTable() const
{
    if (!m_updatingTable.isEmpty())
        return m_updatingTable;
    // This takes the first FROM in the whole text, even one in a subquery or comment. A dotted
    // name such as schema.table is accepted, and a FROM followed by a quoted or bracketed name
    // does not match.
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([A-Za-z_][\\w.]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = from.match(SQLText());
    return match.hasMatch() ? match.captured(1) : QString();
}

QString TCvCustomMSQuery::FinalSQL(QStringList* paramOrder)
{
    // Macros go in first, so ":Param" places in a macro's text are bound by the second pass. A
    // macro with no entry is removed.
    QString text = rewriteMarked(SQLText(), QLatin1Char('&'), [this](const QString& name) {
        for (const TMacro& macro : m_macros)
            if (macro.Name.compare(name, Qt::CaseInsensitive) == 0)
                return macro.Value;
        return QString();
    });
    // Each occurrence is listed, repeats included, because each "?" needs its own value: ":A = :A"
    // gives [A, A].
    if (paramOrder)
        paramOrder->clear();
    text = rewriteMarked(text, QLatin1Char(':'), [paramOrder](const QString& name) {
        if (paramOrder)
            paramOrder->append(name);
        return QStringLiteral("?");
    });
    // Everything from the existing top-level ORDER BY onward is cut before the set order is
    // appended.
    if (!m_orderBy.trimmed().isEmpty()) {
        const qsizetype existing = topLevelOrderBy(text);
        if (existing >= 0)
            text.truncate(existing);
        text = text.trimmed() + QStringLiteral("\nORDER BY ") + m_orderBy;
    }
    // Without a live connection the text is returned untranslated.
    if (Connection() && Connection()->Connected())
        return Connection()->Dialect().Translate(text);
    return text;
}

QString TCvCustomMSQuery::PreparedSQL(QVariantList& values, bool ordered)
{
    if (!Connection())
        throw EDatabaseError(QStringLiteral("%1: No connection").arg(Name()));
    // The connection is made before FinalSQL so that the dialect translation applies.
    Connection()->Connect();
    SyncParams();
    QStringList order;
    // The set order is cleared only for this call. The guard puts it back even when FinalSQL or
    // ParamByName raises.
    const QString orderBy = m_orderBy;
    if (!ordered)
        m_orderBy.clear();
    const auto restoreOrder = qScopeGuard([this, &orderBy] { m_orderBy = orderBy; });
    const QString sql = FinalSQL(&order);
    values.clear();
    // Params come from the untranslated SQL text, so a ":Name" that only a macro brings in makes
    // ParamByName raise.
    for (const QString& name : order)
        values.append(ParamByName(name).Value);
    return sql;
}

void TCvCustomMSQuery::InternalOpen(QList<FetchedField>& fields, TCvRowStore& rows)
{
    QVariantList values;
    const QString sql = PreparedSQL(values);
    QSqlQuery query = Connection()->Execute(sql, values, true);
    FetchFrom(query, fields, rows);
}

int TCvCustomMSQuery::ReadForward(const std::function<void(const QStringList& fieldNames)>& onFields,
                                  const std::function<bool(const QList<QVariant>& values)>& onRow)
{
    QVariantList values;
    const QString sql = PreparedSQL(values);
    QSqlQuery query = Connection()->Execute(sql, values, true);
    return ReadRowsFrom(query, onFields, onRow);
}

int TCvCustomMSQuery::CountRows()
{
    QVariantList values;
    const QString sql = PreparedSQL(values, false);
    // The unordered statement becomes a derived table named counted; no answer row gives 0.
    QSqlQuery query = Connection()->Execute(
        QStringLiteral("SELECT COUNT(*) FROM (\n") + sql + QStringLiteral("\n) counted"), values, true);
    return query.next() ? query.value(0).toInt() : 0;
}

int TCvCustomMSQuery::ExecSQL()
{
    if (!Connection())
        throw EDatabaseError(QStringLiteral("%1: No connection").arg(Name()));
    Connection()->Connect();
    SyncParams();
    QStringList order;
    // Unlike the count, this statement keeps the order set by SetOrderBy.
    const QString sql = FinalSQL(&order);
    QVariantList values;
    for (const QString& name : order)
        values.append(ParamByName(name).Value);
    return Connection()->Run(sql, values);
}

void TCvCustomMSQuery::SetMasterSource(TCvDataSet* master, const QString& masterFields)
{
    // The old master's listeners are removed first, so its moves no longer reopen this query.
    if (m_master) {
        m_master->RemoveScrollListener(m_masterListener);
        m_master->RemoveScrollListener(m_masterLeaving);
    }
    m_master = master;
    // Empty pieces are dropped; MasterMoved trims each name.
    m_masterFields = masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (master) {
        m_masterListener = master->AddScrollListener([this] { MasterMoved(); });
        // A pending edit of this detail is saved before the master leaves its row; a failed save
        // keeps the master where it is.
        m_masterLeaving = master->AddBeforeScrollListener([this] {
            if (Active())
                CheckBrowseMode();
        });
    }
}

void TCvCustomMSQuery::MasterMoved()
{
    // A master that is gone or closed closes the detail instead of opening it.
    if (!m_master || !m_master->Active()) {
        Close();
        return;
    }
    for (const QString& name : m_masterFields) {
        const TField* field = m_master->FindField(name.trimmed());
        // A master field that is missing sets the parameter to null, and a name with no parameter
        // is skipped.
        if (TParam* param = FindParam(name.trimmed()))
            param->Value = field ? field->Value() : QVariant();
    }
    Close();
    Open();
}

// ---- TCvMSTable ----

QString TCvMSTable::FinalSQL() const
{
    // Table name, filter and order are inserted exactly as written, without quoting.
    QString sql = QStringLiteral("SELECT * FROM ") + m_tableName;
    if (!m_filter.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + m_filter;
    if (!m_orderFields.trimmed().isEmpty()) {
        QString order = m_orderFields;
        // ";"-separated fields become a comma list: "A;B" gives "ORDER BY A,B".
        order.replace(QLatin1Char(';'), QLatin1Char(','));
        sql += QStringLiteral(" ORDER BY ") + order;
    }
    return Connection() && Connection()->Connected() ? Connection()->Dialect().Translate(sql) : sql;
}

void TCvMSTable::InternalOpen(QList<FetchedField>& fields, TCvRowStore& rows)
{
    if (!Connection())
        throw EDatabaseError(QStringLiteral("%1: No connection").arg(Name()));
    Connection()->Connect();
    QSqlQuery query = Connection()->Execute(FinalSQL(), {}, true);
    FetchFrom(query, fields, rows);
}

// ---- TCvMSStoredProc ----

TParam& TCvMSStoredProc::ParamByName(const QString& name)
{
    // A leading '@' is stripped, so "@Id" and "Id" name the same parameter; an unknown name is
    // added with a null value.
    QString plain = name;
    if (plain.startsWith(QLatin1Char('@')))
        plain.remove(0, 1);
    for (TParam& param : m_params)
        if (param.Name.compare(plain, Qt::CaseInsensitive) == 0)
            return param;
    m_params.append({plain, QVariant(), false});
    return m_params.last();
}

void TCvMSStoredProc::ExecProc()
{
    if (!Connection())
        throw EDatabaseError(QStringLiteral("%1: No connection").arg(Name()));
    // RETURN_VALUE is not passed to the routine; it only receives the result.
    QVariantMap values;
    for (const TParam& param : m_params)
        if (param.Name.compare(QLatin1String("RETURN_VALUE"), Qt::CaseInsensitive) != 0)
            values.insert(param.Name, param.Value);
    const QVariant result = TCvStoredRoutines::Call(m_name, Connection()->Db(), values);
    // The map's entries after the call are written back, and names not yet known are added.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ParamByName(it.key()).Value = it.value();
    ParamByName(QStringLiteral("RETURN_VALUE")).Value = result;
}

void TCvMSStoredProc::InternalOpen(QList<FetchedField>& fields, TCvRowStore& rows)
{
    ExecProc();
    // ExecProc has already added RETURN_VALUE, so it becomes a column. Each column is typed by its
    // parameter's current value, and the one row holds those values.
    for (const TParam& param : m_params)
        fields.append({param.Name, param.Value.metaType()});
    rows = TCvRowStore(static_cast<int>(m_params.size()));
    QVariant* row = rows.AppendRow();
    for (int i = 0; i < m_params.size(); ++i)
        row[i] = m_params[i].Value;
}
