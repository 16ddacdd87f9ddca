/*
 * Shows one permit from the permits data module's view query, binding its fields and the five type
 * pages' detail data sets to editors and deciding, each time it is shown, what the clerk may
 * change. The constructor wires actions, frames and signals; FormCreate must run before FormShow,
 * since it creates the binding that FormShow refreshes. FormShow, run from FirstShow, reads access
 * levels, applies the expiry and type rules and fills notes, reprints, attachments and the print
 * menu. fViewOnlyAccess, reset by ApplyExpiryRule and possibly raised by ApplyTypeRule, governs
 * the later steps. Closing goes through done, which runs FormClose and stays open when it fails.
 */
#include "fmViewPermit.h"

#include "_stdlib.h"
#include "CvDataSet.h"
#include "CvDateEdit.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvFieldBinding.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "CvReportList.h"
#include "CvRunHandler.h"
#include "CvSQLDatabase.h"
#include "CvStoredRoutines.h"
#include "dmAccess.h"
#include "dmEMPMAST.h"
#include "dmMastCfg.h"
#include "dmMNI.h"
#include "dmPermits.h"
#include "faAttachments.h"
#include "faPermitNotes.h"
#include "faPermitTypePanel.h"
#include "faReprints.h"
#include "fmPermitMain.h"
#include "fmPermitNotes.h"
#include "fmSignature.h"
#include "PermitAmountBox.h"
#include "PermitCardPrinter.h"
#include "PermitCodes.h"
#include "PermitFee.h"
#include "PermitIndexLinks.h"
#include "PermitIndexPickers.h"
#include "PermitLastEntry.h"
#include "PermitStatusRules.h"
#include "ui_fmViewPermit.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>

namespace {
// Suite and module names passed with every access check below.
const QString kSuite = QStringLiteral("KESMO");
const QString kModule = QStringLiteral("PERMITS");
// The access level compared against to grant full rights.
const QString kFull = QStringLiteral("FA");

// The type pages in their page order, with the routine that makes each read-only.
struct TTypePage
{
    QString Code;
    // Tab index of the page within pgDetails.
    int PageIndex;
    // Called through the form to make the page's controls read-only when the clerk may not edit
    // the permit.
    void (TfrmViewPermit::*DisablePanel)();
};
const QList<TTypePage>& TypePages()
{
    // Built once; ApplyTypeRule and NameTypePages look pages up here by type code.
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
    // A field the query lacks yields an empty string instead of the error FieldByName would raise.
    return field ? field->AsString() : QString();
}
} // namespace

const QString TfrmViewPermit::PermitDeletedMessage = QStringLiteral("This permit was deleted on another workstation.");

