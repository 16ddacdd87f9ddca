/*
 * Implements the permit configuration window for one agency's row of tblConfig and that agency's
 * permit locations. Plain fields go through a TCvFieldBinding, while the two multi-line messages
 * are kept in step by hand: typing writes into the dataset and dataset signals repaint the memos,
 * with m_writingMemo keeping a write from echoing back into the memo. Showing the form hides every
 * permit-type tab, then reveals those whose type is found, not blocked and available, and loads
 * the agency's locations; users below full access get a disabled panel. ShowAgencyConfig finds or
 * creates the agency's row before opening the form modally, and button commands and the grid
 * double click run through Guarded.
 */
#include "fmPermitConfig.h"

#include "CvApplication.h"
#include "CvDataSet.h"
#include "CvDataSetModel.h"
#include "CvDBImage.h"
#include "CvExceptions.h"
#include "CvFieldBinding.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "CvSQLDatabase.h"
#include "dmPermits.h"
#include "fmCfgLogoImage.h"
#include "fmCfgSignature.h"
#include "fmPermitLocation.h"
#include "fmPermitMain.h"
#include "ui_fmPermitConfig.h"

#include <functional>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace {
// Run level that allows editing; FormShow compares UserRunLevel against it.
const QString kFull = QStringLiteral("FA");

// The locations grid: the row's font comes from the form.
class TLocationsModel : public TCvDataSetModel
{
public:
    TLocationsModel(TCvDataSet* dataSet, std::function<QVariant(int)> rowFont, QObject* parent)
        : TCvDataSetModel(dataSet, parent), m_rowFont(std::move(rowFont))
    {
    }
    // Only the font role goes to the form's callback, which returns a struck-out font for inactive
    // locations or an empty value to keep the default.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::FontRole && index.isValid())
            return m_rowFont(index.row());
        return TCvDataSetModel::data(index, role);
    }

private:
    std::function<QVariant(int)> m_rowFont;
};

// Shows a modal picture form held in its global while it is shown.
template <class TForm> void ShowPictureForm(TForm*& global, QWidget* parent)
{
    // The unique_ptr owns the form; the global points at it only while exec() runs and is reset
    // after it returns.
    std::unique_ptr<TForm> form = std::make_unique<TForm>(parent);
    global = form.get();
    form->exec();
    global = nullptr;
}
} // namespace

TfrmPermitConfig::TfrmPermitConfig(QWidget* owner) : TOrvThemeForm(owner), ui(std::make_unique<Ui::TfrmPermitConfig>())
{
    ui->setupUi(this);
    ui->dbeCWHDR->hide(); // the concealed-weapon header is kept but not edited here
    const QList<QPair<QPushButton*, void (TfrmPermitConfig::*)()>> commands{
        {ui->bbClose, &TfrmPermitConfig::bbCloseClick},
        {ui->btnMainImage, &TfrmPermitConfig::btnMainImageClick},
        {ui->btnSigImage, &TfrmPermitConfig::btnSigImageClick},
        {ui->btnBackground, &TfrmPermitConfig::btnBackgroundClick},
        {ui->btnSignature, &TfrmPermitConfig::btnSignatureClick},
        {ui->pbAdd, &TfrmPermitConfig::pbAddClick},
        {ui->pbEdit, &TfrmPermitConfig::pbEditClick},
        {ui->pbActiveSwitch, &TfrmPermitConfig::pbActiveSwitchClick}};
    // command = command copies the member pointer into the lambda, since structured bindings
    // cannot be captured directly before C++20.
    for (const auto& [button, command] : commands)
        connect(button, &QPushButton::clicked, this, [this, command = command] { Guarded(command); });

    // The callback hands each row number to the form, which decides the font from qryLocations'
    // Include field.
    m_locationsModel = new TLocationsModel(
        dtmPermits->qryLocations(), [this](int row) { return cxGridDBTableViewStylesGetContentStyle(row); }, this);
    m_locationsModel->SetColumns({{QStringLiteral("Location"), QStringLiteral("Location"), 50}});
    ui->cxLocationsGrid->SetDataSetModel(m_locationsModel);
    // The grid itself is read-only; locations are added or edited through the location window.
    ui->cxLocationsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->cxLocationsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->cxLocationsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->cxLocationsGrid->horizontalHeader()->setStretchLastSection(true);
    connect(ui->cxLocationsGrid, &QAbstractItemView::doubleClicked, this,
            [this] { Guarded(&TfrmPermitConfig::cxLocationsGridDBTableViewCellDblClick); });

    // Both previews stay read-only here; the pictures are changed only in their own picture
    // windows.
    for (TCvDBImage* image : {ui->dbiAgencyImage, ui->dbiSignature})
        image->SetReadOnly(true);
    ui->dbiAgencyImage->SetDataField(dtmPermits->tblConfig(), QStringLiteral("AgencyImage"));
    ui->dbiSignature->SetDataField(dtmPermits->tblConfig(), QStringLiteral("Signature"));
    BindFields();
    AfterConstruction();
}

