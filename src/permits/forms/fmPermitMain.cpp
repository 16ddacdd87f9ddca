/*
 * Main permit window: FormCreate logs the user in, reads the RUN, DELETE, CONFIGURE and per-type
 * levels, and writes a permit-type filter into the macro of all three permit queries before any of
 * them is read. The grid shows qryPermits through a dataset model and a sorter, and it fills only
 * when the search frame runs a search. UpdateActions sets the enabled state of View, New and
 * Delete, and each guarded command re-checks that state before it runs. Viewing, adding and
 * deleting a permit requery the list and then try to stand on the permit again. Export reuses the
 * condition of the list's last search, together with the type filter and the grid's sort order.
 */
#include "fmPermitMain.h"

#include "CvApplication.h"
#include "CvBusyCursor.h"
#include "CvDataSetModel.h"
#include "CvDBLib.h"
#include "CvGridSortLib.h"
#include "CvHtmlHelp.h"
#include "CvLookupDialog.h"
#include "CvPaths.h"
#include "CvPrompts.h"
#include "CvReportList.h"
#include "CvRunHandler.h"
#include "CvSqlDialect.h"
#include "CvVersionInfo.h"
#include "dmAccess.h"
#include "dmMastCfg.h"
#include "dmMNI.h"
#include "dmPermits.h"
#include "faPermitSearch.h"
#include "faSavedSearches.h"
#include "fmAbout.h"
#include "fmAddPermit.h"
#include "fmPermitConfig.h"
#include "fmPermitReports.h"
#include "fmSplash.h"
#include "fmViewPermit.h"
#include "PermitAdder.h"
#include "PermitCodes.h"
#include "PermitLastEntry.h"
#include "PermitReportsLink.h"
#include "PermitStatusCellDelegate.h"
#include "PermitStatusLegend.h"
#include "ui_fmPermitMain.h"
#include "utFilterList.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

TfrmPermitMain* frmPermitMain = nullptr;

namespace {
// Suite and module names passed with every access-level lookup in this form.
const QString kSuite = QStringLiteral("KESMO");
const QString kModule = QStringLiteral("PERMITS");
// The rows whose texts set the column widths: a screen and more, not a whole large result.
constexpr int kRowsMeasured = 200;

// The per-type level fields of the permit module, in the order AD, BI, CH, TC, WP.
QList<QString*> typeLevels()
{
    // FormCreate and BuildPermitTypeFilter walk this list and TPermitCodes::Types() with one
    // shared index, so both must agree in order and count. The list holds pointers so that
    // FormCreate can write each level in place.
    return {&dtmPermits->xsAdultEntertainmentAccess, &dtmPermits->xsBicycleAccess, &dtmPermits->xsConcealedGunAccess,
            &dtmPermits->xsTaxicabAccess, &dtmPermits->xsWeaponPurchaseAccess};
}

bool anyTypeAtFull()
{
    // True when at least one permit type is at "FA", the level that UpdateActions requires before
    // New or Delete can be enabled.
    const QList<QString*> levels = typeLevels();
    return std::any_of(levels.begin(), levels.end(),
                       [](const QString* level) { return *level == QLatin1String("FA"); });
}
} // namespace

TfrmPermitMain::TfrmPermitMain(QWidget* parent) : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmPermitMain>())
{
    ui->setupUi(this);
    // The actions are made first because SetupMenus and the button bindings below all use them.
    actViewPermit = new QAction(QStringLiteral("&View"), this);
    actAddPermit = new QAction(QStringLiteral("&New"), this);
    actDeletePermit = new QAction(QStringLiteral("&Delete"), this);
    actExit = new QAction(QStringLiteral("E&xit"), this);
    actFind = new QAction(QStringLiteral("&Find"), this);
    // A command runs only while its update rule enables it.
    const auto guarded = [this](QAction* action, void (TfrmPermitMain::*handler)()) {
        connect(action, &QAction::triggered, this, [this, action, handler] {
            // The enabled state is worked out again at the moment of triggering, so a list that
            // has emptied or a row deleted since the last update stops the command.
            UpdateActions();
            if (action->isEnabled())
                (this->*handler)();
        });
    };
    guarded(actViewPermit, &TfrmPermitMain::ViewSelectedPermit);
    guarded(actAddPermit, &TfrmPermitMain::actAddPermitExecute);
    guarded(actDeletePermit, &TfrmPermitMain::actDeletePermitExecute);
    connect(actExit, &QAction::triggered, this, &QDialog::close);
    connect(actFind, &QAction::triggered, this, &TfrmPermitMain::actFindExecute);
    const auto bind = [this](QPushButton* button, QAction* action) {
        // The action's shortcut serves the button; its access key would clash with it.
        button->setShortcut(QKeySequence());
        // Clicking goes through the action, so a button gets the same guard as the menu item and
        // the shortcut.
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        // The button's enabled state follows the action's state on each change.
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    };
    bind(ui->btnViewPermit, actViewPermit);
    bind(ui->btnAddPermit, actAddPermit);
    bind(ui->btnDeletePermit, actDeletePermit);
    bind(ui->btnFind, actFind);
    bind(ui->btnExit, actExit);
    SetupMenus();
    // The list takes the spare width; the saved searches keep theirs.
    ui->SavedSearchesSplitter->setStretchFactor(0, 1);
    ui->SavedSearchesSplitter->setStretchFactor(1, 0);
    // Starting sizes in pixels; the stretch factors decide who gets later resizes.
    ui->SavedSearchesSplitter->setSizes({800, 170});
    m_userPanel = new QLabel(this);
    m_userPanel->setMinimumWidth(150);
    m_agencyPanel = new QLabel(this);
    m_agencyPanel->setMinimumWidth(500);
    m_versionPanel = new QLabel(this);
    m_versionPanel->setMinimumWidth(50);
    ui->StatusBar1->addWidget(m_userPanel);
    ui->StatusBar1->addWidget(m_agencyPanel);
    // The version panel stretches, so it takes the rest of the status bar.
    ui->StatusBar1->addWidget(m_versionPanel, 1);
    AfterConstruction();
}

