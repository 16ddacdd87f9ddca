#pragma once

#include <cstdint>

// What crosses the boundary to the suite's report library: the export formats (passed as their
// ordinal), the callbacks, and the signatures of its exports. Strings are zero-terminated UTF-8;
// a parent window is its native handle as an unsigned integer (0: none).

enum class TCvCrExportType : int
{
    AdobeAcrobatPDF = 0,
    CrystalReportRPT = 1,
    HTML32 = 2,
    HTML40 = 3,
    MSExcel = 4,
    MSWord = 5,
    ODBCTable = 6,
    Records = 7,
    ReportDefinition = 8,
    RichText = 9,
    SeparatedValues = 10,
    TabSeparatedText = 11,
    TextFormat = 12,
    XML1 = 13
};

// A method bound to its object: the code and the object it runs on. Both null: no callback.
struct TCallback
{
    void (*Code)(void* data) = nullptr;
    void* Data = nullptr;
};

struct TReportCallback
{
    void (*Code)(void* data, const char* reportType, const char* message, bool critical) = nullptr;
    void* Data = nullptr;
};

extern "C" {
using TPassParametersAndShowProc = void (*)(std::uintptr_t parent, TCallback proc, const char* name,
                                            const char* paramValues);
using TPassParametersAndExportProc = void (*)(std::uintptr_t parent, TCallback proc, const char* reportFileName,
                                              const char* exportFileName, int exportType, const char* paramValues);
using TPassParametersAndPrintProc = void (*)(std::uintptr_t parent, TCallback proc, const char* reportFileName,
                                             const char* paramValues);
using TGetParametersAndShowProc = void (*)(std::uintptr_t parent, TCallback proc, const char* name);
using TShowReportProc = void (*)(const char* name, TReportCallback proc);
using TDeleteReportProc = void (*)(const char* name);
using TEditParametersProc = bool (*)(const char* name);
using TSetBoolProc = void (*)(bool value);
using TSetConnectionStringProc = void (*)(const char* connectionString);
using TVoidProc = void (*)();
using TRegisterReportCallbackProc = void (*)(TReportCallback proc);
using TGetReportDescriptionProc = void (*)(const char* reportFileName, char* description, int maxLength);
}
