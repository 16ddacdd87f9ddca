#include "CvHtmlHelp.h"
#include "CvSystemInfo.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Help files open in the external viewer; those on network file systems through a temporary copy.
class TestHelp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TCvHtmlHelp> m_help;

    QString path(const QString& relative) const { return m_folder.filePath(relative); }
    QString tempFolder() const { return path(QStringLiteral("tmp")); }
    QString logFile() const { return path(QStringLiteral("viewer.log")); }

    static void writeFile(const QString& fileName, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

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
        QDeadlineTimer deadline(10000);
        while (viewerCalls().size() < count && !deadline.hasExpired())
            QTest::qWait(10);
        return viewerCalls().size() == count;
    }

    // The copies in the help handler's private folder, and whatever else lies in the temporary folder.
    QStringList tempFiles() const
    {
        QStringList files;
        QDirIterator it(tempFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QFileInfo(it.next()).fileName();
        files.sort();
        return files;
    }

private slots:
    // The manual that ships lists a page for every window a clerk meets: each form with a caption.
    void manualHasAPagePerWindow()
    {
        QTemporaryDir extracted;
        QProcess reader;
        reader.start(QStringLiteral("extract_chmLib"), {QStringLiteral(PR_HELP_FILE), extracted.path()});
        QVERIFY2(reader.waitForFinished(30000) && reader.exitCode() == 0, reader.readAllStandardError().constData());
        QFile contents(extracted.filePath(QStringLiteral("Quillon_Permits.hhc")));
        QVERIFY(contents.open(QIODevice::ReadOnly));
        QStringList pages;
        static const QRegularExpression local(QStringLiteral("<param name=\"Local\" value=\"([^\"]+)\""),
                                              QRegularExpression::CaseInsensitiveOption);
        for (auto match = local.globalMatch(QString::fromUtf8(contents.readAll())); match.hasNext();)
            pages << match.next().captured(1);
        for (const QString& page : std::as_const(pages))
            QVERIFY2(QFile::exists(extracted.filePath(page)), qPrintable(page));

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
        QVERIFY(windows > 20);
        for (const char* topic :
             {"getting-started.html", "searching.html", "attachments.html", "printing.html", "administration.html"})
            QVERIFY2(pages.contains(QLatin1String(topic)), topic);
    }

    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // A viewer that notes how it was called and, asked to, stays open.
        const QString viewer = path(QStringLiteral("bin/xchm"));
        writeFile(viewer, "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(logFile()) +
                              "'\n[ -n \"$STAY_OPEN\" ] && exec sleep 30\nexit 0\n");
        QFile(viewer).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TCvHtmlHelp::SetViewerCommand(viewer);
        qputenv("TMPDIR", QFile::encodeName(tempFolder()));
        const QString network = path(QStringLiteral("net"));
        TCvSystemInfo::SetMountsProvider([network] {
            return QList<TCvMount>{{QStringLiteral("/"), TCvDriveType::dtFixed}, {network, TCvDriveType::dtNetwork}};
        });
        writeFile(path(QStringLiteral("local/Quillon_Permits.chm")), "local help");
        writeFile(path(QStringLiteral("net/help/Quillon_Permits.chm")), QByteArray(10000, 'h'));
    }

    void cleanupTestCase()
    {
        TCvSystemInfo::SetMountsProvider({});
        TCvHtmlHelp::SetViewerCommand(QString());
    }

    void init()
    {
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
        m_help->OpenHTMLHelpFile(nullptr, local, TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QVERIFY(waitForCalls(1));
        QCOMPARE(viewerCalls(), QStringList{local});
        QVERIFY(tempFiles().isEmpty());
        QVERIFY(m_help->TempFiles().isEmpty());
    }

    void networkFileIsCopiedOnceAndReused()
    {
        const QString network = path(QStringLiteral("net/help/Quillon_Permits.chm"));
        m_help->OpenHTMLHelpFile(nullptr, network, TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QVERIFY(waitForCalls(1));
        const QString copy = QDir(m_help->CopyFolder()).filePath(QStringLiteral("Quillon_Permits.chm"));
        QCOMPARE(viewerCalls(), QStringList{copy});
        QFile copied(copy);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray(10000, 'h'));
        QCOMPARE(QFileInfo(copy).lastModified(), QFileInfo(network).lastModified());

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
        const QString folder = m_help->CopyFolder();
        QVERIFY(folder.startsWith(tempFolder()) && folder != tempFolder());
        QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        writeFile(QDir(folder).filePath(QStringLiteral("Quillon_Permits.chm")), "another help file of that name");
        writeFile(QDir(folder).filePath(QStringLiteral("Quillon_Permits0.CHM")), "and another");
        const QString network = path(QStringLiteral("net/help/Quillon_Permits.chm"));
        m_help->OpenHTMLHelpFile(nullptr, network, TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QVERIFY(waitForCalls(1));
        const QString copy = QDir(folder).filePath(QStringLiteral("Quillon_Permits1.CHM"));
        QCOMPARE(viewerCalls(), QStringList{copy});

        // A copy that vanished is made again.
        QVERIFY(QFile::remove(copy));
        m_help->OpenHTMLHelpFile(nullptr, network, TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QVERIFY(waitForCalls(2));
        QVERIFY(QFileInfo::exists(copy));

        m_help.reset();
        QCOMPARE(tempFiles(), QStringList({QStringLiteral("Quillon_Permits.chm")}));
    }

    void copiesAndTheirViewersEndWithTheProgram()
    {
        qputenv("STAY_OPEN", "1");
        m_help->OpenHTMLHelpFile(nullptr, path(QStringLiteral("net/help/Quillon_Permits.chm")),
                                 TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QVERIFY(waitForCalls(1));
        QPointer<QProcess> viewer = m_help->TempFiles().first().HelpWindowHandle;
        QVERIFY(viewer);
        QCOMPARE(viewer->state(), QProcess::Running);
        const qint64 pid = viewer->processId();
        m_help.reset();
        QVERIFY(tempFiles().isEmpty());
        QCOMPARE(::kill(static_cast<pid_t>(pid), 0), -1); // the viewer is gone
    }

    void missingFileOrViewer()
    {
        const QString missing = path(QStringLiteral("local/Missing.chm"));
        m_help->OpenHTMLHelpFile(nullptr, missing, TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        QCOMPARE(m_prompts->Texts(),
                 QStringList{QStringLiteral("Help file '") + missing + QStringLiteral("' not found.")});
        QCOMPARE(m_prompts->messages.first().type, TMsgDlgType::mtError);

        TCvHtmlHelp::SetViewerCommand(path(QStringLiteral("bin/no-such-viewer")));
        m_help->OpenHTMLHelpFile(nullptr, path(QStringLiteral("local/Quillon_Permits.chm")),
                                 TCvHtmlHelp::HH_DISPLAY_TOC, 0);
        TCvHtmlHelp::SetViewerCommand(path(QStringLiteral("bin/xchm")));
        QCOMPARE(m_prompts->messages.size(), 2);
        QVERIFY(m_prompts->messages.last().text.startsWith(QLatin1String("The help viewer \"")));
        QVERIFY(viewerCalls().isEmpty());
    }

    void helpEvent_data()
    {
        QTest::addColumn<QString>("helpFile");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("expected"); // the viewer's arguments; empty: not started
        QTest::addColumn<bool>("callHelp");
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
        bool call = !callHelp;
        QVERIFY(m_help->ApplicationOnHelp(static_cast<quint16>(command), 42, call));
        QCOMPARE(call, callHelp);
        if (expected.isEmpty()) {
            QTest::qWait(50);
            QVERIFY(viewerCalls().isEmpty());
        } else {
            QVERIFY(waitForCalls(1));
            QCOMPARE(viewerCalls(), QStringList{expected.arg(path(helpFile))});
        }
    }

    void f1AsksForHelp()
    {
        m_help.reset();
        TCvHtmlHelp::Install();
        QVERIFY(TCvHtmlHelp::Instance());
        TCvHtmlHelp::Instance()->SetHelpFile(path(QStringLiteral("local/Quillon_Permits.chm")));
        QWidget window;
        auto* edit = new QLineEdit(&window);
        window.setProperty("HelpContext", 7);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(edit, Qt::Key_F1);
        QVERIFY(waitForCalls(1));
        QCOMPARE(viewerCalls(),
                 QStringList{QStringLiteral("--contextid 7 ") + path(QStringLiteral("local/Quillon_Permits.chm"))});
        TCvHtmlHelp::Uninstall();
        QCOMPARE(TCvHtmlHelp::Instance(), nullptr);
    }

    void copyingAHelpFile()
    {
        const QString source = path(QStringLiteral("copy/source.chm"));
        writeFile(source, QByteArray(8192, 's')); // whole blocks only
        const QString destination = path(QStringLiteral("copy/destination.chm"));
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
