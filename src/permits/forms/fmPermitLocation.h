#pragma once

#include <memory>
#include <QDialog>
#include <QString>

namespace Ui {
class TfrmPermitLocation;
}
class TCvFieldBinding;

// One collection location of an agency (the current row of qryLocations): its name and whether
// it is offered when a permit is handed out.
class TfrmPermitLocation : public QDialog
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmPermitLocation.html")
public:
    explicit TfrmPermitLocation(QWidget* parent = nullptr);
    ~TfrmPermitLocation() override;

    // Edits the current location (a non-blank key) or adds one to the agency (a blank key);
    // returns the saved location's key, or locationKey when the user cancelled. A location
    // someone else is editing raises ECvDBLockError before the dialog opens.
    static QString EditPermitLocation(const QString& locationKey, const QString& agencyKey);

    // Posts qryLocations when it is being edited or inserted; false, after a message naming the
    // location in front of the error's (or the error report), when the post was refused.
    static bool PostLocation();

    void btnOKClick();

private:
    std::unique_ptr<Ui::TfrmPermitLocation> ui;
    TCvFieldBinding* m_fields;
};
