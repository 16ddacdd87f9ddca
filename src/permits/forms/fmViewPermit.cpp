#include "fmViewPermit.h"

#include "_stdlib.h"
#include "CvDataSet.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvFieldBinding.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "CvSQLDatabase.h"
#include "CvStoredRoutines.h"
#include "dmAccess.h"
#include "dmEMPMAST.h"
#include "dmMastCfg.h"
#include "dmPermits.h"
#include "faAttachments.h"
#include "fmPermitMain.h"
#include "PermitCodes.h"
#include "PermitLastEntry.h"
#include "ui_fmViewPermit.h"

#include <QStyle>
#include <QTimer>

namespace {
const QString kSuite = QStringLiteral("KESMO");
const QString kModule = QStringLiteral("PERMITS");
const QString kFull = QStringLiteral("FA");

// The type pages in their page order, with the routine that makes each read-only.
struct TTypePage
{
    QString Code;
    int PageIndex;
    void (TfrmViewPermit::*DisablePanel)();
};
const QList<TTypePage>& TypePages()
{
    static const QList<TTypePage> pages{{QStringLiteral("AD"), 0, &TfrmViewPermit::DisablePanelAdult},
                                        {QStringLiteral("BI"), 1, &TfrmViewPermit::DisablePanelBicycle},
                                        {QStringLiteral("CH"), 2, &TfrmViewPermit::DisablePanelConcealed},
                                        {QStringLiteral("TC"), 3, &TfrmViewPermit::DisablePanelTaxi},
                                        {QStringLiteral("WP"), 4, &TfrmViewPermit::DisablePanelWeapons}};
    return pages;
}

QString Field(const TCvDataSet* dataSet, const QString& name)
{
    const TField* field = dataSet->FindField(name);
    return field ? field->AsString() : QString();
}
} // namespace

TfrmViewPermit::TfrmViewPermit(QWidget* owner)
    : TOrvThemeForm(owner), ui(std::make_unique<Ui::TfrmViewPermit>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    actAddNote = new QAction(QStringLiteral("Add"), this);
    actEditNote = new QAction(QStringLiteral("Edit"), this);
    actDeleteNote = new QAction(QStringLiteral("Delete"), this);
    const QList<QPair<QAction*, QPushButton*>> noteButtons{
        {actAddNote, ui->btnAddNote}, {actEditNote, ui->btnEditNote}, {actDeleteNote, ui->btnDeleteNote}};
    for (const auto& [action, button] : noteButtons) {
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [action, button] {
            button->setText(action->text());
            button->setEnabled(action->isEnabled());
        });
    }

    pmPrint = new QMenu(this);
    pmPrint->setObjectName(QStringLiteral("pmPrint"));
    actCardPermit = pmPrint->addAction(QStringLiteral("&Card Permit"));
    pmPrint->setDefaultAction(actCardPermit);
    miPaperPermit = pmPrint->addMenu(QStringLiteral("&Paper Permit"));
    miPaperPermit->setObjectName(QStringLiteral("miPaperPermit"));

    fraAttachments1 = new TfraAttachments(ui->tsAttachments);
    ui->lay_tsAttachments->removeItem(ui->spcAttachments);
    delete ui->spcAttachments;
    ui->lay_tsAttachments->addWidget(fraAttachments1);
    connect(ui->pgDetails, &QTabWidget::currentChanged, this, [this] {
        if (ui->pgDetails->currentWidget() == ui->tsAttachments)
            fraAttachments1->SetFocus();
    });

    connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
    ui->imgActiveWants->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    AfterConstruction();
    QFont bold = ui->lblPermitInfo->font();
    bold.setBold(true);
    ui->lblPermitInfo->setFont(bold);
}

TfrmViewPermit::~TfrmViewPermit() = default;

void TfrmViewPermit::FormCreate()
{
    const bool clerkIsLoginUser =
        dtmMastCfg && dtmMastCfg->SharedIniReadBool(QStringLiteral("Permits"),
                                                    QStringLiteral("AutoPopulateClerkWithLoginUser"), false);
    ui->dbcbClerk->setEnabled(!clerkIsLoginUser);
    BindFields();
}

