/*
 * Builds the permit search frame over qryPermits with three search pages (person, permit and
 * date), each a filter group in the base class's filter list. The constructor moves the designed
 * pages into the frame, wires the edits, sets up the filters and opens an empty result set. It
 * then fills the type, status and clerk combos and starts with only the person group enabled.
 * Edits call EditExit when left, and combos call LookupComboCloseup when chosen or cleared.
 * SearchForPermitNumber runs a search on one permit number alone.
 */
#include "faPermitSearch.h"
#include "ui_faPermitSearch.h"

#include "CvControlRoutines.h"
#include "CvMSAccess.h"
#include "CvSearchLib.h"
#include "dmPermits.h"
#include "faRelativeDateRangeFilterControl.h"
#include "utFilterList.h"
#include "utFilterWidgets.h"
#include "utRelativeDateRangeFilterUI.h"

#include <QKeyEvent>
#include <QTabWidget>

namespace {
// Tags given to PrefillNumberEdit for the MNI and permit number edits.
const QString kMNITag = QStringLiteral("MNI");
const QString kPermitTag = QStringLiteral("PMT");

void ForceUpperCase(QLineEdit* edit)
{
    // Upper-cases the text as typed and puts the caret back, since setText moves it to the end;
    // text already upper-case is left alone.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int caret = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(caret);
    });
}

// Items show displayField; their data is the lookup value a filter compares.
void FillLookupCombo(QComboBox* combo, TCvDataSet* lookup, const QString& valueField, const QStringList& displayFields)
{
    // The chosen value, not the index, is kept across the refill, and the clear and refill emit no
    // combo signals.
    const QString chosen = combo->currentIndex() < 0 ? QString() : combo->currentData().toString();
    const QSignalBlocker blocker(combo);
    combo->clear();
    if (lookup && lookup->Active()) {
        // Walks the lookup by record number from 1 to RecordCount and leaves it on its first row.
        for (int row = 0; row < lookup->RecordCount(); ++row) {
            lookup->SetRecNo(row + 1);
            QStringList parts;
            for (const QString& field : displayFields)
                parts << lookup->FieldByName(field).AsString().trimmed();
            const QString value = lookup->FieldByName(valueField).AsString().trimmed();
            // Display parts are trimmed and joined by two spaces, so a clerk row shows NAME,
            // CALLNO, TITLE and PERNO side by side.
            QString text = parts.join(QStringLiteral("  ")).trimmed();
            // An empty text would be taken for "nothing chosen".
            if (text.isEmpty())
                text = value;
            combo->addItem(text, value);
        }
        lookup->First();
    }
    // findData gives -1 when the old value is no longer listed, so that choice is dropped.
    combo->setCurrentIndex(chosen.isEmpty() ? -1 : combo->findData(chosen));
}
} // namespace

TfraPermitSearch::TfraPermitSearch(QWidget* parent)
    : TfraKesmoSearch(parent), ui(std::make_unique<Ui::TfraPermitSearch>())
{
    // The pages are designed on a holder of their own and then move into the frame's page control.
    QWidget holder;
    ui->setupUi(&holder);
    // Each page gets its own group number, which its filters take and which later enables or
    // disables them together.
    m_personGroup = AddSearchPage(ui->tsPersonSearch, QStringLiteral("Person (&1)"));
    m_permitGroup = AddSearchPage(ui->tsPermitSearch, QStringLiteral("Permit (&2)"));
    m_dateGroup = AddSearchPage(ui->tsDateSearch, QStringLiteral("Date (&3)"));
    WireEdits();
    // A date line is one control high; the range control's hidden parts ask for more.
    for (TfraRelativeDateRangeFilterControl* control :
         {ui->ApplicationDate, ui->ExpirationDate, ui->IssueDate, ui->LastBackgroundCheckDateControl})
        if (const QWidget* line = control->findChild<QWidget*>(QStringLiteral("OuterPanel")))
            control->setFixedHeight(line->height());

    OnSearchComplete = nullptr;
    // Without the permit module there is no data set, so no empty result set is opened and no
    // lookup lists are filled.
    if (dtmPermits)
        SetDataSet(dtmPermits->qryPermits());
    InitializeFilters(FilterList());
    if (DataSet())
        FilterList()->OpenEmptyDataSet();
    LoadLookupLists();
    SearchPages()->setCurrentWidget(ui->tsPersonSearch);
    // Only the person filters start enabled, matching the person page shown first.
    FilterList()->SetGroupsEnabled({m_personGroup}, true);
    FilterList()->UpdateAllControls();
}

TfraPermitSearch::~TfraPermitSearch() = default;

