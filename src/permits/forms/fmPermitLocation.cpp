/*
 * Edits one row of qryLocations in a dialog whose two controls are bound to its Location and
 * Include fields (1 when ticked, 0 when not). EditPermitLocation puts the query into edit or
 * insert before the dialog is built, so the bindings show that row. OK posts through PostLocation
 * and closes only when the post succeeds; cancelling drops the pending change.
 */
#include "fmPermitLocation.h"

#include "CvApplication.h"
#include "CvDataSet.h"
#include "CvExceptions.h"
#include "CvFieldBinding.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "dmPermits.h"
#include "ui_fmPermitLocation.h"

TfrmPermitLocation::TfrmPermitLocation(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmPermitLocation>())
{
    ui->setupUi(this);
    m_fields = new TCvFieldBinding(dtmPermits->qryLocations(), this);
    m_fields->BindText(ui->dbeLocation, QStringLiteral("Location"));
    m_fields->BindCheck(ui->dbcbActive, QStringLiteral("Include"), 1, 0);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { RunHandler([&] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmPermitLocation::~TfrmPermitLocation() = default;

QString TfrmPermitLocation::EditPermitLocation(const QString& locationKey, const QString& agencyKey)
{
    TCvMSQuery* locations = dtmPermits->qryLocations();
    if (!locationKey.trimmed().isEmpty()) {
        // A non-blank key edits whatever row is current, since the key is not used to find it, so
        // the caller must already stand on that location.
        locations->Edit();
    } else {
        locations->Insert(); // the new row's key comes with the insert
        locations->FieldByName(QStringLiteral("FK_Agency")).SetValue(agencyKey);
    }
    TfrmPermitLocation dialog;
    if (auto* mainForm = qobject_cast<QWidget*>(TCvApplication::MainForm()))
        dialog.move(mainForm->geometry().center() - dialog.rect().center());
    if (dialog.exec() != QDialog::Accepted) {
        // Dropped here rather than left pending, so that the row's lock goes with it.
        locations->Cancel();
        // Returning the key passed in tells the caller nothing was saved; for a new location that
        // is the blank key.
        return locationKey;
    }
    return locations->FieldByName(QStringLiteral("UniqueKey")).AsString();
}

bool TfrmPermitLocation::PostLocation()
{
    TCvMSQuery* locations = dtmPermits->qryLocations();
    // Outside edit or insert there is nothing pending, which counts as success.
    if (locations->State() != TDataSetState::dsEdit && locations->State() != TDataSetState::dsInsert)
        return true;
    const QString location = locations->FieldByName(QStringLiteral("Location")).AsString();
    return RunHandler([locations] { locations->Post(); }, QStringLiteral("Unable to save collection location: [") +
                                                              location + QStringLiteral("]") + QStringLiteral("\n\r"));
}

void TfrmPermitLocation::btnOKClick()
{
    // On a refused post the dialog stays open with the row still pending, so the user can correct
    // it or cancel.
    if (PostLocation())
        accept();
}