void TfrmViewPermit::BindFields()
{
    using Case = TCvFieldBinding::TCharCase;
    m_permitFields = new TCvFieldBinding(dtmPermits->qryViewPermit(), this);
    TCvFieldBinding* b = m_permitFields;
    b->BindText(ui->dbePermitNo, QStringLiteral("PermitNo"));
    b->BindLookup(ui->dbcbPermitStatus, QStringLiteral("PermitStatus"), dtmPermits->tblStatus(),
                  QStringLiteral("StatusCode"), QStringLiteral("StatusName"), Case::Upper);
    b->BindDate(ui->dbdApplyDate, QStringLiteral("ApplyDate"));
    b->BindDate(ui->dbdIssueDate, QStringLiteral("IssueDate"));
    b->BindDate(ui->dbdExpireDate, QStringLiteral("ExpireDate"));
    b->BindDate(ui->dbdLastBackgroundCheck, QStringLiteral("LastBackgroundCheckDate"));
    b->BindCheck(ui->cbNoExpiration, QStringLiteral("NoExpiration"));
    TCvDataSet* employees = dtmEMPMAST ? dtmEMPMAST->tblEmpMast() : nullptr;
    b->BindLookup(ui->dbcbClerk, QStringLiteral("Clerk"), employees, QStringLiteral("PERNO"),
                  QStringLiteral("NAME"));
    b->BindLookup(ui->dbcbApproval, QStringLiteral("Approval"), employees, QStringLiteral("PERNO"),
                  QStringLiteral("NAME"));
    b->BindText(ui->dbeStateNo, QStringLiteral("STATENO"));
    b->BindText(ui->dbeAgencyNo, QStringLiteral("AGENCYNO"));
    b->BindLookup(ui->dbcbLocation, QStringLiteral("SubStation"), dtmPermits->qryCollectionLocations(),
                  QStringLiteral("UniqueKey"), QStringLiteral("Location"));
    b->BindLookup(ui->dbcbPermitStyle, QStringLiteral("PermitStyle"), dtmPermits->tblPermitStyle(),
                  QStringLiteral("UniqueKey"), QStringLiteral("Description"));
    b->BindLookup(ui->dbcbPaymentType, QStringLiteral("PaymentType"), dtmPermits->qryPaymentType(),
                  QStringLiteral("UniqueKey"), QStringLiteral("Description"));
    b->BindText(ui->dbeCheckNumber, QStringLiteral("CheckNumber"), Case::Upper);
    b->BindText(ui->dbcbFee->lineEdit(), QStringLiteral("Fee"), Case::Upper);
    const QList<QPair<QLineEdit*, QString>> person{
        {ui->dbeMNINo, QStringLiteral("MNINo")},         {ui->dbeLName, QStringLiteral("LName")},
        {ui->dbeFName, QStringLiteral("FName")},         {ui->dbeMName, QStringLiteral("MName")},
        {ui->dbeTitle, QStringLiteral("Title")},         {ui->dbeStreetNum, QStringLiteral("StreetNum")},
        {ui->dbeStreetDir, QStringLiteral("StreetDir")}, {ui->dbeStreet, QStringLiteral("Street")},
        {ui->dbeAptLot, QStringLiteral("AptLot")},       {ui->dbeCity, QStringLiteral("City")},
        {ui->dbeState, QStringLiteral("State")},         {ui->dbeZip, QStringLiteral("Zip")},
        {ui->dbePhone, QStringLiteral("Phone")}};
    for (const auto& [edit, field] : person)
        b->BindText(edit, field, Case::Upper);
}

void TfrmViewPermit::FirstShow()
{
    CentreOnOwner();
    try {
        FormShow();
    } catch (const Exception& error) {
        TCvPrompts::Instance().ShowError(error.Message());
        QTimer::singleShot(0, this, &QDialog::reject);
    }
}

