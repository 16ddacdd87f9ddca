/*
 * Lays out and removes a PostgreSQL installation shared by several logins in the handed-over test
 * cluster; every database and role name carries one suffix from TTestCluster::UniqueSuffix, so
 * concurrent tests do not collide. LayOut takes the administrator's recipe from marked sql blocks
 * of the README, with the README's names swapped for the test's, creates the suite as the
 * installer, then adds clerk and administrator logins with employee and user rows, and one
 * outsider role. The destructor drops all of it once LayOut has begun. The helpers that act as a
 * role open a fresh connection per call and report failures as text rather than throwing.
 */
#include "SharedServer.h"

#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvSqlConnector.h"
#include "CvSQLDatabase.h"
#include "CvUniqueID.h"
#include "SuiteInstallation.h"
#include "SuitePasswords.h"
#include "TestCluster.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

// Only names are built here; nothing touches the server until LayOut.
TSharedServerInstallation::TSharedServerInstallation()
    : m_suffix(TTestCluster::UniqueSuffix()), m_database(QStringLiteral("prt_shared_") + m_suffix),
      m_owner(QStringLiteral("prt_owner_") + m_suffix), m_ownerPassword(QStringLiteral("Owner-Secret-") + m_suffix),
      m_clerks(QStringLiteral("prt_clerks_") + m_suffix), m_admins(QStringLiteral("prt_admins_") + m_suffix),
      m_clerkA(QStringLiteral("prt_a_") + m_suffix), m_clerkB(QStringLiteral("prt_b_") + m_suffix),
      m_administrator(QStringLiteral("prt_chief_") + m_suffix), m_outsider(QStringLiteral("prt_out_") + m_suffix)
{
}

TSharedServerInstallation::~TSharedServerInstallation()
{
    // LayOut sets m_created before its first statement, so a layout that failed halfway is still
    // removed.
    if (!m_created)
        return;
    // WITH (FORCE) ends sessions still connected, which DROP DATABASE would otherwise refuse.
    TTestCluster::Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
    // The owner goes last, after the database it owns is gone, since PostgreSQL will not drop a
    // role that still owns objects.
    for (const QString& role : {m_clerkA, m_clerkB, m_administrator, m_outsider, m_admins, m_clerks, m_owner})
        TTestCluster::Exec(QStringLiteral("DROP ROLE IF EXISTS ") + role);
}

QString TSharedServerInstallation::Base(const QString& role, const QString& password) const
{
    return TTestCluster::Base(m_database, role, password);
}

QString TSharedServerInstallation::ConnectionString(const QString& role, const QString& catalog) const
{
    return Base(role) + QStringLiteral(";Initial Catalog=") + catalog;
}

namespace {
const QString kMarker = QStringLiteral("<!-- recipe:cluster-admin %1 -->");

[[noreturn]] void recipeBroken(const QString& why)
{
    // qFatal stops the whole run, naming the README and what no longer matches the recipe.
    qFatal("%s: %s", PR_README_FILE, qPrintable(why));
}

// The lines of the ```sql block that follows the block's marker.
QString recipeBlock(const QString& block)
{
    QFile file(QStringLiteral(PR_README_FILE));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        recipeBroken(file.errorString());
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QString marker = kMarker.arg(block);
    // Every line is scanned rather than stopping at the first match, which is what catches a
    // marker used twice.
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed() != marker)
            continue;
        if (at >= 0)
            recipeBroken(marker + QStringLiteral(" marks two blocks"));
        at = i;
    }
    if (at < 0)
        recipeBroken(marker + QStringLiteral(" is missing"));
    // The opening fence must be the very next line; a blank line between marker and block is
    // fatal.
    if (at + 1 >= lines.size() || lines[at + 1].trimmed() != QLatin1String("```sql"))
        recipeBroken(marker + QStringLiteral(" is not followed by a ```sql block"));
    QStringList sql;
    // Lines up to the first bare ``` are returned; reaching the end of the file without one is
    // fatal.
    for (qsizetype i = at + 2; i < lines.size(); ++i) {
        if (lines[i].trimmed() == QLatin1String("```"))
            return sql.join(QLatin1Char('\n'));
        sql.append(lines[i]);
    }
    // recipeBroken never returns, so the function needs no final return.
    recipeBroken(marker + QStringLiteral(": the block does not end"));
}