TfrmPermitConfig::~TfrmPermitConfig() = default;

void TfrmPermitConfig::BindFields()
{
    m_fields = new TCvFieldBinding(dtmPermits->tblConfig(), this);
    const QList<QPair<QLineEdit*, QString>> texts{{ui->dbeRPTAGENCY, QStringLiteral("RPTAGENCY")},
                                                  {ui->dbeADHDR, QStringLiteral("ADHDR")},
                                                  {ui->dbeADIMG, QStringLiteral("ADIMG")},
                                                  {ui->dbeBIHDR, QStringLiteral("BIHDR")},
                                                  {ui->dbeCHHDR, QStringLiteral("CHHDR")},
                                                  {ui->dbeTCHDR, QStringLiteral("TCHDR")},
                                                  {ui->dbeTCCOMMENTS, QStringLiteral("TCCOMMENTS")},
                                                  {ui->dbeTCIMG, QStringLiteral("TCIMG")},
                                                  {ui->dbeTCBACKGROUND, QStringLiteral("TCBACKGROUND")},
                                                  {ui->dbeTCSignature, QStringLiteral("TCSignature")},
                                                  {ui->dbeWPHDR, QStringLiteral("WPHDR")},
                                                  {ui->dbeCWHDR, QStringLiteral("CWHDR")}};
    for (const auto& [edit, field] : texts)
        m_fields->BindText(edit, field);
    // Each pair couples a readable card size with the short code kept in TCRPTSIZE.
    m_fields->BindItems(ui->dbcbTCRPTSIZE, QStringLiteral("TCRPTSIZE"),
                        {{QStringLiteral("3.5\" W x 2\" H"), QStringLiteral("3.5x2")},
                         {QStringLiteral("6\" W x 4\" H"), QStringLiteral("4x6")}});
    BindMemo(ui->dbmCHMessage, QStringLiteral("CHMessage"));
    BindMemo(ui->dbmCHBoldMessage, QStringLiteral("CHBoldMessage"));
    TCvDataSet* config = dtmPermits->tblConfig();
    // Each of these signals repaints the memos, so they follow the current row through scrolling,
    // cancels and refreshes.
    for (auto signal : {&TCvDataSet::RowsReset, &TCvDataSet::StateChanged})
        connect(config, signal, this, &TfrmPermitConfig::ShowMemos);
    connect(config, &TCvDataSet::CurrentChanged, this, &TfrmPermitConfig::ShowMemos);
    // Fills the memos once for the row already current when the form is built.
    ShowMemos();
}

void TfrmPermitConfig::BindMemo(QPlainTextEdit* memo, const QString& fieldName)
{
    m_memos.append({memo, fieldName});
    // Every text change writes the whole text; an empty memo stores a null value rather than an
    // empty string.
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, fieldName] {
        TCvDataSet* config = dtmPermits->tblConfig();
        const QString text = memo->toPlainText();
        m_writingMemo = true; // the edit's state change must not reload the memo being typed in
        try {
            config->Edit();
            config->FieldByName(fieldName).SetValue(text.isEmpty() ? QVariant() : QVariant(text));
        } catch (...) {
            m_writingMemo = false;
            // On failure the error is reported and the memo is reloaded from the field, dropping
            // text that could not be written.
            ShowOrReportCurrentException();
            ShowMemos();
            return;
        }
        m_writingMemo = false;
    });
}

void TfrmPermitConfig::ShowMemos()
{
    if (m_writingMemo)
        return;
    const TCvDataSet* config = dtmPermits->tblConfig();
    // RecNo() > 0 means a row is current; with no row every memo is emptied.
    const bool hasRow = config->Active() && config->RecNo() > 0;
    for (const auto& [memo, field] : std::as_const(m_memos)) {
        const QString value = hasRow ? config->FieldByName(field).AsString() : QString();
        // Unchanged memos are skipped; changed ones are set with signals blocked so the reload
        // does not write straight back to the field.
        if (memo->toPlainText() == value)
            continue;
        const QSignalBlocker blocker(memo);
        memo->setPlainText(value);
    }
}

void TfrmPermitConfig::FirstShow()
{
    CentreOnOwner();
    RunHandler([&] { FormShow(); });
}

QString TfrmPermitConfig::UserRunLevel() const
{
    // The level comes from the owning main window, else from the global main form; with neither it
    // is empty, which is not full access, so the form opens read-only.
    auto* mainWindow = qobject_cast<TfrmPermitMain*>(parentWidget());
    if (!mainWindow)
        mainWindow = frmPermitMain;
    return mainWindow ? mainWindow->xsAccess : QString();
}