TfrmViewPermit::TfrmViewPermit(QWidget* owner) : TOrvThemeForm(owner), ui(std::make_unique<Ui::TfrmViewPermit>())
{
    ui->setupUi(this);
    // CustomizeWindowHint limits the frame to the listed hints: a title, system menu and close
    // button, with no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    actLinkMNI = new QAction(QStringLiteral("Link M&NI Record"), this);
    actViewMNI = new QAction(QStringLiteral("&View MNI Record"), this);
    atDeleteMNILink = new QAction(QStringLiteral("&Delete MNI Link"), this);
    // Disabled until UpdateMNIActions judges the shown permit.
    for (QAction* action : {actLinkMNI, actViewMNI, atDeleteMNILink})
        action->setEnabled(false);
    // The buttons follow their actions' text and enabled state from here on.
    TieButtonToAction(ui->btnLinkMNI, actLinkMNI);
    TieButtonToAction(ui->btnViewMNI, actViewMNI);
    TieButtonToAction(ui->btnDeleteMNILink, atDeleteMNILink);
    connect(actLinkMNI, &QAction::triggered, this, &TfrmViewPermit::actLinkMNIExecute);
    connect(actViewMNI, &QAction::triggered, this, &TfrmViewPermit::actViewMNIExecute);
    connect(atDeleteMNILink, &QAction::triggered, this, &TfrmViewPermit::atDeleteMNILinkExecute);

    actAddNote = new QAction(QStringLiteral("Add"), this);
    actEditNote = new QAction(QStringLiteral("Edit"), this);
    actDeleteNote = new QAction(QStringLiteral("Delete"), this);
    for (QAction* action : {actAddNote, actEditNote, actDeleteNote})
        action->setEnabled(false);
    TieButtonToAction(ui->btnAddNote, actAddNote);
    TieButtonToAction(ui->btnEditNote, actEditNote);
    TieButtonToAction(ui->btnDeleteNote, actDeleteNote);
    fraNotes = new TfraPermitNotes(ui->tsNotes);
    // The designer's placeholder spacer is taken out of the layout and deleted before the frame
    // takes its place; the same is done for reprints and attachments.
    ui->lay_tsNotes->removeItem(ui->spcNotes);
    delete ui->spcNotes;
    ui->lay_tsNotes->addWidget(fraNotes);
    fraNotes->SetActions(actAddNote, actEditNote, actDeleteNote);
    fraReprints = new TfraReprints(ui->tabReprint);
    ui->lay_tabReprint->removeItem(ui->spcReprints);
    delete ui->spcReprints;
    ui->lay_tabReprint->addWidget(fraReprints);
    fraReprints->SetButtons(ui->btnCreateReprint, ui->btnEditReprint, ui->btnDeleteReprint);
    // A saved renewal moved the expiry date: the permit is saved at once.
    for (TfraPermitTypePanel* panel : TypePanels())
        connect(panel, &TfraPermitTypePanel::RenewalSaved, this, [this] {
            // The binding is refreshed whether the post succeeded or RunHandler reported a
            // failure.
            RunHandler([this] { PostPermitWithReasonNotes(); });
            m_permitFields->Refresh();
        });

    pmPrint = new QMenu(this);
    pmPrint->setObjectName(QStringLiteral("pmPrint"));
    actCardPermit = pmPrint->addAction(QStringLiteral("&Card Permit"));
    // The menu's item prints what the button's body prints, rather than nothing.
    connect(actCardPermit, &QAction::triggered, this, &TfrmViewPermit::bbPrintClick);
    pmPrint->setDefaultAction(actCardPermit);
    // Filled per permit type by BuildPaperPermitMenu.
    miPaperPermit = pmPrint->addMenu(QStringLiteral("&Paper Permit"));
    miPaperPermit->setObjectName(QStringLiteral("miPaperPermit"));

    fraAttachments1 = new TfraAttachments(ui->tsAttachments);
    ui->lay_tsAttachments->removeItem(ui->spcAttachments);
    delete ui->spcAttachments;
    ui->lay_tsAttachments->addWidget(fraAttachments1);
    // Focus moves into the attachments frame whenever its tab becomes current.
    connect(ui->pgDetails, &QTabWidget::currentChanged, this, [this] {
        if (ui->pgDetails->currentWidget() == ui->tsAttachments)
            fraAttachments1->SetFocus();
    });

    // Close goes through accept and therefore done, which saves the permit before closing.
    connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->bbPrint, &QToolButton::clicked, this, &TfrmViewPermit::bbPrintClick);
    // Enter in a field must not press a button: several of them open pickers or delete links.
    const QList<QPushButton*> buttons = findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        button->setAutoDefault(false);
    ui->btnSignature->setEnabled(true);
    // The signature keeps its proportions in whatever room the image gets.
    ui->imgSignature->setScaledContents(false);
    ui->imgSignature->setAlignment(Qt::AlignCenter);
    ui->imgSignature->setMinimumSize(0, 24);
    ui->imgSignature->setFixedWidth(176);
    ui->imgSignature->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    // The filter rescales the signature whenever the image is resized.
    ui->imgSignature->installEventFilter(this);
    connect(ui->btnSignature, &QPushButton::clicked, this, &TfrmViewPermit::btnSignatureClick);
    TCvMSQuery* permit = dtmPermits->qryViewPermit();
    // The signature follows the view query when its rows are reset, its state changes or the
    // current row moves.
    for (auto changed : {&TCvDataSet::RowsReset, &TCvDataSet::StateChanged})
        connect(permit, changed, this, &TfrmViewPermit::ShowSignature);
    connect(permit, &TCvDataSet::CurrentChanged, this, &TfrmViewPermit::ShowSignature);
    ui->imgActiveWants->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    // The label font is made bold after AfterConstruction.
    AfterConstruction();
    QFont bold = ui->lblPermitInfo->font();
    bold.setBold(true);
    ui->lblPermitInfo->setFont(bold);
}

TfrmViewPermit::~TfrmViewPermit() = default;

void TfrmViewPermit::TieButtonToAction(QPushButton* button, QAction* action)
{
    // The click triggers the action, so one handler serves both the button and any menu item
    // holding the action.
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    const auto follow = [action, button] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    // Connected with the button as context, so the link ends when the button is destroyed.
    connect(action, &QAction::changed, button, follow);
    // Run once now so the button starts in the action's present state.
    follow();
}

QList<TfraPermitTypePanel*> TfrmViewPermit::TypePanels() const
{
    // Same order as TypePages and the codes in FormCreate: AD, BI, CH, TC, WP.
    return {ui->pnlAdultEnt, ui->pnlBicyclePermit, ui->pnlConcealed, ui->pnlTaxiCabs, ui->pnlWeaponsPermit};
}

void TfrmViewPermit::FormCreate()
{
    // Without the configuration module, or with the setting absent, the clerk stays editable.
    const bool clerkIsLoginUser =
        dtmMastCfg && dtmMastCfg->SharedIniReadBool(QStringLiteral("Permits"),
                                                    QStringLiteral("AutoPopulateClerkWithLoginUser"), false);
    ui->dbcbClerk->setEnabled(!clerkIsLoginUser);
    BindFields();
    // Index i pairs each code with the panel at the same position in TypePanels.
    const QStringList codes{QStringLiteral("AD"), QStringLiteral("BI"), QStringLiteral("CH"), QStringLiteral("TC"),
                            QStringLiteral("WP")};
    for (int i = 0; i < codes.size(); ++i)
        TypePanels().at(i)->Bind(dtmPermits->DetailDataSet(codes.at(i)));
    // One handler for the permit and every type panel, so a permit deleted elsewhere is reported
    // only once whichever binding notices it.
    const auto refused = [this](const Exception& error) { EditRefused(error); };
    m_permitFields->OnError = refused;
    for (TfraPermitTypePanel* panel : TypePanels())
        panel->Fields()->OnError = refused;
}

