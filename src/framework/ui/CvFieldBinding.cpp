/*
 * Keeps a set of widgets in step with the current row of one data set and turns the user's changes
 * into field writes. Each Bind call registers, through Add, a show closure that fills the widget
 * with signals blocked, and connects the widget's user-edit signal to Write. The data set's
 * signals call Refresh, which runs every show closure. Writes go through WriteValue, which first
 * calls BeginEdit to put the data set into edit state; m_beginningEdit mutes the refreshes that
 * Edit itself triggers, so the widget being typed into keeps its text. Lookup combos can also get
 * a focus-time row filter and a Delete-key clear through eventFilter.
 */
#include "CvFieldBinding.h"

#include "CvRegionalSettings.h"

#include "CvControlRoutines.h"
#include "CvDataSet.h"
#include "CvDateEdit.h"
#include "CvExceptions.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
// A list's own drop-down, or its window losing the activation (to a message box), takes the focus
// without the user having left the list; so does anything while the list is dropped down.
bool LeavesForAnotherControl(Qt::FocusReason reason)
{
    // Every other reason, such as Tab or a click on another widget, counts as leaving.
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

// Two nulls match and a null never matches a value; anything else compares as trimmed text, so the
// integer 5, "5" and "5 " all match.
bool SameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.toString().trimmed() == b.toString().trimmed();
}
} // namespace

TCvFieldBinding::TCvFieldBinding(TCvDataSet* dataSet, QObject* parent) : QObject(parent), m_dataSet(dataSet)
{
    // Each failure calls OnError as it stands at that moment, so a window may replace this default
    // at any time after construction.
    OnError = [](const Exception& error) { ShowOrReportError(error); };
    // While BeginEdit runs Edit, the data set's own signals are ignored so the widget being typed
    // into is not overwritten; BeginEdit reshows the other widgets itself once Edit returns.
    const auto refresh = [this] {
        if (!m_beginningEdit)
            Refresh();
    };
    connect(dataSet, &TCvDataSet::RowsReset, this, refresh);
    connect(dataSet, &TCvDataSet::CurrentChanged, this, refresh);
    connect(dataSet, &TCvDataSet::StateChanged, this, refresh);
    connect(dataSet, &TCvDataSet::RowChanged, this, [this, refresh](int row) {
        // RowChanged gives a zero-based row while RecNo is one-based: row 2 matters only when
        // RecNo is 3, and changes to other rows leave the widgets alone.
        if (row == m_dataSet->RecNo() - 1)
            refresh();
    });
}

QVariant TCvFieldBinding::Value(const QString& fieldName) const
{
    // An inactive or empty data set, or an unknown field name, reads as null, so widgets show
    // blank instead of failing.
    if (!m_dataSet || !m_dataSet->Active() || m_dataSet->IsEmpty())
        return QVariant();
    const TField* field = m_dataSet->FindField(fieldName);
    return field ? field->Value() : QVariant();
}

void TCvFieldBinding::Add(QWidget* widget, const QString& fieldName, std::function<void()> show)
{
    m_bindings.append({widget, fieldName, std::move(show)});
    // Shown at once, so a widget bound to a data set that is already open displays the row without
    // waiting for the next data set signal.
    m_bindings.last().Show();
}

void TCvFieldBinding::Refresh()
{
    ShowAllBut(nullptr);
}

void TCvFieldBinding::ShowAllBut(const QWidget* skipped)
{
    // Widgets destroyed since they were bound hold a null QPointer and are skipped.
    for (const TBinding& binding : std::as_const(m_bindings))
        if (binding.Widget && binding.Widget != skipped)
            binding.Show();
}

