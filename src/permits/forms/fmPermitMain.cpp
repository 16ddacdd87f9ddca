#include "fmPermitMain.h"

#include "CvApplication.h"
#include "CvBusyCursor.h"
#include "CvDataSetModel.h"
#include "CvDBLib.h"
#include "CvGridSortLib.h"
#include "CvPrompts.h"
#include "CvSqlDialect.h"
#include "CvVersionInfo.h"
#include "dmAccess.h"
#include "dmMastCfg.h"
#include "dmMNI.h"
#include "dmPermits.h"
#include "faPermitSearch.h"
#include "fmAddPermit.h"
#include "fmSplash.h"
#include "fmViewPermit.h"
#include "PermitAdder.h"
#include "PermitCodes.h"
#include "PermitLastEntry.h"
#include "ui_fmPermitMain.h"
#include "utFilterList.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStatusBar>

TfrmPermitMain* frmPermitMain = nullptr;

namespace {
const QString kSuite = QStringLiteral("KESMO");
const QString kModule = QStringLiteral("PERMITS");

// The per-type level fields of the permit module, in the order AD, BI, CH, TC, WP.
QList<QString*> typeLevels()
{
    return {&dtmPermits->xsAdultEntertainmentAccess, &dtmPermits->xsBicycleAccess,
            &dtmPermits->xsConcealedGunAccess, &dtmPermits->xsTaxicabAccess,
            &dtmPermits->xsWeaponPurchaseAccess};
}

bool anyTypeAtFull()
{
    const QList<QString*> levels = typeLevels();
    return std::any_of(levels.begin(), levels.end(),
                       [](const QString* level) { return *level == QLatin1String("FA"); });
}
} // namespace

TfrmPermitMain::TfrmPermitMain(QWidget* parent)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmPermitMain>())
{
    ui->setupUi(this);
    actViewPermit = new QAction(QStringLiteral("&View Permit"), this);
    actAddPermit = new QAction(QStringLiteral("&New"), this);
    actDeletePermit = new QAction(QStringLiteral("&Delete"), this);
    actExit = new QAction(QStringLiteral("E&xit"), this);
    connect(actViewPermit, &QAction::triggered, this, [this] {
        UpdateActions();
        if (actViewPermit->isEnabled())
            ViewSelectedPermit();
    });
    connect(actExit, &QAction::triggered, this, &QDialog::close);
    connect(ui->btnViewPermit, &QPushButton::clicked, actViewPermit, &QAction::trigger);
    connect(actAddPermit, &QAction::triggered, this, [this] {
        UpdateActions();
        if (actAddPermit->isEnabled())
            actAddPermitExecute();
    });
    actAddPermit->setShortcut(Qt::Key_Insert);
    addAction(actAddPermit);
    connect(ui->btnAddPermit, &QPushButton::clicked, actAddPermit, &QAction::trigger);
    connect(actAddPermit, &QAction::changed, this,
            [this] { ui->btnAddPermit->setEnabled(actAddPermit->isEnabled()); });
    connect(ui->btnExit, &QPushButton::clicked, actExit, &QAction::trigger);
    connect(actViewPermit, &QAction::changed, this,
            [this] { ui->btnViewPermit->setEnabled(actViewPermit->isEnabled()); });
    m_userPanel = new QLabel(this);
    m_userPanel->setMinimumWidth(150);
    m_agencyPanel = new QLabel(this);
    m_agencyPanel->setMinimumWidth(500);
    m_versionPanel = new QLabel(this);
    m_versionPanel->setMinimumWidth(50);
    ui->StatusBar1->addWidget(m_userPanel);
    ui->StatusBar1->addWidget(m_agencyPanel);
    ui->StatusBar1->addWidget(m_versionPanel, 1);
    AfterConstruction();
}