void TfrmViewPermit::EditRefused(const Exception& error)
{
    // Any error other than a deleted record is reported and the form stays open.
    if (!dynamic_cast<const ECvRecordDeleted*>(&error)) {
        ShowOrReportError(error);
        return;
    }
    if (m_permitDeleted)
        return;
    // Set before the message, so errors raised while it is open return at once; done also reads it
    // to skip posting.
    m_permitDeleted = true;
    TCvPrompts::Instance().MessageDlg(PermitDeletedMessage, TMsgDlgType::mtWarning, mbOK);
    reject();
}

void TfrmViewPermit::BindFields()
{
    using Case = TCvFieldBinding::TCharCase;
    // Parented to the form; every later Refresh relies on this binding existing.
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
    // After the bindings have written the choice: the status rules, and the band at once.
    connect(ui->dbcbPermitStatus, &QComboBox::activated, this, &TfrmViewPermit::PermitStatusChanged);
    // Clicking the check box runs the conflict check against the status at once.
    connect(ui->cbNoExpiration, &QCheckBox::clicked, this,
            [] { TPermitStatusRules::CheckNoExpirationConflict(dtmPermits->qryViewPermit()); });
    // The employee lookups are bound even when the employee module is missing, with no rows to
    // offer.
    TCvDataSet* employees = dtmEMPMAST ? dtmEMPMAST->tblEmpMast() : nullptr;
    for (const auto& [combo, field] :
         {std::pair{ui->dbcbClerk, QStringLiteral("Clerk")}, std::pair{ui->dbcbApproval, QStringLiteral("Approval")}}) {
        b->BindLookup(combo, field, employees, QStringLiteral("PERNO"), QStringLiteral("NAME"));
        // While focused the list offers only rows OffersEmployee accepts; unfocused, all rows
        // remain so a stored name still shows.
        b->FilterLookupWhileFocused(combo, [] { return &TdtmEMPMAST::OffersEmployee; });
    }
    b->SetDeleteClears(ui->dbcbApproval);
    b->BindText(ui->dbeStateNo, QStringLiteral("STATENO"));
    b->BindText(ui->dbeAgencyNo, QStringLiteral("AGENCYNO"));
    b->BindLookup(ui->dbcbLocation, QStringLiteral("SubStation"), dtmPermits->qryCollectionLocations(),
                  QStringLiteral("UniqueKey"), QStringLiteral("Location"));
    // Only the included locations of the permit's agency are offered; an agency without a
    // configuration has none to offer.
    b->FilterLookupWhileFocused(ui->dbcbLocation, [this]() -> TCvFieldBinding::TRowFilter {
        // Read when the list gains focus, from the agency FormShow derived from the permit number.
        const QVariant configKey = dtmPermits->ConfigKeyOfAgency(xsPermitNoAgency);
        // The key is captured by value, so the filter keeps using it while the list stays focused.
        return [configKey](const TCvDataSet* locations, int row) {
            return TdtmPermits::OffersLocation(locations, row, configKey);
        };
    });
    b->BindLookup(ui->dbcbPermitStyle, QStringLiteral("PermitStyle"), dtmPermits->tblPermitStyle(),
                  QStringLiteral("UniqueKey"), QStringLiteral("Description"));
    b->BindLookup(ui->dbcbPaymentType, QStringLiteral("PaymentType"), dtmPermits->qryPaymentType(),
                  QStringLiteral("UniqueKey"), QStringLiteral("Description"));
    b->SetDeleteClears(ui->dbcbPaymentType);
    // Both choosing from the list and finishing typed text rerun the check-number rule.
    connect(ui->dbcbPaymentType, &QComboBox::activated, this, &TfrmViewPermit::PaymentTypeChanged);
    connect(ui->dbcbPaymentType->lineEdit(), &QLineEdit::editingFinished, this, &TfrmViewPermit::PaymentTypeChanged);
    b->BindText(ui->dbeCheckNumber, QStringLiteral("CheckNumber"), Case::Upper);

    TPermitAmountBox::BindList(ui->dbcbFee, b, QStringLiteral("Fee"));
    b->SetDeleteClears(ui->dbcbFee);
    // A typed fee never becomes a list item; the list is rebuilt on each drop-down.
    ui->dbcbFee->setInsertPolicy(QComboBox::NoInsert);
    connect(ui->dbcbFee, &TCvComboBox::DropDown, this, &TfrmViewPermit::FillFeeList);
    const QList<QPair<QLineEdit*, QString>> person{
        {ui->dbeMNINo, QStringLiteral("MNINo")},         {ui->dbeLName, QStringLiteral("LName")},
        {ui->dbeFName, QStringLiteral("FName")},         {ui->dbeMName, QStringLiteral("MName")},
        {ui->dbeTitle, QStringLiteral("Title")},         {ui->dbeStreetNum, QStringLiteral("StreetNum")},
        {ui->dbeStreetDir, QStringLiteral("StreetDir")}, {ui->dbeStreet, QStringLiteral("Street")},
        {ui->dbeAptLot, QStringLiteral("AptLot")},       {ui->dbeCity, QStringLiteral("City")},
        {ui->dbeState, QStringLiteral("State")},         {ui->dbeZip, QStringLiteral("Zip")},
        {ui->dbePhone, QStringLiteral("Phone")}};
    // All holder fields are stored in upper case.
    for (const auto& [edit, field] : person)
        b->BindText(edit, field, Case::Upper);
}

