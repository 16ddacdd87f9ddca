/*
 * Sends the program's help requests to an external viewer process started with QProcess.
 * OpenHTMLHelpFile is the central path. It checks that the file exists and reuses a temporary copy
 * already made for the same file. It copies a CHM file from a network mount into a per-run private
 * folder before opening it, then starts the viewer through HtmlHelp. The F1 key is caught by an
 * event filter that Install places on the application, which opens the focused window's page or
 * the contents. Viewers are children of this object, and the destructor stops them and deletes the
 * copies.
 */
#include "CvHtmlHelp.h"

#include "CvHelpTopics.h"
#include "CvPaths.h"
#include "CvPrompts.h"
#include "CvSystemInfo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>

namespace {

// When this is set by SetViewerCommand, it wins over PR_HELP_VIEWER.
QString g_viewerCommand;
TCvHtmlHelp* g_instance = nullptr;
constexpr qint64 kBlockSize = 4096;

} // namespace

TCvHtmlHelp::TCvHtmlHelp(QObject* parent) : QObject(parent) {}

// The copy folder itself goes when m_copyFolder is destroyed after this body, which is after the
// viewers are stopped and the files removed.
TCvHtmlHelp::~TCvHtmlHelp()
{
    // Every viewer this program opened closes with it, those on copies first of all.
    for (QProcess* viewer : findChildren<QProcess*>()) {
        // Each viewer gets up to 2 s to end after terminate, then up to 2 s more after kill.
        if (viewer->state() == QProcess::NotRunning)
            continue;
        viewer->terminate();
        if (!viewer->waitForFinished(2000)) {
            viewer->kill();
            viewer->waitForFinished(2000);
        }
    }
    for (const TCvTempHelpInfo& info : std::as_const(slTempFiles))
        QFile::remove(info.TempFileName);
    slTempFiles.clear();
}

QString TCvHtmlHelp::ViewerCommand()
{
    if (!g_viewerCommand.isEmpty())
        return g_viewerCommand;
    const QString fromEnvironment = qEnvironmentVariable("PR_HELP_VIEWER");
    return fromEnvironment.isEmpty() ? QStringLiteral("xchm") : fromEnvironment;
}

void TCvHtmlHelp::SetViewerCommand(const QString& command)
{
    g_viewerCommand = command;
}

bool TCvHtmlHelp::ApplicationOnHelp(quint16 command, qintptr data, bool& callHelp)
{
    // The suffix test ignores case, so "manual.hlp" is also left to the caller.
    if (QFileInfo(m_helpFile).suffix().toUpper() == QLatin1String("HLP")) {
        callHelp = true;
        return true;
    }
    callHelp = false;
    QWidget* owner = QApplication::activeWindow();
    // HELP_CONTEXT passes data as a context number for a topic; every other request opens the
    // contents.
    OpenHTMLHelpFile(owner, m_helpFile, command == HELP_CONTEXT ? HH_DISPLAY_TOPIC : HH_DISPLAY_TOC,
                     static_cast<quint32>(data));
    return true;
}

void TCvHtmlHelp::ShowTopic(const QString& page)
{
    OpenHTMLHelpFile(QApplication::activeWindow(), m_helpFile, HH_DISPLAY_TOPIC, 0, page);
}

void TCvHtmlHelp::OpenHTMLHelpFile(QWidget* owner, const QString& helpFileName, quint32 command, quint32 data,
                                   const QString& page)
{
    const QString fileName = QFileInfo(CvPaths::ToLinuxSeparators(helpFileName)).absoluteFilePath();
    if (!QFileInfo::exists(fileName)) {
        TCvPrompts::Instance().MessageDlg(QStringLiteral("Help file '") + fileName + QStringLiteral("' not found."),
                                          TMsgDlgType::mtError, mbOK);
        return;
    }
    // Paths that differ only in letter case share one entry and one copy.
    const QString key = fileName.toLower();
    if (const auto entry = slTempFiles.find(key); entry != slTempFiles.end()) {
        // A copy still on disk is reused, and its entry takes the new viewer. A vanished copy
        // drops the entry, and a new copy may then be made.
        if (QFileInfo::exists(entry->TempFileName)) {
            entry->HelpWindowHandle = HtmlHelp(owner, entry->TempFileName, command, data, page);
            return;
        }
        slTempFiles.erase(entry);
    }
    // Only CHM files on a network mount are copied; all other files open in place.
    if (QFileInfo(fileName).suffix().toUpper() == QLatin1String("CHM") && IsOnNetworkDrive(fileName)) {
        const QString copy = TempCopyName(fileName);
        if (CopyHelpFile(fileName, copy) == 0) {
            slTempFiles.insert(key, TCvTempHelpInfo(copy, HtmlHelp(owner, copy, command, data, page)));
            return;
        }
    }
    // Reached when no copy is needed or the copy failed; this viewer is not recorded in
    // slTempFiles.
    HtmlHelp(nullptr, fileName, command, data, page);
}

QString TCvHtmlHelp::CopyFolder()
{
    // Not the shared temporary folder itself: there another user could have put a file under the
    // copy's predictable name beforehand.
    if (!m_copyFolder)
        m_copyFolder =
            std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("Permits-help-XXXXXX")));
    // An invalid temporary folder gives an empty path.
    return m_copyFolder->isValid() ? m_copyFolder->path() : QString();
}