void TfrmPermitMain::SetupMenus()
{
    MainMenu = new QMenuBar(this);
    // The bar is given to the main layout, which places it above the form's other widgets.
    ui->layoutMain->setMenuBar(MainMenu);

    QMenu* file = MainMenu->addMenu(QStringLiteral("&File"));
    actAddPermit->setShortcut(Qt::Key_Insert);
    actViewPermit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_P));
    actDeletePermit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_D));
    // Escape closes through actExit, which goes through the exit confirmation in closeEvent.
    actExit->setShortcut(Qt::Key_Escape);
    file->addActions({actAddPermit, actViewPermit, actDeletePermit});
    file->addSeparator();
    file->addAction(actExit);
    // Added to the form as well, so their shortcuts work anywhere in the window and not only
    // through the menu.
    addActions({actAddPermit, actViewPermit, actDeletePermit, actExit});

    QMenu* view = MainMenu->addMenu(QStringLiteral("&View"));
    miShowHideSearchBar = view->addAction(QStringLiteral("Hide &Search Bar"));
    // Toggles from the stored flag, so the menu text and the panel stay in step through
    // SetSearchVisible.
    connect(miShowHideSearchBar, &QAction::triggered, this, [this] { SetSearchVisible(!m_searchVisible); });
    // The saved-searches frame takes this item over as its own show/hide toggle.
    miShowHideSavedSearches = view->addAction(QStringLiteral("Hide Saved Sea&rches"));
    miShowHideToolbar = view->addAction(QStringLiteral("Hide &Toolbar"));
    connect(miShowHideToolbar, &QAction::triggered, this, [this] { SetToolbarVisible(!m_toolbarVisible); });
    view->addSeparator();
    QMenu* sortBy = view->addMenu(QStringLiteral("Sort By"));
    auto* sortGroup = new QActionGroup(this);
    // Each item carries a sort name for the sorter. "Name" is one of the alternative definitions
    // in SetupGridSorter and stands for several fields.
    const QList<std::pair<QString, QString>> sorts = {
        {QStringLiteral("Application Date"), QStringLiteral("ApplyDate")},
        {QStringLiteral("Expiration Date"), QStringLiteral("ExpireDate")},
        {QStringLiteral("Issue Date"), QStringLiteral("IssueDate")},
        {QStringLiteral("Name (Last, First, Middle, Title)"), QStringLiteral("Name")},
        {QStringLiteral("Permit Number"), QStringLiteral("PermitNo")},
        {QStringLiteral("Permit Type"), QStringLiteral("PermitType")},
        {QStringLiteral("Permit Status"), QStringLiteral("StatusName")},
        {QStringLiteral("State Number"), QStringLiteral("StateNo")},
        {QStringLiteral("Agency Number"), QStringLiteral("AgencyNo")}};
    for (const auto& [caption, sortName] : sorts) {
        QAction* item = sortBy->addAction(caption);
        item->setData(sortName);
        item->setCheckable(true);
        // "Permit Type" is the one item that is not a radio item.
        if (sortName != QLatin1String("PermitType"))
            sortGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { SortItemClick(item); });
        SortItems << item;
    }
    // Lets the group have no item checked, which GridSortChanged needs when the grid is sorted by
    // a column that has no menu item (a click on the First header, say).
    sortGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);

    QMenu* options = MainMenu->addMenu(QStringLiteral("&Options"));
    // Space finds from the list; in the search fields it stays a blank.
    actFind->setShortcut(Qt::Key_Space);
    // The shortcut is bound to the grid only, so Space triggers Find only while the grid has
    // focus.
    actFind->setShortcutContext(Qt::WidgetShortcut);
    ui->gridPermits->addAction(actFind);
    options->addAction(actFind);
    miExportData = options->addAction(QStringLiteral("Export Data"));
    connect(miExportData, &QAction::triggered, this, &TfrmPermitMain::miExportDataClick);
    Configuration1 = options->addAction(QStringLiteral("Configuration"));
    Configuration1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    // Stays disabled until FormCreate finds the CONFIGURE level at "FA".
    Configuration1->setEnabled(false);
    addAction(Configuration1);
    connect(Configuration1, &QAction::triggered, this, [this] {
        // Checked again at trigger time, the same way the guarded actions are.
        if (Configuration1->isEnabled())
            Configuration1Click();
    });

    QMenu* reports = MainMenu->addMenu(QStringLiteral("&Reports"));
    P1 = reports->addAction(QStringLiteral("Permits by Individual"));
    PermitsbyIssueDate1 = reports->addAction(QStringLiteral("Permits by Issue Date"));
    PermitsbyExpirationDate1 = reports->addAction(QStringLiteral("Permits by Expiration Date"));
    // All three items open the same form; ShowListReport tells them apart by comparing the action
    // pointers.
    connect(P1, &QAction::triggered, this, [this] { ShowListReport(P1); });
    connect(PermitsbyIssueDate1, &QAction::triggered, this, [this] { ShowListReport(PermitsbyIssueDate1); });
    connect(PermitsbyExpirationDate1, &QAction::triggered, this, [this] { ShowListReport(PermitsbyExpirationDate1); });
    CustomReports1 = reports->addMenu(QStringLiteral("Custom Reports"));
    CustomReports1->setObjectName(QStringLiteral("CustomReports1"));
    // Enabled only by BuildCustomReportsMenu, and only when it finds at least one report.
    CustomReports1->setEnabled(false);

    QMenu* help = MainMenu->addMenu(QStringLiteral("&Help"));
    Help2 = help->addAction(QStringLiteral("Help"));
    // F1 itself goes to the help handler, which also knows the focused control's topic.
    Help2->setShortcut(Qt::Key_F1);
    // With a widget context the menu item's shortcut stays out of the way of the help handler's
    // own F1.
    Help2->setShortcutContext(Qt::WidgetShortcut);
    connect(Help2, &QAction::triggered, this, &TfrmPermitMain::Help2Click);
    miLegend = help->addAction(QStringLiteral("Legend"));
    connect(miLegend, &QAction::triggered, this, &TfrmPermitMain::miLegendClick);
    About1 = help->addAction(QStringLiteral("About"));
    connect(About1, &QAction::triggered, this, &TfrmPermitMain::About1Click);

    actSearchBicyclesByTag = new QAction(QStringLiteral("Search Bicycles by &Tag No."), this);
    actSearchBicyclesByTag->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    actSearchBicyclesBySerial = new QAction(QStringLiteral("Search Bicycles by &Serial No"), this);
    actSearchBicyclesBySerial->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actSearchBicyclesByOAN = new QAction(QStringLiteral("Search Bicycles by &OAN"), this);
    actSearchBicyclesByOAN->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    popBicycles = new QMenu(this);
    for (QAction* action : {actSearchBicyclesByTag, actSearchBicyclesBySerial, actSearchBicyclesByOAN}) {
        action->setEnabled(false);
        popBicycles->addAction(action);
    }
}

