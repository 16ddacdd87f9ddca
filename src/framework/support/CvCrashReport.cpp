/*
 * Builds one error report and writes it as a zip archive. The constructor captures the time, a
 * system snapshot and the custom data. Setters add the stack, the active controls, a screenshot
 * and the user's description. Text() renders all of it as bracketed sections. Save() picks a free
 * file name in the report folder and passes it to SaveAs(), which zips the text and, when asked,
 * the screenshot through ZipArchive, encrypting each entry when a password is given.
 * ReportFolder() uses a test override or else the XDG state directory.
 */
#include "CvCrashReport.h"

#include "CorvaneEurekaProcs7.h"
#include "CvClock.h"
#include "CvExceptions.h"
#include "CvSystemInfo.h"
#include "CvVersionInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>

#include <zip.h>

#include <memory>

namespace {

// Function-local static holding the folder given to SetReportFolder; empty means ReportFolder()
// computes the default.
QString& reportFolderOverride()
{
    static QString folder;
    return folder;
}

// Lists the files mapped executable into this process, read from /proc/self/maps, in order of
// first appearance and without duplicates; where the file cannot be opened the list is empty. A
// line such as '... r-xp 00000000 08:01 42   /usr/lib/libc.so.6' yields '/usr/lib/libc.so.6'.
// Mappings with no path, or with a bracketed name, have no ' /' and are skipped. It is read each
// time Text() runs, so it lists the modules of the process building the text.
QStringList loadedModules()
{
    QStringList modules;
    QSet<QString> seen;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return modules;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf(" /");
        if (slash < 0 || !line.contains(" r-xp "))
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash + 1));
        if (!seen.contains(path)) {
            seen.insert(path);
            modules << path;
        }
    }
    return modules;
}

// Adds a blank line, the '[title]' line and one 'name: value' line per item, the layout every
// section of Text() shares.
void appendSection(QStringList& lines, const QString& title, const TCvSystemSnapshot::Items& items)
{
    lines << QString() << QLatin1Char('[') + title + QLatin1Char(']');
    for (const auto& [name, value] : items)
        lines << name + QStringLiteral(": ") + value;
}

// Owns one libzip archive opened for writing. Entries reach the file only through a successful
// Close(); if the object is destroyed before that, the destructor discards the archive so nothing
// is written. The first error met is kept for Error().
class ZipArchive
{
public:
    explicit ZipArchive(const QString& fileName)
    {
        int error = 0;
        // ZIP_TRUNCATE empties an existing file of that name, so the archive holds only what this
        // object adds.
        m_zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        // On open failure the libzip error code is turned into text here, since there is no
        // archive handle for fail() to ask.
        if (!m_zip) {
            zip_error_t detail;
            zip_error_init_with_code(&detail, error);
            m_error = QString::fromLocal8Bit(zip_error_strerror(&detail));
            zip_error_fini(&detail);
        }
    }
    ~ZipArchive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The data must stay alive until Close().
    bool Add(const QString& name, const QByteArray& data, const QByteArray& password)
    {
        if (!m_zip)
            return false;
        // With freep 0, libzip reads the data without taking ownership, hence the lifetime rule
        // above. If zip_file_add fails the source is still ours and is freed below; on success the
        // archive owns it.
        zip_source_t* source = zip_source_buffer(m_zip, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(m_zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            return fail();
        }
        // An empty password leaves the entry unencrypted; any other is applied as AES-256 to this
        // entry alone.
        if (!password.isEmpty() &&
            zip_file_set_encryption(m_zip, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, password.constData()) != 0)
            return fail();
        return true;
    }
    bool Close()
    {
        if (!m_zip || zip_close(m_zip) != 0)
            return fail();
        // Cleared only after a successful close, so the destructor does not discard a written
        // archive; after a failed close it still does.
        m_zip = nullptr;
        return true;
    }
    QString Error() const { return m_error; }

private:
    bool fail()
    {
        // Keeps the first message: either the open error set in the constructor or the archive's
        // current error.
        if (m_zip && m_error.isEmpty())
            m_error = QString::fromLocal8Bit(zip_strerror(m_zip));
        return false;
    }
    zip_t* m_zip = nullptr;
    QString m_error;
};

} // namespace

// The time and the system snapshot are taken when the report object is made, not when its text is
// built.
TCvCrashReport::TCvCrashReport(const QString& exceptionClass, const QString& message)
    : m_exceptionClass(exceptionClass), m_message(message), m_time(TCvClock::Instance().Now()),
      m_system(TCvSystemSnapshot::Take())
{
    CrashReportCustomData(m_customData);
}

void TCvCrashReport::SetActiveControls(const QString& formClass, const QString& formText, const QString& controlClass,
                                       const QString& controlText)
{
    m_activeControls = {formClass, formText, controlClass, controlText};
}