QString TCvHtmlHelp::TempCopyName(const QString& fileName)
{
    const QFileInfo source(fileName);
    const QString folder = CvPaths::IncludeTrailingDelimiter(CopyFolder());
    QString candidate = folder + source.fileName();
    for (int counter = 0; QFileInfo::exists(candidate); ++counter)
        candidate = folder + source.completeBaseName() + QString::number(counter) + QStringLiteral(".CHM");
    return candidate;
}

bool TCvHtmlHelp::IsOnNetworkDrive(const QString& fileName)
{
    const QString mount = TCvSystemInfo::MountOf(fileName);
    for (const TCvMount& candidate : TCvSystemInfo::Mounts())
        if (candidate.path == mount)
            return candidate.type == TCvDriveType::dtNetwork;
    return false;
}

int TCvHtmlHelp::CopyHelpFile(const QString& source, const QString& destination)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        return 1;
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return 1;
    QFile output(destination);
    // NewOnly fails when the destination already exists, which gives result 2.
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return 2;
    int result = 0;
    for (;;) {
        const QByteArray block = input.read(kBlockSize);
        if (input.error() != QFileDevice::NoError) {
            result = 3;
            break;
        }
        if (output.write(block) != block.size()) {
            result = 4;
            break;
        }
        // A short block ends the copy. For example, 10000 bytes are read as 4096, 4096 and 1808. A
        // size that is an exact multiple of 4096 ends with an empty block.
        if (block.size() < kBlockSize)
            break;
    }
    if (result == 0 && !output.flush())
        result = 4;
    if (result == 0) {
        const QDateTime modified = sourceInfo.lastModified();
        if (!modified.isValid())
            result = 5;
        else
            output.setFileTime(modified, QFileDevice::FileModificationTime);
        output.setPermissions(sourceInfo.permissions());
    }
    input.close();
    output.close();
    // Both files are closed first, then any partial copy is deleted.
    if (result != 0)
        output.remove();
    return result;
}

QProcess* TCvHtmlHelp::HtmlHelp(QWidget* owner, const QString& fileName, quint32 command, quint32 data,
                                const QString& page)
{
    Q_UNUSED(owner) // an external viewer has a window of its own
    QStringList arguments = QProcess::splitCommand(ViewerCommand());
    if (arguments.isEmpty())
        arguments << QStringLiteral("xchm");
    const QString program = arguments.takeFirst();
    // Any path ending in "xchm" counts, e.g. "/usr/bin/xchm".
    const bool xchm = QFileInfo(program).fileName() == QLatin1String("xchm");
    // xchm opens a page of the file when named by its own address of it; other viewers show the front page.
    if (command == HH_DISPLAY_TOPIC && !page.isEmpty() && xchm) {
        // This gives, for example,
        // "file:/tmp/Permits-help-ab12cd/Manual.chm#xchm:/TfrmExample.html".
        arguments << QStringLiteral("file:") + fileName + QStringLiteral("#xchm:/") + page;
    } else {
        // The viewer reads a context request's number as its topic.
        if (command == HH_DISPLAY_TOPIC && data != 0 && xchm)
            arguments << QStringLiteral("--contextid") << QString::number(data);
        arguments << fileName;
    }
    auto* viewer = new QProcess(this);
    viewer->setProgram(program);
    viewer->setArguments(arguments);
    viewer->setProcessChannelMode(QProcess::ForwardedChannels);
    // A finished viewer deletes itself, which sets the QPointer in its TCvTempHelpInfo to null.
    connect(viewer, &QProcess::finished, viewer, &QObject::deleteLater);
    viewer->start();
    // If the viewer has not started within 5 s, it is deleted and an error message is shown.
    if (viewer->waitForStarted(5000))
        return viewer;
    delete viewer;
    TCvPrompts::Instance().MessageDlg(
        QStringLiteral("The help viewer \"%1\" could not be started. Install it, or name another viewer in the "
                       "environment variable PR_HELP_VIEWER.")
            .arg(program),
        TMsgDlgType::mtError, mbOK);
    return nullptr;
}

bool TCvHtmlHelp::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is on the application, so it also sees the key press as it is passed to parent
    // widgets. Acting only when watched is the focus widget handles each press once.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        watched == QApplication::focusWidget() && !m_helpFile.isEmpty()) {
        const QString page = CvHelpTopics::PageOf(QApplication::focusWidget());
        if (page.isEmpty()) {
            bool callHelp = false;
            ApplicationOnHelp(HELP_FINDER, 0, callHelp);
        } else {
            ShowTopic(page);
        }
        // F1 is consumed once it is handled, so widgets never see it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

TCvHtmlHelp* TCvHtmlHelp::Instance()
{
    return g_instance;
}

void TCvHtmlHelp::Install()
{
    // A second call does nothing while an instance exists.
    if (g_instance)
        return;
    g_instance = new TCvHtmlHelp;
    if (qApp)
        qApp->installEventFilter(g_instance);
}

void TCvHtmlHelp::Uninstall()
{
    if (!g_instance)
        return;
    if (qApp)
        qApp->removeEventFilter(g_instance);
    // Deleting the instance runs the destructor, which stops its viewers and removes its copies.
    delete g_instance;
    g_instance = nullptr;
}