TfrmPermitMain::~TfrmPermitMain()
{
    // Closes the lookup sets opened in FormCreate, each only if its data module still exists.
    if (dtmMastCfg)
        dtmMastCfg->tblVehClr()->Close();
    if (dtmMNI)
        dtmMNI->dsMbiLookup()->Close();
    // qryPermitsUser is made in FormCreate without a parent, so the form deletes it. It is still
    // null when FormCreate stopped early, and delete accepts null.
    delete qryPermitsUser;
}

// An empty message ends the program silently, as after a cancelled login; any other message is
// shown first, as a warning or an error. Each path then terminates the application with code 0.
void TfrmPermitMain::Refuse(const QString& message, bool warning)
{
    if (!message.isEmpty())
        TCvPrompts::Instance().MessageDlg(message, warning ? TMsgDlgType::mtWarning : TMsgDlgType::mtError, mbOK);
    TCvApplication::Terminate(0);
}

void TfrmPermitMain::FormCreate()
{
    dtmMastCfg->tblVehClr()->Open();
    dtmMNI->dsMbiLookup()->Open();
    // The splash is removed before the login prompt comes up.
    delete frmSplash;
    frmSplash = nullptr;
    if (TCvHtmlHelp* help = TCvHtmlHelp::Instance())
        help->SetHelpFile(CvPaths::IncludeTrailingDelimiter(dtmPermits->CvConfigInfo()->HelpFilePath()) +
                          QStringLiteral("Quillon_Permits.chm"));

    xsUser = dtmAccess->Login(QStringLiteral("Permits"), true);
    xsUserPerNo = xsUser.isEmpty() ? QString() : dtmAccess->GetLoginPERNO(xsUser);
    // An empty user means the login did not succeed, so the program ends without a message.
    if (xsUser.isEmpty()) {
        Refuse(QString(), false);
        return;
    }
    const QString perNo = xsUserPerNo.trimmed();
    // A blank employee number and the text "NO LINK" are refused alike.
    if (perNo.isEmpty() || perNo == QLatin1String("NO LINK")) {
        Refuse(QStringLiteral("Your loginname is not linked to an employee record.  The link must be made to access "
                              "this program."),
               true);
        return;
    }
    const QString run = dtmAccess->GetAccessLevel(xsUser, kSuite, kModule, QStringLiteral("RUN")).trimmed();
    // A blank RUN level and "XX" both mean no access to the module.
    if (run.isEmpty() || run == QLatin1String("XX")) {
        Refuse(QStringLiteral("Insufficient Rights to Access this Module... Contact your System Administrator."),
               false);
        return;
    }
    xsAccess = run;

    m_userPanel->setText(xsUser);
    QString agency = GetPrimaryAgencyInfo(QStringLiteral("NAME"));
    // Only trailing blanks are cut from the agency name; leading ones stay.
    while (agency.endsWith(QLatin1Char(' ')))
        agency.chop(1);
    m_agencyPanel->setText(agency);
    m_versionPanel->setText(QStringLiteral(" Version: ") + TCvVersionInfo().FileVersion());

    // Delete rights need the DELETE level to equal exactly "FA"; this only enables the command,
    // and the per-permit check happens in actDeletePermitExecute.
    AccessCanDelete =
        dtmAccess->GetAccessLevel(xsUser, kSuite, kModule, QStringLiteral("DELETE")) == QLatin1String("FA");
    const QList<QString*> levels = typeLevels();
    const QList<TPermitType>& types = TPermitCodes::Types();
    // A blank level is stored as "XX", so every later "XX" test also treats a missing right as
    // none.
    for (int i = 0; i < types.size(); ++i) {
        const QString level = dtmAccess->GetAccessLevel(xsUser, kSuite, kModule, types[i].RightSection).trimmed();
        *levels[i] = level.isEmpty() ? QStringLiteral("XX") : level;
    }

    // The filter goes into each query's macro before any of them is opened, so no row of a type
    // the user may not see is read.
    const QString filter = BuildPermitTypeFilter();
    for (TCvMSQuery* query : {dtmPermits->qryPermits(), dtmPermits->qryUsedPermits(), dtmPermits->qryReportPermits()})
        query->MacroByName(QStringLiteral("PermitFilter")).Value = filter;
    // The grid and its sorter come first, so that the list is read once, already in its order.
    SetupGrid();
    SetupGridSorter();
    // The list stays empty until the first search, so a large register is not read at every start.
    ui->fraPermitSearch->ClearSearchResults();
    // qryUsedPermits opens here, although qryPermits stays closed until the first search.
    dtmPermits->qryUsedPermits()->Open();
    ui->fraPermitSearch->LoadLookupLists();
    // After each search the columns are fitted, focus moves to the grid and the actions are
    // updated.
    ui->fraPermitSearch->OnSearchComplete = [this](TfraKesmoSearch*) { SearchCompleted(); };
    // A refused save (another user's login, a lost server) is said plainly and keeps the search.
    ui->fraPermitSearch->OnSaveSearch = [this](const QString& state, const QString& summary) {
        RunHandler([&] { ui->fraSavedSearches->SaveSearch(state, summary); });
    };
    ui->fraSavedSearches->SetShowHideSavedSearchesMenuItem(miShowHideSavedSearches);
    ui->fraSavedSearches->SetSavedSearchesSplitter(ui->SavedSearchesSplitter);
    // Opening a saved search puts its state back into the search frame.
    ui->fraSavedSearches->OnOpenSearch = [this](const QString& state) { OpenSavedSearch(state); };
    ui->fraSavedSearches->SetUseWindowsFontsAndColors(true);
    // Measured after the lookup lists are loaded, since the search pages' contents decide their
    // height.
    SizeSearchBar();
    dtmPermits->tblPermitTypes()->Open();
    dtmPermits->SetPermitTypesAvailableOnly(true);

    // The user's own row in PERMITS_USR: ViewSelectedPermit reads its UNIQUEKEY, and _UseLast
    // hands it to TPermitLastEntry.
    qryPermitsUser = dtmPermits->dbPermits()->CreateDataSet();
    qryPermitsUser->setObjectName(QStringLiteral("qryPermitsUser"));
    qryPermitsUser->SetSQLText(QStringLiteral("SELECT * FROM PERMITS_USR WHERE USERNAME = :UserName"));
    qryPermitsUser->ParamByName(QStringLiteral("UserName")).Value = xsUser;
    qryPermitsUser->Open();

    // The configuration row read where no permit names the agency is the user's agency's.
    dtmPermits->ConfigKeyOfAgency(dtmAccess->xsAgencyAbbrev);
    BuildCustomReportsMenu();
    // Configuration needs the CONFIGURE level to equal exactly "FA".
    Configuration1->setEnabled(dtmAccess->GetAccessLevel(xsUser, kSuite, kModule, QStringLiteral("CONFIGURE")) ==
                               QLatin1String("FA"));
    UpdateMainCaption();
    UpdateActions();
    // Set last, so the rights check in showEvent runs only after a start that went all the way
    // through; a start refused earlier leaves it false.
    m_started = true;
}