void TfrmViewPermit::FirstShow()
{
    CentreOnOwner();
    // A failed show queues the reject, so it runs after the show in progress has finished.
    if (!RunHandler([this] { FormShow(); }))
        QTimer::singleShot(0, this, &QDialog::reject);
}

void TfrmViewPermit::FormShow()
{
    TCvMSQuery* permit = dtmPermits->qryViewPermit();
    SetPrintDropDown(true);
    // The parent main window is used when there is one, otherwise the global one; with neither,
    // the user is empty.
    auto* mainWindow = qobject_cast<TfrmPermitMain*>(parentWidget());
    if (!mainWindow)
        mainWindow = frmPermitMain;
    xsUser = mainWindow ? mainWindow->xsUser : QString();

    const TField* lastName = permit->FindField(QStringLiteral("LNAME"));
    const TField* firstName = permit->FindField(QStringLiteral("FNAME"));
    // The title names the holder only when both names are present; otherwise the designer's title
    // stays.
    if (lastName && firstName && !lastName->IsNull() && !firstName->IsNull())
        setWindowTitle(QStringLiteral("Permit Details - ") + firstName->AsString() + QLatin1Char(' ') +
                       lastName->AsString());

    xsPermitNo = Field(permit, QStringLiteral("PermitNo"));
    xsPermitKey = Field(permit, QStringLiteral("UNIQUEKEY"));
    // The agency comes from the trimmed permit number and is used by the location filter and the
    // reprints.
    xsPermitNoAgency = GetReportNumberAgency(xsPermitNo.trimmed());
    xsAccessToPermitByAgency =
        dtmAccess->GetAccessLevelByReportNumber(xsUser, kSuite, kModule, QStringLiteral("Run"), xsPermitNo.trimmed());
    xsDeleteMNILinkAccess = dtmAccess->GetAccessLevelByReportNumber(
        xsUser, kSuite, kModule, QStringLiteral("DeleteMNILink"), xsPermitNo.trimmed());

    // The agency's configuration and the lists as they stand now; the boxes bound to them were
    // filled when the form was made.
    dtmPermits->ReadPermitListsAgain();
    m_permitFields->Refresh();

    // Types no longer offered must still name the permits that have them.
    dtmPermits->SetPermitTypesAvailableOnly(false);
    TCvMSQuery* types = dtmPermits->tblPermitTypes();
    const QString typeCode = Field(permit, QStringLiteral("PermitType"));
    // The caption above the band names the permit's type when it is found.
    if (types->Active() && types->Locate(QStringLiteral("Code"), typeCode))
        ui->lblPermitInfo->setText(types->FieldByName(QStringLiteral("PermitType")).AsString());

    for (TfraPermitTypePanel* panel : TypePanels()) {
        panel->SetUser(xsUser);
        panel->Fields()->Refresh();
    }

    // Resets fViewOnlyAccess, so it must run before every step below that reads it.
    ApplyExpiryRule();
    if (fViewOnlyAccess)
        actEditNote->setText(QStringLiteral("View"));

    // All tabs are hidden, then notes, attachments and reprints are shown; ApplyTypeRule adds the
    // permit's own type page.
    for (int page = 0; page < ui->pgDetails->count(); ++page)
        ui->pgDetails->setTabVisible(page, false);
    for (QWidget* page : {ui->tsNotes, ui->tsAttachments, ui->tabReprint})
        ui->pgDetails->setTabVisible(ui->pgDetails->indexOf(page), true);
    NameTypePages();
    // Enabled here; ApplyTypeRule disables them again for a permit the clerk may not edit.
    for (QPushButton* button : {ui->btnCreateReprint, ui->btnEditReprint, ui->btnDeleteReprint})
        button->setEnabled(true);

    // May raise fViewOnlyAccess, so the view-only steps below follow it.
    ApplyTypeRule(typeCode);
    if (fViewOnlyAccess) {
        EnforceViewOnly();
        fraAttachments1->SetAccessDelete(salNone);
        fraAttachments1->SetEditingEnabled(false);
    }
    fraAttachments1->SetEditingEnabled(!fViewOnlyAccess);
    // Attachments are tied to the permit only when it has a key.
    if (!xsPermitKey.isEmpty()) {
        fraAttachments1->SetConnection(permit->Connection());
        fraAttachments1->SetTableName(QStringLiteral("Permit_Attachments"));
        fraAttachments1->SetAttachedToFKey(xsPermitKey);
    }
    actAddNote->setEnabled(!fViewOnlyAccess);
    ShowPermitStatusColor();
    ShowWarrantsWarning();
    // Shows or hides the check number for the stored payment type.
    PaymentTypeChanged();

    // The notes query is reopened for this permit's number.
    ReopenDataSet(dtmPermits->qryNotes(), QStringLiteral("PermitNo"), Field(permit, QStringLiteral("PermitNo")));
    fraNotes->SetPermit(xsPermitNo, fViewOnlyAccess);
    fraReprints->SetPermit(xsPermitNoAgency, fViewOnlyAccess);
    if (dtmEMPMAST)
        SetDataSetOrderBy(dtmEMPMAST->tblEmpMast(), QStringLiteral("Name"));

    BuildPaperPermitMenu(Field(permit, QStringLiteral("PermitType")));
    // Without paper reports configured for the type, Print is a plain button.
    if (miPaperPermit->actions().isEmpty())
        SetPrintDropDown(false);
    UpdateMNIActions();
    // Refreshed again so the editors show the field values after the steps above.
    m_permitFields->Refresh();
    for (TfraPermitTypePanel* panel : TypePanels())
        panel->Fields()->Refresh();
    ShowSignature();
}

