/*
 * Wraps the report library: the constructor loads it and resolves its exports into function
 * pointers. Each public method fetches its pointer through Required, keeps the busy cursor up for
 * the call and passes its texts as UTF-8 byte strings. A required export that is absent fails the
 * load, which closes the library and rethrows; optional ones stay null. Parameters reach the
 * library as one text built by BuildParamValueText. The destructor unloads the library, without
 * raising when an exception is already propagating.
 */
#include "CvCrystalEx.h"

#include "CvBusyCursor.h"
#include "CvExceptions.h"
#include "CvLibraryFolder.h"
#include "CvPrompts.h"

#include <QFile>
#include <QStringList>

#include <dlfcn.h>
#include <exception>

namespace {
// The byte array is a temporary that lives until the end of the full expression, so its constData
// stays valid for the library call it is passed to.
QByteArray narrow(const QString& text)
{
    return text.toUtf8();
}

// The message every missing export reports, shared by the load-time and the call-time checks.
Exception notFound(const char* name, const QString& fileName)
{
    return Exception(QStringLiteral("Procedure ") + QLatin1String(name) + QStringLiteral(" not found in ") + fileName +
                     QStringLiteral("."));
}
} // namespace

TCvCrystalEx::TCvCrystalEx(const QString& ADLLFileName)
{
    LoadReportDll(ADLLFileName.isEmpty() ? DefaultFileName() : ADLLFileName);
}

TCvCrystalEx::~TCvCrystalEx() noexcept(false)
{
    if (!DLLLoaded())
        return;
    // Throwing from a destructor while another exception unwinds would end the program, so
    // dlclose's result is ignored here instead of going through UnloadReportDll, which can raise.
    if (std::uncaught_exceptions() > 0) {
        // Already failing: the first error is the one to report.
        dlclose(FDLLHandle);
        FDLLHandle = nullptr;
        return;
    }
    UnloadReportDll();
}

void* TCvCrystalEx::Resolve(const char* name, bool required)
{
    void* proc = dlsym(FDLLHandle, name);
    // An optional export comes back as null and is checked again at each call.
    if (!proc && required)
        throw notFound(name, FDLLFileName);
    return proc;
}

void TCvCrystalEx::LoadReportDll(const QString& fileName)
{
    const QString name = fileName.trimmed();
    // A name that is blank after trimming leaves FDLLFileName as it was; one holding a slash or
    // backslash is used as given, and any other is prefixed with the library folder.
    if (!name.isEmpty()) {
        const bool hasFolder = name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
        FDLLFileName = hasFolder ? name : GetLibraryFolder() + name;
    }
    FDLLHandle = dlopen(QFile::encodeName(FDLLFileName).constData(), RTLD_NOW | RTLD_LOCAL);
    // A load failure is shown in the box and does not raise: the wrapper stays constructed with
    // every export null, so each later call raises through Required and only the two optional
    // switches do nothing.
    if (!FDLLHandle) {
        TCvPrompts::Instance().MessageDlg(FDLLFileName + QStringLiteral(" Could not be loaded."), TMsgDlgType::mtError,
                                          mbOK);
        return;
    }
    // A throwing constructor never runs the destructor, so without this catch the library would
    // stay open after a missing required export.
    try {
        xPassParametersAndShow = reinterpret_cast<TPassParametersAndShowProc>(Resolve("PassParametersAndShow", true));
        xPassParametersAndExport =
            reinterpret_cast<TPassParametersAndExportProc>(Resolve("PassParametersAndExport", true));
        xGetParametersAndShow = reinterpret_cast<TGetParametersAndShowProc>(Resolve("GetParametersAndShow", true));
        xShowReport = reinterpret_cast<TShowReportProc>(Resolve("ShowReport", true));
        xDeleteReport = reinterpret_cast<TDeleteReportProc>(Resolve("DeleteReport", true));
        xEditParameters = reinterpret_cast<TEditParametersProc>(Resolve("EditParameters", true));
        xSetShowSummary = reinterpret_cast<TSetBoolProc>(Resolve("SetShowSummary", false));
        xSetSelectPrinter = reinterpret_cast<TSetBoolProc>(Resolve("SetSelectPrinter", false));
        xSetConnectionString = reinterpret_cast<TSetConnectionStringProc>(Resolve("SetConnectionString", false));
        xSetConnectionStringAllowDBOverride =
            reinterpret_cast<TSetConnectionStringProc>(Resolve("SetConnectionStringAllowDBOverride", false));
        xPassParametersAndPrint =
            reinterpret_cast<TPassParametersAndPrintProc>(Resolve("PassParametersAndPrint", false));
        xSetSubRptParams = reinterpret_cast<TSetBoolProc>(Resolve("SetSubRptParams", true));
        xCancelReport = reinterpret_cast<TVoidProc>(Resolve("CancelReport", true));
        xCancelViewer = reinterpret_cast<TVoidProc>(Resolve("CancelViewer", true));
        xResizeViewer = reinterpret_cast<TVoidProc>(Resolve("ResizeViewer", true));
        xRegisterReportCallback =
            reinterpret_cast<TRegisterReportCallbackProc>(Resolve("RegisterReportCallback", true));
        xGetReportDescription = reinterpret_cast<TGetReportDescriptionProc>(Resolve("GetReportDescription", false));
    } catch (...) {
        dlclose(FDLLHandle);
        FDLLHandle = nullptr;
        throw;
    }
}

