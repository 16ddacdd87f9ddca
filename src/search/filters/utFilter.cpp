/*
 * Builds SQL conditions, summary lines and saved state text for column filters, and moves their
 * values between the filter objects and their bound controls. TFilter keeps the enabled flag, the
 * state to undo to and the null-option wrapping. TStringFilter adds a text value that becomes an
 * equality, prefix LIKE, soundex, format-mask or IN condition. Setters mark the filter modified,
 * and SetModified(false) takes the current values as the point UndoChanges returns to. SetStateStr
 * splits a state text into name=value entries, hands each to the virtual SetStateValue, then calls
 * StateLoaded.
 */
#include "utFilter.h"

#include "_stdlib.h"
#include "CvExceptions.h"
#include "CvSqlDialect.h"

namespace {
// Length of the longest title seen by SetFieldTitle across all filters; it only grows, so every
// filter's summary line pads to one column.
int g_titleWidth = 0;

const QString& ValueToken()
{
    static const QString token = QStringLiteral("[VALUE]");
    return token;
}

// The items of a ready-made list for IN: separated by commas, each either bare or already a
// string literal (which may hold commas of its own).
QStringList InListItems(const QString& values)
{
    QStringList items;
    const qsizetype n = values.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && values[i].isSpace())
            ++i;
        QString item;
        // A quoted item runs to the next single quote, and a doubled quote inside it is one quote.
        // For example 'O''Brien', 12 gives O'Brien and 12. An unclosed quote takes the rest of the
        // text.
        if (i < n && values[i] == u'\'') {
            for (++i; i < n; ++i) {
                if (values[i] == u'\'') {
                    if (i + 1 < n && values[i + 1] == u'\'') {
                        item += QLatin1Char('\'');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += values[i];
            }
            // Whatever follows the closing quote up to the comma belongs to no item.
            while (i < n && values[i] != u',')
                ++i;
            items << item;
        } else {
            // A bare item ends at the next comma and is trimmed. Blank items, as in a,,b, are
            // dropped, while an empty quoted item '' is kept.
            const qsizetype comma = values.indexOf(QLatin1Char(','), i);
            item = values.mid(i, (comma < 0 ? n : comma) - i).trimmed();
            i = comma < 0 ? n : comma;
            if (!item.isEmpty())
                items << item;
        }
        // Steps past the comma, or past the end, which ends the loop.
        ++i; // the comma
    }
    return items;
}

// Every item goes in as a string literal, numbers too: the server reads a literal as the column's
// type, so a number keeps its leading zeros against a text column (and PostgreSQL compares it with
// citext at all) while an integer column still gets a number. An empty list matches nothing.
QString InList(const QString& values)
{
    QStringList items;
    for (const QString& item : InListItems(values))
        items << TCvSqlDialect::QuotedString(item);
    // IN (NULL) keeps the parentheses non-empty and is true for no row.
    return items.isEmpty() ? QStringLiteral("NULL") : items.join(QStringLiteral(", "));
}
} // namespace

QString BoolToStateStr(bool B)
{
    return B ? QStringLiteral("1") : QStringLiteral("0");
}