void TfrmViewPermit::ShowSignature()
{
    const TCvMSQuery* permit = dtmPermits->qryViewPermit();
    // A closed or empty query, or a query without the field, shows no signature.
    const TField* field =
        permit->Active() && !permit->IsEmpty() ? permit->FindField(QStringLiteral("Signature")) : nullptr;
    // A value that is no picture shows as no signature.
    const QImage picture = field && !field->IsNull() ? QImage::fromData(field->Value().toByteArray()) : QImage();
    // Scaled into the image's current contents area; eventFilter calls this again on each resize.
    const QSize room = ui->imgSignature->contentsRect().size();
    ui->imgSignature->setPixmap(
        picture.isNull() ? QPixmap()
                         : QPixmap::fromImage(picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TfrmViewPermit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->imgSignature && event->type() == QEvent::Resize)
        ShowSignature();
    return TOrvThemeForm::eventFilter(watched, event);
}

void TfrmViewPermit::btnSignatureClick()
{
    // Also covers the view-only case, where the button may still be enabled.
    if (fViewOnlyAccess || !ui->btnSignature->isEnabled())
        return;
    TCvMSQuery* permit = dtmPermits->qryViewPermit();
    RunHandler([permit] {
        // The permit's lock is taken before the applicant signs, so that a permit another user
        // holds is refused before the signature, not after it.
        if (permit->State() == TDataSetState::dsBrowse)
            permit->Edit();
        TfrmSignature::EditSignature(permit, QStringLiteral("Signature"));
    });
    // Redrawn whether the signature was saved, cancelled or refused.
    ShowSignature();
}

void TfrmViewPermit::EnforceViewOnly()
{
    // The binding, the expiry check box and every type panel become read-only.
    m_permitFields->SetReadOnly(true);
    ui->cbNoExpiration->setEnabled(false);
    for (TfraPermitTypePanel* panel : TypePanels())
        panel->SetViewOnly(true);
    // The boxes only a link writes (the holder's name and address, a business) are greyed as the
    // others are, so that nothing on a view-only permit looks as if it could be typed in.
    QList<QLineEdit*> boxes = ui->pnlMain->findChildren<QLineEdit*>();
    for (TfraPermitTypePanel* panel : TypePanels())
        boxes += panel->findChildren<QLineEdit*>();
    // Only boxes already read-only are greyed here; the others were made read-only by the binding
    // and panels above.
    for (QLineEdit* box : boxes)
        if (box->isReadOnly())
            box->setEnabled(false);
}

void TfrmViewPermit::ApplyExpiryRule()
{
    // Cleared first, so a permit shown earlier as expired leaves no trace.
    fViewOnlyAccess = false;
    // Expired only when the status is non-null and equals psExpired.
    fExpired = dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("PermitStatus")).AsInteger() ==
                   TPermitCodes::psExpired &&
               !dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("PermitStatus")).IsNull();
    // A user with the full level for EXPIRED may edit expired permits.
    if (dtmAccess->GetAccessLevel(xsUser, kSuite, kModule, QStringLiteral("EXPIRED")) == kFull)
        fExpired = false;
    fViewOnlyAccess = fExpired;
}

void TfrmViewPermit::ApplyTypeRule(const QString& typeCode)
{
    // A type code outside the five shows no type page and leaves the form editable.
    const auto page = std::find_if(TypePages().begin(), TypePages().end(),
                                   [&typeCode](const TTypePage& p) { return p.Code == typeCode; });
    if (page == TypePages().end())
        return;
    ui->pgDetails->setTabVisible(page->PageIndex, true);
    ui->pgDetails->setCurrentIndex(page->PageIndex);
    // Any of type access, agency access or an earlier view-only rule short of full makes the
    // permit view-only.
    if (dtmPermits->TypeAccess(typeCode) != kFull || xsAccessToPermitByAgency != kFull || fViewOnlyAccess) {
        DisablePanelMain();
        (this->*page->DisablePanel)();
        fViewOnlyAccess = true;
        DisableReprintButtons();
        return;
    }
    // An editable permit opens with its status offered first.
    m_dropStatusList = true;
}

void TfrmViewPermit::changeEvent(QEvent* event)
{
    TOrvThemeForm::changeEvent(event);
    // A list dropped down before the window is active on screen closes at once, so the status
    // list drops down when the window first becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_dropStatusList) {
        // Cleared first so the list drops only once, on the first activation.
        m_dropStatusList = false;
        // Queued, so the popup opens after the activation has been processed; a list disabled
        // since then stays closed.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && ui->dbcbPermitStatus->isEnabled())
                ui->dbcbPermitStatus->showPopup();
        });
    }
}

