/*
 * Holds the shared geo-validation result and the picker form that sets it. The two Load functions
 * fill GeoValidationResult from the current CADGEO row or from one fixed-width cross-street
 * record, or blank it. The form offers either a cross-street list, whose lines map by index onto
 * CrossStreetRecords, or a grid over CADGEO. Enter or a double click accepts and Escape rejects;
 * both set GeoValidationChosen and close through the global frmGeoValidation when it exists. Keys
 * for both controls come through the form's event filter, as the window has no close box.
 */
#include "fmGeoValidation.h"

#include "CvApplication.h"
#include "CvDataSetModel.h"
#include "CvDBGrid.h"
#include "CvMSAccess.h"
#include "dmMastCfg.h"

#include "ui_fmGeoValidation.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>

TGeoValidationValues GeoValidationResult;
bool GeoValidationChosen = false;
std::array<QString, CrossStreetRecordCount> CrossStreetRecords;
TfrmGeoValidation* frmGeoValidation = nullptr;

void LoadGeoResultFromCadGeo(bool Load)
{
    if (!Load) {
        GeoValidation::Clear(GeoValidationResult);
        return;
    }
    // With the configuration module missing, or CADGEO closed or empty, the result is left as it
    // was rather than blanked.
    if (dtmMastCfg && dtmMastCfg->tblCADGEO()->Active() && !dtmMastCfg->tblCADGEO()->IsEmpty())
        GeoValidation::FromCadGeo(*dtmMastCfg->tblCADGEO(), GeoValidationResult);
}

void LoadGeoResultFromCrossStreet(bool Load, const QString& Rec)
{
    if (!Load) {
        // Reuses the CADGEO clear path, so both loaders blank the result the same way.
        LoadGeoResultFromCadGeo(false);
        return;
    }
    GeoValidation::FromCrossStreet(Rec, GeoValidationResult);
}

TfrmGeoValidation::TfrmGeoValidation(QWidget* parent)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmGeoValidation>())
{
    ui->setupUi(this);
    // No system menu and no close box: the user leaves with Enter, a double click or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);
    // The line height in the style sheet comes from ItemHeight, so it is set in one place.
    ui->LstBxXSTREETS->setStyleSheet(QStringLiteral("QListWidget#LstBxXSTREETS { background: black; color: white; }"
                                                    " QListWidget#LstBxXSTREETS::item { height: %1px; }")
                                         .arg(ItemHeight));
    // Without the configuration module the grid gets no model, and the column sizing at the end is
    // skipped.
    if (dtmMastCfg) {
        TCvDataSetModel* model = dtmMastCfg->dtsCADGEO();
        // The third value of each column is its width in characters, used below to size the grid
        // columns.
        model->SetColumns({{QStringLiteral("STREET"), QStringLiteral("Street"), 22},
                           {QStringLiteral("DIRECTION"), QStringLiteral("Dir"), 4},
                           {QStringLiteral("CROSS1"), QStringLiteral("Cross 1"), 16},
                           {QStringLiteral("CROSS2"), QStringLiteral("Cross 2"), 16},
                           {QStringLiteral("PLACENAME"), QStringLiteral("Place"), 22},
                           {QStringLiteral("CITY"), QStringLiteral("City"), 14},
                           {QStringLiteral("ZIP"), QStringLiteral("Zip"), 8},
                           {QStringLiteral("GEO_PRIMARY_AREA"), QStringLiteral("Area"), 6}});
        ui->DBGridSTREET->SetDataSetModel(model);
    }
    ui->DBGridSTREET->horizontalHeader()->setStretchLastSection(true);
    connect(ui->LstBxXSTREETS, &QListWidget::itemDoubleClicked, this, &TfrmGeoValidation::LstBxXSTREETSDblClick);
    connect(ui->DBGridSTREET, &QTableView::doubleClicked, this, &TfrmGeoValidation::DBGridSTREETDblClick);
    // The filters see Enter and Escape before the list and grid do, because those keys close the
    // form.
    ui->LstBxXSTREETS->installEventFilter(this);
    ui->DBGridSTREET->installEventFilter(this);
    AfterConstruction();
    // Each column is WidthChars plus one average characters wide; e.g. Street with a 7-pixel
    // average width gets (22 + 1) × 7 = 161 pixels.
    if (const TCvDataSetModel* model = ui->DBGridSTREET->DataSetModel()) {
        const int charWidth = ui->DBGridSTREET->fontMetrics().averageCharWidth();
        for (int column = 0; column < model->Columns().size(); ++column)
            ui->DBGridSTREET->setColumnWidth(column, (model->Columns()[column].WidthChars + 1) * charWidth);
    }
}