void TfraPermitSearch::WireEdits()
{
    // Name and MNI edits upper-case as typed; every line edit in the frame gets
    // KeepCharactersWhole.
    for (QLineEdit* edit : {ui->edLastName, ui->edFirstName, ui->edMiddleName, ui->edMNINo})
        ForceUpperCase(edit);
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        KeepCharactersWhole(edit);
    // These edits go straight to EditExit; the MNI and permit number edits pass through
    // NumberEditExit first.
    for (QLineEdit* edit : {ui->edLastName, ui->edFirstName, ui->edMiddleName, ui->edStateNumber})
        connect(edit, &QLineEdit::editingFinished, this, &TfraKesmoSearch::EditExit);
    connect(ui->edMNINo, &QLineEdit::editingFinished, this, &TfraPermitSearch::edMNINoExit);
    connect(ui->edPermitNumber, &QLineEdit::editingFinished, this, &TfraPermitSearch::edPermitNumberExit);
    // The event filter catches focus-in on these two to prefill them.
    for (QLineEdit* edit : {ui->edMNINo, ui->edPermitNumber})
        edit->installEventFilter(this);
    // Combos are pick-only; choosing an item runs LookupComboCloseup, and the event filter lets
    // Delete or Backspace clear them.
    for (QComboBox* combo : {ui->cbPermitTypes, ui->cbPermitStatus, ui->cbClerks}) {
        combo->setEditable(false);
        combo->installEventFilter(this);
        connect(combo, &QComboBox::activated, this, &TfraKesmoSearch::LookupComboCloseup);
    }
    // Toggling soundex rereads every filter from its control.
    connect(ui->ckSoundexCustomer, &QCheckBox::clicked, this, &TfraPermitSearch::ckSoundexClick);
}

bool TfraPermitSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == ui->edMNINo)
            edMNINoEnter();
        else if (watched == ui->edPermitNumber)
            edPermitNumberEnter();
    } else if (event->type() == QEvent::KeyPress) {
        // The lookup lists may be emptied with the clear keys.
        auto* combo = qobject_cast<QComboBox*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (combo && (key == Qt::Key_Delete || key == Qt::Key_Backspace)) {
            combo->setCurrentIndex(-1);
            LookupComboCloseup();
            // The key is consumed so the combo does not handle it too; every other event goes on
            // to the base filter.
            return true;
        }
    }
    return TfraKesmoSearch::eventFilter(watched, event);
}

TStringFilter* TfraPermitSearch::AddStringFilter(TFilterList* filterList, const QString& fieldName, QWidget* control,
                                                 const QString& fieldTitle, int group)
{
    // Typed text is matched as a prefix, since exact match starts off.
    auto* filter = new TStringFilter(fieldName, QString());
    filter->SetCustomEdit(FilterControl(control));
    filter->SetExactMatch(false);
    if (qobject_cast<QComboBox*>(control)) {
        // A lookup value is a whole code: as a prefix, status 1 would also find 10 to 19.
        filter->SetUseLookupValue(true);
        filter->SetExactMatch(true);
    } else {
        // Free-text filters never use soundex on their own; the name filters are given the soundex
        // check box in InitializeFilters.
        filter->SetUseSoundex(false);
    }
    filter->SetGroupIndex(group);
    filter->SetFieldTitle(fieldTitle);
    filterList->Add(filter);
    // Returned so a caller can keep the filter, as PermitNoFilter does.
    return filter;
}

void TfraPermitSearch::InitializeFilters(TFilterList* filterList)
{
    filterList->SetDataSet(DataSet());
    const auto addNameFilter = [&](const QString& field, QLineEdit* edit, const QString& title) {
        AddStringFilter(filterList, field, edit, title, m_personGroup)
            ->SetSoundexCheckBox(FilterControl(ui->ckSoundexCustomer));
    };
    addNameFilter(QStringLiteral("LName"), ui->edLastName, QStringLiteral("Last Name"));
    addNameFilter(QStringLiteral("FName"), ui->edFirstName, QStringLiteral("First Name"));
    addNameFilter(QStringLiteral("MName"), ui->edMiddleName, QStringLiteral("Middle Name"));
    AddStringFilter(filterList, QStringLiteral("MNINo"), ui->edMNINo, QStringLiteral("MNI Number"), m_personGroup);

    // Date filters are the range controls' own filters, named with the qualified Permit field
    // names.
    const auto addDateFilter = [&](TfraRelativeDateRangeFilterControl* control, const QString& field,
                                   const QString& title) {
        TRelativeDateRangeFilterUI* filter = control->RelativeDateRangeFilter();
        filter->SetFieldName(field);
        filter->SetGroupIndex(m_dateGroup);
        filter->SetFieldTitle(title);
        filterList->Add(filter);
    };
    addDateFilter(ui->ApplicationDate, QStringLiteral("Permit.ApplyDate"), QStringLiteral("Application Date"));
    addDateFilter(ui->IssueDate, QStringLiteral("Permit.IssueDate"), QStringLiteral("Issue Date"));
    addDateFilter(ui->ExpirationDate, QStringLiteral("Permit.ExpireDate"), QStringLiteral("Expiration Date"));
    addDateFilter(ui->LastBackgroundCheckDateControl, QStringLiteral("Permit.LastBackgroundCheckDate"),
                  QStringLiteral("Last Background Check Date"));

    AddStringFilter(filterList, QStringLiteral("Permit.PermitType"), ui->cbPermitTypes, QStringLiteral("Permit Type"),
                    m_permitGroup);
    AddStringFilter(filterList, QStringLiteral("PermitStatus"), ui->cbPermitStatus, QStringLiteral("Permit Status"),
                    m_permitGroup);
    // Kept so SearchForPermitNumber can set the number directly.
    PermitNoFilter = AddStringFilter(filterList, QStringLiteral("PermitNo"), ui->edPermitNumber,
                                     QStringLiteral("Permit Number"), m_permitGroup);
    AddStringFilter(filterList, QStringLiteral("StateNo"), ui->edStateNumber, QStringLiteral("State Number"),
                    m_permitGroup);
    AddStringFilter(filterList, QStringLiteral("Clerk"), ui->cbClerks, QStringLiteral("Entered By"), m_permitGroup);
    filterList->UpdateAllControls();
}