// The block's statements as psql would send them: without comments, each ended by ";".
QStringList statementsOf(const QString& sql, const QString& block)
{
    QStringList statements;
    QString statement;
    // The open quote character while inside a string literal, null otherwise; inside one, neither
    // "--" nor ";" is special.
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--")) {
            // A comment up to the end of its line becomes one space so the words on either side
            // stay apart; a comment without a newline ends the scan.
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? sql.size() : end;
            statement.append(QLatin1Char(' '));
            continue;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote closes and reopens the string, which leaves the text unchanged:
            // 'it''s' reads as one literal.
            quote = c;
        } else if (c == QLatin1Char(';')) {
            // simplified() folds line breaks and indentation into single spaces; the ";" itself is
            // dropped.
            statements.append(statement.simplified());
            statement.clear();
            continue;
        }
        statement.append(c);
    }
    // Fatal on an open quote, on text after the last ";", or on a block with no statements, so an
    // empty block is rejected too.
    if (!quote.isNull() || !statement.simplified().isEmpty() || statements.isEmpty())
        recipeBroken(kMarker.arg(block) + QStringLiteral(": the block does not read as statements ending in ';'"));
    return statements;
}

struct TRecipeName
{
    QString Readme; // a pattern
    QString Test;
    bool Required = false; // the block must hold it
};

TRecipeName word(const QString& readme, const QString& test, bool required = false)
{
    // Word boundaries keep a name from matching inside a longer one: \bcorvane\b leaves
    // corvane_clerks alone, since "_" is a word character.
    return {QStringLiteral("\\b%1\\b").arg(readme), test, required};
}

// The names every block may use, in the test's spelling.
QList<TRecipeName> recipeNames(const TSharedServerInstallation::TRecipeNames& names)
{
    return {word(QStringLiteral("permits_owner"), names.Owner), word(QStringLiteral("corvane_clerks"), names.Clerks),
            word(QStringLiteral("corvane_admins"), names.Admins), word(QStringLiteral("corvane"), names.Database)};
}

// The block with the test's names for the README's.
QStringList recipeStatements(const QString& block, const QList<TRecipeName>& names)
{
    QStringList statements = statementsOf(recipeBlock(block), block);
    QStringList missing;
    for (const TRecipeName& name : names) {
        const QRegularExpression readme(name.Readme);
        bool found = false;
        for (QString& statement : statements) {
            // found is checked before the replacement, so a name counts as present when any
            // statement held it.
            found = found || statement.contains(readme);
            // Names are replaced in list order, so the first entry for a README name does the
            // replacing and a later entry for it finds nothing left.
            statement.replace(readme, name.Test);
        }
        if (name.Required && !found)
            missing.append(name.Readme);
    }
    if (!missing.isEmpty())
        recipeBroken(kMarker.arg(block) + QStringLiteral(": the block no longer holds ") +
                     missing.join(QStringLiteral(", ")));
    return statements;
}

QString quoted(const QString& text)
{
    // Doubles each single quote inside the literal: O'Hara becomes 'O''Hara'.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// Matches the README's '...' placeholder password, quotes included; escaping stops the dots from
// matching any character.
const QString kPassword = QRegularExpression::escape(QStringLiteral("'...'"));
} // namespace

QStringList TSharedServerInstallation::ServerRecipe(const TRecipeNames& names)
{
    // The server block must hold every name and the placeholder password, which becomes the
    // owner's quoted password.
    QList<TRecipeName> required = recipeNames(names);
    for (TRecipeName& name : required)
        name.Required = true;
    return recipeStatements(QStringLiteral("server"),
                            required + QList<TRecipeName>{{kPassword, quoted(names.OwnerPassword), true}});
}

QStringList TSharedServerInstallation::DatabaseRecipe(const TRecipeNames& names)
{
    // Only the owner must appear here; its required entry comes first so it both replaces and
    // records the finding, and the later unrequired owner entry finds nothing.
    return recipeStatements(QStringLiteral("suite-database"),
                            QList<TRecipeName>{word(QStringLiteral("permits_owner"), names.Owner, true)} +
                                recipeNames(names));
}

