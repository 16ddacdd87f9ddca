#pragma once

#include <optional>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <sys/stat.h>
#include <utility>

// The data folder of an SQLite installation, reached through one descriptor. Any member of the
// installation's group can put a name there, and SQLite opens a database by its path, following a
// link: so before SQLite sees a database's path, its entry is opened here without following a
// link and checked, a missing one made here, and once SQLite has opened it, the file it opened is
// checked to be that same entry. A member may give a database file she can write a second name
// elsewhere, so its link count tells nothing about whose file it is: the installation knows its own
// by a record setup writes beside them, a file of the owner's the members cannot write.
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
    // what stands in its place (a link, a FIFO, a file with a second name that is not the one
    // recorded for the database, another account's file), EDatabaseError when the entry cannot be
    // read.
    bool CheckDatabase(const QString& catalog, bool create);
    // The name to give SQLite for a checked database: a URI that never makes the file.
    QString SQLiteName(const QString& catalog) const;
    // After SQLite opened a checked database as schema ("main", or the name it is attached as):
    // raises ECvPlantedFile unless the file SQLite opened is the entry that was checked.
    void CheckOpened(const QSqlDatabase& db, const QString& catalog, const QString& schema) const;

    // Records which file each of the catalogs' databases is, where it is the installation's, in
    // place of the record before; setup does so on every run. Raises EDatabaseError when the record
    // cannot be written.
    void RecordDatabases(const QStringList& catalogs);
    static QString RecordName();

    QString FilePath(const QString& name) const;
    // Why the entry of a name is not one of the installation's files (a regular file of the
    // folder's owner or root, with one name or recorded as the database of that name); empty when
    // it is.
    QString WhyNotTheInstallations(const QByteArray& name, const struct stat& entry) const;
    int Descriptor() const { return m_fd; }
    const struct stat& Info() const { return m_info; }

private:
    [[noreturn]] void RaisePlanted(const QByteArray& name, const QString& why) const;
    [[noreturn]] void RaisePlantedBeside(const QByteArray& side, const QByteArray& name, const QString& why) const;
    bool IsRecorded(const QByteArray& name, const struct stat& entry) const;
    void ReadRecord() const;

    QString m_folder;
    int m_fd = -1;
    struct stat m_info
    {
    };
    QHash<QString, int> m_checked; // the entries checked, held without opening their files
    mutable std::optional<QHash<QByteArray, std::pair<dev_t, ino_t>>> m_recorded; // read when first asked
};
