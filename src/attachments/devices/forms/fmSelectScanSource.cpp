/*
 * Lists each scanner as "manufacturer product (name)" and returns the row picked, so the index
 * lines up with the list of sources passed in. Select is enabled only while a row is current.
 */
#include "fmSelectScanSource.h"

#include "ui_fmSelectScanSource.h"

TfrmSelectScanSource::TfrmSelectScanSource(const QList<TCvScanSource>& sources, int current, QWidget* parent)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmSelectScanSource>())
{
    ui->setupUi(this);
    for (const TCvScanSource& source : sources)
        ui->lstSources->addItem(source.Manufacturer + QLatin1Char(' ') + source.ProductName + QStringLiteral(" (") +
                                source.Name + QLatin1Char(')'));
    // An out-of-range current, such as -1, falls back to the first row. With no sources, no row is
    // current, SelectedIndex gives -1 and Select stays disabled.
    if (current >= 0 && current < sources.size())
        ui->lstSources->setCurrentRow(current);
    else if (!sources.isEmpty())
        ui->lstSources->setCurrentRow(0);
    connect(ui->lstSources, &QListWidget::currentRowChanged, this, &TfrmSelectScanSource::UpdateButtons);
    connect(ui->lstSources, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(ui->btnSelect, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateButtons();
    AfterConstruction();
}

TfrmSelectScanSource::~TfrmSelectScanSource() = default;

int TfrmSelectScanSource::SelectedIndex() const
{
    return ui->lstSources->currentRow();
}

void TfrmSelectScanSource::UpdateButtons()
{
    ui->btnSelect->setEnabled(SelectedIndex() >= 0);
}

int TfrmSelectScanSource::Execute(QWidget* parent, const QList<TCvScanSource>& sources, int current)
{
    TfrmSelectScanSource form(sources, current, parent);
    // Cancel, Esc or closing the window gives -1; accepting by Select or a double-click gives the
    // current row.
    return form.exec() == QDialog::Accepted ? form.SelectedIndex() : -1;
}
