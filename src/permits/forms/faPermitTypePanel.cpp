/*
 * Base class of the permit type panels. It binds one detail row's fields through a single
 * TCvFieldBinding, wires the business-link and renewal buttons, and posts the row when the focus
 * leaves the panel. Bind must run before the protected helpers that use m_fields. Subclasses call
 * those helpers from BindFields, which Bind calls only after it has created the binding. The
 * view-only flag is kept in m_viewOnly and pushed to whichever of the binding, renewal buttons and
 * business buttons exist. Each of them also reads the flag when it is created later.
 */
#include "faPermitTypePanel.h"

#include "CvDataSet.h"
#include "CvDataSetModel.h"
#include "CvDBGrid.h"
#include "CvExceptions.h"
#include "CvFieldBinding.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "dmEMPMAST.h"
#include "dmMNI.h"
#include "PermitAmountBox.h"
#include "PermitIndexLinks.h"
#include "PermitIndexPickers.h"
#include "PermitRenewalButtons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>

TfraPermitTypePanel::TfraPermitTypePanel(QWidget* parent) : QFrame(parent)
{
    // The connection is on qApp, so every focus change in the application reaches FocusChanged,
    // which decides whether it concerns this panel.
    connect(qApp, &QApplication::focusChanged, this, &TfraPermitTypePanel::FocusChanged);
}

TfraPermitTypePanel::~TfraPermitTypePanel() = default;

void TfraPermitTypePanel::Bind(TCvDataSet* detail)
{
    // Rebinding deletes the old binding first, so the panel holds one binding at a time. The new
    // binding starts with the stored view-only state.
    delete m_fields;
    m_fields = new TCvFieldBinding(detail, this);
    m_fields->SetReadOnly(m_viewOnly);
    // The subclass override runs only now, because BindAmount and BindEmployeeList use m_fields.
    BindFields(m_fields);
}

TCvDataSet* TfraPermitTypePanel::Detail() const
{
    // Null until Bind has run.
    return m_fields ? m_fields->DataSet() : nullptr;
}

void TfraPermitTypePanel::SetViewOnly(bool viewOnly)
{
    // The flag is stored so that a binding or renewal buttons created afterwards start in the same
    // mode.
    m_viewOnly = viewOnly;
    if (m_fields)
        m_fields->SetReadOnly(viewOnly);
    if (m_renewalButtons)
        m_renewalButtons->SetViewOnly(viewOnly);
    UpdateBusinessButtons();
}

bool TfraPermitTypePanel::PostPending()
{
    TCvDataSet* detail = Detail();
    // No detail row, or a row that is only being browsed, counts as nothing pending, so true means
    // nothing is left unsaved.
    if (!detail || (detail->State() != TDataSetState::dsEdit && detail->State() != TDataSetState::dsInsert))
        return true;
    return RunHandler([detail] { detail->Post(); });
}

void TfraPermitTypePanel::FocusChanged(QWidget* old, QWidget* now)
{
    // Only a move to another control of the same window leaves the panel: a message box, a
    // picker or a list's drop-down takes the focus without the clerk having left.
    if (!old || !now || !isAncestorOf(old) || isAncestorOf(now) || now->window() != window())
        return;
    // The result is ignored here; a failed post leaves the row in edit state for the clerk.
    PostPending();
}

void TfraPermitTypePanel::SetBusinessLink(QAbstractButton* link, QAbstractButton* view, QAbstractButton* remove,
                                          const QString& numberField, const QString& nameField)
{
    m_linkBusiness = link;
    m_viewBusiness = view;
    m_deleteBusinessLink = remove;
    m_numberField = numberField;
    m_nameField = nameField;
    connect(link, &QAbstractButton::clicked, this, &TfraPermitTypePanel::LinkBusiness);
    connect(view, &QAbstractButton::clicked, this, &TfraPermitTypePanel::ViewBusiness);
    connect(remove, &QAbstractButton::clicked, this, &TfraPermitTypePanel::DeleteBusinessLink);
    UpdateBusinessButtons();
}

void TfraPermitTypePanel::UpdateBusinessButtons()
{
    // The picker is a callable tested by conversion to bool. Without one, Link and View stay
    // disabled in every mode, while Delete depends only on view-only. For example, with a picker
    // and a view-only permit, only View is enabled.
    const bool picker = static_cast<bool>(TPermitIndexPickers::Businesses());
    if (m_linkBusiness)
        m_linkBusiness->setEnabled(picker && !m_viewOnly);
    if (m_viewBusiness)
        m_viewBusiness->setEnabled(picker);
    if (m_deleteBusinessLink)
        m_deleteBusinessLink->setEnabled(!m_viewOnly);
}

