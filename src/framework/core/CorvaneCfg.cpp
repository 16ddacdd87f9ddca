/*
 * Finds and reads the suite's settings file and builds the connection strings handed to each
 * program. TCorvaneIni decides whether the installation is mobile, locates the settings file by a
 * fixed search order, and ReadSettings copies its paths, paging flag, server key and connection
 * string into members. Two flags gate this: with OverrideSettings set nothing is read and the
 * setters may be used; with OverrideIniFileName set the file is chosen through SetCorvaneIni
 * instead of searched for. Connection strings are merged piece by piece by
 * ApplyConnectionStringOverlay, which the per-program getters use together with WithLoginOf.
 */
#include "CorvaneCfg.h"

#include "CvExceptions.h"
#include "CvIniFile.h"
#include "CvPaths.h"
#include "CvSystemInfo.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Found beside the program, it marks a mobile installation and serves as the settings file itself.
const QString kMobileFile = QStringLiteral("Brintel.ini");
const QString kSettingsFolder = QStringLiteral("Corvane.Cfg");
const QString kSettingsFile = kSettingsFolder + QStringLiteral("/Corvane.ini");
// What setup writes: the libraries lie in <root>/Lib, beside the settings folder.
const QString kLayoutLibPath = QStringLiteral("..\\Lib");

QString programFolder()
{
    const QString program = TCvSystemInfo::ProgramFileName();
    return CvPaths::IncludeTrailingDelimiter(QFileInfo(program).absolutePath().trimmed());
}

// A trailing separator adds no piece: "A=1;B=2;" gives two pieces and ";" gives one empty piece.
QStringList splitPieces(const QString& text)
{
    QStringList pieces = text.split(QLatin1Char(';'));
    if (pieces.size() > 1 && text.endsWith(QLatin1Char(';')))
        pieces.removeLast();
    return pieces;
}

// The text before the first "="; a piece without "=" has an empty name.
QString nameOf(const QString& piece)
{
    const qsizetype eq = piece.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : piece.left(eq);
}

