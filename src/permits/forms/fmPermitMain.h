#pragma once

#include "CvDataSetModel.h"
#include "utThemeSupport.h"

#include <functional>
#include <memory>
#include <QAction>
#include <QLabel>

namespace Ui {
class TfrmPermitMain;
}
class TCvGridSorter;
class TCvMSQuery;
class TfraPermitSearch;

// The main window: logs the user in, refuses users without the module's rights, lists the permits
// of the types the user may see with their status colours, and opens a permit.
class TfrmPermitMain : public TOrvThemeForm
{
    Q_OBJECT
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

private:
    void Refuse(const QString& message, bool warning);
    bool _AddPermit(const QString& sPermitType);
    void _UseLast();
    void SetupGrid();
    void SetupGridSorter();

    std::unique_ptr<Ui::TfrmPermitMain> ui;
    TCvDataSetModel* m_model = nullptr;
    TCvGridSorter* m_gridSorter = nullptr;
    QLabel* m_userPanel;
    QLabel* m_agencyPanel;
    QLabel* m_versionPanel;
    bool m_started = false;
    bool m_closing = false;
};

extern TfrmPermitMain* frmPermitMain;
