/*
 * Makes an operating-system account with a group of its own using the system's groupadd, useradd,
 * userdel and groupdel commands, and runs commands as that account through runuser. The name joins
 * the tag to the process id, so two test processes using one tag get different accounts; the
 * group's name is the account's name with "g" appended.
 */
#include "TestAccount.h"

#include <grp.h>
#include <pwd.h>
#include <QCoreApplication>
#include <QProcess>

TTestAccount::TTestAccount(const QString& tag)
    : m_name(QStringLiteral("prt%1%2").arg(tag).arg(QCoreApplication::applicationPid()))
{
    // && stops at the first nonzero exit, so useradd runs only after groupadd succeeded, and it
    // makes that new group the account's primary group.
    m_made = QProcess::execute(QStringLiteral("groupadd"), {Group()}) == 0 &&
             QProcess::execute(QStringLiteral("useradd"),
                               {QStringLiteral("--no-create-home"), QStringLiteral("--gid"), Group(), m_name}) == 0;
}

TTestAccount::~TTestAccount()
{
    // Both deletions run even when Made() is false; the user goes first, because groupdel refuses
    // to remove a group that is still a user's primary group.
    QProcess::execute(QStringLiteral("userdel"), {m_name});
    QProcess::execute(QStringLiteral("groupdel"), {Group()});
}

uid_t TTestAccount::Uid() const
{
    const passwd* entry = getpwnam(qPrintable(m_name));
    return entry ? entry->pw_uid : uid_t(-1);
}

gid_t TTestAccount::Gid() const
{
    const group* entry = getgrnam(qPrintable(Group()));
    return entry ? entry->gr_gid : gid_t(-1);
}

QStringList TTestAccount::RunAs() const
{
    return {QStringLiteral("runuser"), QStringLiteral("-u"), m_name, QStringLiteral("--")};
}

int TTestAccount::Run(const QString& script) const
{
    const QStringList command = RunAs() + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), script};
    // The script reaches sh as a single argument, so it is not split again before the shell reads
    // it.
    return QProcess::execute(command.first(), command.mid(1));
}