void TfrmViewPermit::NameTypePages()
{
    TCvMSQuery* types = dtmPermits->tblPermitTypes();
    // With the types table closed the designer's captions stay.
    if (!types->Active())
        return;
    for (const QString& code : {QStringLiteral("AD"), QStringLiteral("BI"), QStringLiteral("TC"), QStringLiteral("WP"),
                                QStringLiteral("CH")}) {
        // Types absent from the table keep their designer caption; Locate also moves the table's
        // current row.
        if (!types->Locate(QStringLiteral("Code"), code))
            continue;
        // Every code in the list is in TypePages, so a page is always found.
        const auto page = std::find_if(TypePages().begin(), TypePages().end(),
                                       [&code](const TTypePage& p) { return p.Code == code; });
        ui->pgDetails->setTabText(
            page->PageIndex,
            types->FieldByName(QStringLiteral("PermitType")).AsString().remove(QStringLiteral("PERMIT")));
    }
}

// A control is disabled when its object name is listed, a button when its text is, and a label's
// buddy when the label's text is; captions must match exactly, mnemonic ampersands included.
void TfrmViewPermit::DisableControls(QWidget* panel, const QStringList& captionsOrNames)
{
    const QList<QWidget*> children = panel->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (captionsOrNames.contains(child->objectName())) {
            child->setEnabled(false);
        } else if (auto* label = qobject_cast<QLabel*>(child)) {
            // The label itself stays enabled; only the control it names is disabled.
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
                     QStringLiteral("Case Number"), QStringLiteral("OCA/Agency ID"), QStringLiteral("Link M&BI Record"),
                     QStringLiteral("Delete MBI &Link"), QStringLiteral("Date Employed"), QStringLiteral("Stage Name"),
                     QStringLiteral("Position"), QStringLiteral("&Add Renewal"), QStringLiteral("Delete Rene&wal"),
                     QStringLiteral("grdAdultRenewals")});
}

void TfrmViewPermit::DisablePanelBicycle()
{
    DisableControls(ui->tabBicycles, {QStringLiteral("Tag Number"), QStringLiteral("Make"),
                                      QStringLiteral("Original Paint"), QStringLiteral("Link M&BI Record"),
                                      QStringLiteral("De&lete MBI Link"), QStringLiteral("dbePurchasedFromName"),
                                      QStringLiteral("dbePurchasedFrom"), QStringLiteral("Frame Color"),
                                      QStringLiteral("Fenders Color"), QStringLiteral("Owner Applied Number"),
                                      QStringLiteral("Serial Number"), QStringLiteral("Registration Fee"),
                                      QStringLiteral("Amount Paid"), QStringLiteral("Issuing Officer")});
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
                     QStringLiteral("Permit Fee"), QStringLiteral("Amount Paid"), QStringLiteral("chkPreviousRefusal"),
                     QStringLiteral("MBI Number"), QStringLiteral("Cab Company To Drive For"),
                     QStringLiteral("grdTaxiRenewals"), QStringLiteral("&Add Renewal"),
                     QStringLiteral("Delete Rene&wal")});
}

void TfrmViewPermit::DisablePanelWeapons()
{
    DisableControls(ui->tabWeapons,
                    {QStringLiteral("Township"), QStringLiteral("Time Lived in County"), QStringLiteral("State"),
                     QStringLiteral("dbcbReasonApplying"), QStringLiteral("Permit Fee"), QStringLiteral("Amount Paid"),
                     QStringLiteral("Link M&BI Record"), QStringLiteral("De&lete MBI Link"),
                     QStringLiteral("MBI Number"), QStringLiteral("Employer Name"), QStringLiteral("Position"),
                     QStringLiteral("Date Employed"), QStringLiteral("chkBeenConvicted"),
                     QStringLiteral("chkBeenMental"), QStringLiteral("dbeReference1"), QStringLiteral("dbeReference2"),
                     QStringLiteral("dbeReference3")});
}

void TfrmViewPermit::DisableReprintButtons()
{
    for (QPushButton* button : {ui->btnCreateReprint, ui->btnEditReprint, ui->btnDeleteReprint})
        button->setEnabled(false);
}

void TfrmViewPermit::ShowPermitStatusColor()
{
    const TField& status = dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("PermitStatus"));
    // A null status becomes -1.
    const int code = status.IsNull() ? -1 : status.AsInteger();
    const bool processing = code == TPermitCodes::psProcessing;
    // Statuses outside the coloured range leave the band as it was.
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
    // Dark text on the processing band, light text on the others.
    setText(ui->lblPermitInfo, processing ? QColor(Qt::black) : QColor(Qt::white));
    setText(ui->lblActiveWants, processing ? QColor(255, 0, 0) : QColor(255, 255, 0));
    // The warrants label is kept at least as tall as the caption beside it.
    ui->lblActiveWants->setMinimumHeight(ui->lblPermitInfo->height());
    // Print needs something to print: a card layout or a paper report of the type.
    const bool printable = actCardPermit->isEnabled() || !miPaperPermit->actions().isEmpty();
    // Denied and revoked permits cannot be printed.
    ui->bbPrint->setEnabled(printable && code != TPermitCodes::psDenied && code != TPermitCodes::psRevoked);
}

QColor TfrmViewPermit::BandColor() const
{
    // Reads back the colour ShowPermitStatusColor set.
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
    // Any count above zero shows the warning; the holder's MNI number is passed as stored, null
    // included.
    return TCvStoredRoutines::Call(routine, dtmPermits->dbPermits()->Db(), params).toInt() > 0;
}

void TfrmViewPermit::ShowWarrantsWarning()
{
    const bool wanted = HasActiveWarrants();
    ui->lblActiveWants->setVisible(wanted);
    ui->imgActiveWants->setVisible(wanted);
}

