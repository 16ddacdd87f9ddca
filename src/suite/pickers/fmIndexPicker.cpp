/*
 * Picker dialog. Each keystroke restarts a single-shot timer, and when the pause runs out
 * SearchNow asks for one record more than MaxRecords, so ShowRecords can tell a cut list from a
 * complete one. OpenOn fills the search box with a record's name and stores its number in
 * m_selectAfterSearch, so the first list highlights that record; any typing clears it. Select runs
 * a pending search first, stores the highlighted number in m_chosen and accepts; the caller reads
 * it through ChosenNumber after exec.
 */
#include "fmIndexPicker.h"

#include "CvBusyCursor.h"
#include "CvExceptions.h"
#include "CvPrompts.h"

#include "ui_fmIndexPicker.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItemModel>

TfrmIndexPicker::TfrmIndexPicker(TIndexPickerSource& source, QWidget* parent)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmIndexPicker>()), m_source(source)
{
    ui->setupUi(this);
    const bool names = source.Kind() == TIndexKind::Names;
    setWindowTitle(names ? QStringLiteral("Master Name Index") : QStringLiteral("Master Business Index"));
    ui->edtSearch->setPlaceholderText(names ? QStringLiteral("Last name, first name or MNI number")
                                            : QStringLiteral("Business name or MBI number"));
    // The model has the dialog as parent and is freed with it.
    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels({names ? QStringLiteral("MNI No.") : QStringLiteral("MBI No."),
                                        names ? QStringLiteral("Name") : QStringLiteral("Business"),
                                        names ? QStringLiteral("DOB / Sex") : QStringLiteral("DBA"),
                                        QStringLiteral("Address")});
    ui->grdRecords->setModel(m_model);
    // The number is never cut: it is what the clerk picks by, and what tells two records of one
    // name apart. It fits the numbers listed (see ShowRecords); the name takes the room left.
    QHeaderView* columns = ui->grdRecords->horizontalHeader();
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(1, QHeaderView::Stretch);
    // Columns 2 and 3 get fixed widths in pixels, while column 1 stretches to fill the rest.
    columns->resizeSection(2, 130);
    columns->resizeSection(3, 230);

    // Each keystroke restarts the single-shot timer, so only a pause of SearchDelayMs starts a
    // search.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(SearchDelayMs);
    connect(&m_searchTimer, &QTimer::timeout, this, &TfrmIndexPicker::SearchNow);
    connect(ui->edtSearch, &QLineEdit::textChanged, this, &TfrmIndexPicker::edtSearchChange);
    connect(ui->btnSelect, &QPushButton::clicked, this, &TfrmIndexPicker::btnSelectClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->grdRecords, &QTableView::doubleClicked, this, &TfrmIndexPicker::grdRecordsDblClick);
    // Select is enabled only while some row is current.
    connect(ui->grdRecords->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfrmIndexPicker::UpdateControls);
    // Both filters send Enter and the arrow keys through eventFilter.
    ui->edtSearch->installEventFilter(this);
    ui->grdRecords->installEventFilter(this);
    AfterConstruction();
    // The list starts empty, so Select starts disabled.
    UpdateControls();
}

TfrmIndexPicker::~TfrmIndexPicker() = default;

void TfrmIndexPicker::OpenOn(const QString& number)
{
    if (number.trimmed().isEmpty())
        return;
    // Exceptions from Find are not caught here; they reach the code that called OpenOn.
    const std::optional<TIndexRecord> record = m_source.Find(number);
    if (!record) {
        ui->lblStatus->setText(QStringLiteral("%1 is not in the index.").arg(number.trimmed()));
        return;
    }
    m_selectAfterSearch = record->number;
    // The blocker stops textChanged, so edtSearchChange neither clears m_selectAfterSearch nor
    // starts the timer. SearchNow runs at once instead. When the name is empty, the number itself
    // is searched, and the number LIKE finds it.
    const QSignalBlocker noTyping(ui->edtSearch);
    ui->edtSearch->setText(record->name.isEmpty() ? record->number : record->name);
    SearchNow();
}

