#pragma once

#include <QString>
#include <QStringList>
#include <QtTest>
#include <sys/types.h>
#include <unistd.h>

// A test of what other operating-system accounts can do needs root. Elsewhere it skips; CI runs
// the tests as root, where a skip would only hide that the test never ran, so there it fails.
#define PR_REQUIRE_ROOT(why)                                                                                           \
    do {                                                                                                               \
        if (geteuid() != 0) {                                                                                          \
            if (!qEnvironmentVariableIsEmpty("CI"))                                                                    \
                QFAIL(why ", and CI runs the tests as root");                                                          \
            QSKIP(why " (CI runs the tests as root)");                                                                 \
        }                                                                                                              \
    } while (false)

// An operating-system account with a group of its own, made for one test and removed when the
// object goes. Needs root (PR_REQUIRE_ROOT first).
class TTestAccount
{
public:
    // tag: a few letters telling the test's accounts apart.
    explicit TTestAccount(const QString& tag);
    ~TTestAccount();
    TTestAccount(const TTestAccount&) = delete;
    TTestAccount& operator=(const TTestAccount&) = delete;

    // False when the account could not be made.
    bool Made() const { return m_made; }
    QString Name() const { return m_name; }
    QString Group() const { return m_name + QStringLiteral("g"); }
    uid_t Uid() const;
    gid_t Gid() const;
    // The command line that runs a program as the account: append the program and its arguments.
    QStringList RunAs() const;
    // Runs a shell script as the account; its exit code.
    int Run(const QString& script) const;

private:
    QString m_name;
    bool m_made = false;
};
