#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a suite module may say about itself; empty names make the splash and the about box fall
// back to the program file's version strings.
class TCvApplicationInfo
{
public:
    QString LongName() const { return FLongName; }
    void SetLongName(const QString& value) { FLongName = value; }
    QString ShortName() const { return FShortName; }
    void SetShortName(const QString& value) { FShortName = value; }
    QString LongGroupName() const { return FLongGroupName; }
    void SetLongGroupName(const QString& value) { FLongGroupName = value; }
    QString ShortGroupName() const { return FShortGroupName; }
    void SetShortGroupName(const QString& value) { FShortGroupName = value; }
    QString ReportNumberPrefix() const { return FReportNumberPrefix; }
    void SetReportNumberPrefix(const QString& value) { FReportNumberPrefix = value; }
    QString ReportTypeName() const { return FReportTypeName; }
    void SetReportTypeName(const QString& value) { FReportTypeName = value; }
    QString HelpFileName() const { return FHelpFileName; }
    void SetHelpFileName(const QString& value) { FHelpFileName = value; }
    int Variation() const { return FVariation; }
    void SetVariation(int value) { FVariation = value; }
    QStringList& ConfigStrings() { return FConfigStrings; }
    const QStringList& ConfigStrings() const { return FConfigStrings; }

    // The program's one instance; created at start-up, nullptr before and after.
    static void CreateGlobal();
    static void FreeGlobal();

private:
    QString FLongName;
    QString FShortName;
    QString FLongGroupName;
    QString FShortGroupName;
    QString FReportNumberPrefix;
    QString FReportTypeName;
    QString FHelpFileName;
    int FVariation = 0;
    QStringList FConfigStrings;
};

extern TCvApplicationInfo* ApplicationInfo;

// A module loaded into the process, as the module list gives it.
using TCvModuleHandle = quintptr; // the address the module is loaded at
struct TCvModuleEntry
{
    QString ModuleName; // file name without folder
    TCvModuleHandle Handle = 0;
};

// The computer's name; "unknown" when it cannot be read.
QString GetLocalComputerName();
// The full file name of a loaded module; empty when there is no such module or it has no file.
QString GetModuleFileNameOfHandle(TCvModuleHandle module);
QString GetOwnModuleFileName();
// Every module of the process, the program first, in load order.
QList<TCvModuleEntry> ProcessModules();