TfrmPermitMain::~TfrmPermitMain()
{
    if (dtmMastCfg)
        dtmMastCfg->tblVehClr()->Close();
    if (dtmMNI)
        dtmMNI->dsMbiLookup()->Close();
    delete qryPermitsUser;
}

void TfrmPermitMain::Refuse(const QString& message, bool warning)
{
    if (!message.isEmpty())
        TCvPrompts::Instance().MessageDlg(message, warning ? TMsgDlgType::mtWarning : TMsgDlgType::mtError,
                                          mbOK);
    TCvApplication::Terminate(0);
}

void TfrmPermitMain::FormCreate()
{
    dtmMastCfg->tblVehClr()->Open();
    dtmMNI->dsMbiLookup()->Open();
    delete frmSplash;
    frmSplash = nullptr;

    xsUser = dtmAccess->Login(QStringLiteral("Permits"), true);
    xsUserPerNo = xsUser.isEmpty() ? QString() : dtmAccess->GetLoginPERNO(xsUser);
    if (xsUser.isEmpty()) {
        Refuse(QString(), false);
        return;
    }
    const QString perNo = xsUserPerNo.trimmed();
    if (perNo.isEmpty() || perNo == QLatin1String("NO LINK")) {
        Refuse(QStringLiteral(
                   "Your loginname is not linked to an employee record.  The link must be made to access "
                   "this program."),
               true);
        return;
    }
    const QString run = dtmAccess->GetAccessLevel(xsUser, kSuite, kModule, QStringLiteral("RUN")).trimmed();
    if (run.isEmpty() || run == QLatin1String("XX")) {
        Refuse(
            QStringLiteral("Insufficient Rights to Access this Module... Contact your System Administrator."),
            false);
        return;
    }
    xsAccess = run;

    m_userPanel->setText(xsUser);
    QString agency = GetPrimaryAgencyInfo(QStringLiteral("NAME"));
    while (agency.endsWith(QLatin1Char(' ')))
        agency.chop(1);
    m_agencyPanel->setText(agency);
    m_versionPanel->setText(QStringLiteral(" Version: ") + TCvVersionInfo().FileVersion());

    AccessCanDelete =
        dtmAccess->GetAccessLevel(xsUser, kSuite, kModule, QStringLiteral("DELETE")) == QLatin1String("FA");
    const QList<QString*> levels = typeLevels();
    const QList<TPermitType>& types = TPermitCodes::Types();
    for (int i = 0; i < types.size(); ++i) {
        const QString level =
            dtmAccess->GetAccessLevel(xsUser, kSuite, kModule, types[i].RightSection).trimmed();
        *levels[i] = level.isEmpty() ? QStringLiteral("XX") : level;
    }

    const QString filter = BuildPermitTypeFilter();
    for (TCvMSQuery* query :
         {dtmPermits->qryPermits(), dtmPermits->qryUsedPermits(), dtmPermits->qryReportPermits()})
        query->MacroByName(QStringLiteral("PermitFilter")).Value = filter;
    // The grid and its sorter come first, so that the list is read once, already in its order.
    SetupGrid();
    SetupGridSorter();
    // The search bar left the list empty; the window starts on every permit the user may see,
    // within the search's row cap.
    dtmPermits->qryPermits()->Close();
    ui->fraPermitSearch->FilterList()->ApplyFilter();
    ui->fraPermitSearch->UpdateResultCountDisplay(false);
    dtmPermits->qryUsedPermits()->Open();
    ui->fraPermitSearch->LoadLookupLists();
    ui->fraPermitSearch->OnSearchComplete = [this](TfraKesmoSearch*) { SearchCompleted(); };
    dtmPermits->tblPermitTypes()->Open();
    dtmPermits->SetPermitTypesAvailableOnly(true);

    qryPermitsUser = dtmPermits->dbPermits()->CreateDataSet();
    qryPermitsUser->setObjectName(QStringLiteral("qryPermitsUser"));
    qryPermitsUser->SetSQLText(QStringLiteral("SELECT * FROM PERMITS_USR WHERE USERNAME = :UserName"));
    qryPermitsUser->ParamByName(QStringLiteral("UserName")).Value = xsUser;
    qryPermitsUser->Open();

    UpdateMainCaption();
    UpdateActions();
    m_started = true;
}

