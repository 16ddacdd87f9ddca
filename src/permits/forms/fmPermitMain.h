#pragma once

#include "CvCsvExport.h"
#include "CvDataSetModel.h"
#include "utThemeSupport.h"

class TCvReportList;

#include <functional>
#include <memory>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace Ui {
class TfrmPermitMain;
}
class TCvGridSorter;
class TCvMSQuery;
class TfraPermitSearch;
class TfraSavedSearches;

// The main window: logs the user in, refuses users without the module's rights, lists the permits
// of the types the user may see with their status colours, and opens a permit.
class TfrmPermitMain : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmPermitMain.html")
public:
    explicit TfrmPermitMain(QWidget* parent = nullptr);
    ~TfrmPermitMain() override;

    QString xsUser;
    QString xsUserPerNo;
    QString xsAccess;
    bool AccessCanDelete = false;
    QString xsSortOption = QStringLiteral("Name");
    TCvMSQuery* qryPermitsUser = nullptr;

    // The condition that keeps every permit list to the types the user may see.
    QString BuildPermitTypeFilter() const;
    void UpdateMainCaption();
    // The permit list's sort; its expression also orders the export.
    TCvGridSorter* GridSorter() const { return m_gridSorter; }
    // After each sort: the caption names it.
    void GridSortChanged();
    void RefreshPermitGrid();
    // After each search of the search bar: the list takes the focus.
    void SearchCompleted();
    TfraPermitSearch* PermitSearch() const;
    TfraSavedSearches* SavedSearches() const;
    void ViewSelectedPermit();
    // The New command: picks the type, writes the permit, offers the last entry, opens it.
    void actAddPermitExecute();

    // Shows the open permit in place of the details form when set (tests set it); unset, the
    // details form is shown modally.
    std::function<void(const QString& userUniqueKey)> ShowPermitDetails;

    QAction* actViewPermit;
    QAction* actAddPermit;
    QAction* actDeletePermit;
    QAction* actExit;
    QAction* actFind;
    // The bicycle searches: carried, never enabled.
    QAction* actSearchBicyclesByTag;
    QAction* actSearchBicyclesBySerial;
    QAction* actSearchBicyclesByOAN;
    QMenu* popBicycles;

    QMenuBar* MainMenu;
    QAction* miShowHideSearchBar;
    QAction* miShowHideSavedSearches;
    QAction* miShowHideToolbar;
    QAction* miExportData;
    QAction* Configuration1;
    QAction* P1; // Permits by Individual
    QAction* PermitsbyIssueDate1;
    QAction* PermitsbyExpirationDate1;
    QMenu* CustomReports1; // the configured reports; disabled when none is configured
    QAction* Help2;
    QAction* miLegend;
    QAction* About1;
    // The Sort By items, each with the sort name it passes to the grid sorter as its data.
    QList<QAction*> SortItems;

    bool SearchVisible() const { return m_searchVisible; }
    void SetSearchVisible(bool Value);
    bool ToolbarVisible() const { return m_toolbarVisible; }
    void SetToolbarVisible(bool Value);
    void actFindExecute();
    // Deletes the current permit after the rights check and the question; a record another
    // workstation holds stops it with the lock refusal and nothing is deleted.
    void actDeletePermitExecute();
    // Writes the permits of the current search and the user's types, in the list's order, to a
    // CSV file the user names.
    void miExportDataClick();
    void Configuration1Click();
    void Help2Click();
    void miLegendClick();
    void About1Click();
    // The exporter's 20 columns, in the file's order.
    static QList<TCvExportColumn> ExportColumns();
    // The export query made ready (closed; the exporter reads it forward): the current search, the
    // user's types, the list's order, without the list's row cap.
    void PrepareExportQuery();
    // Loads a saved search into the search bar and runs it.
    void OpenSavedSearch(const QString& State);
    // Chooses the agency whose configuration the command opens; false when cancelled. Unset, the
    // agency lookup dialog asks (tests set it).
    std::function<bool(QString& org, QString& orgAbbrev)> ChooseAgency;
    // Re-evaluates the enabled state of the commands.
    void UpdateActions();
    // The status cell's colour for a row.
    QVariant StatusCellColor(int row, const QString& fieldName) const;

    // The permit list's columns; "State" is the status colour and shows no text.
    static QList<TCvGridColumn> GridColumns();

    // False when start-up refused the user; the program then ends.
    bool Started() const { return m_started; }

protected:
    void FormCreate() override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refuse(const QString& message, bool warning);
    bool _AddPermit(const QString& sPermitType);
    void _UseLast();
    void SetupGrid();
    void SetupGridSorter();
    void SetupMenus();
    // Columns as wide as their titles and the rows in view; the name columns take what is left.
    void FitGridColumns();
    void SizeSearchBar();
    void BuildCustomReportsMenu();
    void SortItemClick(QAction* item);
    // One of the three list reports, shown modally with its flags set.
    void ShowListReport(QAction* report);
    bool ChooseAgencyInDialog(QString& org, QString& orgAbbrev);

    std::unique_ptr<Ui::TfrmPermitMain> ui;
    TCvDataSetModel* m_model = nullptr;
    TCvGridSorter* m_gridSorter = nullptr;
    TCvReportList* FReportList = nullptr;
    QLabel* m_userPanel;
    QLabel* m_agencyPanel;
    QLabel* m_versionPanel;
    bool m_started = false;
    bool m_closing = false;
    bool m_searchVisible = true;
    bool m_toolbarVisible = true;
};

extern TfrmPermitMain* frmPermitMain;
