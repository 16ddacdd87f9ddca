/*
 * Carries out the report library's calls. Each public entry logs its arguments, loads the report
 * file, runs its query through TReportQuery with the connection set by SetConnectionString, and
 * sends the rows to the viewer, the printer or an exporter. Run serves showing and printing and
 * PassParametersAndExport serves exporting; every failure they catch ends in Fail, which logs,
 * tells the registered callback and, outside test mode, shows a prompt. Test mode is read from
 * PR_REPORTLIB_TEST on every check; in it, showing and printing write a PDF to the test folder and
 * no window opens.
 */
#include "ReportLibrary.h"

#include "CvPrompts.h"
#include "CvWidgetPrompts.h"
#include "ReportExporter.h"
#include "ReportFile.h"
#include "ReportRenderer.h"
#include "ReportViewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QWidget>

#include <cstring>
#include <memory>

namespace {
const char* const kTestVariable = "PR_REPORTLIB_TEST";

// A null C string reads as an empty QString.
QString text(const char* value)
{
    return QString::fromUtf8(value ? value : "");
}

QString testFolder()
{
    return qEnvironmentVariable(kTestVariable);
}

// True only under a QApplication; a QCoreApplication or no application at all means no windows.
bool windowsAvailable()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Reading a long report shows how far it got, once it takes longer than a moment, and offers
// Cancel.
class TWindowProgress : public TReportProgress
{
public:
    // The 0..0 range makes the dialog a busy indicator with no percentage. The 1000 ms minimum
    // duration keeps it hidden for reads that end within a second, and application modality blocks
    // the program's other windows while it is up.
    explicit TWindowProgress(const QString& title)
        : m_dialog(QStringLiteral("Reading the report's rows..."), QStringLiteral("Cancel"), 0, 0)
    {
        m_dialog.setWindowTitle(title);
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(1000);
    }
    // Given the number of rows read so far, it shows the count with locale digit grouping.
    // setValue lets the dialog decide whether the minimum duration has passed and it should
    // appear, and processEvents repaints it and delivers a Cancel click. Returns false once Cancel
    // has been pressed.
    bool Step(int rowsRead) override
    {
        m_dialog.setLabelText(QStringLiteral("Reading the report's rows: %L1").arg(rowsRead));
        m_dialog.setValue(0);
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};
} // namespace

TReportLibrary& TReportLibrary::Instance()
{
    // Function-local statics: the library and the prompt installation are each set up once, on the
    // first call.
    static TReportLibrary library;
    // The library has its own copy of the prompts: in a windowed program they are message boxes.
    static const bool prompts = [] {
        if (windowsAvailable() && !TestMode())
            TCvWidgetPrompts::Install();
        return true;
    }();
    (void)prompts;
    return library;
}

bool TReportLibrary::TestMode()
{
    // Test mode needs the variable set to a non-empty value; it is read again on each call, not
    // cached.
    return !qEnvironmentVariableIsEmpty(kTestVariable);
}

void TReportLibrary::Log(const QStringList& fields) const
{
    if (!TestMode())
        return;
    // The log is opened and appended to on each call; if it cannot be opened, the line is dropped
    // silently.
    QFile file(QDir(testFolder()).filePath(QStringLiteral("reportlib.log")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QStringList line;
    // Each field is a copy, so the caller's list is untouched. Tabs become spaces and CR and LF
    // become two-character escapes, so a call is always one line: a, tab, b, CRLF, c is logged as
    // a b\r\nc.
    for (QString field : fields)
        line.append(field.replace(QLatin1Char('\t'), QLatin1Char(' '))
                        .replace(QStringLiteral("\r"), QStringLiteral("\\r"))
                        .replace(QStringLiteral("\n"), QStringLiteral("\\n")));
    file.write(line.join(QLatin1Char('\t')).toUtf8() + '\n');
}

void TReportLibrary::Notify(const QString& message) const
{
    // Without a registered callback nothing is sent. The UTF-8 bytes live only until the call
    // returns, so the callback must copy the message to keep it.
    if (m_callback.Code)
        m_callback.Code(m_callback.Data, "Error", message.toUtf8().constData(), true);
}

void TReportLibrary::Fail(const QString& message) const
{
    Log({QStringLiteral("error"), message});
    Notify(message);
    if (!TestMode())
        TCvPrompts::Instance().ShowError(message);
}

void TReportLibrary::SetConnectionString(const char* connectionString, bool allowDatabaseOverride)
{
    m_connection.ConnectionString = text(connectionString);
    m_connection.AllowDatabaseOverride = allowDatabaseOverride;
}

void TReportLibrary::Run(const QString& reportFileName, const QString& paramText, Output output, std::uintptr_t parent)
{
    // Cleared at the start of every run, so a request left over from an earlier run does not carry
    // over.
    m_cancelRequested = false;
    try {
        const TReportFile report = TReportFile::Load(reportFileName);
        std::unique_ptr<TWindowProgress> progress;
        // Progress is shown only with windows and outside test mode; otherwise the query gets a
        // null progress.
        if (windowsAvailable() && !TestMode())
            progress = std::make_unique<TWindowProgress>(report.Title);
        TReportMemorySource rows;
        try {
            rows = TReportQuery::Run(report, TReportQuery::ParseParameters(paramText), m_connection, progress.get());
        } catch (const EDatabaseError& error) {
            // A database error is raised again with the report file's name in front of its
            // message.
            throw EDatabaseError(
                QStringLiteral("The report file %1 could not be run:\n%2").arg(reportFileName, error.Message()));
        }
        // The progress dialog is closed before the viewer or the print dialog opens.
        progress.reset();
        if (TestMode()) {
            // In test mode the PDF takes the report file's complete base name, so permits.v2.rpt
            // gives permits.v2.pdf in the test folder. The log line names shown or printed, the
            // path and the row count.
            const QString pdf =
                QDir(testFolder()).filePath(QFileInfo(reportFileName).completeBaseName() + QStringLiteral(".pdf"));
            TReportExporter::Export(report, rows, pdf, static_cast<int>(TCvCrExportType::AdobeAcrobatPDF));
            Log({output == Output::Show ? QStringLiteral("shown") : QStringLiteral("printed"), pdf,
                 QString::number(rows.RowCount())});
            return;
        }
        // Without a QApplication the report cannot be shown or printed, so this fails with a
        // message instead.
        if (!windowsAvailable())
            throw Exception(QStringLiteral("The report %1 needs the program's windows.").arg(report.Title));
        if (output == Output::Show) {
            ShowReportViewer(report, rows, parent);
            return;
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setFullPage(true);
        printer.setDocName(report.Title);
        // The report's page layout is set on the printer before the dialog, so the dialog starts
        // from the report's paper; a cancelled dialog returns without printing or logging.
        TReportRenderer::ApplyPageLayout(printer, report.Layout);
        if (m_selectPrinter) {
            // parent is a native window id; 0 gives a dialog with no parent, and so does an id
            // that QWidget::find does not know.
            QPrintDialog dialog(&printer, parent ? QWidget::find(static_cast<WId>(parent)) : nullptr);
            if (dialog.exec() != QDialog::Accepted)
                return;
        }
        TReportRenderer(report.Layout, rows).PaintAll(printer);
    } catch (const EReportCancelled&) {
        Log({QStringLiteral("cancelled")});
    } catch (const Exception& error) {
        Fail(error.Message());
    } catch (const std::exception& error) {
        Fail(QString::fromUtf8(error.what()));
    }
}

void TReportLibrary::PassParametersAndShow(std::uintptr_t parent, const char* name, const char* paramValues)
{
    Log({QStringLiteral("PassParametersAndShow"), QString::number(parent), text(name), text(paramValues)});
    Run(text(name), text(paramValues), Output::Show, parent);
}

void TReportLibrary::PassParametersAndPrint(std::uintptr_t parent, const char* reportFileName, const char* paramValues)
{
    Log({QStringLiteral("PassParametersAndPrint"), QString::number(parent), text(reportFileName), text(paramValues)});
    Run(text(reportFileName), text(paramValues), Output::Print, parent);
}

void TReportLibrary::GetParametersAndShow(std::uintptr_t parent, const char* name)
{
    Log({QStringLiteral("GetParametersAndShow"), QString::number(parent), text(name)});
    // Reports take their values from the caller; shown without any, their parameters are null.
    Run(text(name), QString(), Output::Show, parent);
}

void TReportLibrary::PassParametersAndExport(const char* reportFileName, const char* exportFileName, int exportType,
                                             const char* paramValues)
{
    const QString fileName = text(reportFileName);
    const QString target = text(exportFileName);
    Log({QStringLiteral("PassParametersAndExport"), fileName, target, QString::number(exportType), text(paramValues)});
    try {
        // The format is checked before the report is loaded or queried, so a refused type costs no
        // database work; the query runs with no progress window.
        TReportExporter::CheckSupported(exportType);
        const TReportFile report = TReportFile::Load(fileName);
        TReportMemorySource rows;
        try {
            rows = TReportQuery::Run(report, TReportQuery::ParseParameters(text(paramValues)), m_connection, nullptr);
        } catch (const EDatabaseError& error) {
            throw EDatabaseError(
                QStringLiteral("The report file %1 could not be run:\n%2").arg(fileName, error.Message()));
        }
        TReportExporter::Export(report, rows, target, exportType);
        Log({QStringLiteral("exported"), target, QString::number(rows.RowCount())});
    } catch (const Exception& error) {
        Fail(error.Message());
    }
}

void TReportLibrary::GetReportDescription(const char* reportFileName, char* description, int maxLength)
{
    Log({QStringLiteral("GetReportDescription"), text(reportFileName), QString::number(maxLength)});
    // A null buffer or a negative length writes nothing. Otherwise the buffer must hold maxLength
    // + 1 bytes, since the terminating zero goes after up to maxLength bytes.
    if (!description || maxLength < 0)
        return;
    QString title;
    try {
        // A report that cannot be loaded is logged and leaves an empty description.
        title = TReportFile::Load(text(reportFileName)).Title;
    } catch (const Exception& error) {
        Log({QStringLiteral("error"), error.Message()});
    }
    QByteArray bytes = title.toUtf8();
    // Backs up over UTF-8 continuation bytes (10xxxxxx), so the cut lands before a character's
    // first byte. For Café, which is five bytes, and maxLength 4, byte 4 is the second byte of é,
    // so only Caf is copied.
    qsizetype size = qMin<qsizetype>(bytes.size(), maxLength);
    // Never half a character.
    if (size < bytes.size())
        while (size > 0 && (static_cast<unsigned char>(bytes[size]) & 0xC0) == 0x80)
            --size;
    std::memcpy(description, bytes.constData(), static_cast<std::size_t>(size));
    description[size] = '\0';
}
