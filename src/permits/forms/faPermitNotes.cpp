/*
 * Shows the permit's notes from qryNotes in a read-only, single-row-selection grid and drives the
 * form's add, edit and delete note actions. SetActions connects the actions, and SetPermit gives
 * the permit number and the view-only flag. UpdateActions recomputes which actions are enabled
 * after either call and whenever qryNotes resets, changes state, or gains or loses a row. Adding
 * and opening a note go through TfrmPermitNotes::EditPermitNotes; deleting asks first and then
 * deletes the current row.
 */
#include "faPermitNotes.h"

#include "CvDataSet.h"
#include "CvDataSetModel.h"
#include "CvDBGrid.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "dmPermits.h"
#include "fmPermitNotes.h"
#include "ui_faPermitNotes.h"

#include <QAction>
#include <QHeaderView>

namespace {
// The notes list shows when a note was last saved to the minute, month first.
class TNotesModel : public TCvDataSetModel
{
public:
    using TCvDataSetModel::TCvDataSetModel;
    // Only the LastModified column's display text is replaced; other columns and roles go to the
    // base model, and an invalid value shows as an empty cell.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && ColumnField(index.column()) == QLatin1String("LastModified")) {
            // The model column follows the grid's order from SetColumns, so the data set's own
            // field index is looked up to read the cell.
            const QDateTime modified = TField::ToDateTime(DataSet()->CellValue(index.row(), FieldColumn()));
            return modified.isValid() ? modified.toString(QStringLiteral("MM/dd/yyyy hh:mm")) : QString();
        }
        return TCvDataSetModel::data(index, role);
    }

private:
    int FieldColumn() const
    {
        const TField* field = DataSet()->FindField(QStringLiteral("LastModified"));
        // A data set without LastModified falls back to field 0.
        return field ? field->Index() : 0;
    }
};
} // namespace

TfraPermitNotes::TfraPermitNotes(QWidget* parent) : QFrame(parent), ui(std::make_unique<Ui::TfraPermitNotes>())
{
    ui->setupUi(this);
    // The grid is the model's parent, so the model goes with the grid.
    auto* model = new TNotesModel(dtmPermits->qryNotes(), ui->grdNotes);
    // Columns are the note text, the last saved time and who saved it, with widths 60, 22 and 20.
    model->SetColumns({{QStringLiteral("ShortComments"), QStringLiteral("Note"), 60},
                       {QStringLiteral("LastModified"), QStringLiteral("Last Modified"), 22},
                       {QStringLiteral("Name"), QStringLiteral("Modified By"), 20}});
    ui->grdNotes->SetDataSetModel(model);
    ui->grdNotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->grdNotes->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->grdNotes->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->grdNotes->setAlternatingRowColors(true);
    // The note's text takes the width the others leave.
    ui->grdNotes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // A double-click opens the note only while the edit action is set and enabled, so it follows
    // the same rules as the action.
    connect(ui->grdNotes, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_edit && m_edit->isEnabled())
            m_edit->trigger();
    });
    TCvDataSet* notes = dtmPermits->qryNotes();
    // Any change to the notes' rows or state can change which actions apply.
    for (auto signal : {&TCvDataSet::RowsReset, &TCvDataSet::StateChanged})
        connect(notes, signal, this, &TfraPermitNotes::UpdateActions);
    connect(notes, &TCvDataSet::RowRemoved, this, &TfraPermitNotes::UpdateActions);
    connect(notes, &TCvDataSet::RowInserted, this, &TfraPermitNotes::UpdateActions);
}

TfraPermitNotes::~TfraPermitNotes() = default;

TCvDBGrid* TfraPermitNotes::Grid() const
{
    return ui->grdNotes;
}

void TfraPermitNotes::SetActions(QAction* add, QAction* edit, QAction* remove)
{
    // The actions are held through QPointer, so an action destroyed elsewhere reads as null and is
    // skipped by UpdateActions.
    m_add = add;
    m_edit = edit;
    m_remove = remove;
    connect(add, &QAction::triggered, this, &TfraPermitNotes::AddNote);
    connect(edit, &QAction::triggered, this, &TfraPermitNotes::EditNote);
    connect(remove, &QAction::triggered, this, &TfraPermitNotes::DeleteNote);
    UpdateActions();
}

void TfraPermitNotes::SetPermit(const QString& permitNo, bool viewOnly)
{
    m_permitNo = permitNo;
    m_viewOnly = viewOnly;
    UpdateActions();
}

void TfraPermitNotes::UpdateActions()
{
    const TCvDataSet* notes = dtmPermits->qryNotes();
    // Add needs a permit number and a changeable permit; Edit needs only a current note; Delete
    // needs both a current note and a changeable permit.
    const bool current = notes->Active() && !notes->IsEmpty();
    if (m_add)
        m_add->setEnabled(!m_viewOnly && !m_permitNo.isEmpty());
    if (m_edit)
        m_edit->setEnabled(current);
    if (m_remove)
        m_remove->setEnabled(current && !m_viewOnly);
}

void TfraPermitNotes::AddNote()
{
    if (m_viewOnly || m_permitNo.isEmpty())
        return;
    // An empty note key asks for a new note.
    TfrmPermitNotes::EditPermitNotes(m_permitNo, QString(), QStringLiteral("FA"));
    // Rechecked after the dialog, since it may have changed the notes.
    UpdateActions();
}

void TfraPermitNotes::EditNote()
{
    TCvDataSet* notes = dtmPermits->qryNotes();
    if (!notes->Active() || notes->IsEmpty())
        return;
    // The current row's UniqueKey picks the note; a view-only permit passes LA instead of FA.
    TfrmPermitNotes::EditPermitNotes(m_permitNo, notes->FieldByName(QStringLiteral("UniqueKey")).AsString(),
                                     m_viewOnly ? QStringLiteral("LA") : QStringLiteral("FA"));
    UpdateActions();
}

void TfraPermitNotes::DeleteNote()
{
    TCvDataSet* notes = dtmPermits->qryNotes();
    if (m_viewOnly || !notes->Active() || notes->IsEmpty())
        return;
    if (TCvPrompts::Instance().MessageDlg(QStringLiteral("Are you sure you want to delete this note?"),
                                          TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    RunHandler([&] {
        // A pending insert or edit is cancelled first, so the delete acts on the row as stored.
        if (notes->State() == TDataSetState::dsEdit || notes->State() == TDataSetState::dsInsert)
            notes->Cancel();
        notes->Delete();
    });
    UpdateActions();
}
