#pragma once

#include <QString>

class QWidget;
class TReportDataSource;
struct TReportLayout;

// How a preview window opens.
struct TReportPreviewOptions
{
    bool Maximised = true; // the window fills the screen
    bool WholePage = true; // the zoom shows one whole page
};

// Shows a report before it is printed. The real one opens the print preview window, whose print
// button prints the same pages on the chosen printer; tests put one in its place that writes the
// pages to a PDF instead of waiting for a person.
class TReportPreviewer
{
public:
    virtual ~TReportPreviewer() = default;
    // Raises EReportError when the report cannot be drawn.
    virtual void Preview(const TReportLayout& layout, const TReportDataSource& source,
                         const TReportPreviewOptions& options, QWidget* parent) = 0;

    static TReportPreviewer& Instance();
    // Takes no ownership; nullptr returns to the preview window.
    static void SetInstance(TReportPreviewer* previewer);
};

// The print preview window over the report's pages.
class TReportPreviewWindow : public TReportPreviewer
{
public:
    void Preview(const TReportLayout& layout, const TReportDataSource& source, const TReportPreviewOptions& options,
                 QWidget* parent) override;
};