bool TCvFieldBinding::BeginEdit(QWidget* writer)
{
    // A missing data set counts as inactive, so the throw below reports it like a closed one.
    const TDataSetState state = m_dataSet ? m_dataSet->State() : TDataSetState::dsInactive;
    // Already editing or inserting: the row is already held and there is nothing to begin.
    if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert)
        return true;
    m_beginningEdit = true;
    try {
        if (!m_dataSet || state == TDataSetState::dsInactive)
            throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
        m_dataSet->Edit();
    } catch (const Exception& error) {
        // On a refusal every widget, the writer included, goes back to the stored value before
        // OnError runs.
        m_beginningEdit = false;
        Refresh();
        OnError(error);
        return false;
    }
    // Cleared before the widgets are reshown, so data set signals after this point refresh
    // normally again.
    m_beginningEdit = false;
    // The edit re-read the row; everything but the widget being typed into shows it.
    ShowAllBut(writer);
    return true;
}

void TCvFieldBinding::Write(QWidget* writer, const QString& fieldName, const QVariant& value)
{
    WriteValue(writer, fieldName, value);
}

bool TCvFieldBinding::WriteValue(QWidget* writer, const QString& fieldName, const QVariant& value)
{
    // A read-only binding undoes the widget's change by showing the stored value again.
    if (m_readOnly) {
        Refresh();
        return false;
    }
    if (!BeginEdit(writer))
        return false;
    try {
        m_dataSet->FieldByName(fieldName).SetValue(value);
    } catch (const Exception& error) {
        // The data set stays in the edit state BeginEdit entered; only the widgets are reset to
        // the stored values.
        Refresh();
        OnError(error);
        return false;
    }
    return true;
}

void TCvFieldBinding::BindText(QLineEdit* edit, const QString& fieldName, TCharCase charCase)
{
    KeepCharactersWhole(edit);
    Add(edit, fieldName, [this, edit, fieldName] {
        const QSignalBlocker blocker(edit);
        const QVariant value = Value(fieldName);
        edit->setText(value.isNull() ? QString() : value.toString());
        // Cursor at the start so a long value shows its beginning rather than its end.
        edit->setCursorPosition(0);
    });
    connect(edit, &QLineEdit::textEdited, this, [this, edit, fieldName, charCase](QString text) {
        if (charCase == TCharCase::Upper && text != text.toUpper()) {
            // setText moves the cursor to the end, so its position is saved and restored around
            // the upper-casing.
            const int cursor = edit->cursorPosition();
            text = text.toUpper();
            const QSignalBlocker blocker(edit);
            edit->setText(text);
            edit->setCursorPosition(cursor);
        }
        // Empty text is written as null, never as an empty string.
        Write(edit, fieldName, text.isEmpty() ? QVariant() : QVariant(text));
    });
}

void TCvFieldBinding::BindDate(TCvDateEdit* edit, const QString& fieldName)
{
    Add(edit, fieldName, [this, edit, fieldName] {
        const QSignalBlocker blocker(edit);
        const QVariant value = Value(fieldName);
        // A null field gives an invalid QDate, which the date edit shows blank.
        edit->SetDate(value.isNull() ? QDate() : TField::ToDateTime(value).date());
    });
    connect(edit, &TCvDateEdit::DateChanged, this, [this, edit, fieldName](const QDate& date) {
        // A valid date is stored at 00:00; a cleared (invalid) date writes null.
        Write(edit, fieldName, date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant());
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
        // With the default checkedValue of 1, the values 1, "True", "true" and "-1" check, while
        // null, 0, "False" and "yes" do not; uncheckedValue plays no part in display.
        const bool checked = SameValue(value, checkedValue) ||
                             text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                             (!value.isNull() && text.toInt() != 0);
        box->setChecked(checked);
    });
    // clicked fires only on user action, not on setChecked, so the show closure never writes back.
    connect(box, &QCheckBox::clicked, this, [this, box, fieldName, checkedValue, uncheckedValue](bool checked) {
        Write(box, fieldName, checked ? checkedValue : uncheckedValue);
    });
}