// Like a string list's name lookup: only pieces that hold "=" have a name.
qsizetype indexOfName(const QStringList& pieces, const QString& name)
{
    // The first matching piece wins, with case ignored, so "user id=x" is found under "User ID".
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const qsizetype eq = pieces[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && pieces[i].left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
} // namespace

TCorvaneIni::TCorvaneIni(QObject* parent, bool loadNow) : QObject(parent)
{
    // With loadNow false the members keep their defaults until Loaded is called.
    if (loadNow)
        Loaded();
}

void TCorvaneIni::Loaded()
{
    // The mobile flag is worked out before the file is located, and ReadSettings comes last.
    if (!m_overrideSettings)
        ComputeIsMobile();
    if (!m_overrideIniFileName)
        m_corvaneIni = LocateSettingsFile(TCvSystemInfo::ProgramFileName());
    ReadSettings();
}

void TCorvaneIni::ComputeIsMobile()
{
    m_isMobile = !CvPaths::FindNoCase(programFolder() + kMobileFile).isEmpty();
}

QString TCorvaneIni::LocateSettingsFile(const QString& programFileName)
{
    const QString folder = CvPaths::IncludeTrailingDelimiter(
        CvPaths::ToLinuxSeparators(QFileInfo(programFileName).absolutePath().trimmed()));

    if (const QString mobile = CvPaths::FindNoCase(folder + kMobileFile); !mobile.isEmpty())
        return mobile;

    // The path is searched in upper case; when the application folder name is missing or starts
    // the path, the settings file is looked for under the current directory.
    const qsizetype cut = folder.toUpper().indexOf(QLatin1String("CORVANE.APP"));
    const QString kept = cut < 0 ? QString() : folder.left(cut);
    const QString candidate = kept.isEmpty() ? QDir::current().filePath(kSettingsFile) : kept + kSettingsFile;
    if (const QString found = CvPaths::FindNoCase(candidate); !found.isEmpty())
        return found;

    // Next the settings path at the root of the program's own mount.
    const QString programDrive = CvPaths::IncludeTrailingDelimiter(TCvSystemInfo::MountOf(programFileName));
    if (const QString found = CvPaths::FindNoCase(programDrive + kSettingsFile); !found.isEmpty())
        return found;

    // Then each fixed or network mount in turn; if none holds the file, the search raises.
    for (const TCvMount& mount : TCvSystemInfo::Mounts()) {
        if (mount.type != TCvDriveType::dtFixed && mount.type != TCvDriveType::dtNetwork)
            continue;
        const QString found = CvPaths::FindNoCase(CvPaths::IncludeTrailingDelimiter(mount.path) + kSettingsFile);
        if (!found.isEmpty())
            return found;
    }
    throw EIniFileException(QStringLiteral("Corvane.ini not found."));
}

void TCorvaneIni::ReadSettings()
{
    if (m_overrideSettings)
        return;
    if (!QFileInfo::exists(m_corvaneIni)) {
        // The mobile file gets its own message.
        if (QFileInfo(m_corvaneIni).fileName().compare(kMobileFile, Qt::CaseInsensitive) == 0)
            throw EIniFileException(QStringLiteral("Brintel.ini not found"));
        throw EIniFileException(QStringLiteral("File not found: '%1'").arg(m_corvaneIni));
    }
    const TCvIniFile ini(m_corvaneIni);
    // Empty for the mobile file or a file outside a settings folder, in which case paths are read
    // as written.
    const QString root = InstallationRoot(m_corvaneIni);
    // A workstation's file may hold its connection alone: the folders are then the installation's own.
    const auto readPath = [&](const QString& key, const QString& layoutDefault) {
        // For example, with root "/srv/inst/" and no HelpPath key, the help path is
        // "/srv/inst/Help".
        if (root.isEmpty() || ini.ValueExists(QStringLiteral("Paths"), key))
            return ini.ReadString(QStringLiteral("Paths"), key);
        return layoutDefault;
    };
    m_helpFilePath = readPath(QStringLiteral("HelpPath"), root + QStringLiteral("Help"));
    // The log path has no layout default.
    m_logFilePath = ini.ReadString(QStringLiteral("Paths"), QStringLiteral("LogPath"));
    m_pagingEnabled = ini.ReadBool(QStringLiteral("Paging"), QStringLiteral("Enabled"), false);
    m_serverKey = ini.ReadString(QStringLiteral("Server"), QStringLiteral("ServerKey"));
    m_libPathUnexpanded = readPath(QStringLiteral("LibPath"), kLayoutLibPath);
    m_connectionString = ini.ReadString(QStringLiteral("DataProvider"), QStringLiteral("ConnStr"));
    // The earlier members are already assigned when this raises.
    if (m_connectionString.isEmpty())
        throw EIniFileException(QStringLiteral("Database connection information not found in ") + m_corvaneIni +
                                QStringLiteral(" (DataProvider.ConnStr)"));
}

void TCorvaneIni::RequireOverrideSettings(const char* property) const
{
    if (!m_overrideSettings)
        throw Exception(QStringLiteral("Cannot set %1 when OverrideSettings is False").arg(QLatin1String(property)));
}

// Turning the flag off searches for the file again and rereads it; turning it on keeps the current
// file until SetCorvaneIni.
void TCorvaneIni::SetOverrideIniFileName(bool value)
{
    m_overrideIniFileName = value;
    if (!m_overrideSettings)
        ComputeIsMobile();
    if (!value) {
        m_corvaneIni = LocateSettingsFile(TCvSystemInfo::ProgramFileName());
        ReadSettings();
    }
}

// Turning the override off rereads the current file; turning it on keeps the values already held.
void TCorvaneIni::SetOverrideSettings(bool value)
{
    m_overrideSettings = value;
    if (!value)
        ReadSettings();
}

void TCorvaneIni::SetCorvaneIni(const QString& fileName)
{
    if (!m_overrideIniFileName)
        throw Exception(QStringLiteral("Cannot set CorvaneIni when OverrideIniFileName is False"));
    // The file must exist before it replaces the current one, so a failure leaves the previous
    // file in place.
    if (!QFileInfo::exists(fileName))
        throw EIniFileException(QStringLiteral("File not found: '%1'").arg(fileName));
    m_corvaneIni = fileName;
    ReadSettings();
}

QString TCorvaneIni::ConnectionString() const
{
    // The overlay is applied on each read; the stored string itself is never changed.
    return ApplyConnectionStringOverlay(m_connectionString, m_connectionStringOverlay);
}

void TCorvaneIni::SetConnectionString(const QString& value)
{
    RequireOverrideSettings("ConnectionString");
    m_connectionString = value;
}

void TCorvaneIni::SetIsMobile(bool value)
{
    RequireOverrideSettings("IsMobile");
    m_isMobile = value;
}

void TCorvaneIni::SetPagingEnabled(bool value)
{
    RequireOverrideSettings("PagingEnabled");
    m_pagingEnabled = value;
}

void TCorvaneIni::SetHelpFilePath(const QString& value)
{
    RequireOverrideSettings("HelpFilePath");
    m_helpFilePath = value;
}

void TCorvaneIni::SetLogFilePath(const QString& value)
{
    RequireOverrideSettings("LogFilePath");
    m_logFilePath = value;
}

void TCorvaneIni::SetServerKey(const QString& value)
{
    RequireOverrideSettings("ServerKey");
    m_serverKey = value;
}

void TCorvaneIni::SetLibPathUnexpanded(const QString& value)
{
    RequireOverrideSettings("LibPathUnexpanded");
    m_libPathUnexpanded = value;
}

// Example: "Server=s;Integrated Security=SSPI" under "Integrated Security=;User ID=u;Password="
// gives "Server=s;User ID=u".
QString TCorvaneIni::ApplyConnectionStringOverlay(const QString& original, const QString& overlay)
{
    QStringList result = splitPieces(original);
    const QStringList pieces = splitPieces(overlay);
    for (const QString& piece : pieces) {
        const QString name = nameOf(piece);
        // The value always comes from the first overlay piece of that name, so a later duplicate
        // repeats the first one's value.
        const qsizetype source = indexOfName(pieces, name);
        const QString value = source < 0 ? QString() : pieces[source].mid(pieces[source].indexOf(QLatin1Char('=')) + 1);
        const qsizetype target = indexOfName(result, name);
        if (!value.isEmpty()) {
            const QString rewritten = name + QLatin1Char('=') + value;
            if (target >= 0)
                result[target] = rewritten;
            else
                result.append(rewritten);
        } else if (target >= 0) {
            // An empty value removes only the first matching piece.
            result.removeAt(target);
        }
    }
    return result.join(QLatin1Char(';'));
}

QString TCorvaneIni::WithLoginOf(const QString& connectionString, const QString& loginSource)
{
    const QStringList source = splitPieces(loginSource);
    QStringList login;
    for (const QString& name :
         {QStringLiteral("User ID"), QStringLiteral("Password"), QStringLiteral("Integrated Security"),
          QStringLiteral("SSL Mode"), QStringLiteral("SSL Root Cert")}) {
        const qsizetype index = indexOfName(source, name);
        // A login key absent from loginSource becomes "name=", which removes that key from the
        // target string.
        login.append(index < 0 ? name + QLatin1Char('=') : source[index]);
    }
    return ApplyConnectionStringOverlay(connectionString, login.join(QLatin1Char(';')));
}

QString TCorvaneIni::InstallationRoot(const QString& settingsFile)
{
    const QFileInfo file(settingsFile);
    const QFileInfo folder(file.absolutePath());
    if (file.fileName().compare(kMobileFile, Qt::CaseInsensitive) == 0 ||
        folder.fileName().compare(kSettingsFolder, Qt::CaseInsensitive) != 0)
        return QString();
    // For example "/srv/inst/<settings folder>/x.ini" gives "/srv/inst/".
    return CvPaths::IncludeTrailingDelimiter(folder.absolutePath());
}

QString TCorvaneIni::ExpandLibPath(const QString& libPath, const QString& settingsFile)
{
    const bool networkShare = libPath.startsWith(QLatin1String("\\\\")) || libPath.startsWith(QLatin1String("//"));
    const bool drivePath = libPath.size() >= 2 && libPath[1] == QLatin1Char(':');
    // Network shares and drive-letter paths are returned unchanged.
    if (libPath.size() >= 2 && (networkShare || drivePath))
        return libPath;
    if (libPath.startsWith(QLatin1Char('/'))) // already absolute on this system
        return libPath;
    if (libPath.startsWith(QLatin1Char('\\'))) { // from the root of the settings file's drive
        const QString drive = TCvSystemInfo::MountOf(settingsFile);
        return QDir::cleanPath(drive + CvPaths::ToLinuxSeparators(libPath));
    }
    const QString folder = QFileInfo(settingsFile).absolutePath();
    // For example the layout default "..\\Lib" beside "/srv/inst/<settings folder>/x.ini" becomes
    // "/srv/inst/Lib".
    return QDir::cleanPath(QDir(folder).absoluteFilePath(CvPaths::ToLinuxSeparators(libPath)));
}

QString TCvCustomConfigInfo::GetConnectString(const QString& programId)
{
    const QString base = ConnectionString();
    // Without a base connection string or a program id there is nothing to build.
    if (base.isEmpty() || programId.isEmpty())
        return QString();
    const QString value = LookupProgramValue(programId, QStringLiteral("ConnString"), base);
    // The program's string first takes the base string's login, then the overlay goes on top, so
    // the overlay wins over both.
    return value.isEmpty() ? QString()
                           : ApplyConnectionStringOverlay(WithLoginOf(value, base), ConnectionStringOverlay());
}

QString TCvCustomConfigInfo::GetHelpPath(const QString& programId)
{
    // Needs a base connection string, like GetConnectString; HelpFilePath is passed as the
    // default.
    if (ConnectionString().isEmpty() || programId.isEmpty())
        return QString();
    return LookupProgramValue(programId, QStringLiteral("HelpFile"), HelpFilePath());
}

QString TCvCustomConfigInfo::GetLogPath(const QString& programId)
{
    // Same guard as GetHelpPath, with LogFilePath passed as the default.
    if (ConnectionString().isEmpty() || programId.isEmpty())
        return QString();
    return LookupProgramValue(programId, QStringLiteral("LogFile"), LogFilePath());
}