void TfrmPermitMain::BuildCustomReportsMenu()
{
    FReportList = new TCvReportList(this);
    // The program works without its configured reports; the menu stays disabled.
    RunHandler(
        [this] {
            FReportList->BuildReportsMenu(dtmPermits->dbCFG(), QStringLiteral("Permits"), {}, CustomReports1,
                                          TCvReportKind::rkMultiRecord);
        },
        QStringLiteral("The configured reports could not be read.\n"));
    // The menu is enabled only when at least one report was added; a failed read leaves it
    // disabled.
    CustomReports1->setEnabled(FReportList->Count() > 0);
}

QList<TCvGridColumn> TfrmPermitMain::GridColumns()
{
    // The third value is the width in characters that SetupGrid uses. The first column has a blank
    // title and holds the status colour.
    return {{QStringLiteral("State"), QStringLiteral(" "), 2},
            {QStringLiteral("LNAME"), QStringLiteral("Last"), 20},
            {QStringLiteral("FNAME"), QStringLiteral("First"), 15},
            {QStringLiteral("MNAME"), QStringLiteral("Middle"), 15},
            {QStringLiteral("TITLE"), QStringLiteral("Title"), 5},
            {QStringLiteral("PERMITNO"), QStringLiteral("Permit Number"), 20},
            {QStringLiteral("PermitType"), QStringLiteral("Permit Type"), 30},
            {QStringLiteral("APPLYDATE"), QStringLiteral("Application Date"), 12},
            {QStringLiteral("ISSUEDATE"), QStringLiteral("Issue Date"), 12},
            {QStringLiteral("EXPIREDATE"), QStringLiteral("Expiration Date"), 12},
            {QStringLiteral("STATUSNAME"), QStringLiteral("Permit Status"), 20},
            {QStringLiteral("STATENO"), QStringLiteral("State Number"), 20},
            {QStringLiteral("AGENCYNO"), QStringLiteral("Agency Number"), 20}};
}

void TfrmPermitMain::SetupGrid()
{
    m_model = new TCvDataSetModel(dtmPermits->qryPermits(), this);
    m_model->SetColumns(GridColumns());
    // The model asks StatusCellColor for the colour of each cell.
    m_model->SetCellColorEvent([this](int row, const QString& field) { return StatusCellColor(row, field); });
    ui->gridPermits->SetDataSetModel(m_model);
    const int charWidth = ui->gridPermits->fontMetrics().averageCharWidth();
    for (int column = 0; column < m_model->Columns().size(); ++column)
        ui->gridPermits->setColumnWidth(column, (m_model->Columns()[column].WidthChars + 1) * charWidth);
    // Titles are centred and two lines high, so the long ones wrap instead of being cut.
    QHeaderView* titles = ui->gridPermits->horizontalHeader();
    titles->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
    titles->setFixedHeight(2 * titles->fontMetrics().height() + 8);
    ui->gridPermits->SetFixedColumns(1); // the status colour stays in view
    auto* statusCell = new TPermitStatusCellDelegate(this);
    // The delegate also goes to the fixed-column child view when there is one, since column 0 may
    // be drawn there.
    ui->gridPermits->setItemDelegateForColumn(0, statusCell);
    if (auto* fixed = ui->gridPermits->findChild<QTableView*>(QStringLiteral("fixedColumns")))
        fixed->setItemDelegateForColumn(0, statusCell);
    // Watched for resizes, which fit the columns again.
    ui->gridPermits->installEventFilter(this);
    connect(ui->gridPermits, &QAbstractItemView::doubleClicked, actViewPermit, &QAction::trigger);
    connect(dtmPermits->qryPermits(), &TCvDataSet::RowsReset, this, &TfrmPermitMain::UpdateActions);
    // Queued, so the widths are measured only after every direct handler of the reset, the model's
    // included, has run.
    connect(dtmPermits->qryPermits(), &TCvDataSet::RowsReset, this, &TfrmPermitMain::FitGridColumns,
            Qt::QueuedConnection);
}

