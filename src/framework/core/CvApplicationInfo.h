#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a suite module may say about itself; empty names make the splash and the about box fall
// back to the program file's version strings.
class TCvApplicationInfo
{
public:
    QString LongName() const { return m_longName; }
    void SetLongName(const QString& value) { m_longName = value; }
    QString ShortName() const { return m_shortName; }
    void SetShortName(const QString& value) { m_shortName = value; }
    QString LongGroupName() const { return m_longGroupName; }
    void SetLongGroupName(const QString& value) { m_longGroupName = value; }
    QString ShortGroupName() const { return m_shortGroupName; }
    void SetShortGroupName(const QString& value) { m_shortGroupName = value; }
    QString ReportNumberPrefix() const { return m_reportNumberPrefix; }
    void SetReportNumberPrefix(const QString& value) { m_reportNumberPrefix = value; }
    QString ReportTypeName() const { return m_reportTypeName; }
    void SetReportTypeName(const QString& value) { m_reportTypeName = value; }
    QString HelpFileName() const { return m_helpFileName; }
    void SetHelpFileName(const QString& value) { m_helpFileName = value; }
    int Variation() const { return m_variation; }
    void SetVariation(int value) { m_variation = value; }
    QStringList& ConfigStrings() { return m_configStrings; }
    const QStringList& ConfigStrings() const { return m_configStrings; }

    // The program's one instance; created at start-up, nullptr before and after.
    static void CreateGlobal();
    static void FreeGlobal();

private:
    QString m_longName;
    QString m_shortName;
    QString m_longGroupName;
    QString m_shortGroupName;
    QString m_reportNumberPrefix;
    QString m_reportTypeName;
    QString m_helpFileName;
    int m_variation = 0;
    QStringList m_configStrings;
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