bool StateStrToBool(const QString& Text)
{
    bool isInteger = false;
    // Integer text is tried first, so " 2 " is true and "0" false. The word comparisons below are
    // not trimmed, so " true" raises.
    const qlonglong number = Text.trimmed().toLongLong(&isInteger);
    if (isInteger)
        return number != 0;
    if (Text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (Text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(Text));
}

// --- TFilter ---

TFilter::TFilter(const QString& sFieldName) : m_fieldName(sFieldName), m_fieldTitle(sFieldName) {}

void TFilter::SetModified(bool Value)
{
    // Clearing the flag commits: the current enabled state becomes the one UndoChanges restores.
    // Overrides commit their own values the same way.
    m_modified = Value;
    if (!Value)
        m_oldEnabled = m_enabled;
}

void TFilter::SetEnabled(bool Value)
{
    m_enabled = Value;
    // Marks the filter modified even when the value did not change.
    SetModified(true);
}

QString TFilter::StateStr() const
{
    return QStringLiteral("Enabled=") + BoolToStateStr(Enabled());
}

void TFilter::SetStateStr(const QString& Value)
{
    // Keeps LoadingState true for the whole load and clears it even when SetStateValue or
    // StateLoaded raises.
    struct LoadingGuard
    {
        bool& flag;
        explicit LoadingGuard(bool& f) : flag(f) { flag = true; }
        ~LoadingGuard() { flag = false; }
    } guard(m_loadingState);

    // Characters 2 and 3 nest, so a value holding a whole block of its own stays one entry.
    QStringList entries;
    QString entry;
    int depth = 0;
    for (const QChar c : Value) {
        if (c == StateBlockStart)
            ++depth;
        else if (c == StateBlockEnd)
            --depth;
        // Only a separator outside any block splits entries; empty entries from doubled separators
        // are skipped.
        if (c == StateEntrySeparator && depth == 0) {
            if (!entry.isEmpty())
                entries << entry;
            entry.clear();
        } else {
            entry += c;
        }
    }
    if (!entry.isEmpty())
        entries << entry;

    QStringList names;
    QStringList values;
    for (const QString& e : entries) {
        const qsizetype equals = e.indexOf(QLatin1Char('='));
        // An entry with no '=' gets an empty name and the whole entry as its value.
        names << (equals < 0 ? QString() : e.left(equals));
        values << (equals < 0 ? e : e.mid(equals + 1));
    }
    // As a name=value list reads: every entry of one name gets the value of its first entry.
    for (const QString& name : names) {
        qsizetype first = 0;
        while (names.at(first).compare(name, Qt::CaseInsensitive) != 0)
            ++first;
        // Runs once per entry, duplicates included. Names SetStateValue does not know return false
        // and are ignored.
        SetStateValue(name, values.at(first));
    }
    // Called only after every entry is applied, so an override sees the whole loaded state.
    StateLoaded();
}

bool TFilter::SetStateValue(const QString& Name, const QString& Value)
{
    if (Name.compare(QLatin1String("Enabled"), Qt::CaseInsensitive) == 0) {
        // A value that is neither an integer nor true/false raises here. Entries already applied
        // stay applied.
        SetEnabled(StateStrToBool(Value));
        return true;
    }
    return false;
}

void TFilter::UndoChanges()
{
    // SetEnabled marks the filter modified, so SetModified(false) must follow to clear the flag
    // and commit the restored state again.
    SetEnabled(m_oldEnabled);
    SetModified(false);
}

void TFilter::UpdateFromControls()
{
    // The hook runs before the check box is read, so it can adjust the controls first.
    if (OnUpdateFromControls)
        OnUpdateFromControls(this);
    // Without a check box, Enabled and FilterInUse are left as they are.
    if (m_enabledCheckBox) {
        SetEnabled(m_enabledCheckBox->IsChecked());
        m_filterInUse = Enabled();
    }
}

void TFilter::UpdateControls()
{
    if (OnUpdateControls)
        OnUpdateControls(this);
    // A filter not in use leaves its check box as it stands.
    if (m_enabledCheckBox && m_filterInUse)
        m_enabledCheckBox->SetChecked(Enabled(), false);
}

void TFilter::SetEnabledToDefault()
{
    SetEnabled(m_defaultEnabled);
}

void TFilter::SetGroupsEnabledToDefault(const QList<int>& GroupIndexes)
{
    for (const int index : GroupIndexes) {
        // Resets the filter when its group appears anywhere in the list.
        if (index == m_groupIndex)
            SetEnabledToDefault();
    }
}

void TFilter::SetEnabledCheckBoxToDefault(bool UseDefault)
{
    if (m_enabledCheckBox)
        m_enabledCheckBox->SetChecked(UseDefault && m_defaultEnabled, true);
}

void TFilter::SetFieldName(const QString& Value)
{
    m_fieldName = Value;
    // The constructor sets both name and title, so the title follows the name here only after it
    // was set empty.
    if (m_fieldTitle.isEmpty())
        m_fieldTitle = m_fieldName;
}

void TFilter::SetFieldTitle(const QString& Value)
{
    m_fieldTitle = Value;
    // A title given some other way, through the constructor or SetFieldName, never widens the
    // column.
    g_titleWidth = std::max(g_titleWidth, static_cast<int>(Value.size()));
}

int TFilter::TitleWidth()
{
    return g_titleWidth;
}

QString TFilter::FormatSummaryLine(const QString& Text) const
{
    // Pads to the widest title plus two blanks. With widest 10 and title Name (4), that is 8
    // blanks, then ": ". A title wider than the recorded width gets no padding, because the count
    // is clamped at 0.
    return m_fieldTitle + Blanks(std::max(0, g_titleWidth - static_cast<int>(m_fieldTitle.size()) + 2)) +
           QStringLiteral(": ") + Text;
}

QString TFilter::ApplyNullOption(const QString& T) const
{
    switch (m_nullOption) {
    // The _Only options drop T and keep only the null test; the _Or options accept rows matching T
    // or the null test.
    case TCvFilterNullOptions::fnoIgnoreNulls:
        return T;
    case TCvFilterNullOptions::fnoIsNull_Only:
        return QStringLiteral("(") + m_fieldName + QStringLiteral(" IS NULL)");
    case TCvFilterNullOptions::fnoIsNotNull_Only:
        return QStringLiteral("(") + m_fieldName + QStringLiteral(" IS NOT NULL)");
    case TCvFilterNullOptions::fnoIsNull_Or:
        return QStringLiteral("(") + T + QStringLiteral(" OR (") + m_fieldName + QStringLiteral(" IS NULL))");
    case TCvFilterNullOptions::fnoIsNotNull_Or:
        return QStringLiteral("(") + T + QStringLiteral(" OR (") + m_fieldName + QStringLiteral(" IS NOT NULL))");
    }
    return T;
}

// --- TStringFilter ---

TStringFilter::TStringFilter(const QString& sFieldName, const QString& sDefaultString)
    : TFilter(sFieldName), m_oldString(sDefaultString), m_fieldString(sDefaultString), m_defaultString(sDefaultString)
{
}

void TStringFilter::SetModified(bool Value)
{
    // The base commits Enabled first, then the text is committed, so UndoChanges restores both.
    TFilter::SetModified(Value);
    if (!Value)
        m_oldString = m_fieldString;
}

void TStringFilter::SetEnabled(bool Value)
{
    TFilter::SetEnabled(Value);
    // Keeps the edit's enabled state in step, unless the filter may not touch control properties.
    if (m_customEdit && m_canSetControlProperties)
        m_customEdit->SetEnabled(Enabled());
}

QString TStringFilter::FilterStr(const TCvSqlDialect& Dialect) const
{
    const QString& F = FieldName();
    const QString& S = m_fieldString;
    const bool soundex = UseSoundex();
    // An empty value yields no condition unless ExactMatch is on and ExcludeIfEmpty is off. That
    // one case builds an empty-value test below. This early return carries no prefix, suffix or
    // parentheses.
    if (S.isEmpty() && (m_excludeIfEmpty || !m_exactMatch))
        return QString();

    QString text;
    if (!m_formatMask.isEmpty()) {
        // A % or _ in the value is a wildcard, as it always was for the clerks who type one.
        QString pattern = m_formatMask;
        // Every [VALUE] is replaced. An empty value matches anything in its place: the mask
        // [VALUE]-A with no value becomes %-A. This branch and the IN branch skip the null option.
        pattern.replace(ValueToken(), S.isEmpty() ? QStringLiteral("%") : S);
        text = Dialect.LikeCondition(F, TCvSqlDialect::QuotedString(Dialect.SearchPattern(pattern)));
    } else if (m_multipleValues) {
        // S is read as a comma list: 01, 'A,B' gives the two items 01 and A,B, each quoted by
        // QuotedString.
        text = F + QStringLiteral(" IN (") + InList(S) + QLatin1Char(')');
    } else {
        if (S.isEmpty()) {
            if (soundex)
                text = QStringLiteral("(") + F + QStringLiteral(" LIKE '%') OR (") + F + QStringLiteral(" IS NULL)");
            else if (m_useQuotes)
                text = QStringLiteral("(") + F + QStringLiteral(" = '') or (") + F + QStringLiteral(" IS NULL)");
            else
                text = F + QStringLiteral(" IS NULL");
        } else {
            // Prefix matching applies only when neither soundex nor exact match is set; the value
            // gets % appended, so Smi matches values starting with Smi.
            const bool prefixMatch = !soundex && !m_exactMatch;
            QString R;
            if (prefixMatch)
                // A % or _ the clerk types is a wildcard; the value stays inside its literal.
                R = TCvSqlDialect::QuotedString(Dialect.SearchPattern(S + QLatin1Char('%')));
            else
                // Written as a literal even without UseQuotes: a bare value could become SQL, and a
                // bare number fails against citext and loses leading zeros against SQLite text.
                R = TCvSqlDialect::QuotedString(S);
            // Soundex takes precedence over exact match when both are set. R is then the plain
            // literal, not a pattern.
            if (soundex)
                text = QStringLiteral("SOUNDEX(") + F + QStringLiteral(") = SOUNDEX(") + R + QLatin1Char(')');
            else if (m_exactMatch)
                text = F + QStringLiteral(" = ") + R;
            else
                text = Dialect.LikeCondition(F, R);
        }
        // Also wraps the empty-value tests: F IS NULL with fnoIsNotNull_Or becomes (F IS NULL OR
        // (F IS NOT NULL)).
        text = ApplyNullOption(text);
    }
    // Prefix and suffix are joined to the condition with no spacing, inside one pair of
    // parentheses.
    return QStringLiteral("(") + FilterStrPrefix() + text + FilterStrSuffix() + QLatin1Char(')');
}

QString TStringFilter::StateStr() const
{
    // A value holding separator characters must carry its own block marks to stay one entry when
    // SetStateStr reads it back.
    return TFilter::StateStr() + StateEntrySeparator + QStringLiteral("FieldString=") + m_fieldString +
           StateEntrySeparator + QStringLiteral("UseSoundex=") + BoolToStateStr(UseSoundex());
}

QString TStringFilter::Summary() const
{
    // The same test as FilterStr: an empty value shows a line only when it takes part in the
    // condition.
    if (m_fieldString.isEmpty() && !(!m_excludeIfEmpty && m_exactMatch))
        return QString();
    QString text = DisplayText();
    if (UseSoundex())
        text += QStringLiteral(" (soundex)");
    return FormatSummaryLine(text);
}

bool TStringFilter::SetStateValue(const QString& Name, const QString& Value)
{
    if (TFilter::SetStateValue(Name, Value))
        return true;
    if (Name.compare(QLatin1String("FieldString"), Qt::CaseInsensitive) == 0) {
        SetFieldString(Value);
        return true;
    }
    if (Name.compare(QLatin1String("UseSoundex"), Qt::CaseInsensitive) == 0) {
        SetUseSoundex(StateStrToBool(Value));
        return true;
    }
    return false;
}

QString TStringFilter::DisplayText() const
{
    // With no edit, or an edit that is a list, the stored display value is shown instead.
    if (!m_customEdit || !m_customEdit->HoldsText())
        return m_displayValue;
    return m_customEdit->Text();
}

void TStringFilter::UndoChanges()
{
    // The text goes back first. The base then restores Enabled, and its SetModified(false),
    // through this class's override, commits both.
    SetFieldString(m_oldString);
    TFilter::UndoChanges();
}

void TStringFilter::ResetValue()
{
    // Leaves Enabled alone and leaves the filter marked modified.
    SetFieldString(m_defaultString);
    SetUseSoundex(m_defaultUseSoundex);
}

void TStringFilter::UpdateFromControls()
{
    TFilter::UpdateFromControls();
    if (m_customEdit) {
        // With UseLookupValue the value comes only from a list that SetUseLookupValue accepted. A
        // list without that setting updates nothing.
        if (m_useLookupValue) {
            if (m_lookupCombo)
                SetFieldString(m_lookupCombo->LookupValue());
        } else if (m_customEdit->HoldsText()) {
            SetFieldString(m_customEdit->Text());
        }
    }
    if (m_soundexCheckBox)
        SetUseSoundex(m_soundexCheckBox->IsChecked());
}

void TStringFilter::UpdateControls()
{
    TFilter::UpdateControls();
    // The base has already set the enabled box; only this filter's own controls are held back.
    if (!m_canSetControlProperties)
        return;
    if (m_customEdit) {
        if (m_useLookupValue) {
            if (m_lookupCombo)
                m_lookupCombo->SelectLookupValue(m_fieldString);
        } else {
            m_customEdit->SetText(m_fieldString);
        }
    }
    if (m_soundexCheckBox)
        m_soundexCheckBox->SetChecked(UseSoundex(), true);
}

void TStringFilter::SetFieldString(const QString& Value)
{
    m_fieldString = Value;
    SetModified(true);
}

void TStringFilter::SetUseLookupValue(bool Value)
{
    // The list is chosen when this is called, so a custom edit set afterwards is not picked up
    // until it is called again.
    m_lookupCombo = Value && m_customEdit && m_customEdit->IsList() ? m_customEdit.data() : nullptr;
    m_useLookupValue = Value;
}

bool TStringFilter::UseSoundex() const
{
    // A bound check box decides; m_useSoundex counts only when there is none.
    return m_soundexCheckBox ? m_soundexCheckBox->IsChecked() : m_useSoundex;
}

void TStringFilter::SetUseSoundex(bool Value)
{
    // With a check box bound, the value goes only to the box, and the filter is not marked
    // modified.
    if (m_soundexCheckBox) {
        m_soundexCheckBox->SetChecked(Value, true);
        return;
    }
    m_useSoundex = Value;
    SetModified(true);
}

void TStringFilter::SetCustomEdit(TFilterControl* Value)
{
    m_customEdit = Value;
    // The new edit takes the filter's enabled state at once; its text is filled only by
    // UpdateControls.
    if (Value && m_canSetControlProperties)
        Value->SetEnabled(Enabled());
}
