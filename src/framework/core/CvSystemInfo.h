#pragma once

#include <functional>
#include <QList>
#include <QString>
#include <sys/types.h>

// What the program learns from the operating system: its own file, the login user, the host name
// and the mounted file systems (the Linux counterpart of drives C to Z). Tests replace each answer.
enum class TCvDriveType
{
    dtFixed,
    dtNetwork,
    dtRemovable,
    dtOptical,
    dtRam,
    dtOther
};

struct TCvMount
{
    QString path;
    TCvDriveType type = TCvDriveType::dtOther;
};

class TCvSystemInfo
{
public:
    static QString ProgramFileName();
    static QString UserName();
    // An operating-system account's name, or its number when it has none; the name UserName gives
    // the process's own account.
    static QString AccountName(uid_t account);
    static QString ComputerName();
    // Mount points, root first, then the others in ascending order of their paths.
    static QList<TCvMount> Mounts();
    // The mount point holding path (its "drive"): the longest mount that is a prefix of it.
    static QString MountOf(const QString& path);

    static void SetProgramFileName(const QString& fileName); // empty: the real one again
    static void SetUserName(const QString& userName);
    static void SetComputerName(const QString& computerName);
    static void SetMountsProvider(std::function<QList<TCvMount>()> provider); // empty: /proc/self/mounts

    // Classifies one line of /proc/self/mounts; exposed for tests.
    static TCvDriveType ClassifyMount(const QString& device, const QString& mountPoint, const QString& fsType);
};
