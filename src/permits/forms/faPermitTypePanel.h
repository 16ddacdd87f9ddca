#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class TCvDBGrid;
class TCvDataSet;
class TCvFieldBinding;
class TPermitRenewalButtons;

// One permit type's panel on the details form: the fields of the type's detail row, the business
// link where the type has one, and the row posted when the focus leaves the panel, so that an
// edit is saved and its lock released as soon as the clerk moves on.
class TfraPermitTypePanel : public QFrame
{
    Q_OBJECT
public:
    explicit TfraPermitTypePanel(QWidget* parent = nullptr);
    ~TfraPermitTypePanel() override;

    // Binds the controls to the type's detail row.
    void Bind(TCvDataSet* detail);
    TCvDataSet* Detail() const;
    TCvFieldBinding* Fields() const { return m_fields; }
    // The login name the business picker is given.
    void SetUser(const QString& user) { m_user = user; }
    // A view-only permit: nothing the panel does writes, its business link and unlink included.
    void SetViewOnly(bool viewOnly);
    bool ViewOnly() const { return m_viewOnly; }

    // Posts the detail row when it is being edited; false, after the error is shown, when the
    // post failed (the row stays in edit state with the clerk's values).
    bool PostPending();

signals:
    // A renewal moved the permit's expiry date: the permit is to be saved.
    void RenewalSaved();

protected:
    // The type's controls bound to the detail row's fields.
    virtual void BindFields(TCvFieldBinding* fields) = 0;
    // The type's business buttons and the detail fields a link writes.
    void SetBusinessLink(QAbstractButton* link, QAbstractButton* view, QAbstractButton* remove,
                         const QString& numberField, const QString& nameField);
    // An amount (a fee, an amount paid): only digits and one decimal point can be typed.
    void BindAmount(QLineEdit* edit, const QString& fieldName);
    // The type's renewals in a read-only grid.
    void ShowRenewals(TCvDBGrid* grid, TCvDataSet* renewals);
    // The renewal buttons of the type (code "AD" or "TC"), whose dialog has that caption.
    void SetRenewalButtons(QAbstractButton* add, QAbstractButton* remove, TCvDataSet* renewals, const QString& typeCode,
                           const QString& dialogCaption);
    // An employee list that offers, while it has the focus, only employees neither hidden nor apparatus.
    void BindEmployeeList(QComboBox* combo, const QString& fieldName);

private:
    void FocusChanged(QWidget* old, QWidget* now);
    void LinkBusiness();
    void ViewBusiness();
    void DeleteBusinessLink();
    void UpdateBusinessButtons();

    TCvFieldBinding* m_fields = nullptr;
    QString m_user;
    bool m_viewOnly = false;
    QPointer<QAbstractButton> m_linkBusiness;
    QPointer<QAbstractButton> m_viewBusiness;
    QPointer<QAbstractButton> m_deleteBusinessLink;
    QString m_numberField;
    QString m_nameField;
    TPermitRenewalButtons* m_renewalButtons = nullptr;
};