void TCvCrystalEx::UnloadReportDll()
{
    // When dlclose fails the handle is kept, so DLLLoaded still reports the library as loaded.
    if (dlclose(FDLLHandle) != 0)
        throw Exception(FDLLFileName + QStringLiteral(" could not be unloaded."));
    FDLLHandle = nullptr;
}

// An optional export such as PassParametersAndPrint or GetReportDescription that was absent at
// load also ends here and raises the same message as a required one.
template <typename T> T TCvCrystalEx::Required(T proc, const char* name) const
{
    // After a failed load no export was resolved: nothing may be called.
    if (!proc)
        throw notFound(name, FDLLFileName);
    return proc;
}

QString TCvCrystalEx::BuildParamValueText(const QString& AParamNames, const QVariant& AParamValues)
{
    // Split at ";" only: a parameter name never holds a blank.
    const QStringList names = AParamNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QString text;
    // With one name the whole AParamNames and the value as a single text make the line: Agency
    // with X gives Agency=X followed by CR LF.
    if (names.size() == 1) {
        text = AParamNames + QLatin1Char('=') + AParamValues.toString() + QStringLiteral("\r\n");
    } else {
        // Values are paired by position: names A;B;C with the list [1] give A=1, B= and C=, each
        // on its own CR LF line, and values beyond the last name are dropped.
        const QVariantList values = AParamValues.toList();
        for (qsizetype i = 0; i < names.size(); ++i)
            text += names.at(i) + QLatin1Char('=') + (i < values.size() ? values.at(i).toString() : QString()) +
                    QStringLiteral("\r\n");
    }
    return text;
}

void TCvCrystalEx::PassParamsAndOpen(std::uintptr_t Parent, TCallback AProc, const QString& sReportName,
                                     const QString& AParamNames, const QVariant& AParamValues)
{
    // The pointer is fetched before the busy cursor appears, so a missing export raises without
    // the cursor ever changing.
    const auto proc = Required(xPassParametersAndShow, "PassParametersAndShow");
    const TCvBusyCursor busy;
    proc(Parent, AProc, narrow(sReportName).constData(),
         narrow(BuildParamValueText(AParamNames, AParamValues)).constData());
}

void TCvCrystalEx::PassParamsAndExport(std::uintptr_t Parent, TCallback AProc, const QString& sCrystalFilename,
                                       const QString& sExportFileName, TCvCrExportType ExportType,
                                       const QString& AParamNames, const QVariant& AParamValues)
{
    const auto proc = Required(xPassParametersAndExport, "PassParametersAndExport");
    const TCvBusyCursor busy;
    proc(Parent, AProc, narrow(sCrystalFilename).constData(), narrow(sExportFileName).constData(),
         static_cast<int>(ExportType), narrow(BuildParamValueText(AParamNames, AParamValues)).constData());
}

