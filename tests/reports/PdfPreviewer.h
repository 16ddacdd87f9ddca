#pragma once

// A previewer for tests: each report that would be previewed is written to a PDF in a folder of
// the test's own and recorded, so that its pages can be read back.

#include "PdfReadBack.h"
#include "ReportLayout.h"
#include "ReportPreviewer.h"
#include "ReportRecord.h"
#include "ReportRenderer.h"

#include <memory>
#include <QDir>
#include <QTemporaryDir>

class TPdfPreviewer : public TReportPreviewer
{
public:
    TPdfPreviewer() { TReportPreviewer::SetInstance(this); }
    ~TPdfPreviewer() override { TReportPreviewer::SetInstance(nullptr); }

    void Preview(const TReportLayout& layout, const TReportDataSource& source, const TReportPreviewOptions& options,
                 QWidget*) override
    {
        const QString path = m_dir.filePath(QStringLiteral("%1-%2.pdf").arg(layouts.size()).arg(layout.Name));
        QString error;
        if (!WriteReportPdf(layout, source, path, &error))
            throw EReportError(error);
        layouts.append(layout.Name);
        rows.append(source.RowCount());
        this->options.append(options);
        m_last = path;
    }

    // The last report previewed, read back.
    std::unique_ptr<TPdfReadBack> Last() const { return std::make_unique<TPdfReadBack>(m_last); }
    void Clear()
    {
        layouts.clear();
        rows.clear();
        options.clear();
    }

    QStringList layouts;
    QList<int> rows;
    QList<TReportPreviewOptions> options;

private:
    QTemporaryDir m_dir;
    QString m_last;
};