void TfrmViewPermit::PaymentTypeChanged()
{
    TCvMSQuery* permit = dtmPermits->qryViewPermit();
    bool useCheckNumber = false;
    // With the list disabled (view-only) or no permit row, the check number stays hidden.
    if (ui->dbcbPaymentType->isEnabled() && permit->Active() && !permit->IsEmpty()) {
        useCheckNumber = dtmPermits->UseCheckNumber(permit->FieldByName(QStringLiteral("PaymentType")).Value());
        // A check number the chosen payment type does not ask for is dropped; should that be
        // refused (another user holds the permit), it stays in sight.
        if (!useCheckNumber && !permit->FieldByName(QStringLiteral("CheckNumber")).IsNull())
            useCheckNumber = !m_permitFields->WriteValue(ui->dbeCheckNumber, QStringLiteral("CheckNumber"), QVariant());
        m_permitFields->Refresh();
    }
    ui->lblCheckNumber->setVisible(useCheckNumber);
    ui->dbeCheckNumber->setVisible(useCheckNumber);
}

void TfrmViewPermit::FillFeeList()
{
    TCvMSQuery* fees = dtmPermits->qryFees();
    // Reopened on every drop-down so fees added elsewhere appear.
    fees->Close();
    fees->Open();
    const QString text = ui->dbcbFee->currentText();
    // Blocked so clearing and refilling the list does not write into the bound Fee field.
    const QSignalBlocker blocker(ui->dbcbFee);
    ui->dbcbFee->clear();
    for (int row = 0; row < fees->RecordCount(); ++row) {
        const std::optional<QString> fee = TPermitFee::FromValue(fees->CellValue(row, 0));
        // A value that does not read as a fee gives an empty item, so item rows keep matching
        // query rows.
        ui->dbcbFee->addItem(fee ? TPermitFee::DisplayText(*fee) : QString());
    }
    // The clerk's text is put back after the list is rebuilt.
    ui->dbcbFee->setEditText(text);
}

void TfrmViewPermit::ShowHolderCaption()
{
    const TCvMSQuery* permit = dtmPermits->qryViewPermit();
    const QString first = Field(permit, QStringLiteral("FNAME"));
    const QString last = Field(permit, QStringLiteral("LNAME"));
    // Unlike FormShow, this also resets the title to the plain caption when a name is missing.
    setWindowTitle(first.isEmpty() || last.isEmpty()
                       ? QStringLiteral("Permit Details")
                       : QStringLiteral("Permit Details - ") + first + QLatin1Char(' ') + last);
}

void TfrmViewPermit::UpdateMNIActions()
{
    const TCvMSQuery* permit = dtmPermits->qryViewPermit();
    const QString mniNo = Field(permit, QStringLiteral("MNINo")).trimmed();
    // True when an index picker is available.
    const bool picker = static_cast<bool>(TPermitIndexPickers::Names());
    actViewMNI->setEnabled(picker && !mniNo.isEmpty());
    const QString typeLevel = dtmPermits->TypeAccess(Field(permit, QStringLiteral("PermitType")));
    // The view action has been set already; link and delete keep their state for an unknown type.
    if (typeLevel.isEmpty())
        return; // a type outside the five leaves the link actions as they are
    const bool mayEdit = typeLevel == kFull && xsAccessToPermitByAgency == kFull && !fViewOnlyAccess;
    // Linking is offered only when no MNI number is stored yet, deleting only when one is.
    actLinkMNI->setEnabled(picker && mayEdit && mniNo.isEmpty());
    atDeleteMNILink->setEnabled(mayEdit && !mniNo.isEmpty() && xsDeleteMNILinkAccess != QLatin1String("XX"));
}

void TfrmViewPermit::actLinkMNIExecute()
{
    const TPermitIndexPickers::TPicker& picker = TPermitIndexPickers::Names();
    // Guards calls arriving while the action is disabled.
    if (!picker || !actLinkMNI->isEnabled())
        return;
    RunHandler([&] {
        const QString picked = picker(QString(), xsUser, TPermitIndexPickers::ProgramName(), false);
        TPermitIndexLinks::LinkPerson(dtmPermits->qryViewPermit(), dtmMNI, picked);
    });
    // The binding, caption, warning and actions are refreshed whether the link succeeded or not.
    m_permitFields->Refresh();
    ShowHolderCaption();
    ShowWarrantsWarning();
    UpdateMNIActions();
    ui->btnLinkMNI->setFocus();
}

void TfrmViewPermit::actViewMNIExecute()
{
    const TPermitIndexPickers::TPicker& picker = TPermitIndexPickers::Names();
    const QString mniNo = Field(dtmPermits->qryViewPermit(), QStringLiteral("MNINo"));
    if (!picker || mniNo.trimmed().isEmpty())
        return;
    // Only shows the record; nothing is written to the permit.
    RunHandler([&] { picker(mniNo, xsUser, TPermitIndexPickers::ProgramName(), false); });
    ui->btnViewMNI->setFocus();
}

void TfrmViewPermit::atDeleteMNILinkExecute()
{
    if (!atDeleteMNILink->isEnabled())
        return;
    // Refusing the question still refreshes the warning and actions.
    if (TCvPrompts::Instance().MessageDlg(QStringLiteral("Delete MNI Link?"), TMsgDlgType::mtConfirmation,
                                          mbYes | mbNo) == mrYes) {
        RunHandler([] { TPermitIndexLinks::ClearPerson(dtmPermits->qryViewPermit()); });
        m_permitFields->Refresh();
        ShowHolderCaption();
    }
    ShowWarrantsWarning();
    UpdateMNIActions();
}

