#pragma once

#include "utFilterControl.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class TCvSqlDialect;

enum class TCvFilterType
{
    ftGroup,
    ftFilter,
    ftSearch
};
using TSetofFilterType = QSet<TCvFilterType>;

enum class TCvFilterNullOptions
{
    fnoIgnoreNulls,
    fnoIsNull_Only,
    fnoIsNotNull_Only,
    fnoIsNull_Or,
    fnoIsNotNull_Or
};

// The operator that joins a filter's condition to the text before it in a list.
enum class TCvFilterConjuction
{
    fcAnd,
    fcOr
};

// The separators of state texts.
inline constexpr QChar StateBlockStart = QChar(2);
inline constexpr QChar StateBlockEnd = QChar(3);
inline constexpr QChar StateEntrySeparator = QChar(31);

// "1" or "0".
QString BoolToStateStr(bool B);
// Boolean text as the state texts hold it: "0" false, any other integer true, and the words
// true and false in any case. Raises EConvertError for anything else.
bool StateStrToBool(const QString& Text);

// One condition on one column: its SQL, its summary line and its state text. Filters belong to a
// filter list, which owns them; the controls a filter is bound to (TFilterControl) are never owned.
class TFilter
{
public:
    using TNotifyEvent = std::function<void(TFilter*)>;

    explicit TFilter(const QString& sFieldName);
    virtual ~TFilter() = default;
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    virtual bool Modified() const { return m_modified; }
    virtual void SetModified(bool Value);
    virtual bool Enabled() const { return m_enabled; }
    virtual void SetEnabled(bool Value);

    // The condition for the WHERE clause, values written as the dialect reads them; empty when the
    // filter has nothing to say.
    virtual QString FilterStr(const TCvSqlDialect& Dialect) const = 0;
    virtual QString StateStr() const;
    void SetStateStr(const QString& Value);
    virtual QString Summary() const = 0;
    virtual bool SetStateValue(const QString& Name, const QString& Value);
    virtual QString DisplayText() const { return QString(); }

    virtual void UndoChanges();
    virtual void ResetValue() = 0;
    virtual void UpdateFromControls();
    virtual void UpdateControls();
    virtual void SetEnabledToDefault();
    virtual void SetGroupsEnabledToDefault(const QList<int>& GroupIndexes);
    virtual void SetEnabledCheckBoxToDefault(bool UseDefault);

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& Value);
    QString FieldTitle() const { return m_fieldTitle; }
    void SetFieldTitle(const QString& Value);
    bool DefaultEnabled() const { return m_defaultEnabled; }
    void SetDefaultEnabled(bool Value) { m_defaultEnabled = Value; }
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int Value) { m_groupIndex = Value; }
    bool Mask() const { return m_mask; }
    void SetMask(bool Value) { m_mask = Value; }
    TCvFilterNullOptions NullOption() const { return m_nullOption; }
    void SetNullOption(TCvFilterNullOptions Value) { m_nullOption = Value; }
    TCvFilterConjuction Conjunction() const { return m_conjunction; }
    void SetConjunction(TCvFilterConjuction Value) { m_conjunction = Value; }
    QString FilterStrPrefix() const { return m_filterStrPrefix; }
    void SetFilterStrPrefix(const QString& Value) { m_filterStrPrefix = Value; }
    QString FilterStrSuffix() const { return m_filterStrSuffix; }
    void SetFilterStrSuffix(const QString& Value) { m_filterStrSuffix = Value; }
    TCvFilterType FilterType() const { return m_filterType; }
    void SetFilterType(TCvFilterType Value) { m_filterType = Value; }
    TFilterControl* EnabledCheckBox() const { return m_enabledCheckBox; }
    void SetEnabledCheckBox(TFilterControl* Value) { m_enabledCheckBox = Value; }
    bool FilterInUse() const { return m_filterInUse; }
    void SetFilterInUse(bool Value) { m_filterInUse = Value; }
    bool LoadingState() const { return m_loadingState; }
    TNotifyEvent OnUpdateControls;
    TNotifyEvent OnUpdateFromControls;

    // The longest title ever given through SetFieldTitle, program-wide; summary lines align on it.
    static int TitleWidth();
    // FieldTitle padded to the common column, ": " and Text.
    QString FormatSummaryLine(const QString& Text) const;

