// The exports of the report library: plain C functions, the only symbols it shows. The optional
// ones are left out by PR_REPORTLIB_WITHOUT_OPTIONAL and a required one by
// PR_REPORTLIB_WITHOUT_REQUIRED, to build the libraries the loader's tests need.
#include "ReportLibrary.h"

// extern "C" keeps the names unmangled, and default visibility exports them even when the library
// is built with hidden visibility.
#define PR_REPORTLIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Every export goes through the one instance, so the first call to any export installs the
// prompts.
TReportLibrary& library()
{
    return TReportLibrary::Instance();
}
} // namespace

// The TCallback argument is accepted and ignored.
PR_REPORTLIB_EXPORT void PassParametersAndShow(std::uintptr_t parent, TCallback, const char* name,
                                               const char* paramValues)
{
    library().PassParametersAndShow(parent, name, paramValues);
}

// Neither parent nor the TCallback is used; exporting opens no window.
PR_REPORTLIB_EXPORT void PassParametersAndExport(std::uintptr_t parent, TCallback, const char* reportFileName,
                                                 const char* exportFileName, int exportType, const char* paramValues)
{
    (void)parent;
    library().PassParametersAndExport(reportFileName, exportFileName, exportType, paramValues);
}

PR_REPORTLIB_EXPORT void GetParametersAndShow(std::uintptr_t parent, TCallback, const char* name)
{
    library().GetParametersAndShow(parent, name);
}

// The callback stays registered after this call and serves later failures too. The report is shown
// with no parent and no parameter values.
PR_REPORTLIB_EXPORT void ShowReport(const char* name, TReportCallback callback)
{
    library().Log({QStringLiteral("ShowReport"), QString::fromUtf8(name ? name : "")});
    library().RegisterReportCallback(callback);
    library().GetParametersAndShow(0, name);
}

PR_REPORTLIB_EXPORT void DeleteReport(const char* name)
{
    // Reports are files the administrators keep; the library never deletes them.
    library().Log({QStringLiteral("DeleteReport"), QString::fromUtf8(name ? name : "")});
}

// Always reports that nothing was edited.
PR_REPORTLIB_EXPORT bool EditParameters(const char* name)
{
    // Parameter values come from the caller; there is nothing to edit here.
    library().Log({QStringLiteral("EditParameters"), QString::fromUtf8(name ? name : "")});
    return false;
}

PR_REPORTLIB_EXPORT void SetSubRptParams(bool set)
{
    library().Log({QStringLiteral("SetSubRptParams"), set ? QStringLiteral("true") : QStringLiteral("false")});
    library().SetSubRptParams(set);
}

#ifndef PR_REPORTLIB_WITHOUT_REQUIRED
// Only logged; this is the export that PR_REPORTLIB_WITHOUT_REQUIRED leaves out.
PR_REPORTLIB_EXPORT void CancelViewer()
{
    library().Log({QStringLiteral("CancelViewer")});
}
#endif

// Sets the flag that Run clears at its start.
PR_REPORTLIB_EXPORT void CancelReport()
{
    library().Log({QStringLiteral("CancelReport")});
    library().CancelReport();
}

// Only logged.
PR_REPORTLIB_EXPORT void ResizeViewer()
{
    library().Log({QStringLiteral("ResizeViewer")});
}

// Logs only whether a callback function was given, not its data.
PR_REPORTLIB_EXPORT void RegisterReportCallback(TReportCallback callback)
{
    library().Log(
        {QStringLiteral("RegisterReportCallback"), callback.Code ? QStringLiteral("set") : QStringLiteral("none")});
    library().RegisterReportCallback(callback);
}

#ifndef PR_REPORTLIB_WITHOUT_OPTIONAL
// From here to the #endif are the optional exports.
PR_REPORTLIB_EXPORT void PassParametersAndPrint(std::uintptr_t parent, TCallback, const char* reportFileName,
                                                const char* paramValues)
{
    library().PassParametersAndPrint(parent, reportFileName, paramValues);
}

PR_REPORTLIB_EXPORT void SetShowSummary(bool show)
{
    library().Log({QStringLiteral("SetShowSummary"), show ? QStringLiteral("true") : QStringLiteral("false")});
    library().SetShowSummary(show);
}

PR_REPORTLIB_EXPORT void SetSelectPrinter(bool select)
{
    library().Log({QStringLiteral("SetSelectPrinter"), select ? QStringLiteral("true") : QStringLiteral("false")});
    library().SetSelectPrinter(select);
}

// Differs from SetConnectionStringAllowDBOverride only in the override flag it passes.
PR_REPORTLIB_EXPORT void SetConnectionString(const char* connectionString)
{
    library().Log({QStringLiteral("SetConnectionString"), QString::fromUtf8(connectionString ? connectionString : "")});
    library().SetConnectionString(connectionString, false);
}

PR_REPORTLIB_EXPORT void SetConnectionStringAllowDBOverride(const char* connectionString)
{
    library().Log({QStringLiteral("SetConnectionStringAllowDBOverride"),
                   QString::fromUtf8(connectionString ? connectionString : "")});
    library().SetConnectionString(connectionString, true);
}

// Nothing is logged here; the library's own method logs the call.
PR_REPORTLIB_EXPORT void GetReportDescription(const char* reportFileName, char* description, int maxLength)
{
    library().GetReportDescription(reportFileName, description, maxLength);
}
#endif
