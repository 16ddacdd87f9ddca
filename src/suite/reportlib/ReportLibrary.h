#pragma once

#include "CvCrystalTypes.h"
#include "ReportQuery.h"

#include <QString>
#include <QStringList>

// What the report library does behind its exports. Nothing escapes as an exception: a failure is
// shown (in test mode logged) and the call returns when all its work is done and its windows are
// closed.
//
// Test mode: PR_REPORTLIB_TEST names a folder. Every call is appended to "reportlib.log" there as
// one line of tab-separated fields (the export and its arguments; line ends in a text as "\r\n"),
// followed by lines saying what it did ("shown" with the PDF and the row count, "exported",
// "error" with the message). A report that would be shown is written to "<report name>.pdf" in
// the folder instead, and no window opens.
class TReportLibrary
{
public:
    static TReportLibrary& Instance();

    void Log(const QStringList& fields) const;
    static bool TestMode();

    void PassParametersAndShow(std::uintptr_t parent, const char* name, const char* paramValues);
    void PassParametersAndExport(const char* reportFileName, const char* exportFileName, int exportType,
                                 const char* paramValues);
    void PassParametersAndPrint(std::uintptr_t parent, const char* reportFileName, const char* paramValues);
    void GetParametersAndShow(std::uintptr_t parent, const char* name);
    void GetReportDescription(const char* reportFileName, char* description, int maxLength);

    void SetConnectionString(const char* connectionString, bool allowDatabaseOverride);
    void SetShowSummary(bool show) { m_showSummary = show; }
    void SetSelectPrinter(bool select) { m_selectPrinter = select; }
    void SetSubRptParams(bool set) { m_subReportParams = set; }
    void RegisterReportCallback(TReportCallback callback) { m_callback = callback; }
    void CancelReport() { m_cancelRequested = true; }

private:
    enum class Output
    {
        Show,
        Print
    };
    void Run(const QString& reportFileName, const QString& paramText, Output output, std::uintptr_t parent);
    void Fail(const QString& message) const;
    // Tells a registered callback of a failure, as the library's report events do.
    void Notify(const QString& message) const;

    TReportConnection m_connection;
    bool m_showSummary = true;
    bool m_selectPrinter = true;
    bool m_subReportParams = false;
    bool m_cancelRequested = false;
    TReportCallback m_callback;
};