void TfraPermitTypePanel::BindAmount(QLineEdit* edit, const QString& fieldName)
{
    TPermitAmountBox::Bind(edit, m_fields, fieldName);
}

void TfraPermitTypePanel::ShowRenewals(TCvDBGrid* grid, TCvDataSet* renewals)
{
    auto* model = new TCvDataSetModel(renewals, grid);
    // Each column is a field, a title and a width. CLERK also gets a converter that turns the
    // stored PERNO into the employee's name, or shows the raw value when no employee data module
    // exists.
    model->SetColumns({{QStringLiteral("PREVIOUSNAME"), QStringLiteral("Previous Name Used"), 30},
                       {QStringLiteral("APPLYDATE"), QStringLiteral("Application Date"), 12},
                       {QStringLiteral("EXPIREDATE"), QStringLiteral("Expiration Date"), 12},
                       {QStringLiteral("RENEWALSTATUS"), QStringLiteral("Status"), 12},
                       {QStringLiteral("CLERK"), QStringLiteral("Clerk"), 20, [](const QVariant& perNo) {
                            return dtmEMPMAST ? dtmEMPMAST->EmployeeName(perNo) : perNo.toString();
                        }}});
    grid->SetDataSetModel(model);
    // The grid is read-only; renewals change only through the renewal buttons.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void TfraPermitTypePanel::SetRenewalButtons(QAbstractButton* add, QAbstractButton* remove, TCvDataSet* renewals,
                                            const QString& typeCode, const QString& dialogCaption)
{
    // Replaced one at a time, as in Bind. RenewalSaved is forwarded as the panel's own signal.
    delete m_renewalButtons;
    m_renewalButtons = new TPermitRenewalButtons(add, remove, renewals, typeCode, dialogCaption, this);
    m_renewalButtons->SetViewOnly(m_viewOnly);
    connect(m_renewalButtons, &TPermitRenewalButtons::RenewalSaved, this, &TfraPermitTypePanel::RenewalSaved);
}

void TfraPermitTypePanel::BindEmployeeList(QComboBox* combo, const QString& fieldName)
{
    // The list stores PERNO and shows NAME. It is given a null table when the employee data module
    // is absent.
    m_fields->BindLookup(combo, fieldName, dtmEMPMAST ? dtmEMPMAST->tblEmpMast() : nullptr, QStringLiteral("PERNO"),
                         QStringLiteral("NAME"));
    m_fields->FilterLookupWhileFocused(combo, [] { return &TdtmEMPMAST::OffersEmployee; });
}

void TfraPermitTypePanel::LinkBusiness()
{
    const TPermitIndexPickers::TPicker& picker = TPermitIndexPickers::Businesses();
    // The guards repeat the button rules, so a call while view-only, without a picker or without a
    // row does nothing.
    if (m_viewOnly || !picker || !Detail())
        return;
    RunHandler([&] {
        const QString picked = picker(QString(), m_user, TPermitIndexPickers::ProgramName(), false);
        // A blank or whitespace-only pick writes nothing.
        if (picked.trimmed().isEmpty())
            return;
        TPermitIndexLinks::LinkBusiness(Detail(), dtmMNI, picked, m_numberField, m_nameField);
    });
    // The refresh runs after the handler on every path, so the controls show the row as it now is.
    m_fields->Refresh();
}

void TfraPermitTypePanel::ViewBusiness()
{
    const TPermitIndexPickers::TPicker& picker = TPermitIndexPickers::Businesses();
    TCvDataSet* detail = Detail();
    const TField* number =
        detail && detail->Active() && !detail->IsEmpty() ? detail->FindField(m_numberField) : nullptr;
    if (!number || number->AsString().isEmpty()) {
        TCvPrompts::Instance().MessageDlg(QStringLiteral("No Link to MBI.  Please add a link."), TMsgDlgType::mtWarning,
                                          mbOK);
        return;
    }
    // The warning check comes first; with a link but no picker, the call returns silently.
    if (!picker)
        return;
    // The picker opens on the linked number, and its result is ignored because this path only
    // views.
    RunHandler([&] { picker(number->AsString(), m_user, TPermitIndexPickers::ProgramName(), false); });
}

void TfraPermitTypePanel::DeleteBusinessLink()
{
    if (m_viewOnly || !Detail())
        return;
    // Any answer but Yes keeps the link.
    if (TCvPrompts::Instance().MessageDlg(QStringLiteral("Delete MBI Link?"), TMsgDlgType::mtConfirmation,
                                          mbYes | mbNo) != mrYes)
        return;
    // Both the number and name fields are cleared, then the controls are refreshed.
    RunHandler([&] { TPermitIndexLinks::ClearBusiness(Detail(), m_numberField, m_nameField); });
    m_fields->Refresh();
}