void TfrmViewPermit::FormShow()
{
    TCvMSQuery* permit = dtmPermits->qryViewPermit();
    SetPrintDropDown(true);
    auto* mainWindow = qobject_cast<TfrmPermitMain*>(parentWidget());
    if (!mainWindow)
        mainWindow = frmPermitMain;
    xsUser = mainWindow ? mainWindow->xsUser : QString();

    const TField* lastName = permit->FindField(QStringLiteral("LNAME"));
    const TField* firstName = permit->FindField(QStringLiteral("FNAME"));
    if (lastName && firstName && !lastName->IsNull() && !firstName->IsNull())
        setWindowTitle(QStringLiteral("Permit Details - ") + firstName->AsString() + QLatin1Char(' ') +
                       lastName->AsString());

    xsPermitNo = Field(permit, QStringLiteral("PermitNo"));
    xsPermitKey = Field(permit, QStringLiteral("UNIQUEKEY"));
    xsPermitNoAgency = GetReportNumberAgency(xsPermitNo.trimmed());
    xsAccessToPermitByAgency = dtmAccess->GetAccessLevelByReportNumber(
        xsUser, kSuite, kModule, QStringLiteral("Run"), xsPermitNo.trimmed());
    xsDeleteMNILinkAccess = dtmAccess->GetAccessLevelByReportNumber(
        xsUser, kSuite, kModule, QStringLiteral("DeleteMNILink"), xsPermitNo.trimmed());

    dtmPermits->qryCollectionLocations()->Close();
    dtmPermits->qryCollectionLocations()->Open();

    // Types no longer offered must still name the permits that have them.
    dtmPermits->SetPermitTypesAvailableOnly(false);
    TCvMSQuery* types = dtmPermits->tblPermitTypes();
    const QString typeCode = Field(permit, QStringLiteral("PermitType"));
    if (types->Active() && types->Locate(QStringLiteral("Code"), typeCode))
        ui->lblPermitInfo->setText(types->FieldByName(QStringLiteral("PermitType")).AsString());

    ApplyExpiryRule();
    if (fViewOnlyAccess)
        actEditNote->setText(QStringLiteral("View"));

    for (int page = 0; page < ui->pgDetails->count(); ++page)
        ui->pgDetails->setTabVisible(page, false);
    for (QWidget* page : {ui->tsNotes, ui->tsAttachments, ui->tabReprint})
        ui->pgDetails->setTabVisible(ui->pgDetails->indexOf(page), true);
    NameTypePages();
    for (QPushButton* button : {ui->btnCreateReprint, ui->btnEditReprint, ui->btnDeleteReprint})
        button->setEnabled(true);

    ApplyTypeRule(typeCode);
    if (fViewOnlyAccess) {
        fraAttachments1->SetAccessDelete(salNone);
        fraAttachments1->SetEditingEnabled(false);
    }
    fraAttachments1->SetEditingEnabled(!fViewOnlyAccess);
    if (!xsPermitKey.isEmpty()) {
        fraAttachments1->SetConnection(permit->Connection());
        fraAttachments1->SetTableName(QStringLiteral("Permit_Attachments"));
        fraAttachments1->SetAttachedToFKey(xsPermitKey);
    }
    actAddNote->setEnabled(!fViewOnlyAccess);
    ShowPermitStatusColor();
    ui->lblActiveWants->setVisible(HasActiveWarrants());
    ui->imgActiveWants->setVisible(ui->lblActiveWants->isVisible());

    ReopenDataSet(dtmPermits->qryNotes(), QStringLiteral("PermitNo"),
                  Field(permit, QStringLiteral("PermitNo")));
    if (dtmEMPMAST)
        SetDataSetOrderBy(dtmEMPMAST->tblEmpMast(), QStringLiteral("Name"));

    // Without paper reports configured for the type, Print is a plain button.
    if (miPaperPermit->actions().isEmpty())
        SetPrintDropDown(false);
    m_permitFields->Refresh();
}

void TfrmViewPermit::ApplyExpiryRule()
{
    fViewOnlyAccess = false;
    fExpired = dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("PermitStatus")).AsInteger() ==
                   TPermitCodes::psExpired &&
               !dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("PermitStatus")).IsNull();
    if (dtmAccess->GetAccessLevel(xsUser, kSuite, kModule, QStringLiteral("EXPIRED")) == kFull)
        fExpired = false;
    fViewOnlyAccess = fExpired;
}

void TfrmViewPermit::ApplyTypeRule(const QString& typeCode)
{
    const auto page = std::find_if(TypePages().begin(), TypePages().end(),
                                   [&typeCode](const TTypePage& p) { return p.Code == typeCode; });
    if (page == TypePages().end())
        return;
    ui->pgDetails->setTabVisible(page->PageIndex, true);
    ui->pgDetails->setCurrentIndex(page->PageIndex);
    if (dtmPermits->TypeAccess(typeCode) != kFull || xsAccessToPermitByAgency != kFull || fViewOnlyAccess) {
        DisablePanelMain();
        (this->*page->DisablePanel)();
        fViewOnlyAccess = true;
        DisableReprintButtons();
        return;
    }
    // An editable permit opens with its status offered first.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && ui->dbcbPermitStatus->isEnabled())
            ui->dbcbPermitStatus->showPopup();
    });
}

