/*
 * Gives the program one place to preview a report. Instance returns whatever previewer SetInstance
 * installed, or else a single window-based previewer kept for the program's life. That window's
 * Preview builds a renderer from the layout and data and sets up a high-resolution, full-page
 * printer. It then opens a print preview dialog whose paint requests the renderer answers, so
 * printing from the dialog draws the same pages. A drawing failure is held until the dialog closes
 * and is then raised through RunHandler. The maximised state is read before showing and written
 * back afterwards.
 */
#include "ReportPreviewer.h"

#include "CvBusyCursor.h"
#include "CvPrompts.h"
#include "CvRunHandler.h"
#include "ReportLayout.h"
#include "ReportPreviewDialog.h"
#include "ReportRecord.h"
#include "ReportRenderer.h"
#include "utRBStorageNone.h"

#include <QGuiApplication>
#include <QPrinter>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QWidget>

namespace {
TReportPreviewer* g_instance = nullptr;

const QString kSection = QStringLiteral("PreviewFormSettings");
} // namespace

TReportPreviewer& TReportPreviewer::Instance()
{
    static TReportPreviewWindow window;
    // An installed previewer takes precedence; passing nullptr to SetInstance falls back to the
    // static window.
    return g_instance ? *g_instance : window;
}

void TReportPreviewer::SetInstance(TReportPreviewer* previewer)
{
    g_instance = previewer;
}

void TReportPreviewWindow::Preview(const TReportLayout& layout, const TReportDataSource& source,
                                   const TReportPreviewOptions& options, QWidget* parent)
{
    std::unique_ptr<TReportRenderer> renderer;
    {
        TCvBusyCursor busy;
        // The renderer is built before any window exists, so if building it throws, no dialog is
        // ever created.
        renderer = std::make_unique<TReportRenderer>(layout, source);
    }
    // The window's own settings go through the active store, which keeps none of them.
    const std::unique_ptr<TppIniStorage> settings = TppIniStoragePlugIns::CreateActive();
    const bool maximised = settings->ReadBool(kSection, QStringLiteral("WindowMaximized"), options.Maximised);
    const bool wholePage = settings->ReadBool(kSection, QStringLiteral("ZoomWholePage"), options.WholePage);

    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(layout.Name);
    TReportRenderer::ApplyPageLayout(printer, layout);
    if (layout.Duplex == TReportDuplex::ShortSide)
        printer.setDuplex(QPrinter::DuplexShortSide);

    TReportPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Print Preview"));
    // Said once the preview is closed, rather than over a preview painting itself.
    std::exception_ptr failure;
    // The dialog can ask for the pages more than once, and each time every page is repainted; only
    // the latest failure is kept.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        try {
            renderer->PaintAll(*target);
        } catch (const Exception&) {
            failure = std::current_exception();
        }
    });
    if (wholePage)
        if (auto* view = dialog.findChild<QPrintPreviewWidget*>())
            view->fitInView();
    // Sized from the screen as well, for desktops whose window manager does not maximise.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Example: an available area of 1600 by 900 gives a 1200 by 675 window when not maximised,
        // and the move below centres it in that area.
        const QSize size = maximised ? available.size() : available.size() * 3 / 4;
        dialog.resize(size);
        dialog.move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    if (maximised)
        dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
    // Only the maximised state is written back; the zoom choice is read but never saved.
    settings->WriteBool(kSection, QStringLiteral("WindowMaximized"), dialog.isMaximized());
    if (failure)
        RunHandler([&] { std::rethrow_exception(failure); });
}
