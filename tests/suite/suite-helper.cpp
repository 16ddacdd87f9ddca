// Does suite work in a process of its own, so that tests can run several "workstations" at once.
// Usage: suite-helper <action> <arguments...>; run it without arguments for the list of actions.
// Exit code 0 on success, 1 when the work failed, 2 for a wrong call.
#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "CvStoredRoutines.h"
#include "SuiteRoutines.h"

#include <cstdio>
#include <functional>
#include <QCoreApplication>
#include <QMap>
#include <QStringList>

namespace {
struct Action
{
    QString arguments;
    std::function<int(const QStringList&)> run;
};

// Opens a suite connection for the length of one action.
class HelperConnection
{
public:
    explicit HelperConnection(const QString& connectionString)
        : m_name(TCvSqlConnector::UniqueConnectionName(QStringLiteral("suite-helper")))
    {
        m_db = TCvSqlConnector::Open(connectionString, m_name);
    }
    ~HelperConnection()
    {
        m_db = QSqlDatabase();
        TCvSqlConnector::Close(m_name);
    }
    HelperConnection(const HelperConnection&) = delete;
    HelperConnection& operator=(const HelperConnection&) = delete;
    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// nextnumbers <connection string> <count> <agency> <number type>: takes count next numbers through
// cvsp_GetNextNumber and prints them one per line.
int nextNumbers(const QStringList& args)
{
    bool isNumber = false;
    const int count = args.value(1).toInt(&isNumber);
    if (args.size() != 4 || !isNumber || count < 0) {
        std::fprintf(stderr, "suite-helper nextnumbers: expected <connection string> <count> <agency> <number type>\n");
        return 2;
    }
    HelperConnection connection(args.at(0));
    for (int i = 0; i < count; ++i) {
        QVariantMap params{{QStringLiteral("NumberType"), args.at(3)},
                           {QStringLiteral("Agency"), args.at(2)},
                           {QStringLiteral("ServerKey"), QString()},
                           {QStringLiteral("NextNumber"), QString()}};
        const int code =
            TCvStoredRoutines::Call(QStringLiteral("cvsp_GetNextNumber;1"), connection.db(), params).toInt();
        if (code != 0) {
            std::fprintf(stderr, "suite-helper nextnumbers: code %d, %s\n", code,
                         qUtf8Printable(params.value(QStringLiteral("NextNumber")).toString()));
            return 1;
        }
        std::printf("%s\n", qUtf8Printable(params.value(QStringLiteral("NextNumber")).toString()));
    }
    std::fflush(stdout);
    return 0;
}

const QMap<QString, Action>& actions()
{
    static const QMap<QString, Action> all{
        {QStringLiteral("nextnumbers"),
         {QStringLiteral("<connection string> <count> <agency> <number type>"), nextNumbers}},
    };
    return all;
}

int usage()
{
    std::fprintf(stderr, "usage:\n");
    for (auto it = actions().cbegin(); it != actions().cend(); ++it)
        std::fprintf(stderr, "  suite-helper %s %s\n", qUtf8Printable(it.key()), qUtf8Printable(it->arguments));
    return 2;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TSuiteRoutines::RegisterAll();
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || !actions().contains(args.first()))
        return usage();
    const Action action = actions().value(args.takeFirst());
    try {
        return action.run(args);
    } catch (const Exception& error) {
        std::fprintf(stderr, "suite-helper: %s\n", qUtf8Printable(error.Message()));
        return 1;
    }
}