// The README's sample login and its group are required and replaced by this login and group; a
// connection limit or temp_file_limit, when present, is set to the test's constants whatever the
// README shows.
QStringList TSharedServerInstallation::LoginRecipe(const TRecipeNames& names, const QString& login,
                                                   const QString& password, const QString& group)
{
    // An administrator's login is made as a clerk's, in the administrators' group.
    return recipeStatements(
        QStringLiteral("login"),
        QList<TRecipeName>{
            word(QStringLiteral("anna"), login, true),
            word(QStringLiteral("corvane_clerks"), group, true),
            {kPassword, quoted(password), true},
            {QStringLiteral("CONNECTION LIMIT \\d+"), QStringLiteral("CONNECTION LIMIT %1").arg(LoginConnectionLimit)},
            {QStringLiteral("temp_file_limit = '[^']*'"),
             QStringLiteral("temp_file_limit = '%1'").arg(QLatin1String(LoginTempFileLimit))}} +
            recipeNames(names));
}

QString TSharedServerInstallation::RunRecipe(const QStringList& statements, const QString& database)
{
    for (const QString& sql : statements) {
        QString error;
        // Tests laying out their installations at once revoke the same rights of the maintenance
        // database, and the server refuses one of two concurrent changes of a database's rights.
        for (int attempt = 0; attempt < 20; ++attempt) {
            error = TTestCluster::Exec(sql, database);
            // Success or any other error ends the tries at once; at most 20 tries 50 ms apart wait
            // about a second in all.
            if (!error.contains(QLatin1String("tuple concurrently updated")))
                break;
            QThread::msleep(50);
        }
        // The first failing statement stops the recipe; the statements before it stay applied.
        if (!error.isEmpty())
            return QStringLiteral("The README's %1 failed: %2").arg(sql, error);
    }
    return QString();
}

bool TSharedServerInstallation::LayOut()
{
    // Without a handed-over cluster nothing is made and m_created stays false.
    if (!TTestCluster::IsHandedOver()) {
        m_error = QStringLiteral("No PostgreSQL cluster was handed over; run scripts/test.");
        return false;
    }
    // The administrator's recipe, steps 1 and 3, run as the cluster's administrator; setup (step 2)
    // as the owner.
    m_created = true;
    // Each run leaves the recipe's message in m_error, so a false return from LayOut always has
    // its reason there.
    const auto run = [this](const QStringList& statements, const QString& database) {
        m_error = RunRecipe(statements, database);
        return m_error.isEmpty();
    };
    const QString maintenance = QStringLiteral("postgres");
    // The database recipe runs in the new database itself, which the server recipe must therefore
    // have created.
    if (!run(ServerRecipe(Names()), maintenance) || !run(DatabaseRecipe(Names()), m_database))
        return false;
    try {
        // The suite is created between the database recipe and the logins, since the logins' rows
        // go into its EMPMAST.
        Installation().Create();
        // The outsider has no group and no suite user, standing for a cluster role outside the
        // suite.
        const QList<std::tuple<QString, QString, QString>> logins = {
            {m_clerkA, m_clerks, QLatin1String(ClerkAUser)},
            {m_clerkB, m_clerks, QLatin1String(ClerkBUser)},
            {m_administrator, m_admins, QLatin1String(AdministratorUser)},
            {m_outsider, QString(), QString()},
        };
        for (const auto& [login, group, user] : logins) {
            // CREATE ROLE takes no bound parameters, so the password goes into the statement as
            // text.
            if (group.isEmpty()) {
                // Not the suite's: any other role of the cluster.
                if (m_error = TTestCluster::Exec(
                        QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(login, QLatin1String(LoginPassword)));
                    !m_error.isEmpty())
                    return false;
                continue;
            }
            if (!run(LoginRecipe(Names(), login, QLatin1String(LoginPassword), group), maintenance))
                return false;
            // The personnel number ties the employee row to the user row: user X becomes P-X.
            const QString perNo = QStringLiteral("P-") + user;
            OwnerExec(QStringLiteral("EMPMAST"),
                      QStringLiteral("INSERT INTO EMPMAST (UniqueKey, PERNO, FNAME, LNAME, NAME, PrimaryAgency) "
                                     "VALUES (?, ?, 'Pat', ?, ?, 'XY')"),
                      {NewUniqueKey(), perNo, user, QString(user + QStringLiteral(", PAT"))});
            // The user row names its login in DbRole and holds a fixed password hashed by
            // TSuitePasswords::Hash; both rows are written as the owner, each through a fresh
            // connection.
            OwnerExec(
                QStringLiteral("EMPMAST"),
                QStringLiteral("INSERT INTO Users (UniqueKey, UserName, PerNo, WindowsUserName, "
                               "UseWindowsAuthentication, EncryptedPassword, DbRole) VALUES (?, ?, ?, ?, 1, ?, ?)"),
                {NewUniqueKey(), user, perNo, user, TSuitePasswords::Hash(QStringLiteral("PERMITS26")), login});
        }
    } catch (const Exception& error) {
        // Failures thrown by the installation or the owner's inserts end LayOut with their message
        // instead of escaping it.
        m_error = error.Message();
        return false;
    }
    return true;
}

