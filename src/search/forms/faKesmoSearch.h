#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QTabWidget;
class TCvCustomMSQuery;
class TFilterList;

namespace Ui {
class TfraKesmoSearch;
}

// The base of search frames: search pages over one filter list and one query, with the commands
// Search (F8), Save Search (F9) and Clear (F10) and the count of rows found. Outside advanced
// mode a search uses the filters of the page shown only; in advanced mode every page visited
// adds its conditions and the Advanced page lists them all. A descendant adds its pages with
// AddSearchPage and builds its filters in InitializeFilters.
class TfraKesmoSearch : public QWidget
{
    Q_OBJECT
public:
    using TCvSaveSearchEvent = std::function<void(const QString& ASearchState, const QString& ASearchSummary)>;
    using TNotifyEvent = std::function<void(TfraKesmoSearch* Sender)>;

    explicit TfraKesmoSearch(QWidget* parent = nullptr);
    ~TfraKesmoSearch() override;

    TCvCustomMSQuery* DataSet() const;
    void SetDataSet(TCvCustomMSQuery* Value);
    TFilterList* FilterList() const { return m_filterList.get(); }
    TCvSaveSearchEvent OnSaveSearch;
    // After every search that opened the data set.
    TNotifyEvent OnSearchComplete;

    // The active page's index, "1" or "0" for advanced mode, and the filter list's state;
    // building it also rebuilds SearchSummary.
    QString SearchString();
    // Clears the frame, loads the string and runs its search. Raises EConvertError for a string
    // that does not start with a page's index and a Boolean, after the frame was cleared.
    void SetSearchString(const QString& Value);
    // The heading and the condition lines of the last search string built.
    QString SearchSummary() const { return m_searchSummary; }
    bool AdvancedSearchEnabled() const { return m_advancedSearchEnabled; }
    virtual void SetAdvancedSearchEnabled(bool Value);

    virtual void ExecuteSearch();
    virtual void ClearSearchResults();
    void ClearAll();
    void FocusFirstSearchField();
    // The data set's row count; red when the row cap was reached, then with a warning if asked.
    void UpdateResultCountDisplay(bool ShowWarning);

    QTabWidget* SearchPages() const;
    // A page before the Advanced page; its index is the group of its filters. Raises Exception
    // beyond nine pages, since a search string holds the page in one digit.
    int AddSearchPage(QWidget* Page, const QString& Caption);

public slots:
    // For descendants' controls: copy the controls into the filters; the check box and picker
    // forms also show the result back.
    void EditExit();
    void LookupComboCloseup();
    void CheckBoxClick();
    void DatePickerCloseUp();
    // Tidies the number in the sending line edit.
    void ReportNumberEditExit();

protected:
    virtual void InitializeFilters(TFilterList* filterList) = 0;
    virtual void BeforeSearch() {}
    virtual void DoSearchComplete();
    // Enter anywhere in the frame runs the search, unless a button has the focus.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void actApplyExecute();
    void actSaveExecute();
    void pcSearchChange();
    void ckAdvancedSearchEnabledClick();
    void UpdateSummaryMemo();
    // Shows a page without running the page-change handling.
    void ShowPageSilently(int Index);
    int AdvancedPageIndex() const;

    std::unique_ptr<Ui::TfraKesmoSearch> ui;
    std::unique_ptr<TFilterList> m_filterList;
    QString m_searchSummary;
    bool m_advancedSearchEnabled = false;
};