void TfrmViewPermit::NameTypePages()
{
    TCvMSQuery* types = dtmPermits->tblPermitTypes();
    if (!types->Active())
        return;
    for (const QString& code : {QStringLiteral("AD"), QStringLiteral("BI"), QStringLiteral("TC"),
                                QStringLiteral("WP"), QStringLiteral("CH")}) {
        if (!types->Locate(QStringLiteral("Code"), code))
            continue;
        const auto page = std::find_if(TypePages().begin(), TypePages().end(),
                                       [&code](const TTypePage& p) { return p.Code == code; });
        ui->pgDetails->setTabText(
            page->PageIndex,
            types->FieldByName(QStringLiteral("PermitType")).AsString().remove(QStringLiteral("PERMIT")));
    }
}

void TfrmViewPermit::DisableControls(QWidget* panel, const QStringList& captionsOrNames)
{
    const QList<QWidget*> children = panel->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (captionsOrNames.contains(child->objectName())) {
            child->setEnabled(false);
        } else if (auto* label = qobject_cast<QLabel*>(child)) {
            if (label->buddy() && captionsOrNames.contains(label->text()))
                label->buddy()->setEnabled(false);
        } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            if (captionsOrNames.contains(button->text()))
                button->setEnabled(false);
        }
    }
}

void TfrmViewPermit::DisablePanelMain()
{
    DisableControls(ui->pnlMain,
                    {QStringLiteral("Permit Number"), QStringLiteral("Permit Status"),
                     QStringLiteral("Application Date"), QStringLiteral("Issue Date"),
                     QStringLiteral("Expiration Date"), QStringLiteral("Last Background Check"),
                     QStringLiteral("Clerk"), QStringLiteral("State Number"), QStringLiteral("Agency Number"),
                     QStringLiteral("Approving Agent"), QStringLiteral("Collection Location"),
                     QStringLiteral("Payment Type"), QStringLiteral("Check#"), QStringLiteral("Fee"),
                     QStringLiteral("&Signature"), QStringLiteral("Permit Style")});
}

void TfrmViewPermit::DisablePanelAdult()
{
    DisableControls(ui->tabAdultEnt,
                    {QStringLiteral("Other Identification Used"), QStringLiteral("ID Number"),
                     QStringLiteral("Case Number"), QStringLiteral("OCA/Agency ID"),
                     QStringLiteral("Link M&BI Record"), QStringLiteral("Delete MBI &Link"),
                     QStringLiteral("Date Employed"), QStringLiteral("Stage Name"),
                     QStringLiteral("Position"), QStringLiteral("&Add Renewal"),
                     QStringLiteral("Delete Rene&wal"), QStringLiteral("grdAdultRenewals")});
}

void TfrmViewPermit::DisablePanelBicycle()
{
    DisableControls(ui->tabBicycles,
                    {QStringLiteral("Tag Number"), QStringLiteral("Make"), QStringLiteral("Original Paint"),
                     QStringLiteral("Link M&BI Record"), QStringLiteral("De&lete MBI Link"),
                     QStringLiteral("dbePurchasedFromName"), QStringLiteral("dbePurchasedFrom"),
                     QStringLiteral("Frame Color"), QStringLiteral("Fenders Color"),
                     QStringLiteral("Owner Applied Number"), QStringLiteral("Serial Number"),
                     QStringLiteral("Registration Fee"), QStringLiteral("Amount Paid"),
                     QStringLiteral("Issuing Officer")});
}

void TfrmViewPermit::DisablePanelConcealed()
{
    DisableControls(ui->tabConcealedHandguns,
                    {QStringLiteral("Emergency Temporary Permit"), QStringLiteral("Military Status")});
}

void TfrmViewPermit::DisablePanelTaxi()
{
    DisableControls(ui->tabTaxiCabs,
                    {QStringLiteral("State Chauffeur License Number"), QStringLiteral("Application Fee"),
                     QStringLiteral("Permit Fee"), QStringLiteral("Amount Paid"),
                     QStringLiteral("chkPreviousRefusal"), QStringLiteral("MBI Number"),
                     QStringLiteral("Cab Company To Drive For"), QStringLiteral("grdTaxiRenewals"),
                     QStringLiteral("&Add Renewal"), QStringLiteral("Delete Rene&wal")});
}