void TCvFieldBinding::FillCombo(QComboBox* combo, const TLookupItems& items, const QVariant& current)
{
    const QSignalBlocker blocker(combo);
    combo->clear();
    // Index 0 is always the empty entry with a null value, so a null or unmatched value selects
    // it.
    combo->addItem(QString(), QVariant());
    int selected = 0;
    for (const auto& [text, value] : items) {
        combo->addItem(text, value);
        // When values repeat, the first matching item is the one selected.
        if (selected == 0 && SameValue(value, current))
            selected = combo->count() - 1;
    }
    combo->setCurrentIndex(selected);
}

void TCvFieldBinding::BindLookup(QComboBox* combo, const QString& fieldName, TCvDataSet* listSource,
                                 const QString& keyField, const QString& displayField, TCharCase charCase)
{
    // Guarded, so a deleted list source leaves only the empty entry rather than a dangling
    // pointer.
    const QPointer<TCvDataSet> source(listSource);
    Add(combo, fieldName, [this, combo, fieldName, source, keyField, displayField, charCase] {
        TLookupItems items;
        const QVariant current = Value(fieldName);
        // An unregistered combo, or one not in focus, gets an empty filter here, which offers
        // every row.
        const TRowFilter offered = m_lookupFilters.value(combo).Active;
        if (source && source->Active()) {
            const TField* key = source->FindField(keyField);
            const TField* display = source->FindField(displayField);
            // A missing key or display field yields no items, so only the blank entry is offered.
            for (int row = 0; key && display && row < source->RecordCount(); ++row) {
                const QVariant value = source->CellValue(row, key->Index());
                // Rows the filter rejects are dropped, except the row holding the stored value,
                // which keeps the current choice displayed.
                if (offered && !offered(source, row) && !SameValue(value, current))
                    continue;
                const QString text = source->CellValue(row, display->Index()).toString();
                items.append({charCase == TCharCase::Upper ? text.toUpper() : text, value});
            }
        }
        FillCombo(combo, items, current);
    });
    connect(combo, &QComboBox::activated, this,
            [this, combo, fieldName](int index) { Write(combo, fieldName, combo->itemData(index)); });
    if (combo->isEditable()) {
        // Typed text never becomes a new item; on editingFinished it must name an existing entry.
        combo->setInsertPolicy(QComboBox::NoInsert);
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this,
                [this, combo, fieldName] { ChooseTypedEntry(combo, fieldName); });
    }
}

void TCvFieldBinding::ChooseTypedEntry(QComboBox* combo, const QString& fieldName)
{
    const QString text = combo->currentText().trimmed();
    // Blank text picks index 0, the null entry; MatchFixedString ignores case, so "ohio" finds
    // "Ohio".
    const int index = text.isEmpty() ? 0 : combo->findText(text, Qt::MatchFixedString);
    // Text that names no entry is discarded by showing the stored value again.
    if (index < 0) {
        ShowWidget(combo);
        return;
    }
    // Writes only on a real change, so leaving the combo unchanged does not begin an edit and take
    // the row's lock.
    if (!SameValue(combo->itemData(index), Value(fieldName)))
        Write(combo, fieldName, combo->itemData(index));
    // Reshown even after a write, so the text becomes the entry's own display text.
    ShowWidget(combo);
}

void TCvFieldBinding::ShowWidget(const QWidget* widget)
{
    for (const TBinding& binding : std::as_const(m_bindings))
        if (binding.Widget == widget)
            binding.Show();
}

void TCvFieldBinding::BindBoolean(QCheckBox* box, const QString& fieldName)
{
    Add(box, fieldName, [this, box, fieldName] {
        const QSignalBlocker blocker(box);
        const QVariant value = Value(fieldName);
        const QString text = value.toString().trimmed();
        // Unlike BindCheck there is no checked value to match: only "true" in any case or a
        // nonzero integer checks.
        box->setChecked(!value.isNull() &&
                        (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toInt() != 0));
    });
    connect(box, &QCheckBox::clicked, this, [this, box, fieldName](bool checked) {
        const TField* field = m_dataSet ? m_dataSet->FindField(fieldName) : nullptr;
        // The field's type picks the stored form: a text column gets "True"/"False", while any
        // other type, or an unknown field, gets 1/0.
        const bool text = field && field->DataType().id() == QMetaType::QString;
        Write(box, fieldName,
              text ? QVariant(checked ? QStringLiteral("True") : QStringLiteral("False")) : QVariant(checked ? 1 : 0));
    });
}

