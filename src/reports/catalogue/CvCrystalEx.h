#pragma once

#include "CvCrystalTypes.h"

#include <QString>
#include <QVariant>

// The suite's report library, loaded for one report call and unloaded when the wrapper goes. Each
// method calls the export of the same role under the hourglass (the connection-string setters
// excepted). A library that cannot be loaded is said in an error box and leaves the wrapper
// unloaded; a missing required export fails the construction. Every call first checks that its
// export is there and raises "Procedure <name> not found in <file>." when it is not; the optional
// switches SetShowSummary and SetSelectPrinter are skipped instead.
class TCvCrystalEx
{
public:
    static QString DefaultFileName() { return QStringLiteral("libCrystal.so"); }

    // An empty name means the default library; a name without a folder is looked for in the
    // library folder.
    explicit TCvCrystalEx(const QString& ADLLFileName = QString());
    ~TCvCrystalEx() noexcept(false);
    TCvCrystalEx(const TCvCrystalEx&) = delete;
    TCvCrystalEx& operator=(const TCvCrystalEx&) = delete;

    void* DLLHandle() const { return FDLLHandle; }
    bool DLLLoaded() const { return FDLLHandle != nullptr; }
    QString DLLFileName() const { return FDLLFileName; }

    void PassParamsAndOpen(std::uintptr_t Parent, TCallback AProc, const QString& sReportName,
                           const QString& AParamNames, const QVariant& AParamValues);
    void PassParamsAndExport(std::uintptr_t Parent, TCallback AProc, const QString& sCrystalFilename,
                             const QString& sExportFileName, TCvCrExportType ExportType, const QString& AParamNames,
                             const QVariant& AParamValues);
    void PassParamsAndPrint(std::uintptr_t Parent, TCallback AProc, const QString& sCrystalFilename,
                            const QString& AParamNames, const QVariant& AParamValues);
    void GetParametersAndShow(std::uintptr_t Parent, TCallback AProc, const QString& SName);
    void ShowReport(const QString& sName, TReportCallback AProc);
    void DeleteReport(const QString& sName);
    bool EditParameters(const QString& sName);
    void SetShowSummary(bool bShowSummary);
    void SetSelectPrinter(bool bSelectPrinter);
    void SetSubRptParams(bool bSetSubRptParams);
    void SetConnectionString(const QString& AConnectionString);
    void SetConnectionStringAllowDBOverride(const QString& AConnectionString);
    void CancelReport();
    void CancelViewer();
    void ResizeViewer();
    void RegisterReportCallback(TReportCallback AProc);
    // At most 512 characters.
    QString GetReportDescription(const QString& AReportFileName);

    // The text the library reads its parameters from: one "name=value" line per name, each ended
    // by CR LF. Names are separated by ";"; with one name the value is AParamValues itself,
    // otherwise element i of the list AParamValues belongs to name i.
    static QString BuildParamValueText(const QString& AParamNames, const QVariant& AParamValues);

private:
    void LoadReportDll(const QString& fileName);
    void UnloadReportDll();
    void* Resolve(const char* name, bool required);
    // The export, or the "not found" exception when the library lacks it.
    template <typename T> T Required(T proc, const char* name) const;

    TPassParametersAndShowProc xPassParametersAndShow = nullptr;
    TPassParametersAndExportProc xPassParametersAndExport = nullptr;
    TPassParametersAndPrintProc xPassParametersAndPrint = nullptr;
    TGetParametersAndShowProc xGetParametersAndShow = nullptr;
    TShowReportProc xShowReport = nullptr;
    TDeleteReportProc xDeleteReport = nullptr;
    TEditParametersProc xEditParameters = nullptr;
    TSetBoolProc xSetShowSummary = nullptr;
    TSetBoolProc xSetSelectPrinter = nullptr;
    TSetBoolProc xSetSubRptParams = nullptr;
    TSetConnectionStringProc xSetConnectionString = nullptr;
    TSetConnectionStringProc xSetConnectionStringAllowDBOverride = nullptr;
    TVoidProc xCancelReport = nullptr;
    TVoidProc xCancelViewer = nullptr;
    TVoidProc xResizeViewer = nullptr;
    TRegisterReportCallbackProc xRegisterReportCallback = nullptr;
    TGetReportDescriptionProc xGetReportDescription = nullptr;
    void* FDLLHandle = nullptr;
    QString FDLLFileName;
};
