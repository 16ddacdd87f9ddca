#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <sys/stat.h>

// The data folder of an SQLite installation, reached through one descriptor. Any member of the
// installation's group can put a name there, and SQLite opens a database by its path, following a
// link: so before SQLite sees a database's path, its entry is opened here without following a
// link and checked, a missing one made here, and once SQLite has opened it, the file it opened is
// checked to be that same entry.
class TCvDataFolder
{
public:
    // Raises EDatabaseError when the folder cannot be opened.
    explicit TCvDataFolder(const QString& folder);
    ~TCvDataFolder();
    TCvDataFolder(const TCvDataFolder&) = delete;
    TCvDataFolder& operator=(const TCvDataFolder&) = delete;

    // Checks the file of a suite database and the files SQLite keeps beside it; create: makes the
    // file when it is missing. False when it is missing and not made. Raises ECvPlantedFile naming
    // what stands in its place (a link, a FIFO, a file with a second name, another account's file),
    // EDatabaseError when the entry cannot be read.
    bool CheckDatabase(const QString& catalog, bool create);
    // The name to give SQLite for a checked database: a URI that never makes the file.
    QString SQLiteName(const QString& catalog) const;
    // After SQLite opened a checked database as schema ("main", or the name it is attached as):
    // raises ECvPlantedFile unless the file SQLite opened is the entry that was checked.
    void CheckOpened(const QSqlDatabase& db, const QString& catalog, const QString& schema) const;

    QString FilePath(const QString& name) const;
    // Why an entry is not one of the installation's files (a regular file with one name, of the
    // folder's owner or root); empty when it is.
    static QString WhyNotTheInstallations(const struct stat& entry, const struct stat& folder);

private:
    [[noreturn]] void RaisePlanted(const QByteArray& name, const QString& why) const;

    QString m_folder;
    int m_fd = -1;
    struct stat m_info
    {
    };
    QHash<QString, int> m_checked; // the entries checked, held without opening their files
};
