#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// An INI file read into memory. Sections and keys are found without regard to case; values are
// kept as written (a connection string keeps its ";"). Booleans are integers: 0 is false, any
// other integer true, and anything else (the word True, an empty value) gives the default.
class TCvIniFile
{
public:
    TCvIniFile() = default;
    // Reads the file; raises EIniFileException naming the file when it cannot be read.
    explicit TCvIniFile(const QString& fileName);

    static TCvIniFile FromText(const QString& text);

    QString FileName() const { return m_fileName; }
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    QStringList ReadSection(const QString& section) const; // the keys, as written, in file order

private:
    void Parse(const QString& text);

    struct Entry
    {
        QString key;
        QString value;
    };
    QString m_fileName;
    QHash<QString, QList<Entry>> m_sections; // by lower-case section name
};
