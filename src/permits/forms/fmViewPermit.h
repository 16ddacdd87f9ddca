#pragma once

#include "utThemeSupport.h"

#include <memory>
#include <QAction>
#include <QColor>
#include <QMenu>
#include <QString>

namespace Ui {
class TfrmViewPermit;
}
class Exception;
class TCvFieldBinding;
class TCvReportList;
class TfraAttachments;
class TfraPermitNotes;
class TfraReprints;
class TfraPermitTypePanel;
class QPushButton;
class QWidget;

// The permit details form: one permit of qryViewPermit, shown modally and edited in place through
// the permit module's data sets. Whether the user may change it is decided once, when it is shown,
// from the permit's status and agency and the user's rights; an edit takes the record's lock.
// Closing posts what is pending and marks the permit expired when it is due.
class TfrmViewPermit : public TOrvThemeForm
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "TfrmViewPermit.html")
public:
    static const QString PermitDeletedMessage;

    // The owner is the main window, whose login the form works under.
    explicit TfrmViewPermit(QWidget* owner = nullptr);
    ~TfrmViewPermit() override;

    // The user's last-entry row, filled by the opener.
    QString sUserUniqueKey;

    bool ViewOnlyAccess() const { return fViewOnlyAccess; }
    bool Expired() const { return fExpired; }
    QString AccessToPermitByAgency() const { return xsAccessToPermitByAgency; }
    // The permit's attachments, on the Attachments tab.
    TfraAttachments* Attachments() const { return fraAttachments1; }

    // The view-only routines: each disables its panel's inputs and leaves its View buttons alone.
    void DisablePanelMain();
    void DisablePanelAdult();
    void DisablePanelBicycle();
    void DisablePanelConcealed();
    void DisablePanelTaxi();
    void DisablePanelWeapons();
    void DisableReprintButtons();

    // The colour band, its texts and the Print button, by the permit's status.
    void ShowPermitStatusColor();
    QColor BandColor() const;
    // Opens the reason note a new Denied or Revoked status asks for, then posts the permit when
    // it is being edited.
    void PostPermitWithReasonNotes();
    bool HasActiveWarrants();
    // Shows the check number only for a payment type that asks for one, and clears a check number
    // the chosen type does not ask for; in a view-only permit it is only hidden.
    void PaymentTypeChanged();

    // The top panel's links to the name index: link, view and delete.
    QAction* actLinkMNI;
    QAction* actViewMNI;
    QAction* atDeleteMNILink;
    QAction* actAddNote;
    QAction* actEditNote;
    QAction* actDeleteNote;
    QMenu* pmPrint;
    QAction* actCardPermit;
    QMenu* miPaperPermit;
    // The configured paper reports of the permit's type, under miPaperPermit.
    TCvReportList* CvReportList = nullptr;

public slots:
    void done(int result) override;

protected:
    void FormCreate() override;
    // Escape closes an open list of the form before it closes the form.
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FirstShow() override;

private:
    void BuildPaperPermitMenu(const QString& permitType);
    void FormShow();
    // Runs the closing steps; false when one of them failed and the form stays open.
    bool FormClose();
    void BindFields();
    void ApplyExpiryRule();
    void ApplyTypeRule(const QString& typeCode);
    void NameTypePages();
    void SetPrintDropDown(bool dropDown);
    // Prints the permit's card (the Print button's body and its "&Card Permit" item).
    void bbPrintClick();
    static void DisableControls(QWidget* panel, const QStringList& captionsOrNames);
    static void TieButtonToAction(QPushButton* button, QAction* action);
    QList<TfraPermitTypePanel*> TypePanels() const;
    // Writes nothing from now on: every control and action that would is disabled or inert.
    void EnforceViewOnly();
    void FillFeeList();
    void actLinkMNIExecute();
    void actViewMNIExecute();
    void atDeleteMNILinkExecute();
    void UpdateMNIActions();
    void ShowHolderCaption();
    void ShowWarrantsWarning();
    // The stored signature in the signature image.
    void ShowSignature();
    void btnSignatureClick();
    // The status list's choice: the status rules, then the band's colour.
    void PermitStatusChanged();
    // An edit of the permit or of its type's details that could not begin: a permit deleted on
    // another workstation is said plainly and the form closes, writing nothing; any other error
    // as every handler's.
    void EditRefused(const Exception& error);

    std::unique_ptr<Ui::TfrmViewPermit> ui;
    TCvFieldBinding* m_permitFields = nullptr;
    TfraAttachments* fraAttachments1 = nullptr;
    TfraPermitNotes* fraNotes = nullptr;
    TfraReprints* fraReprints = nullptr;
    bool m_closed = false;
    bool m_permitDeleted = false;
    bool m_dropStatusList = false;

    QString xsPermitNo;
    QString xsPermitKey;
    QString xsPermitNoAgency;
    QString xsUser;
    QString xsAccessToPermitByAgency;
    QString xsDeleteMNILinkAccess;
    bool fExpired = false;
    bool fViewOnlyAccess = false;
};