QList<TCvGridColumn> TfrmPermitMain::GridColumns()
{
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
    connect(ui->gridPermits, &QAbstractItemView::doubleClicked, actViewPermit, &QAction::trigger);
    connect(dtmPermits->qryPermits(), &TCvDataSet::RowsReset, this, &TfrmPermitMain::UpdateActions);
}

void TfrmPermitMain::SetupGridSorter()
{
    m_gridSorter = new TCvGridSorter(this, ui->gridPermits);
    m_gridSorter->AfterSort = [this](TCvGridSorter*) { GridSortChanged(); };
    m_gridSorter->AltSortDefs() << QStringLiteral("Name=LName, FName, MName, Title")
                                << QStringLiteral("FName=FName, LName, MName, Title")
                                << QStringLiteral("MName=MName, LName, FName, Title")
                                << QStringLiteral("Title=Title, LName, FName, MName")
                                << QStringLiteral("PermitStatus=StatusName")
                                << QStringLiteral("State=[Permit Status]StatusName");
    m_gridSorter->SetSecondarySortFields(QStringLiteral("LName, FName, MName, Title, PermitNo"));
    m_gridSorter->SetSortOrder(QStringLiteral("Name"), false);
}

void TfrmPermitMain::GridSortChanged()
{
    xsSortOption = m_gridSorter->SortFieldDisplayLabel();
    UpdateMainCaption();
}

QVariant TfrmPermitMain::StatusCellColor(int row, const QString& fieldName) const
{
    const TCvDataSet* permits = dtmPermits->qryPermits();
    if (row >= permits->RecordCount())
        return ui->gridPermits->palette().highlight().color();
    if (fieldName.compare(QLatin1String("State"), Qt::CaseInsensitive) != 0)
        return QVariant();
    const TField* status = permits->FindField(QStringLiteral("PERMITSTATUS"));
    return TPermitCodes::StatusColor(status ? permits->CellValue(row, status->Index()) : QVariant());
}

QString TfrmPermitMain::BuildPermitTypeFilter() const
{
    QString filter =
        QStringLiteral(" AND PERMIT.PERMITTYPE IN (") + TCvSqlDialect::QuotedString(QStringLiteral("$$"));
    const QList<QString*> levels = typeLevels();
    const QList<TPermitType>& types = TPermitCodes::Types();
    for (int i = 0; i < types.size(); ++i)
        if (*levels[i] != QLatin1String("XX"))
            filter += QLatin1Char(',') + TCvSqlDialect::QuotedString(types[i].Code);
    return filter + QStringLiteral(") ");
}

void TfrmPermitMain::UpdateMainCaption()
{
    setWindowTitle(QStringLiteral("Valdrin") +
                   (QStringLiteral(" - ") + QString(5, QLatin1Char(' ')) + QStringLiteral("[SORT: ") +
                    xsSortOption.trimmed() + QLatin1Char(']'))
                       .toUpper());
}

void TfrmPermitMain::UpdateActions()
{
    const bool hasRow =
        dtmPermits && dtmPermits->qryPermits()->Active() && !dtmPermits->qryPermits()->IsEmpty();
    actViewPermit->setEnabled(hasRow);
    actAddPermit->setEnabled(anyTypeAtFull());
    actDeletePermit->setEnabled(hasRow && AccessCanDelete && anyTypeAtFull());
}

void TfrmPermitMain::RefreshPermitGrid()
{
    TCvBusyCursor busy;
    QCoreApplication::processEvents();
    RequeryGridKeepPosition(dtmPermits->qryPermits(), ui->gridPermits, QString());
    ui->fraPermitSearch->UpdateResultCountDisplay(false);
    ui->gridPermits->setFocus();
    UpdateActions();
}