void TfrmPermitMain::SetupGridSorter()
{
    m_gridSorter = new TCvGridSorter(this, ui->gridPermits);
    m_gridSorter->AfterSort = [this](TCvGridSorter*) { GridSortChanged(); };
    // Each entry maps a sort name to its fields. The status-colour column "State" sorts by
    // StatusName, which GridSortChanged relies on when it checks "Permit Status".
    m_gridSorter->AltSortDefs() << QStringLiteral("Name=LName, FName, MName, Title")
                                << QStringLiteral("FName=FName, LName, MName, Title")
                                << QStringLiteral("MName=MName, LName, FName, Title")
                                << QStringLiteral("Title=Title, LName, FName, MName")
                                << QStringLiteral("PermitStatus=StatusName")
                                << QStringLiteral("State=[Permit Status]StatusName");
    // These fields break ties after the chosen sort.
    m_gridSorter->SetSecondarySortFields(QStringLiteral("LName, FName, MName, Title, PermitNo"));
    // The order is set before the first search, so the list is read in this order from the start.
    m_gridSorter->SetSortOrder(QStringLiteral("Name"), false);
}

void TfrmPermitMain::GridSortChanged()
{
    // Names are compared in upper case, since the menu and the sorter spell fields differently,
    // e.g. "StatusName" against "STATUSNAME".
    const QString sorted = m_gridSorter->SortFieldName().toUpper();
    for (QAction* item : std::as_const(SortItems)) {
        const QString sortName = item->data().toString().toUpper();
        // The status cell's column sorts by the status as well.
        item->setChecked(sortName == sorted ||
                         (sortName == QLatin1String("STATUSNAME") && sorted == QLatin1String("STATE")));
    }
    // The sorter's label for the sort goes into the window title.
    xsSortOption = m_gridSorter->SortFieldDisplayLabel();
    UpdateMainCaption();
}

QVariant TfrmPermitMain::StatusCellColor(int row, const QString& fieldName) const
{
    const TCvDataSet* permits = dtmPermits->qryPermits();
    // A row index past the records gets the highlight colour.
    if (row >= permits->RecordCount())
        return ui->gridPermits->palette().highlight().color();
    if (fieldName.compare(QLatin1String("State"), Qt::CaseInsensitive) != 0)
        return QVariant();
    const TField* status = permits->FindField(QStringLiteral("PERMITSTATUS"));
    // When PERMITSTATUS is not in the query, the status colour is asked for a null value.
    return TPermitCodes::StatusColor(status ? permits->CellValue(row, status->Index()) : QVariant());
}

QString TfrmPermitMain::BuildPermitTypeFilter() const
{
    // The list opens with a quoted "$$", so it is never empty, even when every type is at "XX",
    // and the SQL stays valid.
    QString filter = QStringLiteral(" AND PERMIT.PERMITTYPE IN (") + TCvSqlDialect::QuotedString(QStringLiteral("$$"));
    const QList<QString*> levels = typeLevels();
    const QList<TPermitType>& types = TPermitCodes::Types();
    // Only types whose level is not "XX" are listed; e.g. levels FA, XX, LA, XX, XX add the codes
    // of the first and third types after "$$".
    for (int i = 0; i < types.size(); ++i)
        if (*levels[i] != QLatin1String("XX"))
            filter += QLatin1Char(',') + TCvSqlDialect::QuotedString(types[i].Code);
    return filter + QStringLiteral(") ");
}

void TfrmPermitMain::UpdateMainCaption()
{
    // Only the sort part is put in upper case; a sort labelled Name gives the fixed title, " - ",
    // five blanks and "[SORT: NAME]".
    setWindowTitle(QStringLiteral("Valdrin") + (QStringLiteral(" - ") + QString(5, QLatin1Char(' ')) +
                                                QStringLiteral("[SORT: ") + xsSortOption.trimmed() + QLatin1Char(']'))
                                                   .toUpper());
}

void TfrmPermitMain::UpdateActions()
{
    // False when the data module is gone, the list is closed (before the first search) or it holds
    // no row.
    const bool hasRow = dtmPermits && dtmPermits->qryPermits()->Active() && !dtmPermits->qryPermits()->IsEmpty();
    actViewPermit->setEnabled(hasRow);
    // New needs only one type at "FA"; Delete needs a row, delete rights and such a type; View
    // needs only a row.
    actAddPermit->setEnabled(anyTypeAtFull());
    actDeletePermit->setEnabled(hasRow && AccessCanDelete && anyTypeAtFull());
}

void TfrmPermitMain::RefreshPermitGrid()
{
    TCvBusyCursor busy;
    // Lets the busy cursor and any pending repaint, such as a dialog just closed, show before the
    // requery blocks.
    QCoreApplication::processEvents();
    RequeryGridKeepPosition(dtmPermits->qryPermits(), ui->gridPermits, QString());
    // The result count shown by the search frame is brought up to date after the requery.
    ui->fraPermitSearch->UpdateResultCountDisplay(false);
    ui->gridPermits->setFocus();
    UpdateActions();
}

void TfrmPermitMain::SizeSearchBar()
{
    // As tall as its tallest search page, whichever is shown; the summary of the hidden Advanced
    // page has no height of its own to ask for.
    QTabWidget* pages = ui->fraPermitSearch->SearchPages();
    int tallest = 0;
    for (int page = 0; page < pages->count(); ++page)
        if (pages->isTabVisible(page))
            tallest = std::max(tallest, pages->widget(page)->minimumSizeHint().height());
    // Example: a tallest page of 120 px, a 24 px tab bar and 2 px frames give 120 + 24 + 2 × 2 + 4
    // = 152 px, unless Panel2 needs more.
    int height = tallest + pages->tabBar()->sizeHint().height() +
                 2 * pages->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
    if (const auto* commands = ui->fraPermitSearch->findChild<QWidget*>(QStringLiteral("Panel2")))
        height = std::max(height, commands->minimumSizeHint().height());
    ui->pnlSearch->setFixedHeight(height);
}