void TfrmIndexPicker::edtSearchChange()
{
    // Typing means the clerk has moved on from the record the window opened on.
    m_selectAfterSearch.clear();
    m_searchTimer.start();
}

void TfrmIndexPicker::SearchNow()
{
    // The timer is stopped so a search run early, from Enter or an arrow key, is not run again
    // when the timer fires.
    m_searchTimer.stop();
    QList<TIndexRecord> records;
    try {
        const TCvBusyCursor busy;
        // Asks for 201 records, one more than are shown, to detect a cut list.
        records = m_source.Search(ui->edtSearch->text(), MaxRecords + 1);
    } catch (const Exception& error) {
        // After an error, records stays empty and the list is cleared as for a search that found
        // nothing.
        TCvPrompts::Instance().ShowError(QStringLiteral("The index could not be searched.\n") + error.Message());
    }
    ShowRecords(records, m_selectAfterSearch);
    m_selectAfterSearch.clear();
}

void TfrmIndexPicker::ShowRecords(const QList<TIndexRecord>& records, const QString& selectNumber)
{
    // When 201 records come back, only 200 rows are listed and the status reports a cut list.
    const bool capped = records.size() > MaxRecords;
    m_model->removeRows(0, m_model->rowCount());
    // The first row is selected when selectNumber is empty or not listed. The number match ignores
    // case.
    int selectRow = 0;
    for (int i = 0; i < records.size() && i < MaxRecords; ++i) {
        const TIndexRecord& record = records[i];
        QList<QStandardItem*> row{new QStandardItem(record.number), new QStandardItem(record.name),
                                  new QStandardItem(record.details), new QStandardItem(record.address)};
        m_model->appendRow(row);
        if (!selectNumber.isEmpty() && record.number.compare(selectNumber, Qt::CaseInsensitive) == 0)
            selectRow = i;
    }
    // Rows added later do not widen a column sized to its contents by themselves.
    ui->grdRecords->resizeColumnToContents(0);
    if (m_model->rowCount() > 0)
        ui->grdRecords->selectRow(selectRow);
    // An empty box shows no status. A cut list is reported before an empty one.
    if (ui->edtSearch->text().trimmed().isEmpty())
        ui->lblStatus->setText(QString());
    else if (capped)
        ui->lblStatus->setText(
            QStringLiteral("The first %1 matches are shown; type more to narrow the list.").arg(MaxRecords));
    else if (records.isEmpty())
        ui->lblStatus->setText(QStringLiteral("Nothing matches."));
    else
        ui->lblStatus->setText(records.size() == 1 ? QStringLiteral("1 match.")
                                                   : QStringLiteral("%1 matches.").arg(records.size()));
    UpdateControls();
}

QString TfrmIndexPicker::CurrentNumber() const
{
    const QModelIndex current = ui->grdRecords->currentIndex();
    // The number is read back from column 0 of the grid's current row.
    return current.isValid() ? m_model->item(current.row(), 0)->text() : QString();
}

void TfrmIndexPicker::UpdateControls()
{
    ui->btnSelect->setEnabled(!CurrentNumber().isEmpty());
}

void TfrmIndexPicker::btnSelectClick()
{
    // A choice made while the list still shows an earlier search would take the wrong record.
    if (m_searchTimer.isActive())
        SearchNow();
    const QString number = CurrentNumber();
    // With no current row the click does nothing, and the dialog stays open.
    if (number.isEmpty())
        return;
    m_chosen = number;
    accept();
}

void TfrmIndexPicker::grdRecordsDblClick()
{
    btnSelectClick();
}

bool TfrmIndexPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter in either the box or the grid selects. Returning true keeps the key from reaching
        // that widget.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnSelectClick();
            return true;
        }
        // The list follows the arrow keys while the clerk keeps typing.
        if (watched == ui->edtSearch &&
            (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
            // The pending search runs first, so the arrow keys move through the list for the
            // current text.
            if (m_searchTimer.isActive())
                SearchNow();
            // The grid moves its current row while focus stays in the search box.
            QCoreApplication::sendEvent(ui->grdRecords, event);
            return true;
        }
    }
    // All other events go to the base form.
    return TOrvThemeForm::eventFilter(watched, event);
}
