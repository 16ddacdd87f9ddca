/*
 * Parses suite connection strings. Each request scans the ";"-separated name=value pieces again;
 * nothing is cached. Provider maps onto the TCvProvider enum, and the other helpers give the
 * SQLite file name of a catalog and the fixed list of suite catalogs.
 */
#include "CvConnectionString.h"

#include "CvExceptions.h"

#include <QDir>

TCvConnectionString::TCvConnectionString(const QString& text) : m_text(text) {}

QString TCvConnectionString::Value(const QString& name) const
{
    // A value containing ";" would be split here.
    const QStringList pieces = m_text.split(QLatin1Char(';'));
    for (const QString& piece : pieces) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        // Names are trimmed and compared without regard to case, and the first match wins. A piece
        // without "=" is skipped. Example: in "Provider = SQLite ;Data Source=/data", Value("data
        // source") gives "/data". A missing name gives a null QString.
        if (eq >= 0 && piece.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return piece.mid(eq + 1).trimmed();
    }
    return QString();
}

TCvProvider TCvConnectionString::Provider() const
{
    const QString provider = Value(QStringLiteral("Provider"));
    if (provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        return TCvProvider::SQLite;
    if (provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        return TCvProvider::PostgreSQL;
    // Only a provider that is neither SQLite nor PostgreSQL reaches this point; an empty or absent
    // one gets its own message.
    if (provider.isEmpty())
        throw EDatabaseError(QStringLiteral("The connection string names no provider. Supported providers are "
                                            "SQLite and PostgreSQL."));
    throw EDatabaseError(
        QStringLiteral("Unknown provider '%1'. Supported providers are SQLite and PostgreSQL.").arg(provider));
}

QString TCvConnectionString::SQLiteFileName(const QString& folder, const QString& catalog)
{
    // The catalog is lower-cased: "EMPMAST" in folder "/srv/data" gives "/srv/data/empmast.db".
    return QDir(folder).filePath(catalog.toLower() + QStringLiteral(".db"));
}

QStringList TCvConnectionString::SuiteCatalogs()
{
    return {QStringLiteral("CFG"),       QStringLiteral("USERACCESS"), QStringLiteral("EMPMAST"),
            QStringLiteral("MNI"),       QStringLiteral("MBI"),        QStringLiteral("PERMITS"),
            QStringLiteral("CAD"),       QStringLiteral("ARREST"),     QStringLiteral("OFFENSE"),
            QStringLiteral("FLEETMGMT"), QStringLiteral("PEVRA_WEB")};
}