void TfrmPermitConfig::FormShow()
{
    struct TTypeTab
    {
        QString Code;
        QWidget* Page;
    };
    const QList<TTypeTab> typeTabs{{QStringLiteral("AD"), ui->tsAdult},
                                   {QStringLiteral("BI"), ui->tsBicycle},
                                   {QStringLiteral("WP"), ui->tsWeapon},
                                   {QStringLiteral("CH"), ui->tsConcealed},
                                   {QStringLiteral("TC"), ui->tsTaxi}};
    // All type tabs start hidden, so a type that is missing from tblPermitTypes or blocked stays
    // hidden.
    for (const TTypeTab& tab : typeTabs)
        ui->pcConfig->setTabVisible(ui->pcConfig->indexOf(tab.Page), false);
    ui->pcConfig->setCurrentWidget(ui->tsAgencyInfo);

    dtmPermits->SetPermitTypesAvailableOnly(true);
    TCvMSQuery* types = dtmPermits->tblPermitTypes();
    if (!types->Active())
        types->Open();
    for (const TTypeTab& tab : typeTabs) {
        // A tab is shown only if its code is found and TypeAccess is not XX; its caption then
        // comes from PermitType and its visibility from Available.
        if (!types->Locate(QStringLiteral("CODE"), tab.Code) || dtmPermits->TypeAccess(tab.Code) == QLatin1String("XX"))
            continue;
        const int index = ui->pcConfig->indexOf(tab.Page);
        ui->pcConfig->setTabText(index, types->FieldByName(QStringLiteral("PermitType")).AsString());
        ui->pcConfig->setTabVisible(index, types->FieldByName(QStringLiteral("Available")).AsBoolean());
    }

    // An empty key reloads the locations without moving to a particular one.
    RefreshLocations(QString());

    // Below full access the whole panel is disabled and the close button is relabelled.
    if (UserRunLevel() != kFull) {
        ui->pnlConfig->setEnabled(false);
        ui->bbClose->setText(QStringLiteral("&Close"));
    }
}

void TfrmPermitConfig::bbCloseClick()
{
    // Refresh runs before accept, so if it throws, Guarded handles the error and the dialog stays
    // open.
    dtmPermits->tblConfig()->Refresh(); // posts the pending edit first
    accept();
}

void TfrmPermitConfig::btnMainImageClick()
{
    ShowPictureForm(frmCfgLogoImage, this);
}

void TfrmPermitConfig::btnSigImageClick()
{
    ShowPictureForm(frmCfgSignature, this);
}

void TfrmPermitConfig::btnBackgroundClick()
{
    ChooseTaxiPicture(QStringLiteral("Taxi Permit Background Image"), QStringLiteral("TCBACKGROUND"));
}

void TfrmPermitConfig::btnSignatureClick()
{
    ChooseTaxiPicture(QStringLiteral("Taxi Permit Signature Image"), QStringLiteral("TCSignature"));
}

void TfrmPermitConfig::ChooseTaxiPicture(const QString& title, const QString& fieldName)
{
    // The file dialog opens in the folder that holds the ini file returned by CvConfigInfo.
    const QString folder = QFileInfo(dtmPermits->CvConfigInfo()->CorvaneIni()).absolutePath();
    const QString fileName = TCvDBImage::ChoosePictureFile(title, folder);
    // Cancelling the dialog gives an empty name and leaves the field unchanged.
    if (fileName.isEmpty())
        return;
    TCvDataSet* config = dtmPermits->tblConfig();
    config->Edit();
    // Only the path is stored, made absolute with native separators, e.g. C:/img/bg.jpg is kept as
    // C:\img\bg.jpg on Windows.
    config->FieldByName(fieldName).SetValue(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()));
    config->Post();
}

QString TfrmPermitConfig::CurrentLocationKey() const
{
    const TCvMSQuery* locations = dtmPermits->qryLocations();
    // An empty key means no current location: pbActiveSwitchClick then does nothing, and
    // pbEditClick makes the same call as pbAddClick.
    if (!locations->Active() || locations->IsEmpty())
        return QString();
    return locations->FieldByName(QStringLiteral("UniqueKey")).AsString();
}

void TfrmPermitConfig::pbAddClick()
{
    const QString agencyKey = dtmPermits->tblConfig()->FieldByName(QStringLiteral("UniqueKey")).AsString();
    // Whatever key EditPermitLocation returns is located after the reload; an empty one only
    // reloads.
    RefreshLocations(TfrmPermitLocation::EditPermitLocation(QString(), agencyKey));
    ui->cxLocationsGrid->setFocus();
}

