#include "fmAddPermit.h"

#include "CvDBLib.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "dmPermits.h"
#include "ui_fmAddPermit.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

TfrmAddPermit::TfrmAddPermit(QWidget* parent) : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmAddPermit>())
{
    ui->setupUi(this);
    // One titled column, as wide as the longest type name.
    auto* model = new QStandardItemModel(0, 1, this);
    model->setHorizontalHeaderLabels({QStringLiteral("Permit Type")});
    auto* list = new QTreeView(ui->dbcbPermitType);
    list->setRootIsDecorated(false);
    list->setHeaderHidden(false);
    ui->dbcbPermitType->setModel(model);
    ui->dbcbPermitType->setView(list);
    ui->dbcbPermitType->setMinimumContentsLength(30);
    // Typing opens the list on the matching types.
    ui->dbcbPermitType->completer()->setCompletionMode(QCompleter::PopupCompletion);
    ui->dbcbPermitType->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    // Enter is seen before the completer's list or the combo act on it (a filter installed later
    // runs first).
    ui->dbcbPermitType->installEventFilter(this);
    ui->dbcbPermitType->lineEdit()->installEventFilter(this);
    ui->dbcbPermitType->completer()->popup()->installEventFilter(this);
    connect(ui->bbAddPermit, &QPushButton::clicked, this, &TfrmAddPermit::bbAddPermitClick);
    connect(ui->bbCancel, &QPushButton::clicked, this, &TfrmAddPermit::bbCancelClick);
    AfterConstruction();
    QFont bold = ui->lblSelectPermitType->font();
    bold.setBold(true);
    ui->lblSelectPermitType->setFont(bold);
}

TfrmAddPermit::~TfrmAddPermit() = default;

void TfrmAddPermit::FirstShow()
{
    CentreOnOwner();
    FormShow();
}

void TfrmAddPermit::FormShow()
{
    xsChoice = QStringLiteral("no");
    TCvMSQuery* types = dtmPermits->tblPermitTypes();
    SetDataSetOrderBy(types, QStringLiteral("PermitType"));
    const QString current = types->IsEmpty() ? QString() : types->FieldByName(QStringLiteral("Code")).AsString();

    auto* model = static_cast<QStandardItemModel*>(ui->dbcbPermitType->model());
    model->removeRows(0, model->rowCount());
    for (int row = 0; row < types->RecordCount(); ++row) {
        auto* item = new QStandardItem(
            types->CellValue(row, types->FieldByName(QStringLiteral("PermitType")).Index()).toString());
        item->setData(types->CellValue(row, types->FieldByName(QStringLiteral("Code")).Index()), Qt::UserRole);
        model->appendRow(item);
    }
    const int preselected = ui->dbcbPermitType->findData(current, Qt::UserRole);
    ui->dbcbPermitType->setCurrentIndex(preselected);
    if (preselected < 0)
        ui->dbcbPermitType->setEditText(QString());
    if (types->RecordCount() == 1)
        ui->bbAddPermit->setFocus();
    else
        ui->dbcbPermitType->setFocus();
}

bool TfrmAddPermit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EnterInTypeBox();
            return true;
        }
    }
    return TOrvThemeForm::eventFilter(watched, event);
}

int TfrmAddPermit::ChosenRow() const
{
    const QString text = ui->dbcbPermitType->currentText().trimmed();
    return text.isEmpty() ? -1 : ui->dbcbPermitType->findText(text, Qt::MatchFixedString);
}

void TfrmAddPermit::EnterInTypeBox()
{
    QComboBox* combo = ui->dbcbPermitType;
    QCompleter* completer = combo->completer();
    QAbstractItemView* list = completer->popup();
    // Enter in the open list takes the type moved to, or the first listed type the typed beginning
    // names (as a lookup list that follows typing stands on it), and closes the list; so does Enter
    // in the box on a beginning of a type. Enter with a type chosen, or with nothing to take, goes
    // on to Add.
    const QString typed = combo->currentText().trimmed();
    int taken = -1;
    if (list->isVisible() && list->currentIndex().isValid())
        taken =
            combo->findText(list->currentIndex().data(completer->completionRole()).toString(), Qt::MatchFixedString);
    else if (!typed.isEmpty())
        taken = ChosenRow() >= 0 ? ChosenRow() : FirstTypeStartingWith(typed);
    const bool listOpen = list->isVisible();
    list->hide();
    if (taken >= 0 && (listOpen || taken != ChosenRow())) {
        combo->setCurrentIndex(taken);
        combo->setEditText(combo->itemText(taken)); // as listed, whatever the case typed
        combo->lineEdit()->selectAll();
        return;
    }
    ui->bbAddPermit->click();
}

int TfrmAddPermit::FirstTypeStartingWith(const QString& beginning) const
{
    for (int row = 0; row < ui->dbcbPermitType->count(); ++row) {
        if (ui->dbcbPermitType->itemText(row).startsWith(beginning, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

void TfrmAddPermit::bbAddPermitClick()
{
    // Only a listed type counts: typed text that names none is no choice.
    const int chosen = ChosenRow();
    if (chosen < 0) {
        TCvPrompts::Instance().MessageDlg(QStringLiteral("You must select a permit type!"), TMsgDlgType::mtWarning,
                                          mbOK);
        return;
    }
    xsChoice = QStringLiteral("yes");
    xsType = ui->dbcbPermitType->itemData(chosen, Qt::UserRole).toString();
    accept();
}

void TfrmAddPermit::bbCancelClick()
{
    xsChoice = QStringLiteral("no");
    reject();
}