void TfrmPermitMain::SearchCompleted()
{
    ui->gridPermits->setFocus();
    UpdateActions();
}

TfraPermitSearch* TfrmPermitMain::PermitSearch() const
{
    return ui->fraPermitSearch;
}

void TfrmPermitMain::ViewSelectedPermit()
{
    TCvMSQuery* permits = dtmPermits->qryPermits();
    const QString permitNo = permits->FieldByName(QStringLiteral("PermitNo")).AsString();
    dtmPermits->UpdatePermitStatus(permitNo);
    TCvMSQuery* view = dtmPermits->qryViewPermit();
    view->Close();
    view->ParamByName(QStringLiteral("PermitNo")).Value = permitNo;
    view->Open();
    const TField* key = qryPermitsUser && !qryPermitsUser->IsEmpty()
                            ? qryPermitsUser->FindField(QStringLiteral("UNIQUEKEY"))
                            : nullptr;
    const QString userUniqueKey = key ? key->AsString().trimmed() : QString();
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
    if (types->RecordCount() == 1) {
        choice = QStringLiteral("yes");
        permitType = types->FieldByName(QStringLiteral("Code")).AsString();
    } else {
        TfrmAddPermit dialog(this);
        dialog.exec();
        choice = dialog.xsChoice;
        permitType = dialog.xsType;
    }
    if (permitType.isEmpty() || !types->Locate(QStringLiteral("Code"), permitType))
        return;
    if (dtmPermits->TypeAccess(permitType) == QLatin1String("XX")) {
        TCvPrompts::Instance().MessageDlg(
            QStringLiteral("You Do Not Have Rights to ") +
                types->FieldByName(QStringLiteral("PermitType")).AsString() +
                QStringLiteral(" Information! Contact your System Administrator."),
            TMsgDlgType::mtInformation, mbOK);
        return;
    }
    if (choice != QLatin1String("yes") || !_AddPermit(permitType))
        return;
    const QString permitNo = dtmPermits->qryPermits()->FieldByName(QStringLiteral("PermitNo")).AsString();
    _UseLast();
    dtmPermits->qryPermits()->Locate(QStringLiteral("PermitNo"), permitNo);
    ViewSelectedPermit();
}

bool TfrmPermitMain::_AddPermit(const QString& sPermitType)
{
    return !TPermitAdder::AddPermit(sPermitType, xsUserPerNo).isEmpty();
}

void TfrmPermitMain::_UseLast()
{
    TPermitLastEntry::Use(qryPermitsUser,
                          dtmPermits->qryPermits()->FieldByName(QStringLiteral("PermitNo")).AsString());
}

void TfrmPermitMain::showEvent(QShowEvent* event)
{
    TOrvThemeForm::showEvent(event);
    if (!m_started)
        return;
    if (xsAccess != QLatin1String("FA") && xsAccess != QLatin1String("LA")) {
        m_started = false;
        TCvPrompts::Instance().MessageDlg(QStringLiteral("You Do Not Have Rights to View Any of the Permit "
                                                         "Types... Contact your System Administrator."),
                                          TMsgDlgType::mtError, mbOK);
        m_closing = true;
        TCvApplication::Terminate(0);
        close();
    }
}

void TfrmPermitMain::closeEvent(QCloseEvent* event)
{
    if (m_closing || TCvApplication::Terminated()) {
        event->accept();
        return;
    }
    if (TCvPrompts::Instance().MessageDlg(QStringLiteral("Are you sure you want to exit?"),
                                          TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) {
        event->ignore();
        return;
    }
    event->accept();
}

void TfrmPermitMain::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        actExit->trigger();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && ui->gridPermits->hasFocus()) {
        actViewPermit->trigger();
        return;
    }
    TOrvThemeForm::keyPressEvent(event);
}