void TfrmPermitMain::FitGridColumns()
{
    TCvDBGrid* grid = ui->gridPermits;
    // A resize can come before SetupGrid has made the model.
    if (!m_model || m_model->columnCount() == 0)
        return;
    const QFontMetrics metrics(grid->font());
    const QFontMetrics titleMetrics(grid->horizontalHeader()->font());
    int used = 0;
    QList<int> widths;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        // Wide enough for the title on its two lines and for what the rows in view hold.
        const QStringList words = m_model->Columns()[column].Title.split(QLatin1Char(' '));
        int title = 0;
        for (const QString& word : words)
            title = std::max(title, titleMetrics.horizontalAdvance(word));
        // Titles wrap onto two lines, so a title is as wide as its widest word, or its first two
        // words together when it has more than two words; e.g. "Application Date" needs only the
        // width of "Application".
        if (words.size() > 2)
            title = std::max(title, titleMetrics.horizontalAdvance(words.mid(0, 2).join(QLatin1Char(' '))));
        int content = 0;
        // Only the first kRowsMeasured rows are measured, so a large result does not slow every
        // fit.
        for (int row = 0; row < std::min(m_model->rowCount(), kRowsMeasured); ++row)
            content = std::max(content, metrics.horizontalAdvance(m_model->index(row, column).data().toString()));
        // 12 px of padding, and at least three average characters, so the narrow status column
        // does not vanish.
        const int width = std::max({title + 12, content + 12, metrics.averageCharWidth() * 3});
        widths << width;
        used += width;
    }
    // The name columns take the spare width.
    const int spare = grid->viewport()->width() - used;
    if (spare > 0) {
        widths[1] += spare / 2;
        // The odd pixel goes to First, e.g. 101 spare gives Last +50 and First +51.
        widths[2] += spare - spare / 2;
    }
    for (int column = 0; column < widths.size(); ++column)
        grid->setColumnWidth(column, widths[column]);
}

bool TfrmPermitMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->gridPermits && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &TfrmPermitMain::FitGridColumns, Qt::QueuedConnection);
    return TOrvThemeForm::eventFilter(watched, event);
}

void TfrmPermitMain::SearchCompleted()
{
    FitGridColumns();
    ui->gridPermits->setFocus();
    UpdateActions();
}

TfraPermitSearch* TfrmPermitMain::PermitSearch() const
{
    return ui->fraPermitSearch;
}

TfraSavedSearches* TfrmPermitMain::SavedSearches() const
{
    return ui->fraSavedSearches;
}

void TfrmPermitMain::ViewSelectedPermit()
{
    TCvMSQuery* permits = dtmPermits->qryPermits();
    // The permit number is read first because the refresh below loses the position; it is also how
    // the list finds the permit again.
    const QString permitNo = permits->FieldByName(QStringLiteral("PermitNo")).AsString();
    dtmPermits->UpdatePermitStatus(permitNo);
    TCvMSQuery* view = dtmPermits->qryViewPermit();
    view->Close();
    view->ParamByName(QStringLiteral("PermitNo")).Value = permitNo;
    view->Open();
    const TField* key =
        qryPermitsUser && !qryPermitsUser->IsEmpty() ? qryPermitsUser->FindField(QStringLiteral("UNIQUEKEY")) : nullptr;
    const QString userUniqueKey = key ? key->AsString().trimmed() : QString();
    // A hook set by another part of the program replaces the built-in details dialog.
    if (ShowPermitDetails) {
        ShowPermitDetails(userUniqueKey);
    } else {
        TfrmViewPermit details(this);
        details.sUserUniqueKey = userUniqueKey;
        details.exec();
    }
    view->Close();
    RefreshPermitGrid();
    permits->Locate(QStringLiteral("PermitNo"), permitNo);
}

void TfrmPermitMain::actAddPermitExecute()
{
    if (xsAccess != QLatin1String("FA")) {
        TCvPrompts::Instance().MessageDlg(QStringLiteral("User [") + xsUser +
                                              QStringLiteral("] does not have access to add a permit."),
                                          TMsgDlgType::mtWarning, mbOK);
        return;
    }
    TCvMSQuery* types = dtmPermits->tblPermitTypes();
    QString choice;
    QString permitType;
    // With a single available type the choice dialog is skipped and the answer taken as yes.
    if (types->RecordCount() == 1) {
        choice = QStringLiteral("yes");
        permitType = types->FieldByName(QStringLiteral("Code")).AsString();
    } else {
        TfrmAddPermit dialog(this);
        dialog.exec();
        choice = dialog.xsChoice;
        permitType = dialog.xsType;
    }
    // The Locate makes the type's row current, so the message below can name it; an unknown or
    // empty type ends the command quietly.
    if (permitType.isEmpty() || !types->Locate(QStringLiteral("Code"), permitType))
        return;
    if (dtmPermits->TypeAccess(permitType) == QLatin1String("XX")) {
        TCvPrompts::Instance().MessageDlg(QStringLiteral("You Do Not Have Rights to ") +
                                              types->FieldByName(QStringLiteral("PermitType")).AsString() +
                                              QStringLiteral(" Information! Contact your System Administrator."),
                                          TMsgDlgType::mtInformation, mbOK);
        return;
    }
    // Anything but "yes" from the dialog, or an add that returned no key, ends the command.
    if (choice != QLatin1String("yes") || !_AddPermit(permitType))
        return;
    // The new permit's number is read from the list's current row after the add.
    const QString permitNo = dtmPermits->qryPermits()->FieldByName(QStringLiteral("PermitNo")).AsString();
    _UseLast();
    dtmPermits->qryPermits()->Locate(QStringLiteral("PermitNo"), permitNo);
    ViewSelectedPermit();
    // A search that does not show the new permit gives way to one that does.
    if (!dtmPermits->qryPermits()->Locate(QStringLiteral("PermitNo"), permitNo))
        ui->fraPermitSearch->SearchForPermitNumber(permitNo);
}

bool TfrmPermitMain::_AddPermit(const QString& sPermitType)
{
    // The add counts as done when it returns a non-empty key.
    return !TPermitAdder::AddPermit(sPermitType, xsUserPerNo).isEmpty();
}

void TfrmPermitMain::_UseLast()
{
    // Records the list's current permit in the user's row of PERMITS_USR.
    TPermitLastEntry::Use(qryPermitsUser, dtmPermits->qryPermits()->FieldByName(QStringLiteral("PermitNo")).AsString());
}

void TfrmPermitMain::SortItemClick(QAction* item)
{
    m_gridSorter->SetSortOrder(item->data().toString(), false);
}

