#pragma once

#include <exception>
#include <QByteArray>
#include <QDateTime>
#include <QString>

// The exception hierarchy of the program. Each class knows its own name, so the top-level
// handler and the crash report can say what went wrong as the user sees it.
class Exception : public std::exception
{
public:
    explicit Exception(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}
    const QString& Message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    // A routine that passes an error on adds where it happened as a further line.
    void AddContext(const QString& line)
    {
        m_message += QStringLiteral("\r\n") + line;
        m_utf8 = m_message.toUtf8();
    }

private:
    QString m_message;
    QByteArray m_utf8;
};

#define PR_DECLARE_EXCEPTION(Name, Base)                                                                               \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        QString ClassName() const override { return QStringLiteral(#Name); }                                           \
    };

PR_DECLARE_EXCEPTION(EIniFileException, Exception)
// An error of the database, with the code the database gave it (PostgreSQL's SQLSTATE, SQLite's
// result code) where one came with it, so that whoever catches it tells the failure by its code.
class EDatabaseError : public Exception
{
public:
    explicit EDatabaseError(const QString& message, const QString& errorCode = QString())
        : Exception(message), m_errorCode(errorCode)
    {
    }
    QString ClassName() const override { return QStringLiteral("EDatabaseError"); }
    const QString& ErrorCode() const { return m_errorCode; }

private:
    QString m_errorCode;
};
PR_DECLARE_EXCEPTION(EDBEditError, Exception)
PR_DECLARE_EXCEPTION(EConvertError, Exception)
// The server session went away or stopped answering; the work in hand was not saved.
PR_DECLARE_EXCEPTION(ECvConnectionLost, EDatabaseError)
// The row an edit began on is no longer in the database: someone else deleted it since it was read.
PR_DECLARE_EXCEPTION(ECvRecordDeleted, EDatabaseError)
// The database would not do what was asked, for a reason that is no fault of the program: a right
// the login lacks, a full server, a missing table, a read-only file, the encryption the
// workstation asks for, a statement cut at its time-out. Thrown where the error's code says so;
// its message says what happened and what to do (TCvServerMessages).
PR_DECLARE_EXCEPTION(ECvServerRefusal, EDatabaseError)
PR_DECLARE_EXCEPTION(ERangeError, Exception)
// Something in the SQLite data folder stands where one of the installation's files belongs that the
// installation did not make (a link, a FIFO, a second name, another account's file); its message
// names it and its owner for the administrator. A plain message, as for any file the program
// could not use.
PR_DECLARE_EXCEPTION(ECvPlantedFile, Exception)

// A record lock refused because someone else holds it; names the holder where it could be read.
class ECvDBLockError : public EDatabaseError
{
public:
    explicit ECvDBLockError(const QString& message, const QString& databaseName = QString(),
                            const QString& tableName = QString(), const QString& uniqueKey = QString(),
                            const QString& computerName = QString(), const QString& userName = QString(),
                            const QString& programName = QString(), const QDateTime& timeLocked = QDateTime())
        : EDatabaseError(message), DatabaseName(databaseName), TableName(tableName), UniqueKey(uniqueKey),
          ComputerName(computerName), UserName(userName), ProgramName(programName), TimeLocked(timeLocked)
    {
    }
    QString ClassName() const override { return QStringLiteral("ECvDBLockError"); }

    const QString DatabaseName;
    const QString TableName;
    const QString UniqueKey;
    const QString ComputerName;
    const QString UserName;
    const QString ProgramName;
    const QDateTime TimeLocked;
};
