/*
 * Shows a data set's rows in a grid through a TCvDataSetModel built on the given columns and sizes
 * the grid to fit those columns. The dialog closes on OK, Cancel or a double click, and Execute
 * runs it modally.
 */
#include "CvLookupDialog.h"
#include "ui_CvLookupDialog.h"

#include "CvDataSet.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

TCvLookupDialog::TCvLookupDialog(TCvDataSet* dataSet, const QList<TCvGridColumn>& columns, QWidget* parent)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TCvLookupDialog>())
{
    ui->setupUi(this);
    m_model = new TCvDataSetModel(dataSet, this);
    m_model->SetColumns(columns);
    ui->grid->SetDataSetModel(m_model);
    const int charWidth = ui->grid->fontMetrics().averageCharWidth();
    int width = 0;
    // Each column gets its WidthChars plus two average characters, or its header's hint if that is
    // larger: 6 characters at 7 pixels give 56, which a heading hint of 70 raises to 70.
    for (int column = 0; column < columns.size(); ++column) {
        // Never narrower than its title: a short code's column has a longer heading.
        ui->grid->setColumnWidth(column, std::max((columns[column].WidthChars + 2) * charWidth,
                                                  ui->grid->horizontalHeader()->sectionSizeHint(column)));
        width += ui->grid->columnWidth(column);
    }
    ui->grid->setMinimumWidth(width + ui->grid->verticalScrollBar()->sizeHint().width() + 4);
    connect(ui->grid, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    connect(ui->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(dataSet->RecordCount() > 0);
    AfterConstruction();
}

TCvLookupDialog::~TCvLookupDialog() = default;

bool TCvLookupDialog::Execute()
{
    ui->grid->setFocus();
    // A double click can accept an empty grid, so an empty model still reports that no row was
    // chosen.
    return exec() == QDialog::Accepted && m_model->rowCount() > 0;
}
