#pragma once

#include "GeoValidationValues.h"
#include "utThemeSupport.h"

#include <array>
#include <memory>
#include <QStringList>

class QListWidget;
class TCvDBGrid;

namespace Ui {
class TfrmGeoValidation;
}

// The result of the last geo validation, kept between uses: the 26 values, whether the user picked
// an entry, and the fixed-width cross-street records behind the list's lines.
extern TGeoValidationValues GeoValidationResult;
extern bool GeoValidationChosen;
constexpr int CrossStreetRecordCount = 50;
extern std::array<QString, CrossStreetRecordCount> CrossStreetRecords;

// With true, fills the result from the current row of the configuration module's CADGEO table;
// with false, sets every value to a single blank.
void LoadGeoResultFromCadGeo(bool Load);
// With true, fills the result from a cross-street record; with false, as LoadGeoResultFromCadGeo(false).
void LoadGeoResultFromCrossStreet(bool Load, const QString& Rec);

// A picker with which the user confirms an address or a place against the dispatch geography: one
// line of the cross-street list, or one row of CADGEO in the grid. The caller fills the list (or
// opens CADGEO), makes that control visible and enabled, shows the form modally and reads
// GeoValidationChosen and the result.
class TfrmGeoValidation : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmGeoValidation.html")
public:
    explicit TfrmGeoValidation(QWidget* parent = nullptr);
    ~TfrmGeoValidation() override;

    QListWidget* LstBxXSTREETS() const;
    TCvDBGrid* DBGridSTREET() const;

    // The list's line height.
    static constexpr int ItemHeight = 17;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void LstBxXSTREETSDblClick();
    void LstBxXSTREETSEscape();
    void DBGridSTREETDblClick();
    void DBGridSTREETEscape();
    // Closing goes through the global form, as every caller shows that one.
    void CloseForm(bool chosen);

    std::unique_ptr<Ui::TfrmGeoValidation> ui;
};

// Created in the start-up step "User Interface"; lives until exit.
extern TfrmGeoValidation* frmGeoValidation;