QString TCvCrashReport::Text() const
{
    const QString program = TCvSystemInfo::ProgramFileName();
    // Sections come in fixed order: Application, Exception, Active controls (only after
    // SetActiveControls), the snapshot's sections, Custom data (even when empty), Stack trace, the
    // user's description (only when not blank) and Modules.
    QStringList lines{QStringLiteral("Error report")};
    appendSection(lines, QStringLiteral("Application"),
                  {{QStringLiteral("Program"), program},
                   {QStringLiteral("Start time"), TCvSystemSnapshot::ProcessStartTime()},
                   {QStringLiteral("Version"), TCvVersionInfo(program).FileVersion()},
                   {QStringLiteral("Parameters"), QCoreApplication::arguments().mid(1).join(QLatin1Char(' '))}});
    // Line breaks in the message are turned from CRLF into LF, and the first stack frame serves as
    // the location, '(not known)' when there is no stack.
    appendSection(lines, QStringLiteral("Exception"),
                  {{QStringLiteral("Time"), m_time.toString(Qt::ISODate)},
                   {QStringLiteral("Exception class"), m_exceptionClass},
                   {QStringLiteral("Message"), QString(m_message).replace(QLatin1String("\r\n"), QLatin1String("\n"))},
                   {QStringLiteral("Location"), m_stackTrace.value(0, QStringLiteral("(not known)"))}});
    if (!m_activeControls.isEmpty())
        appendSection(lines, QStringLiteral("Active controls"),
                      {{QStringLiteral("Form class"), m_activeControls[0]},
                       {QStringLiteral("Form text"), m_activeControls[1]},
                       {QStringLiteral("Control class"), m_activeControls[2]},
                       {QStringLiteral("Control text"), m_activeControls[3]}});
    for (const TCvSystemSnapshot::Section& section : m_system)
        appendSection(lines, section.title, section.items);
    lines << QString() << QStringLiteral("[Custom data]") << m_customData;
    lines << QString() << QStringLiteral("[Stack trace]");
    lines << (m_stackTrace.isEmpty() ? QStringList{QStringLiteral("(not available)")} : m_stackTrace);
    if (!m_reproduceText.trimmed().isEmpty())
        lines << QString() << QStringLiteral("[What the user was doing]") << m_reproduceText.trimmed();
    lines << QString() << QStringLiteral("[Modules]") << loadedModules();
    // Lines are joined with LF, and the text ends with one trailing LF.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString TCvCrashReport::Save(const QString& folder, bool addDateInFileName, const QString& password) const
{
    // mkpath also succeeds when the folder already exists; either way the folder is then limited
    // to its owner (read, write, enter).
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Cannot create the folder ") + folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString name = GetProgramBaseName();
    if (name.isEmpty())
        name = QStringLiteral("program");
    // The stamp is the report's own time, so a report given an earlier time with SetTime is named
    // by when that crash happened.
    if (addDateInFileName)
        name += QLatin1Char('_') + m_time.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    const QDir dir(folder);
    QString fileName = dir.absoluteFilePath(name + QStringLiteral(".zip"));
    // Counts up until a name is free: with app.zip taken the report becomes app_1.zip, then
    // app_2.zip, and so on.
    for (int counter = 1; QFile::exists(fileName); ++counter)
        fileName = dir.absoluteFilePath(name + QLatin1Char('_') + QString::number(counter) + QStringLiteral(".zip"));
    // Save always includes the screenshot when there is one.
    SaveAs(fileName, password, true);
    return fileName;
}

void TCvCrashReport::SaveAs(const QString& fileName, const QString& password, bool withScreenshot) const
{
    // text and key are declared before zip, so they outlive the archive, as Add requires of its
    // data.
    const QByteArray text = Text().toUtf8();
    const QByteArray key = password.toUtf8();
    ZipArchive zip(fileName);
    bool written = zip.Add(TextFileName(), text, key);
    // A failed text entry skips the screenshot. Either failure leaves the archive unclosed, so
    // ZipArchive discards it.
    if (written && withScreenshot && !m_screenshotPng.isEmpty())
        written = zip.Add(ScreenshotFileName(), m_screenshotPng, key);
    if (!written || !zip.Close())
        throw Exception(QStringLiteral("Cannot write the error report %1: %2").arg(fileName, zip.Error()));
    // Owner read and write only, set once the archive is complete.
    QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString TCvCrashReport::ReportFolder()
{
    if (!reportFolderOverride().isEmpty())
        return reportFolderOverride();
    // A relative XDG_STATE_HOME counts as unset, as the XDG base directory rules ask, and
    // ~/.local/state is used instead.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    QString program = GetProgramBaseName();
    if (program.isEmpty())
        program = QStringLiteral("program");
    // For example, state ~/.local/state and program app give ~/.local/state/app/error-reports. The
    // folder is not created here; Save() does that.
    return QDir(state).absoluteFilePath(program + QStringLiteral("/error-reports"));
}

void TCvCrashReport::SetReportFolder(const QString& folder)
{
    reportFolderOverride() = folder;
}