void TfrmPermitConfig::pbEditClick()
{
    const QString agencyKey = dtmPermits->tblConfig()->FieldByName(QStringLiteral("UniqueKey")).AsString();
    RefreshLocations(TfrmPermitLocation::EditPermitLocation(CurrentLocationKey(), agencyKey));
    ui->cxLocationsGrid->setFocus();
}

void TfrmPermitConfig::cxLocationsGridDBTableViewCellDblClick()
{
    pbEditClick();
}

void TfrmPermitConfig::pbActiveSwitchClick()
{
    const QString locationKey = CurrentLocationKey();
    if (locationKey.isEmpty())
        return;
    // The stored value is the opposite of the current flag: 1 when Include was false, 0 when it
    // was true.
    const bool active = dtmPermits->qryLocations()->FieldByName(QStringLiteral("Include")).AsBoolean();
    const bool updated = RunHandler(
        [&] {
            dtmPermits->dbPermits()->ExecSQL(
                QStringLiteral("UPDATE Permit_Locations SET Include = ? WHERE UniqueKey = ?"),
                {active ? 0 : 1, locationKey});
        },
        QStringLiteral("Unable to update set Active/Inactive: \n\r"));
    // The list is reloaded and the same location reselected only when RunHandler reports the
    // update succeeded.
    if (updated)
        RefreshLocations(locationKey);
}

QVariant TfrmPermitConfig::cxGridDBTableViewStylesGetContentStyle(int row) const
{
    const TCvMSQuery* locations = dtmPermits->qryLocations();
    // Without an Include field, or for an active row, the default font is kept; otherwise a
    // struck-out 13-pixel Tahoma font marks the row inactive.
    if (!locations->FindField(QStringLiteral("Include")) || TdtmPermits::IsActiveLocation(locations, row))
        return QVariant();
    QFont struckOut(QStringLiteral("Tahoma"));
    struckOut.setPixelSize(13);
    struckOut.setStrikeOut(true);
    return struckOut;
}

void TfrmPermitConfig::RefreshLocations(const QString& locationKey)
{
    TCvMSQuery* locations = dtmPermits->qryLocations();
    // Closed before the parameter is set, so Open runs with the current agency's key.
    locations->Close();
    locations->ParamByName(QStringLiteral("AgencyKey")).Value =
        dtmPermits->tblConfig()->FieldByName(QStringLiteral("UniqueKey")).Value();
    locations->Open();
    if (!locationKey.isEmpty())
        locations->Locate(QStringLiteral("UniqueKey"), locationKey);
}

void TfrmPermitConfig::Guarded(void (TfrmPermitConfig::*command)())
{
    // Calls the member pointer on this inside RunHandler, which deals with any exception the
    // command throws.
    RunHandler([&] { (this->*command)(); });
}

// Finds the agency's row by trimmed name, then by trimmed abbreviation; if neither matches it
// appends a row with both, and if the found row lacks an abbreviation it fills one in.
void TfrmPermitConfig::LocateAgencyConfig(const QString& org, const QString& orgAbbrev)
{
    const QString name = org.trimmed();
    const QString abbrev = orgAbbrev.trimmed();
    TCvDataSet* config = dtmPermits->tblConfig();
    if (!config->Active())
        config->Open();
    else
        config->Refresh(); // another workstation may have made the agency's row since
    // The abbreviation is tried only when the name is not found, since || stops at the first
    // match.
    const bool found =
        config->Locate(QStringLiteral("RPTAGENCY"), name) || config->Locate(QStringLiteral("RPTAGENCY_ABBREV"), abbrev);
    try {
        if (!found) {
            config->Append();
            config->FieldByName(QStringLiteral("RPTAGENCY_ABBREV")).SetValue(abbrev);
            config->FieldByName(QStringLiteral("RPTAGENCY")).SetValue(name);
            config->Post();
        } else if (config->FieldByName(QStringLiteral("RPTAGENCY_ABBREV")).AsString().isEmpty()) {
            config->Edit();
            config->FieldByName(QStringLiteral("RPTAGENCY_ABBREV")).SetValue(abbrev);
            config->Post();
        }
    } catch (const Exception&) {
        // Cancels only if Append or Edit left the dataset editing, then rethrows so the caller
        // sees the failure.
        if (config->State() != TDataSetState::dsBrowse)
            config->Cancel();
        throw;
    }
    // After the refresh the row is located again by abbreviation.
    config->Refresh();
    config->Locate(QStringLiteral("RPTAGENCY_ABBREV"), abbrev);
}

void TfrmPermitConfig::ShowAgencyConfig(QWidget* owner, const QString& org, const QString& orgAbbrev)
{
    // The row is made current before the form is built, so its field bindings and its location
    // list load for that agency.
    LocateAgencyConfig(org, orgAbbrev);
    TfrmPermitConfig form(owner);
    form.exec();
}
