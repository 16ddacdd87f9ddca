/*
 * Tests the help handler, which runs an external viewer for compiled help files, and checks the
 * shipped manual against the program's windows. initTestCase extracts the manual with
 * extract_chmLib and writes a stub viewer script that logs its arguments. It also points TMPDIR
 * into the test folder and reports one folder as a network mount. init then gives each test an
 * empty temp folder, no log, scripted prompts and a new handler. Local files open in place;
 * network files open through a private copy that goes away, together with its viewer, when the
 * handler is destroyed.
 */
#include "CvHelpTopics.h"
#include "CvHtmlHelp.h"
#include "CvLookupDialog.h"
#include "CvSystemInfo.h"
#include "faAttachments.h"
#include "faPermitSearch.h"
#include "faSavedSearches.h"
#include "fmAbout.h"
#include "fmAddPermit.h"
#include "fmAttachmentComments.h"
#include "fmCfgImage.h"
#include "fmCfgLogoImage.h"
#include "fmCfgSignature.h"
#include "fmChangePasswordDlg.h"
#include "fmColorLegend.h"
#include "fmCrashDialog.h"
#include "fmGeoValidation.h"
#include "fmIndexPicker.h"
#include "fmInputBoxGeneric.h"
#include "fmLoginDialog.h"
#include "fmPermitConfig.h"
#include "fmPermitLocation.h"
#include "fmPermitMain.h"
#include "fmPermitNotes.h"
#include "fmPermitReports.h"
#include "fmRecordView.h"
#include "fmScanImage.h"
#include "fmScanSettings.h"
#include "fmSelectScanSource.h"
#include "fmSignature.h"
#include "fmSoundRcr.h"
#include "fmSpellCheck.h"
#include "fmSplash.h"
#include "fmVideoCaptureConfig.h"
#include "fmVideoFrameCapture.h"
#include "fmViewPermit.h"
#include "ReportPreviewDialog.h"
#include "ReportViewerDialog.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>

using TWindowFactory = std::function<QWidget*()>;