TfrmGeoValidation::~TfrmGeoValidation()
{
    if (frmGeoValidation == this)
        frmGeoValidation = nullptr;
}

QListWidget* TfrmGeoValidation::LstBxXSTREETS() const
{
    return ui->LstBxXSTREETS;
}

TCvDBGrid* TfrmGeoValidation::DBGridSTREET() const
{
    return ui->DBGridSTREET;
}

void TfrmGeoValidation::showEvent(QShowEvent* event)
{
    TOrvThemeForm::showEvent(event);
    // The owner is the parent's top-level window, or the application's main form when there is no
    // parent; the form centres on it only if that owner is visible and is not this form.
    const auto* owner = parentWidget() ? parentWidget()->window() : qobject_cast<QWidget*>(TCvApplication::MainForm());
    if (owner && owner != this && owner->isVisible())
        move(owner->geometry().center() - rect().center());
}

bool TfrmGeoValidation::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and Escape on the list or grid are consumed so neither control acts on them too; every
    // other event goes to the base filter.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        const bool escape = key == Qt::Key_Escape;
        if (watched == ui->LstBxXSTREETS && (enter || escape)) {
            enter ? LstBxXSTREETSDblClick() : LstBxXSTREETSEscape();
            return true;
        }
        if (watched == ui->DBGridSTREET && (enter || escape)) {
            enter ? DBGridSTREETDblClick() : DBGridSTREETEscape();
            return true;
        }
    }
    return TOrvThemeForm::eventFilter(watched, event);
}

void TfrmGeoValidation::LstBxXSTREETSDblClick()
{
    // currentRow is -1 when no line is current; the range test then returns before currentItem()
    // is used, since || stops at the first true test.
    const int line = ui->LstBxXSTREETS->currentRow();
    // Only the lines that have a record behind them can be chosen.
    if (line < 0 || line >= CrossStreetRecordCount || !ui->LstBxXSTREETS->currentItem()->isSelected())
        return;
    // The line index picks the record, e.g. the fourth line reads CrossStreetRecords[3].
    LoadGeoResultFromCrossStreet(true, CrossStreetRecords[line]);
    CloseForm(true);
}

void TfrmGeoValidation::LstBxXSTREETSEscape()
{
    // Escape blanks the result before rejecting, so no earlier values remain for the caller.
    LoadGeoResultFromCrossStreet(false, QString());
    CloseForm(false);
}

void TfrmGeoValidation::DBGridSTREETDblClick()
{
    // Accepting from the grid copies nothing into the result here; only GeoValidationChosen is
    // set.
    CloseForm(true);
}

void TfrmGeoValidation::DBGridSTREETEscape()
{
    // Unlike the list's Escape, this leaves the result as it was.
    CloseForm(false);
}

void TfrmGeoValidation::CloseForm(bool chosen)
{
    // The flag is set before done(), so it is already in place when the caller's exec() returns.
    GeoValidationChosen = chosen;
    // Falls back to this form when the global is unset.
    TfrmGeoValidation* form = frmGeoValidation ? frmGeoValidation : this;
    form->done(chosen ? QDialog::Accepted : QDialog::Rejected);
}
