/*
 * Shows a report in an application-modal, maximized print-preview dialog whose pages the renderer
 * paints on each request. It adds a toolbar action that exports the same rows to a file the user
 * picks. The function blocks in exec until the dialog closes, which keeps the references captured
 * by the dialog's handlers valid.
 */
#include "ReportViewer.h"

#include "CvExceptions.h"
#include "CvPrompts.h"
#include "ReportExporter.h"
#include "ReportFile.h"
#include "ReportRenderer.h"
#include "ReportViewerDialog.h"

#include <QAction>
#include <QFileInfo>
#include <QPrinter>
#include <QPrintPreviewWidget>
#include <QToolBar>
#include <QWidget>

namespace {
void exportReport(const TReportFile& report, const TReportDataSource& rows)
{
    QStringList filters;
    for (const auto& [filter, type] : TReportExporter::Filters())
        filters.append(filter);
    const QString fileName = TCvPrompts::Instance().SaveFileName(
        QStringLiteral("Export Report"), report.Title + QStringLiteral(".pdf"), filters.join(QStringLiteral(";;")));
    // An empty name means the save prompt was cancelled, and nothing is written.
    if (fileName.isEmpty())
        return;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // The type follows the chosen name's suffix: "out.HTML" gives "html", which picks the filter
    // containing "*.html)". A suffix that no filter lists keeps PDF.
    TCvCrExportType type = TCvCrExportType::AdobeAcrobatPDF;
    for (const auto& [filter, candidate] : TReportExporter::Filters())
        if (filter.contains(QStringLiteral("*.") + suffix + QLatin1Char(')')))
            type = candidate;
    try {
        TReportExporter::Export(report, rows, fileName, static_cast<int>(type));
    } catch (const Exception& error) {
        TCvPrompts::Instance().ShowError(error.Message());
    }
}
} // namespace

void ShowReportViewer(const TReportFile& report, const TReportDataSource& rows, std::uintptr_t parent)
{
    const TReportRenderer renderer(report.Layout, rows);
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(report.Title);
    TReportRenderer::ApplyPageLayout(printer, report.Layout);

    // A zero parent means no owner window; otherwise the native id is looked up among Qt's
    // widgets, and an unknown id also gives none.
    TReportViewerDialog dialog(&printer, parent ? QWidget::find(static_cast<WId>(parent)) : nullptr);
    dialog.setWindowTitle(report.Title);
    dialog.setWindowModality(Qt::ApplicationModal);
    QString failure;
    // A rendering error is stored rather than shown here. Each failed paint overwrites it, and
    // only the last one is shown, once the dialog has closed.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        try {
            renderer.PaintAll(*target);
        } catch (const Exception& e) {
            failure = e.Message();
        }
    });
    // Without a toolbar the dialog still previews and prints, but has no export action.
    if (auto* toolBar = dialog.findChild<QToolBar*>()) {
        toolBar->addSeparator();
        QAction* exportAction = toolBar->addAction(QStringLiteral("Export..."));
        exportAction->setObjectName(QStringLiteral("actExport"));
        exportAction->setToolTip(QStringLiteral("Export the report as PDF, HTML, separated values or text"));
        QObject::connect(exportAction, &QAction::triggered, &dialog, [&] { exportReport(report, rows); });
    }
    if (auto* view = dialog.findChild<QPrintPreviewWidget*>())
        view->fitInView();
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
    if (!failure.isEmpty())
        TCvPrompts::Instance().ShowError(failure);
}
