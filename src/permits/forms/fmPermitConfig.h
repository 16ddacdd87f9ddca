#pragma once

#include "utThemeSupport.h"

#include <memory>
#include <QString>
#include <QVariant>

namespace Ui {
class TfrmPermitConfig;
}
class QPlainTextEdit;
class TCvDataSetModel;
class TCvFieldBinding;

// An agency's permit configuration (the current row of tblConfig): the name printed on permits,
// the card pictures, the texts of each permit type's card and the agency's collection locations.
// The agency name can only be changed with the full RUN level; everything else stays editable.
class TfrmPermitConfig : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmPermitConfig.html")
public:
    // The owner is the main window, whose login and rights the form works under.
    explicit TfrmPermitConfig(QWidget* owner = nullptr);
    ~TfrmPermitConfig() override;

    // Makes the configuration row of the agency current in tblConfig: found by its name, else by
    // its abbreviation, else created for it. A row without an abbreviation gets it. Raises the
    // posting errors, before anything is shown.
    static void LocateAgencyConfig(const QString& org, const QString& orgAbbrev);
    // The configuration command once the agency has been chosen: its row, shown modally.
    static void ShowAgencyConfig(QWidget* owner, const QString& org, const QString& orgAbbrev);

    void FormShow();
    void bbCloseClick();
    void btnMainImageClick();
    void btnSigImageClick();
    void btnBackgroundClick();
    void btnSignatureClick();
    void pbAddClick();
    void pbEditClick();
    void pbActiveSwitchClick();
    void cxLocationsGridDBTableViewCellDblClick();
    // The font of a location row: struck out for an inactive location, invalid (the grid's own)
    // for every other.
    QVariant cxGridDBTableViewStylesGetContentStyle(int row) const;
    // Re-reads the agency's locations and stands on the given one.
    void RefreshLocations(const QString& locationKey);

protected:
    void FirstShow() override;

private:
    void BindFields();
    void BindMemo(QPlainTextEdit* memo, const QString& fieldName);
    void ShowMemos();
    // Stores a taxicab picture's file name, chosen in a dialog, in the field.
    void ChooseTaxiPicture(const QString& title, const QString& fieldName);
    QString CurrentLocationKey() const;
    QString UserRunLevel() const;
    // Runs a command; an error is shown and leaves the form as it was.
    void Guarded(void (TfrmPermitConfig::*command)());

    std::unique_ptr<Ui::TfrmPermitConfig> ui;
    TCvFieldBinding* m_fields = nullptr;
    TCvDataSetModel* m_locationsModel = nullptr;
    QList<QPair<QPlainTextEdit*, QString>> m_memos;
    bool m_writingMemo = false;
};