protected:
    // Runs after a state text has been applied, while LoadingState is still true; may refuse the
    // loaded values by raising.
    virtual void StateLoaded() {}
    // T wrapped as NullOption says.
    QString ApplyNullOption(const QString& T) const;

private:
    bool m_oldEnabled = false;
    bool m_enabled = false;
    QString m_fieldName;
    QPointer<TFilterControl> m_enabledCheckBox;
    bool m_modified = false;
    TCvFilterNullOptions m_nullOption = TCvFilterNullOptions::fnoIgnoreNulls;
    TCvFilterType m_filterType = TCvFilterType::ftFilter;
    bool m_mask = false;
    int m_groupIndex = 0;
    TCvFilterConjuction m_conjunction = TCvFilterConjuction::fcAnd;
    QString m_fieldTitle;
    QString m_filterStrSuffix;
    QString m_filterStrPrefix;
    bool m_defaultEnabled = true;
    bool m_filterInUse = false;
    bool m_loadingState = false;
};

// A column filtered by a text or by a value picked in a lookup list. The custom edit holds a text
// or is a list; with UseLookupValue a list exchanges the current item's lookup value and shows its
// text.
class TStringFilter : public TFilter
{
public:
    explicit TStringFilter(const QString& sFieldName, const QString& sDefaultString = QString());

    void SetModified(bool Value) override;
    void SetEnabled(bool Value) override;
    QString FilterStr(const TCvSqlDialect& Dialect) const override;
    QString StateStr() const override;
    QString Summary() const override;
    bool SetStateValue(const QString& Name, const QString& Value) override;
    QString DisplayText() const override;
    void UndoChanges() override;
    void ResetValue() override;
    void UpdateFromControls() override;
    void UpdateControls() override;

    QString FieldString() const { return m_fieldString; }
    void SetFieldString(const QString& Value);
    QString DefaultString() const { return m_defaultString; }
    void SetDefaultString(const QString& Value) { m_defaultString = Value; }
    bool ExactMatch() const { return m_exactMatch; }
    void SetExactMatch(bool Value) { m_exactMatch = Value; }
    bool MultipleValues() const { return m_multipleValues; }
    void SetMultipleValues(bool Value) { m_multipleValues = Value; }
    bool UseQuotes() const { return m_useQuotes; }
    void SetUseQuotes(bool Value) { m_useQuotes = Value; }
    bool UseLookupValue() const { return m_useLookupValue; }
    void SetUseLookupValue(bool Value);
    QString DisplayValue() const { return m_displayValue; }
    void SetDisplayValue(const QString& Value) { m_displayValue = Value; }
    // The soundex check box's state when one is set.
    bool UseSoundex() const;
    void SetUseSoundex(bool Value);
    bool DefaultUseSoundex() const { return m_defaultUseSoundex; }
    void SetDefaultUseSoundex(bool Value) { m_defaultUseSoundex = Value; }
    TFilterControl* SoundexCheckBox() const { return m_soundexCheckBox; }
    void SetSoundexCheckBox(TFilterControl* Value) { m_soundexCheckBox = Value; }
    // A LIKE pattern holding "[VALUE]" where the value goes.
    QString FormatMask() const { return m_formatMask; }
    void SetFormatMask(const QString& Value) { m_formatMask = Value; }
    TFilterControl* CustomEdit() const { return m_customEdit; }
    void SetCustomEdit(TFilterControl* Value);
    bool CanSetControlProperties() const { return m_canSetControlProperties; }
    void SetCanSetControlProperties(bool Value) { m_canSetControlProperties = Value; }
    bool ExcludeIfEmpty() const { return m_excludeIfEmpty; }
    void SetExcludeIfEmpty(bool Value) { m_excludeIfEmpty = Value; }

private:
    QString m_oldString;
    QString m_fieldString;
    QString m_defaultString;
    bool m_exactMatch = true;
    bool m_useLookupValue = false;
    bool m_useQuotes = true;
    bool m_useSoundex = false;
    QPointer<TFilterControl> m_customEdit;
    QPointer<TFilterControl> m_lookupCombo;
    bool m_multipleValues = false;
    QString m_formatMask;
    QPointer<TFilterControl> m_soundexCheckBox;
    bool m_canSetControlProperties = true;
    bool m_defaultUseSoundex = false;
    bool m_excludeIfEmpty = true;
    QString m_displayValue;
};