void TfraPermitSearch::LoadLookupLists()
{
    if (!dtmPermits)
        return;
    // Types and statuses show Description and store their code; clerks store PERNO.
    FillLookupCombo(ui->cbPermitTypes, dtmPermits->qryUsedPermits(), QStringLiteral("PermitType"),
                    {QStringLiteral("Description")});
    FillLookupCombo(ui->cbPermitStatus, dtmPermits->qryUsedStatus(), QStringLiteral("Status"),
                    {QStringLiteral("Description")});
    FillLookupCombo(
        ui->cbClerks, dtmPermits->qryUsedClerks(), QStringLiteral("PERNO"),
        {QStringLiteral("NAME"), QStringLiteral("CALLNO"), QStringLiteral("TITLE"), QStringLiteral("PERNO")});
}

bool TfraPermitSearch::SearchForPermitNumber(const QString& permitNo)
{
    // Switches off advanced search and the filter list, clears every filter value and enables only
    // the permit group, so the number is the only condition.
    SetAdvancedSearchEnabled(false);
    FilterList()->SetEnabled(false);
    FilterList()->ResetAllValues({TCvFilterType::ftFilter});
    FilterList()->SetGroupsEnabled({m_permitGroup}, true);
    PermitNoFilter->SetFieldString(permitNo);
    FilterList()->UpdateAllControls();
    {
        // The page change runs with the page control's signals blocked, so no page-change handler
        // runs.
        const QSignalBlocker blocker(SearchPages());
        SearchPages()->setCurrentWidget(ui->tsPermitSearch);
    }
    // Runs the search with the permit number as the only condition.
    ExecuteSearch();
    // True when at least one permit was found; false also when there is no data set.
    return DataSet() && !DataSet()->IsEmpty();
}

void TfraPermitSearch::edMNINoEnter()
{
    // Unless MNI formatting is turned off, entering the edit prefills it with the MNI tag.
    if (!ui->ckDisableMNIFormatting->isChecked())
        PrefillNumberEdit(ui->edMNINo, kMNITag);
}

void TfraPermitSearch::edMNINoExit()
{
    NumberEditExit(ui->edMNINo, ui->ckDisableMNIFormatting);
}

void TfraPermitSearch::edPermitNumberEnter()
{
    // Unless permit formatting is turned off, entering the edit prefills it with the permit tag.
    if (!ui->ckDisablePermitFormatting->isChecked())
        PrefillNumberEdit(ui->edPermitNumber, kPermitTag);
}

void TfraPermitSearch::edPermitNumberExit()
{
    NumberEditExit(ui->edPermitNumber, ui->ckDisablePermitFormatting);
}

void TfraPermitSearch::NumberEditExit(QLineEdit* edit, const QCheckBox* disableFormatting)
{
    // With formatting on, ClearZeroNumberEdit runs on the edit before EditExit.
    if (!disableFormatting->isChecked())
        ClearZeroNumberEdit(edit);
    EditExit();
}

void TfraPermitSearch::ckSoundexClick()
{
    // Each filter rereads its control, so the soundex setting takes effect in the name filters.
    FilterList()->UpdateAllFromControls();
}

// These accessors hand out the designed page controls.
QLineEdit* TfraPermitSearch::edLastName() const
{
    return ui->edLastName;
}
QLineEdit* TfraPermitSearch::edFirstName() const
{
    return ui->edFirstName;
}
QLineEdit* TfraPermitSearch::edMiddleName() const
{
    return ui->edMiddleName;
}
QLineEdit* TfraPermitSearch::edMNINo() const
{
    return ui->edMNINo;
}
QLineEdit* TfraPermitSearch::edPermitNumber() const
{
    return ui->edPermitNumber;
}
QLineEdit* TfraPermitSearch::edStateNumber() const
{
    return ui->edStateNumber;
}
QComboBox* TfraPermitSearch::cbPermitTypes() const
{
    return ui->cbPermitTypes;
}
QComboBox* TfraPermitSearch::cbPermitStatus() const
{
    return ui->cbPermitStatus;
}
QComboBox* TfraPermitSearch::cbClerks() const
{
    return ui->cbClerks;
}
QCheckBox* TfraPermitSearch::ckSoundexCustomer() const
{
    return ui->ckSoundexCustomer;
}
