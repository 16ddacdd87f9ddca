/*
 * Reads an INI text once into a hash from lower-cased section name to that section's entries in
 * file order, and answers every lookup from that hash. The file constructor strips a UTF-8 byte
 * order mark, decodes the bytes, may log a permission warning, then hands the text to Parse;
 * FromText parses a string directly. Readers lower-case the section, compare keys without case and
 * return the first match, and the typed readers go through ReadString, so a missing or unparsable
 * value gives the caller's default.
 */
#include "CvIniFile.h"

#include "CvExceptions.h"

#include <QFile>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>
#include <sys/stat.h>

namespace {
// A file that holds a password must stay the workstation's own; saying so on screen would only
// show the password's whereabouts to whoever sits there, so the warning goes to the log.
void warnWhenOthersMayRead(const QFile& file, const QString& text)
{
    struct stat info
    {
    };
    // Nothing is logged when fstat fails, when neither group nor others may read the file, or when
    // the text never mentions a password in any case.
    if (::fstat(file.handle(), &info) != 0 || (info.st_mode & (S_IROTH | S_IRGRP)) == 0 ||
        !text.contains(QLatin1String("password"), Qt::CaseInsensitive))
        return;
    // The set is shared by every reader in the process, so the mutex guards it and each file name
    // is warned about at most once.
    static QMutex mutex;
    static QSet<QString> warned;
    const QMutexLocker locker(&mutex);
    if (warned.contains(file.fileName()))
        return;
    warned.insert(file.fileName());
    qWarning("%s may hold a password and can be read by %s; make it readable by its owner only (chmod 600).",
             qUtf8Printable(file.fileName()),
             (info.st_mode & S_IROTH) != 0 ? "every account of this computer" : "the accounts of its group");
}
} // namespace

TCvIniFile::TCvIniFile(const QString& fileName) : m_fileName(fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EIniFileException(
            QStringLiteral("Cannot read the settings file '%1': %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Latin-1 maps every byte to one character, so this fallback cannot fail; bytes that were not
    // valid UTF-8 are read one character per byte.
    if (utf8.hasError()) // files written on Windows are often in the ANSI code page
        text = QString::fromLatin1(bytes);
    warnWhenOthersMayRead(file, text);
    Parse(text);
}

TCvIniFile TCvIniFile::FromText(const QString& text)
{
    TCvIniFile ini;
    ini.Parse(text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text);
    return ini;
}

void TCvIniFile::Parse(const QString& text)
{
    // Stays null until the first section header, so key lines above any header are dropped.
    QList<Entry>* section = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed(); // also drops the CR of CRLF line ends
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // operator[] creates the section or returns the existing one, so a header that repeats
            // in any case appends to the earlier entries: [Main] and a later [MAIN] share one
            // list.
            section = &m_sections[line.mid(1, line.size() - 2).trimmed().toLower()];
            continue;
        }
        if (!section)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without '=' (-1) or starting with it (0) is no key; only the first '=' splits, so
        // 'Conn=a=b' gives key Conn and value a=b.
        if (eq <= 0)
            continue;
        // Duplicate keys are all kept; readers stop at the first, so the earliest value wins.
        section->append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
}

bool TCvIniFile::SectionExists(const QString& section) const
{
    return m_sections.contains(section.toLower());
}

bool TCvIniFile::ValueExists(const QString& section, const QString& key) const
{
    const auto it = m_sections.constFind(section.toLower());
    if (it == m_sections.constEnd())
        return false;
    for (const Entry& entry : *it)
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TCvIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const auto it = m_sections.constFind(section.toLower());
    if (it == m_sections.constEnd())
        return defaultValue;
    for (const Entry& entry : *it)
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return entry.value;
    return defaultValue;
}

int TCvIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    const int value = ReadString(section, key).toInt(&ok);
    return ok ? value : defaultValue;
}

bool TCvIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    bool ok = false;
    const int value = ReadString(section, key).toInt(&ok);
    return ok ? value != 0 : defaultValue;
}

QStringList TCvIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    // value() returns an empty list for an unknown section, so the result is then empty rather
    // than an error.
    for (const Entry& entry : m_sections.value(section.toLower()))
        keys.append(entry.key);
    return keys;
}