void TCvFieldBinding::BindCustom(QWidget* widget, const QString& fieldName,
                                 std::function<void(const QVariant& value)> show)
{
    Add(widget, fieldName, [this, widget, fieldName, show = std::move(show)] {
        const QSignalBlocker blocker(widget);
        show(Value(fieldName));
    });
}

void TCvFieldBinding::FilterLookupWhileFocused(QComboBox* combo, std::function<TRowFilter()> makeFilter)
{
    // insert replaces an earlier registration for the same combo; Active starts empty, so every
    // row is offered until the combo is entered.
    m_lookupFilters.insert(combo, {std::move(makeFilter), {}});
    combo->installEventFilter(this);
}

void TCvFieldBinding::SetDeleteClears(QComboBox* combo)
{
    m_deleteClears.append(combo);
    combo->installEventFilter(this);
    // An editable combo's key presses reach its line edit, so that is watched too; eventFilter
    // maps it back to the combo through its parent.
    if (combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
}

bool TCvFieldBinding::eventFilter(QObject* watched, QEvent* event)
{
    auto* combo = qobject_cast<QComboBox*>(watched);
    // Events from a combo's line edit are traced to the combo through the parent.
    if (!combo && watched->parent())
        combo = qobject_cast<QComboBox*>(watched->parent());
    if (!combo)
        return QObject::eventFilter(watched, event);
    const auto filter = m_lookupFilters.find(combo);
    // Filtering reacts only to events on the combo itself, not on its line edit.
    if (filter != m_lookupFilters.end() && watched == combo) {
        // A click can drop the list down without giving it the focus (when it closes another
        // list's drop-down), so a press filters it as well.
        const bool entering = event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress;
        // The filter is made once per visit, so a press that follows focus-in does not rebuild it.
        if (entering && !filter->Active) {
            filter->Active = filter->Make ? filter->Make() : TRowFilter();
            ShowWidget(combo);
        } else if (event->type() == QEvent::FocusOut && filter->Active && !combo->view()->isVisible() &&
                   LeavesForAnotherControl(static_cast<QFocusEvent*>(event)->reason())) {
            // Cleared only when the focus truly moves on with the drop-down closed, offering every
            // row again so a stored value outside the filter still displays.
            filter->Active = {};
            ShowWidget(combo);
        }
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        m_deleteClears.contains(combo)) {
        const QLineEdit* edit = combo->lineEdit();
        // In a lookup that takes typing, Delete clears only when the whole text is selected;
        // otherwise the key passes on to edit the text.
        if (!edit || edit->selectedText() == edit->text()) {
            const auto binding = std::find_if(m_bindings.cbegin(), m_bindings.cend(),
                                              [combo](const TBinding& b) { return b.Widget == combo; });
            // The combo's first binding names the field; a field that is already null is not
            // written, so no edit begins.
            if (binding != m_bindings.cend() && !Value(binding->FieldName).isNull())
                Write(combo, binding->FieldName, QVariant());
            ShowWidget(combo);
            // The key press is consumed so neither the combo nor its line edit acts on it as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TCvFieldBinding::BindItems(QComboBox* combo, const QString& fieldName, const TLookupItems& items)
{
    // The fixed items are copied into the closure and offered again on every refresh.
    Add(combo, fieldName, [this, combo, fieldName, items] { FillCombo(combo, items, Value(fieldName)); });
    connect(combo, &QComboBox::activated, this,
            [this, combo, fieldName](int index) { Write(combo, fieldName, combo->itemData(index)); });
}