void TfrmViewPermit::SetPrintDropDown(bool dropDown)
{
    ui->bbPrint->setMenu(dropDown ? pmPrint : nullptr);
    // MenuButtonPopup gives the button a separate arrow for the menu while a click still prints.
    ui->bbPrint->setPopupMode(dropDown ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
}

void TfrmViewPermit::bbPrintClick()
{
    // The card shows what is stored: the control being typed in hands its text over, the permit
    // and its type's details are posted.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // A failed post stops printing, so the card never shows unsaved values.
    if (!RunHandler([this] { PostPermitWithReasonNotes(); }))
        return;
    for (TfraPermitTypePanel* panel : TypePanels())
        if (!panel->PostPending())
            return;
    PrintPermitCard({xsPermitNo, xsPermitKey, xsPermitNoAgency,
                     Field(dtmPermits->qryViewPermit(), QStringLiteral("PermitType")).trimmed()});
}

void TfrmViewPermit::BuildPaperPermitMenu(const QString& permitType)
{
    // A new report list is made on each call, parented to the form.
    CvReportList = new TCvReportList(this);
    // A paper report prints the permit with the values shown on screen.
    CvReportList->BeforePrint = [this](TCvReportInfo*) { PostPermitWithReasonNotes(); };
    // The report list is given this permit's number and key.
    CvReportList->SetReportNum(xsPermitNo);
    CvReportList->SetUniqueKey(xsPermitKey);
    RunHandler(
        [&] {
            CvReportList->BuildReportsMenu(dtmPermits->dbCFG(), QStringLiteral("PERMITS"), {permitType}, miPaperPermit,
                                           TCvReportKind::rkAll);
        },
        QStringLiteral("The configured reports could not be read.\n"));
}

void TfrmViewPermit::PostPermitWithReasonNotes()
{
    TPermitStatusRules::PostPermitWithReasonNotes(
        dtmPermits->qryViewPermit(), [this](const QString& permitNo, const QString& text) {
            TfrmPermitNotes::EditPermitNotes(permitNo, QString(), kFull, text);
            fraNotes->UpdateActions();
        });
    m_permitFields->Refresh();
}

void TfrmViewPermit::PermitStatusChanged()
{
    // The binding is refreshed only when StatusChanged reports a change; the band is recoloured in
    // every case.
    RunHandler([this] {
        if (TPermitStatusRules::StatusChanged(dtmPermits->qryViewPermit(), dtmMNI))
            m_permitFields->Refresh();
    });
    ShowPermitStatusColor();
}

bool TfrmViewPermit::FormClose()
{
    // An open status list is closed before committing and posting.
    ui->dbcbPermitStatus->hidePopup();
    // The control being typed in hands its text over first, as when the clerk leaves it; a date
    // or an amount that is none keeps the form open.
    if (!TCvDateEdit::CommitAll(this) || !TPermitAmountBox::CommitAll(this))
        return false;
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    // Restores the filter on permit types that FormShow lifted.
    dtmPermits->SetPermitTypesAvailableOnly(true);
    if (!RunHandler([this] { PostPermitWithReasonNotes(); }))
        return false;
    // Every detail still being edited is saved, whichever page or control had the focus.
    for (TfraPermitTypePanel* panel : TypePanels())
        if (!panel->PostPending())
            return false;
    // The status is updated from the stored permit number after the permit and its details are
    // posted.
    if (!RunHandler(
            [] { dtmPermits->UpdatePermitStatus(Field(dtmPermits->qryViewPermit(), QStringLiteral("PermitNo"))); }))
        return false;
    // The permit itself is saved by now: a last entry that cannot be recorded is reported, and
    // the form still closes.
    RunHandler([this] {
        auto* mainWindow = qobject_cast<TfrmPermitMain*>(parentWidget());
        if (!mainWindow)
            mainWindow = frmPermitMain;
        // Nothing is recorded when no user is known.
        if (!xsUser.isEmpty())
            TPermitLastEntry::Save(xsUser, mainWindow ? mainWindow->qryPermitsUser : nullptr);
    });
    return true;
}

void TfrmViewPermit::keyPressEvent(QKeyEvent* event)
{
    // Escape closes an open list instead of reaching the dialog, where it would close the form.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        const QList<QComboBox*> lists = findChildren<QComboBox*>();
        for (QComboBox* list : lists) {
            // Only the first list found with its popup showing is closed.
            if (list->view() && list->view()->isVisible()) {
                list->hidePopup();
                event->accept();
                return;
            }
        }
    }
    TOrvThemeForm::keyPressEvent(event);
}

void TfrmViewPermit::done(int result)
{
    // A deleted permit skips FormClose entirely.
    if (m_permitDeleted) {
        // Nothing of the permit is posted: a save would only bring parts of it back.
        dtmPermits->SetPermitTypesAvailableOnly(true);
        m_closed = true;
    }
    // m_closed keeps FormClose to one successful run; a failed one leaves the dialog open and
    // returns without closing.
    if (!m_closed) {
        if (!FormClose())
            return;
        m_closed = true;
    }
    TOrvThemeForm::done(result);
}
