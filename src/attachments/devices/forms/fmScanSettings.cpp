/*
 * Builds a dialog with one drop-down per scanner option, in the options' order, and reads the
 * choices back into a copy of those options. Execute shows it modally and overwrites the caller's
 * list only when Scan is pressed.
 */
#include "fmScanSettings.h"

#include "ui_fmScanSettings.h"

#include <QComboBox>

TfrmScanSettings::TfrmScanSettings(const QList<TCvScanOption>& options, QWidget* parent)
    : TOrvThemeForm(parent), ui(std::make_unique<Ui::TfrmScanSettings>()), m_options(options)
{
    ui->setupUi(this);
    for (const TCvScanOption& option : m_options) {
        auto* editor = new QComboBox(this);
        editor->setObjectName(QStringLiteral("cb_") + option.Name);
        editor->addItems(option.Choices);
        // A value that matches none of the choices leaves the box on its first choice, and Options
        // then reports that choice.
        editor->setCurrentText(option.Value);
        ui->layOptions->addRow((option.Title.isEmpty() ? option.Name : option.Title) + QLatin1Char(':'), editor);
        m_editors.append(editor);
    }
    connect(ui->btnScan, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    AfterConstruction();
}

TfrmScanSettings::~TfrmScanSettings() = default;

QList<TCvScanOption> TfrmScanSettings::Options() const
{
    QList<TCvScanOption> options = m_options;
    // Editor i belongs to option i, because the constructor appended the editors in the same order
    // as the options.
    for (int i = 0; i < options.size(); ++i)
        options[i].Value = m_editors.at(i)->currentText();
    return options;
}

bool TfrmScanSettings::Execute(QWidget* parent, QList<TCvScanOption>& options)
{
    TfrmScanSettings form(options, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    options = form.Options();
    return true;
}