void TfrmPermitMain::ShowListReport(QAction* report)
{
    if (!frmPermitReports)
        CreatePermitReportsForm();
    // Exactly one of the three flags is set, from the action that called.
    frmPermitReports->xbIndividual = report == P1;
    frmPermitReports->xbIssueDate = report == PermitsbyIssueDate1;
    frmPermitReports->xbExpireDate = report == PermitsbyExpirationDate1;
    // Only the two date reports set the label; the individual report leaves whatever text it had.
    if (report == PermitsbyIssueDate1)
        frmPermitReports->lblDateRange()->setText(QStringLiteral("Issue Date Range"));
    else if (report == PermitsbyExpirationDate1)
        frmPermitReports->lblDateRange()->setText(QStringLiteral("Expiration Date Range"));
    frmPermitReports->exec();
}

void TfrmPermitMain::SetSearchVisible(bool Value)
{
    m_searchVisible = Value;
    ui->pnlSearch->setVisible(Value);
    // The menu text follows the state, so the same item shows or hides the bar.
    miShowHideSearchBar->setText(Value ? QStringLiteral("Hide &Search Bar") : QStringLiteral("Show &Search Bar"));
}

void TfrmPermitMain::SetToolbarVisible(bool Value)
{
    m_toolbarVisible = Value;
    ui->pnlButtons->setVisible(Value);
    miShowHideToolbar->setText(Value ? QStringLiteral("Hide &Toolbar") : QStringLiteral("Show &Toolbar"));
}

void TfrmPermitMain::actFindExecute()
{
    SetSearchVisible(true);
    // Shows the search bar first, since a hidden field cannot take focus.
    ui->fraPermitSearch->FocusFirstSearchField();
}

void TfrmPermitMain::OpenSavedSearch(const QString& State)
{
    SetSearchVisible(true);
    ui->fraPermitSearch->SetSearchString(State);
}

void TfrmPermitMain::actDeletePermitExecute()
{
    TCvMSQuery* permits = dtmPermits->qryPermits();
    const QString permitNo = permits->FieldByName(QStringLiteral("PermitNo")).AsString();
    // The level is looked up for this permit number, on top of the general DELETE right that
    // enabled the command.
    const QString level =
        dtmAccess->GetAccessLevelByReportNumber(xsUser, kSuite, kModule, QStringLiteral("DELETE"), permitNo);
    if (level != QLatin1String("FA")) {
        TCvPrompts::Instance().MessageDlg(QStringLiteral("User [") + xsUser +
                                              QStringLiteral("] does not have access to delete permit [") + permitNo +
                                              QStringLiteral("]."),
                                          TMsgDlgType::mtWarning, mbOK);
        return;
    }
    if (TCvPrompts::Instance().MessageDlg(QStringLiteral("Delete Permit?"), TMsgDlgType::mtConfirmation,
                                          mbYes | mbNo) != mrYes)
        return;
    dtmPermits->DeletePermit(permitNo);
    // The deleted key is gone, so the list starts again at its first row.
    RequeryKeepUniqueKey(permits);
    // The count and the actions follow the smaller list.
    ui->fraPermitSearch->UpdateResultCountDisplay(false);
    UpdateActions();
}

QList<TCvExportColumn> TfrmPermitMain::ExportColumns()
{
    // The export has the address columns, which the grid does not, and no status-colour column.
    return {{QStringLiteral("LNAME"), QStringLiteral("Last Name")},
            {QStringLiteral("FNAME"), QStringLiteral("First Name")},
            {QStringLiteral("MNAME"), QStringLiteral("Middle Name")},
            {QStringLiteral("TITLE"), QStringLiteral("Title")},
            {QStringLiteral("PERMITNO"), QStringLiteral("Permit Number")},
            {QStringLiteral("PermitType"), QStringLiteral("Permit Type")},
            {QStringLiteral("APPLYDATE"), QStringLiteral("Application Date")},
            {QStringLiteral("ISSUEDATE"), QStringLiteral("Issue Date")},
            {QStringLiteral("EXPIREDATE"), QStringLiteral("Expiration Date")},
            {QStringLiteral("STATUSNAME"), QStringLiteral("Permit Status")},
            {QStringLiteral("STATENO"), QStringLiteral("State Number")},
            {QStringLiteral("AGENCYNO"), QStringLiteral("Agency Number")},
            {QStringLiteral("CurrentAddress_StreetNum"), QStringLiteral("Current Street Number")},
            {QStringLiteral("CurrentAddress_StreetDir"), QStringLiteral("Current Street Direction")},
            {QStringLiteral("CurrentAddress_Street"), QStringLiteral("Current Street")},
            {QStringLiteral("CurrentAddress_AptLot"), QStringLiteral("Current AptLot")},
            {QStringLiteral("CurrentAddress_CITY"), QStringLiteral("Current City")},
            {QStringLiteral("CurrentAddress_STATE"), QStringLiteral("Current State")},
            {QStringLiteral("CurrentAddress_ZIP"), QStringLiteral("Current ZIP")},
            {QStringLiteral("CurrentAddress_Phone"), QStringLiteral("Current Phone")}};
}

void TfrmPermitMain::PrepareExportQuery()
{
    TCvMSQuery* exportQuery = dtmPermits->qryExport();
    exportQuery->Close();
    QStringList& sql = exportQuery->SQL();
    // The export SQL is kept up to and including its line that is exactly "WHERE", so its
    // condition must sit on the lines after it.
    const qsizetype where = sql.indexOf(QStringLiteral("WHERE"));
    sql = sql.mid(0, where + 1);
    // The condition the list was last searched with: what is typed but not yet searched is not
    // what the clerk sees listed.
    const QStringList& listSql = dtmPermits->qryPermits()->SQL();
    const qsizetype listWhere = listSql.indexOf(QStringLiteral("WHERE"));
    // Takes the one line after the list's own WHERE line, then adds the type filter; e.g. lines
    // SELECT, FROM, WHERE, old condition become SELECT, FROM, WHERE, list condition plus filter.
    sql << listSql.value(listWhere + 1) + BuildPermitTypeFilter();
    // The file comes out in the grid's order.
    exportQuery->SetOrderBy(m_gridSorter->SortExpression());
}

