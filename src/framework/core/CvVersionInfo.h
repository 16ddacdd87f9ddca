#pragma once

#include <QString>

// The version strings of a program file. Linux executables carry no version resource, so the
// program's own strings are fixed at build time; any other file has none.
class TCvVersionInfo
{
public:
    explicit TCvVersionInfo(const QString& fileName = QString());

    QString FileName() const { return m_fileName; }
    QString ProductName() const { return m_productName; }
    QString FileDescription() const { return m_fileDescription; }
    QString FileVersion() const { return m_fileVersion; }

private:
    QString m_fileName;
    QString m_productName;
    QString m_fileDescription;
    QString m_fileVersion;
};