QString TSharedServerInstallation::TryAs(const QString& role, const QString& sql, const QString& catalog) const
{
    QString error;
    // Empty text means the statement ran; the row count is dropped.
    RowsChangedAs(role, sql, catalog, error);
    return error;
}

QString TSharedServerInstallation::TryRolledBackAs(const QString& role, const QString& sql,
                                                   const QString& catalog) const
{
    try {
        // Running the statement inside BEGIN and ROLLBACK on one connection shows whether the role
        // may make the change without keeping it; a failed connection comes back as the
        // exception's message.
        TCvScopedConnection connection(ConnectionString(role, catalog));
        QSqlQuery query(connection.db());
        if (!query.exec(QStringLiteral("BEGIN")))
            return query.lastError().text();
        const QString error = query.exec(sql) ? QString() : query.lastError().text();
        // The rollback runs whether or not the statement failed, and its own result is ignored.
        query.exec(QStringLiteral("ROLLBACK"));
        return error;
    } catch (const Exception& failure) {
        return failure.Message();
    }
}

int TSharedServerInstallation::RowsChangedAs(const QString& role, const QString& sql, const QString& catalog,
                                             QString& error) const
{
    // Cleared first so a success leaves it empty; -1 with error set marks any failure, from
    // connecting or from the statement.
    error.clear();
    try {
        TCvScopedConnection connection(ConnectionString(role, catalog));
        QSqlQuery query(connection.db());
        if (query.exec(sql))
            return query.numRowsAffected();
        error = query.lastError().text();
    } catch (const Exception& failure) {
        error = failure.Message();
    }
    return -1;
}

TSuiteInstallation TSharedServerInstallation::Installation() const
{
    // A new installation object is built on each call from the installer's base and the two group
    // names.
    return TSuiteInstallation(InstallerBase(), m_clerks, m_admins);
}

std::unique_ptr<TCvSQLDatabase> TSharedServerInstallation::ConnectAs(const QString& role, const QString& catalog) const
{
    // Each call makes and connects a new connection that the caller owns.
    auto connection = std::make_unique<TCvSQLDatabase>();
    connection->SetConnectString(ConnectionString(role, catalog));
    connection->Connect();
    return connection;
}

QVariant TSharedServerInstallation::OwnerScalar(const QString& catalog, const QString& sql,
                                                const QVariantList& values) const
{
    // The owner's connection lasts only for this query; the temporary is freed at the end of the
    // statement.
    return QueryScalar(ConnectAs(m_owner, catalog).get(), sql, values);
}

void TSharedServerInstallation::OwnerExec(const QString& catalog, const QString& sql, const QVariantList& values) const
{
    ConnectAs(m_owner, catalog)->ExecSQL(sql, values);
}

QString TSharedServerInstallation::WriteWorkstationSettings(const QString& folder, const QString& role,
                                                            const QString& extraIni) const
{
    const QString settings = QDir(folder).filePath(QStringLiteral("Corvane.Cfg/Corvane.ini"));
    QDir().mkpath(QFileInfo(settings).absolutePath());
    QFile file(settings);
    // Created readable and writable by its owner only, since the connection string holds the
    // role's password.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Exception(QStringLiteral("Cannot write %1.").arg(settings));
    const QString connection = Base(role, QLatin1String(LoginPassword)) + QStringLiteral(";Initial Catalog=CFG");
    // extraIni follows the DataProvider section unchanged, so it may add keys or further sections.
    file.write("[DataProvider]\nConnStr=" + connection.toUtf8() + "\n" + extraIni.toUtf8());
    return settings;
}