// Help files open in the external viewer; those on network file systems through a temporary copy.
class TestHelp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QTemporaryDir m_manual; // the compiled manual's pages
    // Stands in for message dialogs so their texts and types can be read. It is made anew in init
    // and dropped in cleanup after the handler.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // A new handler per test. Destroying it is what removes its copies and viewers, as
    // copiesAndTheirViewersEndWithTheProgram checks.
    std::unique_ptr<TCvHtmlHelp> m_help;

    // Every file the tests make lives under this temporary folder, which is deleted with the test
    // object.
    QString path(const QString& relative) const { return m_folder.filePath(relative); }
    // TMPDIR points here, so the handler's private copy folder lies inside it.
    QString tempFolder() const { return path(QStringLiteral("tmp")); }
    QString logFile() const { return path(QStringLiteral("viewer.log")); }

    // Creates missing parent folders first. A failed open fails the test and leaves this helper
    // before anything is written.
    static void writeFile(const QString& fileName, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // The stub viewer appends one line of its arguments per start, so each line is one call. A
    // missing log means no call has been made yet.
    QStringList viewerCalls() const
    {
        QFile file(logFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Waits until the viewer was started count times in all.
    bool waitForCalls(int count) const
    {
        // Polls every 10 ms for up to 10 s while processing events. It returns true only for
        // exactly count calls, so an extra start also fails.
        QDeadlineTimer deadline(10000);
        while (viewerCalls().size() < count && !deadline.hasExpired())
            QTest::qWait(10);
        return viewerCalls().size() == count;
    }

    // The copies in the help handler's private folder, and whatever else lies in the temporary folder.
    QStringList tempFiles() const
    {
        QStringList files;
        // Searches subfolders too, so files inside the handler's private folder are counted. Only
        // the names are kept, sorted.
        QDirIterator it(tempFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QFileInfo(it.next()).fileName();
        files.sort();
        return files;
    }

    // The pages the manual's contents list, each of them in the compiled file.
    QStringList contentsPages() const
    {
        QFile contents(m_manual.filePath(QStringLiteral("Quillon_Permits.hhc")));
        if (!contents.open(QIODevice::ReadOnly))
            return {};
        QStringList pages;
        // Takes the value of each Local parameter in the contents file; these are page paths
        // relative to the extraction folder.
        static const QRegularExpression local(QStringLiteral("<param name=\"Local\" value=\"([^\"]+)\""),
                                              QRegularExpression::CaseInsensitiveOption);
        for (auto match = local.globalMatch(QString::fromUtf8(contents.readAll())); match.hasNext();)
            pages << match.next().captured(1);
        return pages;
    }

    // Every window class of the sources: a class derived, at any depth, from a form or one of Qt's
    // dialogs.
    static QStringList windowClasses()
    {
        // Maps each class declared at the start of a line in a header, with a name starting with
        // T, to the first public base written after the colon.
        QMap<QString, QString> bases;
        static const QRegularExpression declaration(
            QStringLiteral("^class (T\\w+)\\s*(?:final\\s*)?:\\s*public (\\w+)"), QRegularExpression::MultilineOption);
        for (QDirIterator it(QStringLiteral(PR_SOURCE_DIR "/src"), {QStringLiteral("*.h")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            QFile header(it.next());
            if (!header.open(QIODevice::ReadOnly))
                continue;
            for (auto match = declaration.globalMatch(QString::fromUtf8(header.readAll())); match.hasNext();) {
                const auto found = match.next();
                bases.insert(found.captured(1), found.captured(2));
            }
        }
        static const QRegularExpression qtDialog(QStringLiteral("^Q\\w*Dialog$"));
        QStringList windows;
        for (auto entry = bases.cbegin(); entry != bases.cend(); ++entry) {
            QString base = entry.value();
            // Follows the chain through classes of the sources. It stops at TOrvThemeForm or at
            // the first base not declared in them, such as a Qt class.
            while (bases.contains(base) && base != QLatin1String("TOrvThemeForm"))
                base = bases.value(base);
            // A class counts if its base is TOrvThemeForm, directly or through other classes of
            // the sources. So does one whose chain ends at a Qt class matching Q…Dialog, such as
            // QDialog. The TOrv classes themselves are left out.
            const bool window = base == QLatin1String("TOrvThemeForm") || qtDialog.match(base).hasMatch();
            if (window && !entry.key().startsWith(QLatin1String("TOrv")))
                windows.append(entry.key());
        }
        return windows;
    }

    // The classes F1 is pressed in: every window of the program and of its companion libraries,
    // and each frame with a page of its own.
    static QHash<QString, const QMetaObject*> windowTypes()
    {
        // Every class that windowClasses finds needs an entry here, or everyWindowHasItsPage fails
        // with "not among the window types of this test". The keys are the class names that moc
        // records.
        QHash<QString, const QMetaObject*> types;
        for (const QMetaObject* type : {
                 &TfrmSplash::staticMetaObject,
                 &TfrmLoginDialog::staticMetaObject,
                 &TfrmChangePasswordDlg::staticMetaObject,
                 &TfrmInputBoxGeneric::staticMetaObject,
                 &TfrmAbout::staticMetaObject,
                 &TfrmCrashDialog::staticMetaObject,
                 &TfrmPermitMain::staticMetaObject,
                 &TfraPermitSearch::staticMetaObject,
                 &TfraSavedSearches::staticMetaObject,
                 &TfrmAddPermit::staticMetaObject,
                 &TfrmViewPermit::staticMetaObject,
                 &TfrmRecordView::staticMetaObject,
                 &TfrmPermitNotes::staticMetaObject,
                 &TfrmSpellCheck::staticMetaObject,
                 &TfrmColorLegend::staticMetaObject,
                 &TCvLookupDialog::staticMetaObject,
                 &TfrmPermitConfig::staticMetaObject,
                 &TfrmPermitLocation::staticMetaObject,
                 &TfrmCfgImage::staticMetaObject,
                 &TfrmCfgLogoImage::staticMetaObject,
                 &TfrmCfgSignature::staticMetaObject,
                 &TfrmGeoValidation::staticMetaObject,
                 &TfrmPermitReports::staticMetaObject,
                 &TReportPreviewDialog::staticMetaObject,
                 &TReportViewerDialog::staticMetaObject,
                 &TfrmIndexPicker::staticMetaObject,
                 &TfraAttachments::staticMetaObject,
                 &TfrmAttachmentComments::staticMetaObject,
                 &TfrmScanImage::staticMetaObject,
                 &TfrmSelectScanSource::staticMetaObject,
                 &TfrmScanSettings::staticMetaObject,
                 &TfrmSoundRcr::staticMetaObject,
                 &TfrmVideoFrameCapture::staticMetaObject,
                 &TfrmVideoCaptureConfig::staticMetaObject,
                 &TfrmSignature::staticMetaObject,
             })
            types.insert(QLatin1String(type->className()), type);
        return types;
    }

    // Presses F1 in the focused widget of window and returns the viewer's arguments.
    QString pressF1(QWidget* window, QWidget* focus)
    {
        // Returns a marker text instead of the viewer's arguments when the window never becomes
        // active, so the comparison shows why it failed. It returns an empty string when the
        // viewer was not started exactly once.
        window->show();
        QApplication::setActiveWindow(window);
        focus->setFocus();
        if (!QTest::qWaitForWindowActive(window))
            return QStringLiteral("window not active");
        QTest::keyClick(focus, Qt::Key_F1);
        return waitForCalls(1) ? viewerCalls().first() : QString();
    }

private slots:
    // The manual that ships lists a page for every window a clerk meets: each form with a caption.
    void manualHasAPagePerWindow()
    {
        // Each page the contents list must have been extracted from the compiled file.
        const QStringList pages = contentsPages();
        for (const QString& page : pages)
            QVERIFY2(QFile::exists(m_manual.filePath(page)), qPrintable(page));

        // A .ui file counts as a window when it names a Tfrm class and gives it a non-empty title.
        // Each such class needs a page named after the class with .html added.
        static const QRegularExpression form(QStringLiteral("<class>(Tfrm\\w+)</class>"));
        static const QRegularExpression caption(QStringLiteral("name=\"windowTitle\">\\s*<string>[^<]+</string>"));
        int windows = 0;
        for (QDirIterator it(QStringLiteral(PR_SOURCE_DIR "/src"), {QStringLiteral("*.ui")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            QFile ui(it.next());
            QVERIFY(ui.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(ui.readAll());
            const QString formClass = form.match(text).captured(1);
            if (formClass.isEmpty() || !caption.match(text).hasMatch())
                continue;
            ++windows;
            QVERIFY2(pages.contains(formClass + QStringLiteral(".html")), qPrintable(formClass));
        }
        // Keeps the test from passing when the scan finds no forms at all.
        QVERIFY(windows > 20);
        // Topic pages that belong to no single window.
        for (const char* topic :
             {"getting-started.html", "searching.html", "attachments.html", "printing.html", "administration.html"})
            QVERIFY2(pages.contains(QLatin1String(topic)), topic);
    }

    // Every window of the sources (and every frame with a page of its own) names its page, or
    // derives from a window that does, and the page is in the compiled manual's contents.
    void everyWindowHasItsPage_data()
    {
        QTest::addColumn<QString>("windowClass");
        QStringList windows = windowClasses();
        // A floor that keeps an empty scan from passing.
        QVERIFY(windows.size() > 25);
        // These frames derive from neither a form nor a Qt dialog, so windowClasses does not find
        // them.
        windows << QStringLiteral("TfraPermitSearch") << QStringLiteral("TfraSavedSearches")
                << QStringLiteral("TfraAttachments");
        for (const QString& window : std::as_const(windows))
            QTest::newRow(qPrintable(window)) << window;
    }
    void everyWindowHasItsPage()
    {
        QFETCH(QString, windowClass);
        const QMetaObject* type = windowTypes().value(windowClass);
        QVERIFY2(type, "not among the window types of this test");
        const QString page = CvHelpTopics::PageOfClass(*type);
        QVERIFY2(!page.isEmpty(), "no page");
        QVERIFY2(contentsPages().contains(page), qPrintable(page));
    }

    // F1 asks the viewer for the page of the window that holds the focus: its own, that of the
    // window a message box stands over, the contents where no window has one.
    void f1OpensTheFocusedWindowsPage_data()
    {
        // One factory per row, so each window is built inside the test function after the handler
        // is installed.
        QTest::addColumn<TWindowFactory>("makeWindow");
        QTest::addColumn<QString>("page"); // empty: the contents
        QTest::newRow("login") << TWindowFactory([] { return new TfrmLoginDialog; }) << "TfrmLoginDialog.html";
        QTest::newRow("change password") << TWindowFactory([] { return new TfrmChangePasswordDlg; })
                                         << "TfrmChangePasswordDlg.html";
        QTest::newRow("input box") << TWindowFactory([] { return new TfrmInputBoxGeneric; })
                                   << "TfrmInputBoxGeneric.html";
        QTest::newRow("about") << TWindowFactory([] { return new TfrmAbout; }) << "TfrmAbout.html";
        // The message box's parent is the login dialog. The test takes ownership of that parent
        // through parentWidget and frees it.
        QTest::newRow("message box over a window") << TWindowFactory([] {
            auto* owner = new TfrmLoginDialog;
            return new QMessageBox(QMessageBox::Warning, QStringLiteral("Login"), QStringLiteral("text"),
                                   QMessageBox::Ok, owner);
        }) << "TfrmLoginDialog.html";
        // A plain widget has no page, so the viewer must receive only the help file, which shows
        // the contents.
        QTest::newRow("a window without a page") << TWindowFactory([] { return new QWidget; }) << QString();
    }
    void f1OpensTheFocusedWindowsPage()
    {
        QFETCH(TWindowFactory, makeWindow);
        QFETCH(QString, page);
        // Drops the handler made in init. F1 is served by the one Install makes, reached through
        // Instance().
        m_help.reset();
        TCvHtmlHelp::Install();
        const QString helpFile = path(QStringLiteral("local/Quillon_Permits.chm"));
        TCvHtmlHelp::Instance()->SetHelpFile(helpFile);
        std::unique_ptr<QWidget> window(makeWindow());
        // Null for every row except the message box, whose parent login dialog is owned here.
        std::unique_ptr<QWidget> owner(window->parentWidget()); // a message box's window
        // Owned by window and deleted with it.
        auto* focus = new QLineEdit(window.get());
        const QString arguments = pressF1(window.get(), focus);
        // Uninstalled before any check, so a failed comparison does not leave the handler
        // installed for the next row.
        TCvHtmlHelp::Uninstall();
        // Must run before owner is destroyed. Locals die in reverse order, so otherwise owner
        // would delete the message box as its child, and window would then delete it again.
        window.reset();
        // For the login row the expected value is file:<help file>#xchm:/TfrmLoginDialog.html; for
        // the contents it is the bare path.
        QCOMPARE(arguments, page.isEmpty() ? helpFile : QStringLiteral("file:%1#xchm:/%2").arg(helpFile, page));
        QVERIFY(page.isEmpty() || contentsPages().contains(page));
    }

    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QProcess reader;
        // Extracts the shipped manual into m_manual for contentsPages. The limit is 30 s, and the
        // tool's error output becomes the failure message.
        reader.start(QStringLiteral("extract_chmLib"), {QStringLiteral(PR_HELP_FILE), m_manual.path()});
        QVERIFY2(reader.waitForFinished(30000) && reader.exitCode() == 0, reader.readAllStandardError().constData());
        // A viewer that notes how it was called and, asked to, stays open.
        const QString viewer = path(QStringLiteral("bin/xchm"));
        // The script appends its arguments to the log. With STAY_OPEN set it execs sleep, so the
        // same process keeps running for 30 s.
        writeFile(viewer, "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(logFile()) +
                              "'\n[ -n \"$STAY_OPEN\" ] && exec sleep 30\nexit 0\n");
        // Only the owner may read, write and run the script.
        QFile(viewer).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TCvHtmlHelp::SetViewerCommand(viewer);
        qputenv("TMPDIR", QFile::encodeName(tempFolder()));
        const QString network = path(QStringLiteral("net"));
        // Reports the root as a fixed drive and the net folder as a network mount. Files below net
        // are therefore copied before viewing, and files below local are not.
        TCvSystemInfo::SetMountsProvider([network] {
            return QList<TCvMount>{{QStringLiteral("/"), TCvDriveType::dtFixed}, {network, TCvDriveType::dtNetwork}};
        });
        writeFile(path(QStringLiteral("local/Quillon_Permits.chm")), "local help");
        // 10000 bytes, so the copy's content and size can be compared with the source.
        writeFile(path(QStringLiteral("net/help/Quillon_Permits.chm")), QByteArray(10000, 'h'));
    }

    void cleanupTestCase()
    {
        // Restores the real mounts and the default viewer command.
        TCvSystemInfo::SetMountsProvider({});
        TCvHtmlHelp::SetViewerCommand(QString());
    }

    void init()
    {
        // Each test starts with an empty temp folder, no log, STAY_OPEN unset, and fresh prompts
        // and handler.
        QDir(tempFolder()).removeRecursively();
        QDir().mkpath(tempFolder());
        QFile::remove(logFile());
        qunsetenv("STAY_OPEN");
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_help = std::make_unique<TCvHtmlHelp>();
    }

    void cleanup()
    {
        m_help.reset();
        m_prompts.reset();
    }

    void localFileOpensInPlace()
    {
        const QString local = path(QStringLiteral("local/Quillon_Permits.chm"));
        // A file on the fixed drive is handed to the viewer by its own path.
        m_help->OpenHTMLHelpFile(nullptr, local, TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QVERIFY(waitForCalls(1));
        QCOMPARE(viewerCalls(), QStringList{local});
        // No copy exists on disk, and the handler's list has no entry.
        QVERIFY(tempFiles().isEmpty());
        QVERIFY(m_help->TempFiles().isEmpty());
    }

    void networkFileIsCopiedOnceAndReused()
    {
        const QString network = path(QStringLiteral("net/help/Quillon_Permits.chm"));
        m_help->OpenHTMLHelpFile(nullptr, network, TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QVERIFY(waitForCalls(1));
        // The copy keeps the file name, inside the handler's private folder.
        const QString copy = QDir(m_help->CopyFolder()).filePath(QStringLiteral("Quillon_Permits.chm"));
        QCOMPARE(viewerCalls(), QStringList{copy});
        QFile copied(copy);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray(10000, 'h'));
        // The copy keeps the source's modification time.
        QCOMPARE(QFileInfo(copy).lastModified(), QFileInfo(network).lastModified());

        // The second request reuses the copy: no prompt appears, and there is still a single file
        // on disk and in TempFiles.
        m_help->OpenHTMLHelpFile(nullptr, network, TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QVERIFY(waitForCalls(2));
        QCOMPARE(viewerCalls().last(), copy);
        QVERIFY(m_prompts->messages.isEmpty());
        QCOMPARE(tempFiles(), QStringList{QStringLiteral("Quillon_Permits.chm")});
        QCOMPARE(m_help->TempFiles().size(), 1);
    }

    void copiesTakeACounterBesideUnrelatedFiles()
    {
        // Names another user could have taken in the shared folder are no concern: the copies go
        // into a folder of this run. Within it a name already in use takes a counter.
        writeFile(QDir(tempFolder()).filePath(QStringLiteral("Quillon_Permits.chm")), "someone else's");
        // The private folder is inside tempFolder but is not tempFolder itself, and other users
        // can neither read nor write it.
        const QString folder = m_help->CopyFolder();
        QVERIFY(folder.startsWith(tempFolder()) && folder != tempFolder());
        QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // With Quillon_Permits.chm and Quillon_Permits0.CHM already taken in the private folder,
        // the copy gets the next counter. It becomes Quillon_Permits1.CHM, with the extension in
        // upper case.
        writeFile(QDir(folder).filePath(QStringLiteral("Quillon_Permits.chm")), "another help file of that name");
        writeFile(QDir(folder).filePath(QStringLiteral("Quillon_Permits0.CHM")), "and another");
        const QString network = path(QStringLiteral("net/help/Quillon_Permits.chm"));
        m_help->OpenHTMLHelpFile(nullptr, network, TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QVERIFY(waitForCalls(1));
        const QString copy = QDir(folder).filePath(QStringLiteral("Quillon_Permits1.CHM"));
        QCOMPARE(viewerCalls(), QStringList{copy});

        // A copy that vanished is made again.
        QVERIFY(QFile::remove(copy));
        // The copy is gone, so the handler makes it again under the same name.
        m_help->OpenHTMLHelpFile(nullptr, network, TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QVERIFY(waitForCalls(2));
        QVERIFY(QFileInfo::exists(copy));

        // Destroying the handler removes the private folder with every file in it, including the
        // two the test wrote. Only the file in the shared folder is left.
        m_help.reset();
        QCOMPARE(tempFiles(), QStringList({QStringLiteral("Quillon_Permits.chm")}));
    }

    void copiesAndTheirViewersEndWithTheProgram()
    {
        // Keeps the stub viewer running, so there is a live process to end.
        qputenv("STAY_OPEN", "1");
        m_help->OpenHTMLHelpFile(nullptr, path(QStringLiteral("net/help/Quillon_Permits.chm")),
                                 TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QVERIFY(waitForCalls(1));
        // The process started for the copy, held in a QPointer so it reads as null once the
        // handler deletes it.
        QPointer<QProcess> viewer = m_help->TempFiles().first().HelpWindowHandle;
        QVERIFY(viewer);
        QCOMPARE(viewer->state(), QProcess::Running);
        const qint64 pid = viewer->processId();
        m_help.reset();
        QVERIFY(tempFiles().isEmpty());
        // Signal 0 only tests whether the process exists; -1 means it no longer does.
        QCOMPARE(::kill(static_cast<pid_t>(pid), 0), -1); // the viewer is gone
    }

    void missingFileOrViewer()
    {
        const QString missing = path(QStringLiteral("local/Missing.chm"));
        // A missing file raises an error message naming the path and starts no viewer.
        m_help->OpenHTMLHelpFile(nullptr, missing, TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QCOMPARE(m_prompts->Texts(),
                 QStringList{QStringLiteral("Help file '") + missing + QStringLiteral("' not found.")});
        QCOMPARE(m_prompts->messages.first().type, TMsgDlgType::mtError);

        // A viewer command that cannot run gives a second message. The stub is restored before any
        // check, so a failure here still leaves later tests a working viewer.
        TCvHtmlHelp::SetViewerCommand(path(QStringLiteral("bin/no-such-viewer")));
        m_help->OpenHTMLHelpFile(nullptr, path(QStringLiteral("local/Quillon_Permits.chm")),
                                 TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        TCvHtmlHelp::SetViewerCommand(path(QStringLiteral("bin/xchm")));
        QCOMPARE(m_prompts->messages.size(), 2);
        QVERIFY(m_prompts->messages.last().text.startsWith(QLatin1String("The help viewer \"")));
        QVERIFY(viewerCalls().isEmpty());
    }

    // expected holds %1 for the help file's full path. callHelp is the value ApplicationOnHelp
    // must leave in its in/out flag.
    void helpEvent_data()
    {
        QTest::addColumn<QString>("helpFile");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("expected"); // the viewer's arguments; empty: not started
        QTest::addColumn<bool>("callHelp");
        // HELP_FINDER passes the bare path, and HELP_CONTEXT adds --contextid with the context
        // number 42. The .chm extension matches in any case. A .hlp file starts no viewer and sets
        // the flag to true.
        QTest::newRow("contents") << QStringLiteral("local/Quillon_Permits.chm") << int(TCvHtmlHelp::HELP_FINDER)
                                  << QStringLiteral("%1") << false;
        QTest::newRow("context") << QStringLiteral("local/Quillon_Permits.chm") << int(TCvHtmlHelp::HELP_CONTEXT)
                                 << QStringLiteral("--contextid 42 %1") << false;
        QTest::newRow("any case of .chm")
            << QStringLiteral("local/Old.ChM") << int(TCvHtmlHelp::HELP_FINDER) << QStringLiteral("%1") << false;
        QTest::newRow(".HLP is left alone")
            << QStringLiteral("local/Old.hlp") << int(TCvHtmlHelp::HELP_CONTEXT) << QString() << true;
    }
    void helpEvent()
    {
        QFETCH(QString, helpFile);
        QFETCH(int, command);
        QFETCH(QString, expected);
        QFETCH(bool, callHelp);
        writeFile(path(helpFile), "help");
        m_help->SetHelpFile(path(helpFile));
        // Starts at the opposite of the expected value, so the check below proves that
        // ApplicationOnHelp wrote it.
        bool call = !callHelp;
        QVERIFY(m_help->ApplicationOnHelp(static_cast<quint16>(command), 42, call));
        QCOMPARE(call, callHelp);
        if (expected.isEmpty()) {
            // Gives a viewer that should not have started time to write to the log.
            QTest::qWait(50);
            QVERIFY(viewerCalls().isEmpty());
        } else {
            QVERIFY(waitForCalls(1));
            QCOMPARE(viewerCalls(), QStringList{expected.arg(path(helpFile))});
        }
    }

    void copyingAHelpFile()
    {
        const QString source = path(QStringLiteral("copy/source.chm"));
        writeFile(source, QByteArray(8192, 's')); // whole blocks only
        const QString destination = path(QStringLiteral("copy/destination.chm"));
        // Returns 0 on success, 1 when the source is missing, and 2 when the destination folder
        // does not exist. A failed copy leaves no destination file.
        QCOMPARE(TCvHtmlHelp::CopyHelpFile(source, destination), 0);
        QCOMPARE(QFileInfo(destination).size(), 8192);
        QCOMPARE(TCvHtmlHelp::CopyHelpFile(path(QStringLiteral("copy/none.chm")), path(QStringLiteral("copy/x.chm"))),
                 1);
        QCOMPARE(TCvHtmlHelp::CopyHelpFile(source, path(QStringLiteral("copy/no/folder.chm"))), 2);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("copy/x.chm"))));
    }
};

PR_TEST_MAIN(TestHelp)
#include "tst_help.moc"
