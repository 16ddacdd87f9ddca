// Another workstation in a process of its own, so tests can see its locks and work, and kill it.
// Usage: lock-helper <connection string> <table> <UniqueKey> [browse]
// Opens the row and edits it (taking its lock), unless "browse" is given, and prints "LOCKED" (or
// "REFUSED <message>", or "OPEN" when browsing). Then obeys lines on standard input, answering
// each with one line ("ERROR <message>" when it fails):
//   set <field> <value>   sets a field of the edit             -> SET
//   edit                  edits the row                         -> LOCKED
//   post / cancel         posts or cancels the edit             -> POSTED / CANCELLED
//   hold                  a write transaction holding the row   -> HOLDING
//   release               rolls that transaction back           -> RELEASED
//   later <ms> <sql>      after <ms> milliseconds, runs <sql> in that transaction, waiting for
//                         whoever holds what it needs           -> DONE
//   bump <field> <times>  edits, adds 1 to the field and posts, <times> times, waiting out
//                         others' locks                         -> BUMPED
//   exit                  ends the process
// Or: lock-helper file-lock <lock folder> <lock name>
// Takes an SQLite lock file as this account's program would, prints "TAKEN", "HELD" or
// "REFUSED <message>", and ends, releasing it.
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvRecordLocks.h"
#include "CvSQLDatabase.h"

#include <cstdio>
#include <iostream>
#include <QCoreApplication>
#include <QThread>
#include <string>

namespace {
void answer(const QString& line)
{
    QString text = line;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("%s\n", qUtf8Printable(text));
    std::fflush(stdout);
}
// Another program's lock is waited out; any other failure ends the run.
void bump(TCvMSQuery& query, const QString& field, int times)
{
    for (int done = 0; done < times; ++done) {
        for (;;) {
            try {
                query.Edit();
                break;
            } catch (const ECvDBLockError&) {
                QThread::yieldCurrentThread();
            }
        }
        query.FieldByName(field).SetAsInteger(query.FieldByName(field).AsInteger() + 1);
        query.Post();
    }
}

int takeFileLock(const QString& folder, const QString& lockName)
{
    try {
        TCvFileRecordLocks locks(folder);
        const bool taken = locks.TryAcquire(lockName, TCvLockHolder::ForThisProcess(QStringLiteral("PERMITS"),
                                                                                    QStringLiteral("Permits"),
                                                                                    QStringLiteral("key1")));
        answer(taken ? QStringLiteral("TAKEN") : QStringLiteral("HELD"));
    } catch (const Exception& refused) {
        answer(QStringLiteral("REFUSED ") + refused.Message());
    }
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("file-lock"))
        return takeFileLock(args[2], args[3]);
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr, "usage: lock-helper <connection string> <table> <UniqueKey> [browse]\n");
        return 2;
    }
    try {
        TCvSQLDatabase db;
        db.SetConnectString(args[1]);
        db.Connect();
        TCvMSQuery query;
        query.setObjectName(QStringLiteral("qryHelper"));
        query.SetConnection(&db);
        query.SetSQLText(QStringLiteral("SELECT * FROM ") + args[2] + QStringLiteral(" WHERE UniqueKey = :Key"));
        query.ParamByName(QStringLiteral("Key")).Value = args[3];
        query.Open();
        if (args.size() == 5) {
            answer(QStringLiteral("OPEN"));
        } else {
            try {
                query.Edit();
            } catch (const ECvDBLockError& refused) {
                answer(QStringLiteral("REFUSED ") + refused.Message());
                return 3;
            }
            answer(QStringLiteral("LOCKED"));
        }
        std::string input;
        while (std::getline(std::cin, input)) {
            const QString line = QString::fromStdString(input);
            const QString command = line.section(QLatin1Char(' '), 0, 0);
            if (command == QLatin1String("exit"))
                break;
            try {
                if (command == QLatin1String("set")) {
                    query.FieldByName(line.section(QLatin1Char(' '), 1, 1)).SetValue(line.section(QLatin1Char(' '), 2));
                    answer(QStringLiteral("SET"));
                } else if (command == QLatin1String("edit")) {
                    query.Edit();
                    answer(QStringLiteral("LOCKED"));
                } else if (command == QLatin1String("post")) {
                    query.Post();
                    answer(QStringLiteral("POSTED"));
                } else if (command == QLatin1String("cancel")) {
                    query.Cancel();
                    answer(QStringLiteral("CANCELLED"));
                } else if (command == QLatin1String("hold")) {
                    db.StartTransaction();
                    db.ExecSQL(QStringLiteral("UPDATE ") + args[2] +
                                   QStringLiteral(" SET UniqueKey = UniqueKey WHERE UniqueKey = ?"),
                               {args[3]});
                    answer(QStringLiteral("HOLDING"));
                } else if (command == QLatin1String("later")) {
                    QThread::msleep(line.section(QLatin1Char(' '), 1, 1).toULong());
                    db.ExecSQL(line.section(QLatin1Char(' '), 2));
                    answer(QStringLiteral("DONE"));
                } else if (command == QLatin1String("bump")) {
                    bump(query, line.section(QLatin1Char(' '), 1, 1), line.section(QLatin1Char(' '), 2, 2).toInt());
                    answer(QStringLiteral("BUMPED"));
                } else if (command == QLatin1String("release")) {
                    db.Rollback();
                    answer(QStringLiteral("RELEASED"));
                } else {
                    answer(QStringLiteral("ERROR unknown command"));
                }
            } catch (const Exception& error) {
                answer(QStringLiteral("ERROR ") + error.Message());
            }
        }
    } catch (const Exception& error) {
        std::fprintf(stderr, "lock-helper: %s\n", qUtf8Printable(error.Message()));
        return 1;
    }
    return 0;
}
