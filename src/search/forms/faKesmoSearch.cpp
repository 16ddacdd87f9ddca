/*
 * Runs a search frame: a tab widget of search pages over one filter list, which copies values
 * between the pages' controls and its filters and applies them to the query. Buttons trigger
 * actions that search, save the search through OnSaveSearch, or clear every filter. A change of
 * page goes through pcSearchChange, which outside advanced mode resets the filters and gives a
 * page with no enabled filter its default groups. ShowPageSilently blocks the tab signals, so a
 * page can be shown without that handling. A search string holds the page digit, the advanced flag
 * and the filter list's state, and SetSearchString replays them in the order the loaded state
 * needs before it searches.
 */
#include "faKesmoSearch.h"
#include "ui_faKesmoSearch.h"

#include "CvBusyCursor.h"
#include "CvExceptions.h"
#include "CvPrompts.h"
#include "CvSearchLib.h"
#include "utFilterList.h"
#include "utFilterWidgets.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
// The tab count includes the Advanced page, so at most nine search pages can be added. Every page
// index, Advanced included, is then a single digit from 0 to 9, which is how SearchString writes
// it and SetSearchString reads it.
constexpr int kMaxPages = 10;

// Gives the width of the widest CR LF separated line, which sizes the row of '=' under the saved
// heading. Empty text gives 0.
int MaxLineLength(const QString& Text)
{
    int longest = 0;
    for (const QString& line : Text.split(QStringLiteral("\r\n")))
        longest = std::max(longest, static_cast<int>(line.size()));
    return longest;
}
} // namespace

TfraKesmoSearch::TfraKesmoSearch(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfraKesmoSearch>()), m_filterList(std::make_unique<TFilterList>())
{
    ui->setupUi(this);
    // A monospace face makes the '=' underline line up with the widest summary line. The window
    // colour as background makes the memo look like a read-only panel.
    QFont summaryFont = ui->mmSummary->font();
    summaryFont.setStyleHint(QFont::Monospace);
    ui->mmSummary->setFont(summaryFont);
    QPalette summaryPalette = ui->mmSummary->palette();
    summaryPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    ui->mmSummary->setPalette(summaryPalette);

    addActions({ui->actApply, ui->actSave, ui->actClearAll});
    connect(ui->actApply, &QAction::triggered, this, &TfraKesmoSearch::actApplyExecute);
    connect(ui->actSave, &QAction::triggered, this, &TfraKesmoSearch::actSaveExecute);
    connect(ui->actClearAll, &QAction::triggered, this, &TfraKesmoSearch::ClearAll);
    connect(ui->btnApply, &QPushButton::clicked, ui->actApply, &QAction::trigger);
    connect(ui->btnSave, &QPushButton::clicked, ui->actSave, &QAction::trigger);
    connect(ui->btnClearAll, &QPushButton::clicked, ui->actClearAll, &QAction::trigger);
    connect(ui->pcSearch, &QTabWidget::currentChanged, this, &TfraKesmoSearch::pcSearchChange);
    connect(ui->ckAdvancedSearchEnabled, &QCheckBox::clicked, this, &TfraKesmoSearch::ckAdvancedSearchEnabledClick);

    // The Advanced tab starts hidden. The blocker keeps hiding it from running pcSearchChange
    // while the frame is still being built.
    const QSignalBlocker blocker(ui->pcSearch);
    ui->pcSearch->setTabVisible(AdvancedPageIndex(), false);
}

TfraKesmoSearch::~TfraKesmoSearch() = default;

TCvCustomMSQuery* TfraKesmoSearch::DataSet() const
{
    return m_filterList->DataSet();
}

void TfraKesmoSearch::SetDataSet(TCvCustomMSQuery* Value)
{
    m_filterList->SetDataSet(Value);
}

QTabWidget* TfraKesmoSearch::SearchPages() const
{
    return ui->pcSearch;
}

int TfraKesmoSearch::AddSearchPage(QWidget* Page, const QString& Caption)
{
    if (ui->pcSearch->count() >= kMaxPages)
        throw Exception(QStringLiteral("A search frame holds at most %1 pages.").arg(kMaxPages));
    const QSignalBlocker blocker(ui->pcSearch);
    // New pages are inserted just before the Advanced tab, so that tab stays last. The first page
    // added is made current with the signals blocked.
    const int index = ui->pcSearch->insertTab(AdvancedPageIndex(), Page, Caption);
    if (index == 0)
        ui->pcSearch->setCurrentIndex(0);
    return index;
}

int TfraKesmoSearch::AdvancedPageIndex() const
{
    // The index is looked up each time, because every inserted page shifts the Advanced tab one
    // place to the right.
    return ui->pcSearch->indexOf(ui->tsAdvancedSearch);
}

void TfraKesmoSearch::ShowPageSilently(int Index)
{
    const QSignalBlocker blocker(ui->pcSearch);
    ui->pcSearch->setCurrentIndex(Index);
}