void TCvCrystalEx::PassParamsAndPrint(std::uintptr_t Parent, TCallback AProc, const QString& sCrystalFilename,
                                      const QString& AParamNames, const QVariant& AParamValues)
{
    const auto proc = Required(xPassParametersAndPrint, "PassParametersAndPrint");
    const TCvBusyCursor busy;
    proc(Parent, AProc, narrow(sCrystalFilename).constData(),
         narrow(BuildParamValueText(AParamNames, AParamValues)).constData());
}

void TCvCrystalEx::GetParametersAndShow(std::uintptr_t Parent, TCallback AProc, const QString& SName)
{
    const auto proc = Required(xGetParametersAndShow, "GetParametersAndShow");
    const TCvBusyCursor busy;
    proc(Parent, AProc, narrow(SName).constData());
}

void TCvCrystalEx::ShowReport(const QString& sName, TReportCallback AProc)
{
    const auto proc = Required(xShowReport, "ShowReport");
    const TCvBusyCursor busy;
    proc(narrow(sName).constData(), AProc);
}

void TCvCrystalEx::DeleteReport(const QString& sName)
{
    const auto proc = Required(xDeleteReport, "DeleteReport");
    const TCvBusyCursor busy;
    proc(narrow(sName).constData());
}

bool TCvCrystalEx::EditParameters(const QString& sName)
{
    const auto proc = Required(xEditParameters, "EditParameters");
    const TCvBusyCursor busy;
    return proc(narrow(sName).constData());
}

// Without this optional export the call does nothing and raises nothing.
void TCvCrystalEx::SetShowSummary(bool bShowSummary)
{
    if (!xSetShowSummary)
        return;
    const TCvBusyCursor busy;
    xSetShowSummary(bShowSummary);
}

void TCvCrystalEx::SetSelectPrinter(bool bSelectPrinter)
{
    if (!xSetSelectPrinter)
        return;
    const TCvBusyCursor busy;
    xSetSelectPrinter(bSelectPrinter);
}

void TCvCrystalEx::SetSubRptParams(bool bSetSubRptParams)
{
    const auto proc = Required(xSetSubRptParams, "SetSubRptParams");
    const TCvBusyCursor busy;
    proc(bSetSubRptParams);
}

void TCvCrystalEx::SetConnectionString(const QString& AConnectionString)
{
    // Required raises before the text is converted when the export is absent.
    Required(xSetConnectionString, "SetConnectionString")(narrow(AConnectionString).constData());
}

void TCvCrystalEx::SetConnectionStringAllowDBOverride(const QString& AConnectionString)
{
    Required(xSetConnectionStringAllowDBOverride,
             "SetConnectionStringAllowDBOverride")(narrow(AConnectionString).constData());
}

void TCvCrystalEx::CancelReport()
{
    const auto proc = Required(xCancelReport, "CancelReport");
    const TCvBusyCursor busy;
    proc();
}

void TCvCrystalEx::CancelViewer()
{
    const auto proc = Required(xCancelViewer, "CancelViewer");
    const TCvBusyCursor busy;
    proc();
}

void TCvCrystalEx::ResizeViewer()
{
    const auto proc = Required(xResizeViewer, "ResizeViewer");
    const TCvBusyCursor busy;
    proc();
}

void TCvCrystalEx::RegisterReportCallback(TReportCallback AProc)
{
    const auto proc = Required(xRegisterReportCallback, "RegisterReportCallback");
    const TCvBusyCursor busy;
    proc(AProc);
}

QString TCvCrystalEx::GetReportDescription(const QString& AReportFileName)
{
    const auto proc = Required(xGetReportDescription, "GetReportDescription");
    const TCvBusyCursor busy;
    // The library is given 512 as the size, and the extra byte holds a terminator written after
    // the call, so a description that fills all 512 bytes still ends; left(512) caps the
    // characters kept.
    char buffer[513] = {};
    proc(narrow(AReportFileName).constData(), buffer, 512);
    buffer[512] = '\0';
    return QString::fromUtf8(buffer).left(512);
}
