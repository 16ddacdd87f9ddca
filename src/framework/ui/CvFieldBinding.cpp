#include "CvFieldBinding.h"

#include "CvRegionalSettings.h"

#include "CvDataSet.h"
#include "CvExceptions.h"
#include "CvPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace {
// The date a blank date edit stands on; it is never stored.
const QDate kNullDate(1752, 9, 14);

bool SameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.toString().trimmed() == b.toString().trimmed();
}
} // namespace

TCvFieldBinding::TCvFieldBinding(TCvDataSet* dataSet, QObject* parent) : QObject(parent), m_dataSet(dataSet)
{
    OnError = [](const Exception& error) { TCvPrompts::Instance().ShowError(error.Message()); };
    const auto refresh = [this] {
        if (!m_beginningEdit)
            Refresh();
    };
    connect(dataSet, &TCvDataSet::RowsReset, this, refresh);
    connect(dataSet, &TCvDataSet::CurrentChanged, this, refresh);
    connect(dataSet, &TCvDataSet::StateChanged, this, refresh);
    connect(dataSet, &TCvDataSet::RowChanged, this, [this, refresh](int row) {
        if (row == m_dataSet->RecNo() - 1)
            refresh();
    });
}

QVariant TCvFieldBinding::Value(const QString& fieldName) const
{
    if (!m_dataSet || !m_dataSet->Active() || m_dataSet->IsEmpty())
        return QVariant();
    const TField* field = m_dataSet->FindField(fieldName);
    return field ? field->Value() : QVariant();
}

void TCvFieldBinding::Add(QWidget* widget, const QString& fieldName, std::function<void()> show)
{
    m_bindings.append({widget, fieldName, std::move(show)});
    m_bindings.last().Show();
}

void TCvFieldBinding::Refresh()
{
    ShowAllBut(nullptr);
}

void TCvFieldBinding::ShowAllBut(const QWidget* skipped)
{
    for (const TBinding& binding : std::as_const(m_bindings))
        if (binding.Widget && binding.Widget != skipped)
            binding.Show();
}

bool TCvFieldBinding::BeginEdit(QWidget* writer)
{
    const TDataSetState state = m_dataSet ? m_dataSet->State() : TDataSetState::dsInactive;
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert)
        return true;
    m_beginningEdit = true;
    try {
        if (!m_dataSet || state == TDataSetState::dsInactive)
            throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
        m_dataSet->Edit();
    } catch (const Exception& error) {
        m_beginningEdit = false;
        Refresh();
        OnError(error);
        return false;
    }
    m_beginningEdit = false;
    // The edit re-read the row; everything but the widget being typed into shows it.
    ShowAllBut(writer);
    return true;
}

void TCvFieldBinding::Write(QWidget* writer, const QString& fieldName, const QVariant& value)
{
    if (!BeginEdit(writer))
        return;
    try {
        m_dataSet->FieldByName(fieldName).SetValue(value);
    } catch (const Exception& error) {
        Refresh();
        OnError(error);
    }
}

void TCvFieldBinding::BindText(QLineEdit* edit, const QString& fieldName, TCharCase charCase)
{
    Add(edit, fieldName, [this, edit, fieldName] {
        const QSignalBlocker blocker(edit);
        const QVariant value = Value(fieldName);
        edit->setText(value.isNull() ? QString() : value.toString());
        edit->setCursorPosition(0);
    });
    connect(edit, &QLineEdit::textEdited, this, [this, edit, fieldName, charCase](QString text) {
        if (charCase == TCharCase::Upper && text != text.toUpper()) {
            const int cursor = edit->cursorPosition();
            text = text.toUpper();
            const QSignalBlocker blocker(edit);
            edit->setText(text);
            edit->setCursorPosition(cursor);
        }
        Write(edit, fieldName, text.isEmpty() ? QVariant() : QVariant(text));
    });
}

void TCvFieldBinding::BindDate(QDateEdit* edit, const QString& fieldName)
{
    edit->setMinimumDate(kNullDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setDisplayFormat(TCvRegionalSettings::Instance().ShortDateFormat);
    Add(edit, fieldName, [this, edit, fieldName] {
        const QSignalBlocker blocker(edit);
        const QVariant value = Value(fieldName);
        edit->setDate(value.isNull() ? kNullDate : TField::ToDateTime(value).date());
    });
    connect(edit, &QDateEdit::dateChanged, this, [this, edit, fieldName](QDate date) {
        Write(edit, fieldName, date == kNullDate ? QVariant() : QVariant(QDateTime(date, QTime(0, 0))));
    });
}

void TCvFieldBinding::BindCheck(QCheckBox* box, const QString& fieldName, const QVariant& checkedValue,
                                const QVariant& uncheckedValue)
{
    Add(box, fieldName, [this, box, fieldName, checkedValue] {
        const QSignalBlocker blocker(box);
        const QVariant value = Value(fieldName);
        // Bit columns and "True"/"False" text columns both read as the check they mean.
        const QString text = value.toString().trimmed();
        const bool checked = SameValue(value, checkedValue) || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                             (!value.isNull() && text.toInt() != 0);
        box->setChecked(checked);
    });
    connect(box, &QCheckBox::clicked, this, [this, box, fieldName, checkedValue, uncheckedValue](bool checked) {
        Write(box, fieldName, checked ? checkedValue : uncheckedValue);
    });
}

void TCvFieldBinding::FillCombo(QComboBox* combo, const TLookupItems& items, const QVariant& current)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(QString(), QVariant());
    int selected = 0;
    for (const auto& [text, value] : items) {
        combo->addItem(text, value);
        if (selected == 0 && SameValue(value, current))
            selected = combo->count() - 1;
    }
    combo->setCurrentIndex(selected);
}

void TCvFieldBinding::BindLookup(QComboBox* combo, const QString& fieldName, TCvDataSet* listSource,
                                 const QString& keyField, const QString& displayField, TCharCase charCase)
{
    const QPointer<TCvDataSet> source(listSource);
    Add(combo, fieldName, [this, combo, fieldName, source, keyField, displayField, charCase] {
        TLookupItems items;
        if (source && source->Active()) {
            const TField* key = source->FindField(keyField);
            const TField* display = source->FindField(displayField);
            for (int row = 0; key && display && row < source->RecordCount(); ++row) {
                const QString text = source->CellValue(row, display->Index()).toString();
                items.append({charCase == TCharCase::Upper ? text.toUpper() : text, source->CellValue(row, key->Index())});
            }
        }
        FillCombo(combo, items, Value(fieldName));
    });
    connect(combo, &QComboBox::activated, this,
            [this, combo, fieldName](int index) { Write(combo, fieldName, combo->itemData(index)); });
}

void TCvFieldBinding::BindItems(QComboBox* combo, const QString& fieldName, const TLookupItems& items)
{
    Add(combo, fieldName, [this, combo, fieldName, items] { FillCombo(combo, items, Value(fieldName)); });
    connect(combo, &QComboBox::activated, this,
            [this, combo, fieldName](int index) { Write(combo, fieldName, combo->itemData(index)); });
}