void TfraKesmoSearch::actApplyExecute()
{
    // Leaving the control being edited runs its exit handler first.
    ui->btnApply->setFocus();
    // Pending focus events are handled here, so the exit handlers have updated their controls
    // before BeforeSearch and the search read them.
    QCoreApplication::processEvents();
    BeforeSearch();
    ExecuteSearch();
}

void TfraKesmoSearch::ExecuteSearch()
{
    m_filterList->UpdateAllFromControls();
    if (m_advancedSearchEnabled) {
        // In advanced mode the search shows the Advanced page with the combined conditions.
        // processEvents paints it before the busy cursor appears.
        ShowPageSilently(AdvancedPageIndex());
        UpdateSummaryMemo();
        QCoreApplication::processEvents();
    }
    {
        // The busy cursor lasts only for this block. After the filter is applied, the controls are
        // refreshed from the filters and the list is marked unmodified.
        const TCvBusyCursor busy;
        m_filterList->ApplyFilter();
        m_filterList->UpdateAllControls();
        m_filterList->SetModified(false);
        ui->lblResultCount->clear();
    }
    // The cap warning, if any, is shown with the normal cursor.
    UpdateResultCountDisplay(true);
    DoSearchComplete();
}

void TfraKesmoSearch::DoSearchComplete()
{
    if (OnSearchComplete)
        OnSearchComplete(this);
}

