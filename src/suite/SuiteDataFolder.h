#pragma once

#include <QString>
#include <QStringList>

// The data folder of an SQLite installation. The operating-system accounts of an installation are
// the members of its group: they share the database files (and the files SQLite keeps beside
// them) and the lock folder, whatever their umask. Any member can put a name there, so nothing in
// it is changed by its name: each entry is opened without following a link and changed through
// its descriptor.
class TSuiteDataFolder
{
public:
    explicit TSuiteDataFolder(const QString& folder);

    // Gives the folder the group's set-group-ID and sticky bits (a member can then neither remove
    // the others' files nor rename the lock folder away), opens every database file to the group
    // and lays out the lock folder, and records which file each database is. What is not the
    // installation's (a link, a FIFO, a file with a second name not recorded as that database,
    // another account's file) is left as it is and named in one warning line for the
    // administrator; their names are returned. Raises EDatabaseError when the folder cannot be read
    // or changed.
    QStringList OpenToTheGroup() const;

private:
    QString m_folder;
};
