#include "fmAddPermit.h"

#include "CvDBLib.h"
#include "CvMSAccess.h"
#include "CvPrompts.h"
#include "dmPermits.h"
#include "ui_fmAddPermit.h"

#include <QCompleter>
#include <QHeaderView>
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

void TfrmAddPermit::bbAddPermitClick()
{
    // Only a listed type counts: typed text that names none is no choice.
    const int chosen = ui->dbcbPermitType->findText(ui->dbcbPermitType->currentText().trimmed(), Qt::MatchFixedString);
    if (ui->dbcbPermitType->currentText().trimmed().isEmpty() || chosen < 0) {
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