void TfraKesmoSearch::UpdateResultCountDisplay(bool ShowWarning)
{
    // With no data set the count is 0. The cap counts as reached only for a positive limit that
    // the row count meets or exceeds. For example, a limit of 500 with 500 rows shows red and,
    // with ShowWarning, the message; a limit of 0 never marks anything.
    const int count = DataSet() ? DataSet()->RecordCount() : 0;
    const int limit = m_filterList->ResultsLimit();
    const bool limited = limit > 0 && count >= limit;
    QPalette countPalette = ui->lblResultCount->palette();
    countPalette.setColor(QPalette::WindowText, limited ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    ui->lblResultCount->setPalette(countPalette);
    ui->lblResultCount->setText(QString::number(count));
    if (limited && ShowWarning)
        TCvPrompts::Instance().MessageDlg(QStringLiteral("Requested search was limited to the first ") +
                                              QString::number(limit) + QStringLiteral(" matches.\r\n\t") +
                                              QStringLiteral("     Please be more specific."),
                                          TMsgDlgType::mtWarning, mbOK);
}

void TfraKesmoSearch::ClearSearchResults()
{
    // Opens the query with no rows, then redraws the count without any warning.
    m_filterList->OpenEmptyDataSet();
    UpdateResultCountDisplay(false);
}

void TfraKesmoSearch::ClearAll()
{
    // Only ftFilter values are reset. The enabled check boxes and every tab's groups, Advanced
    // included, go back to their defaults. The controls and the summary are then redrawn and the
    // current page's first field gets the focus.
    m_filterList->ResetAllValues({TCvFilterType::ftFilter});
    m_filterList->SetAllEnabledCheckBoxToDefault(true);
    for (int page = 0; page < ui->pcSearch->count(); ++page)
        m_filterList->SetGroupsEnabledToDefault({page});
    m_filterList->UpdateAllControls();
    UpdateSummaryMemo();
    FocusFirstSearchField();
}

void TfraKesmoSearch::pcSearchChange()
{
    m_filterList->UpdateAllFromControls();
    if (!m_advancedSearchEnabled) {
        // A simple search uses one page: what was typed on the others goes.
        m_filterList->SetEnabled(false);
        m_filterList->SetAllEnabledCheckBoxToDefault(true);
        m_filterList->ResetAllValues({TCvFilterType::ftFilter});
    }
    // The tab index is the group index of that page's filters, as AddSearchPage sets it. If no
    // enabled filter belongs to that group, its groups get their default enabled state.
    const int group = ui->pcSearch->currentIndex();
    bool groupInUse = false;
    for (int i = 0; i < m_filterList->Count(); ++i) {
        const TFilter* filter = m_filterList->Items(i);
        if (filter->Enabled() && filter->GroupIndex() == group)
            groupInUse = true;
    }
    if (!groupInUse)
        m_filterList->SetGroupsEnabledToDefault({group});
    m_filterList->UpdateAllControls();
    if (group == AdvancedPageIndex())
        UpdateSummaryMemo();
    FocusFirstSearchField();
}

void TfraKesmoSearch::ckAdvancedSearchEnabledClick()
{
    SetAdvancedSearchEnabled(ui->ckAdvancedSearchEnabled->isChecked());
}

void TfraKesmoSearch::SetAdvancedSearchEnabled(bool Value)
{
    // Leaving advanced mode clears the ftFilter values gathered from every page.
    m_advancedSearchEnabled = Value;
    SetCheckBoxSilently(ui->ckAdvancedSearchEnabled, Value);
    if (!Value)
        m_filterList->ResetAllValues({TCvFilterType::ftFilter});
    // This is the current index before the tab's visibility changes; it is compared afterwards
    // with the new one.
    const int shown = ui->pcSearch->currentIndex();
    {
        const QSignalBlocker blocker(ui->pcSearch);
        ui->pcSearch->setTabVisible(AdvancedPageIndex(), Value);
    }
    UpdateSummaryMemo();
    // Hiding the Advanced page while it is shown puts another page in its place, which is set up
    // as a page chosen by its tab is.
    if (ui->pcSearch->currentIndex() != shown)
        pcSearchChange();
}

void TfraKesmoSearch::UpdateSummaryMemo()
{
    // The same text goes into the memo and its tooltip.
    const QString summary = m_filterList->Summary();
    ui->mmSummary->setPlainText(summary);
    ui->mmSummary->setToolTip(summary);
}

void TfraKesmoSearch::actSaveExecute()
{
    // In advanced mode the Advanced page is made current first, so SearchString saves its index
    // and its heading.
    if (m_advancedSearchEnabled) {
        ShowPageSilently(AdvancedPageIndex());
        UpdateSummaryMemo();
    }
    const QString state = SearchString();
    if (OnSaveSearch)
        OnSaveSearch(state, m_searchSummary);
}

QString TfraKesmoSearch::SearchString()
{
    // BeforeSearch and the control copy run here as well, so the saved state matches what a search
    // would use.
    BeforeSearch();
    m_filterList->UpdateAllFromControls();
    const int page = ui->pcSearch->currentIndex();
    QString heading = ui->pcSearch->tabText(page);
    // The '&' that marks the tab's accelerator is removed. For example, "&Person (1)" becomes
    // "Person (1)", then "Person", then the heading "PERSON SEARCH".
    heading.remove(QLatin1Char('&'));
    // The blank and the parenthesised key go.
    heading.chop(4);
    const QString summary = m_filterList->Summary();
    // The underline is as wide as the widest summary line: lines of 12 and 20 characters give 20
    // '='.
    m_searchSummary = heading.toUpper() + QStringLiteral(" SEARCH\r\n") +
                      QString(MaxLineLength(summary), QLatin1Char('=')) + QStringLiteral("\r\n") + summary;
    // For example, page 2 gives "2", then the flag's single character, then the filter state.
    // SetSearchString reads exactly those first two characters back.
    return QString::number(page) + BoolToStateStr(m_advancedSearchEnabled) + m_filterList->StateStr();
}

void TfraKesmoSearch::SetSearchString(const QString& Value)
{
    ClearAll();
    const QString pageText = Value.left(1);
    // Only the first character is taken as the page. It must be a digit below the tab count, and
    // when it fails the frame has already been cleared.
    if (pageText.isEmpty() || !pageText.at(0).isDigit() || pageText.at(0).digitValue() >= ui->pcSearch->count())
        throw EConvertError(QStringLiteral("'%1' is not a valid page index").arg(pageText));
    const bool advanced = StateStrToBool(Value.mid(1, 1));
    // The Advanced page can be shown only once advanced mode has made its tab visible.
    SetAdvancedSearchEnabled(advanced);
    // The page is shown silently and pcSearchChange is then run once by hand. Its resets and group
    // defaults therefore happen before the saved state is loaded over them.
    ShowPageSilently(pageText.at(0).digitValue());
    pcSearchChange();
    m_filterList->SetAllEnabledCheckBoxToDefault(false);
    // The filter list receives the whole string, including the leading page digit and the flag.
    m_filterList->SetStateStr(Value);
    m_filterList->UpdateAllControls();
    UpdateSummaryMemo();
    QCoreApplication::processEvents();
    ExecuteSearch();
}

void TfraKesmoSearch::FocusFirstSearchField()
{
    QWidget* page = ui->pcSearch->currentWidget();
    if (!page)
        return;
    // Walks the focus chain from the page and focuses the first descendant that takes Tab focus,
    // is enabled and would be visible with the page. Leaving the page's subtree, or coming back to
    // the page, ends the walk with no change of focus.
    for (QWidget* w = page->nextInFocusChain(); w && w != page && page->isAncestorOf(w); w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TfraKesmoSearch::EditExit()
{
    m_filterList->UpdateAllFromControls();
}

void TfraKesmoSearch::LookupComboCloseup()
{
    m_filterList->UpdateAllFromControls();
}

// Unlike EditExit and LookupComboCloseup, this handler and DatePickerCloseUp also write the
// filters back to the controls after copying them.
void TfraKesmoSearch::CheckBoxClick()
{
    m_filterList->UpdateAllFromControls();
    m_filterList->UpdateAllControls();
}

void TfraKesmoSearch::DatePickerCloseUp()
{
    m_filterList->UpdateAllFromControls();
    m_filterList->UpdateAllControls();
}

void TfraKesmoSearch::ReportNumberEditExit()
{
    // Any sender that is not a line edit is ignored.
    if (auto* edit = qobject_cast<QLineEdit*>(sender()))
        ClearZeroNumberEdit(edit);
}

void TfraKesmoSearch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A push button inside the frame that has the focus is clicked instead, so Enter on Save or
    // Clear runs that command. The event is accepted either way, so it goes no further up.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && isAncestorOf(button))
        button->click();
    else
        ui->actApply->trigger();
    event->accept();
}