void TfrmViewPermit::DisablePanelWeapons()
{
    DisableControls(
        ui->tabWeapons,
        {QStringLiteral("Township"), QStringLiteral("Time Lived in County"), QStringLiteral("State"),
         QStringLiteral("dbcbReasonApplying"), QStringLiteral("Permit Fee"), QStringLiteral("Amount Paid"),
         QStringLiteral("Link M&BI Record"), QStringLiteral("De&lete MBI Link"), QStringLiteral("MBI Number"),
         QStringLiteral("Employer Name"), QStringLiteral("Position"), QStringLiteral("Date Employed"),
         QStringLiteral("chkBeenConvicted"), QStringLiteral("chkBeenMental"), QStringLiteral("dbeReference1"),
         QStringLiteral("dbeReference2"), QStringLiteral("dbeReference3")});
}

void TfrmViewPermit::DisableReprintButtons()
{
    for (QPushButton* button : {ui->btnCreateReprint, ui->btnEditReprint, ui->btnDeleteReprint})
        button->setEnabled(false);
}

void TfrmViewPermit::ShowPermitStatusColor()
{
    const TField& status = dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("PermitStatus"));
    const int code = status.IsNull() ? -1 : status.AsInteger();
    const bool processing = code == TPermitCodes::psProcessing;
    if (code >= TPermitCodes::psProcessing && code <= TPermitCodes::psExpired) {
        QPalette band = ui->pnlBand->palette();
        band.setColor(QPalette::Window, TPermitCodes::StatusColor(code));
        ui->pnlBand->setPalette(band);
    }
    const auto setText = [](QLabel* label, const QColor& color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    setText(ui->lblPermitInfo, processing ? QColor(Qt::black) : QColor(Qt::white));
    setText(ui->lblActiveWants, processing ? QColor(255, 0, 0) : QColor(255, 255, 0));
    ui->lblActiveWants->setMinimumHeight(ui->lblPermitInfo->height());
    ui->bbPrint->setEnabled(code != TPermitCodes::psDenied && code != TPermitCodes::psRevoked);
}

QColor TfrmViewPermit::BandColor() const
{
    return ui->pnlBand->palette().color(QPalette::Window);
}

bool TfrmViewPermit::HasActiveWarrants()
{
    const QString routine = QStringLiteral("KESMO.dbo.fncv_GetActiveWarrantCountByMNINo");
    // Installations without the warrant database have no such routine and no warrants to show.
    if (!TCvStoredRoutines::Exists(routine))
        return false;
    QVariantMap params{
        {QStringLiteral("MNINo"), dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("MNINo")).Value()}};
    return TCvStoredRoutines::Call(routine, dtmPermits->dbPermits()->Db(), params).toInt() > 0;
}

void TfrmViewPermit::SetPrintDropDown(bool dropDown)
{
    ui->bbPrint->setMenu(dropDown ? pmPrint : nullptr);
    ui->bbPrint->setPopupMode(dropDown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
}

void TfrmViewPermit::PostPermitWithReasonNotes()
{
    TCvMSQuery* permit = dtmPermits->qryViewPermit();
    if (permit->State() == TDataSetState::dsEdit || permit->State() == TDataSetState::dsInsert)
        permit->Post();
}

bool TfrmViewPermit::FormClose()
{
    ui->dbcbPermitStatus->hidePopup();
    dtmPermits->SetPermitTypesAvailableOnly(true);
    try {
        PostPermitWithReasonNotes();
        // A type detail left while still being edited would otherwise lose its changes and keep its lock.
        if (TCvMSQuery* detail =
                dtmPermits->DetailDataSet(Field(dtmPermits->qryViewPermit(), QStringLiteral("PermitType"))))
            detail->CheckBrowseMode();
        dtmPermits->UpdatePermitStatus(Field(dtmPermits->qryViewPermit(), QStringLiteral("PermitNo")));
    } catch (const Exception& error) {
        TCvPrompts::Instance().ShowError(error.Message());
        return false;
    }
    // The permit itself is saved by now: a last entry that cannot be recorded is reported, and
    // the form still closes.
    try {
        auto* mainWindow = qobject_cast<TfrmPermitMain*>(parentWidget());
        if (!mainWindow)
            mainWindow = frmPermitMain;
        if (!xsUser.isEmpty())
            TPermitLastEntry::Save(xsUser, mainWindow ? mainWindow->qryPermitsUser : nullptr);
    } catch (const Exception& error) {
        TCvPrompts::Instance().ShowError(error.Message());
    }
    return true;
}

void TfrmViewPermit::done(int result)
{
    if (!m_closed) {
        if (!FormClose())
            return;
        m_closed = true;
    }
    TOrvThemeForm::done(result);
}