void TfrmPermitMain::miExportDataClick()
{
    TCvPrompts& prompts = TCvPrompts::Instance();
    if (prompts.MessageDlg(QStringLiteral("Export displayed Permit data?\r\nThe file will be comma delimited."),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    QString fileName =
        prompts.SaveFileName(QStringLiteral("Permit Data Export Path"), QStringLiteral("PermitData.csv"),
                             QStringLiteral("Comma Separated Values (*.csv);;Text Files (*.txt);;All Files (*)"));
    if (fileName.isEmpty())
        return;
    // The dialog asked about the name as typed; the extension makes it another file.
    if (QFileInfo(fileName).suffix().isEmpty()) {
        // An extension is added only when none was typed; the overwrite question applies only to
        // that new name.
        fileName += QStringLiteral(".csv");
        if (QFileInfo::exists(fileName) &&
            prompts.MessageDlg(QDir::toNativeSeparators(fileName) +
                                   QStringLiteral(" already exists.\nDo you want to replace it?"),
                               TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
            return;
    }

    int written = 0;
    {
        const TCvBusyCursor busy;
        PrepareExportQuery();
        TCvCsvExporter exporter;
        exporter.Columns() = ExportColumns();
        // A 0..0 range shows a busy bar until the first progress call sets the real row count.
        QProgressDialog progress(QStringLiteral("Exporting..."), QStringLiteral("Cancel"), 0, 0, this);
        progress.setWindowTitle(QStringLiteral("Exporting..."));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        exporter.OnProgress = [&progress](int done, int rowCount) {
            progress.setMaximum(rowCount);
            progress.setValue(done);
            // Returning false once Cancel is pressed tells the exporter to stop.
            return !progress.wasCanceled();
        };
        written = exporter.Export(dtmPermits->qryExport(), fileName);
    }
    if (written > 0)
        prompts.MessageDlg(
            QStringLiteral("%1 permits exported to %2.").arg(written).arg(QDir::toNativeSeparators(fileName)),
            TMsgDlgType::mtInformation, mbOK);
    else if (written == 0)
        prompts.MessageDlg(QStringLiteral("No permits to export: the list is empty."), TMsgDlgType::mtInformation,
                           mbOK);
}

bool TfrmPermitMain::ChooseAgencyInDialog(QString& org, QString& orgAbbrev)
{
    TCvMSTable* agencies = dtmPermits->tblCFGAGNCY();
    // Opened on first use and refreshed afterwards.
    if (!agencies->Active())
        agencies->Open();
    else
        agencies->Refresh(); // an agency setup added since is offered too
    // The lookup starts on the primary agency.
    agencies->Locate(QStringLiteral("Primary"), 1);
    TCvLookupDialog lkpdAgency(agencies,
                               {{QStringLiteral("ORG_ABBREV"), QStringLiteral("Abbrev."), 4},
                                {QStringLiteral("ORG"), QStringLiteral("Agency"), 35}},
                               this);
    lkpdAgency.setObjectName(QStringLiteral("lkpdAgency"));
    lkpdAgency.setWindowTitle(QStringLiteral("Select Agency for Configuration"));
    if (!lkpdAgency.Execute())
        return false;
    // The chosen agency is read from the table's current row, where the lookup left it.
    org = agencies->FieldByName(QStringLiteral("ORG")).AsString();
    orgAbbrev = agencies->FieldByName(QStringLiteral("ORG_ABBREV")).AsString();
    return true;
}

void TfrmPermitMain::Configuration1Click()
{
    try {
        QString org;
        QString orgAbbrev;
        // A hook set by another part of the program replaces the lookup dialog; both fill org and
        // orgAbbrev and return whether a choice was made.
        const bool chosen = ChooseAgency ? ChooseAgency(org, orgAbbrev) : ChooseAgencyInDialog(org, orgAbbrev);
        if (chosen)
            TfrmPermitConfig::ShowAgencyConfig(this, org.trimmed(), orgAbbrev.trimmed());
    } catch (...) {
        // A clerk's login may not make the agency's configuration row: the server's refusal is told
        // plainly, not reported as the program's fault.
        ShowOrReportCurrentException();
    }
}

void TfrmPermitMain::Help2Click()
{
    if (TCvHtmlHelp* help = TCvHtmlHelp::Instance()) {
        // The flag the call can set is not used afterwards.
        bool callHelp = false;
        help->ApplicationOnHelp(TCvHtmlHelp::HELP_FINDER, 0, callHelp);
    }
}

void TfrmPermitMain::miLegendClick()
{
    ShowPermitStatusLegend(this);
}

void TfrmPermitMain::About1Click()
{
    ShowAbout();
}

void TfrmPermitMain::showEvent(QShowEvent* event)
{
    TOrvThemeForm::showEvent(event);
    // Runs only after a full FormCreate, and m_started is cleared below, so the check is made
    // once.
    if (!m_started)
        return;
    // FormCreate refused only a blank or "XX" RUN level; any level other than "FA" and "LA" is
    // refused here.
    if (xsAccess != QLatin1String("FA") && xsAccess != QLatin1String("LA")) {
        m_started = false;
        TCvPrompts::Instance().MessageDlg(QStringLiteral("You Do Not Have Rights to View Any of the Permit "
                                                         "Types... Contact your System Administrator."),
                                          TMsgDlgType::mtError, mbOK);
        // Set before close() so closeEvent accepts without asking for confirmation.
        m_closing = true;
        TCvApplication::Terminate(0);
        close();
    }
}

void TfrmPermitMain::closeEvent(QCloseEvent* event)
{
    // A close that is already decided, or a terminating application, skips the question.
    if (m_closing || TCvApplication::Terminated()) {
        event->accept();
        return;
    }
    if (TCvPrompts::Instance().MessageDlg(QStringLiteral("Are you sure you want to exit?"), TMsgDlgType::mtConfirmation,
                                          mbYes | mbNo) != mrYes) {
        event->ignore();
        return;
    }
    event->accept();
}

void TfrmPermitMain::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape leaves through actExit, which asks for confirmation in closeEvent.
        actExit->trigger();
        return;
    }
    // Enter opens the permit only while the grid has focus; anywhere else it goes on to the base
    // class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ui->gridPermits->hasFocus()) {
        actViewPermit->trigger();
        return;
    }
    TOrvThemeForm::keyPressEvent(event);
}
