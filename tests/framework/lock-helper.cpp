// Holds a record lock in a process of its own, so tests can see another workstation's lock and
// kill its holder. Usage: lock-helper <connection string> <table> <UniqueKey>
// Prints "LOCKED" (or "REFUSED <message>") and then obeys lines on standard input:
// "post" posts the edit (releasing the lock), "exit" ends the process.
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: lock-helper <connection string> <table> <UniqueKey>\n");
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
        try {
            query.Edit();
        } catch (const ECvDBLockError& refused) {
            std::printf("REFUSED %s\n", qUtf8Printable(refused.Message()));
            std::fflush(stdout);
            return 3;
        }
        std::printf("LOCKED\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "post") {
                query.Post();
                std::printf("POSTED\n");
                std::fflush(stdout);
            } else if (line == "exit") {
                break;
            }
        }
    } catch (const Exception& error) {
        std::fprintf(stderr, "lock-helper: %s\n", qUtf8Printable(error.Message()));
        return 1;
    }
    return 0;
}
