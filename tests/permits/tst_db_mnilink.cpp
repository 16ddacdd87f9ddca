/*
 * Tests LinkMasterNameIndex and LinkMasterBusinessIndex against picker libraries copied into a Lib
 * folder under a test database suite. initTestCase builds the suite, moves the working folder
 * there, points the pickers at a script file and a log file through environment variables, and
 * seeds MNI, MNI_ADD and MBI rows. Each test installs the library files it needs, writes the steps
 * the pickers should follow, then calls a link function. It checks both the returned number and
 * the tab-separated log the libraries write, which init clears before every test.
 */
#include "CvApplication.h"
#include "CvExceptions.h"
#include "CvSQLDatabase.h"
#include "CvSystemInfo.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "TestMain.h"
#include "utMNILink.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QtTest>

#include <dlfcn.h>

// The links to the name and business index pickers, with the real picker libraries in scripted
// mode (their window is never shown) and two broken stand-ins. The libraries find the settings
// file as the suite's programs do; here through the working folder. The file names the connection
// only, so the library folder is the installation's own.
class TestMNILink : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // The tests that use it require its messages list to stay empty, so no message was raised
    // during the link.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // Folder the link code loads libMNILib.so and libMBILib.so from; the messages expected in
    // brokenLibrary contain this path.
    QString m_libFolder;
    // Passed to the libraries through PR_PICKER_SCRIPT; pickerWindow unsets that variable to get a
    // real window.
    QString m_scriptFile;
    // Passed to the libraries through PR_PICKER_LOG; readLog parses it.
    QString m_logFile;
    // Working folder before initTestCase; cleanupTestCase restores it.
    QString m_previousFolder;

    QString libraryPath(const QString& name) const { return QDir(m_libFolder).filePath(name); }

    // The old file is removed first because QFile::copy refuses to overwrite, so a file left by an
    // earlier test is always replaced.
    void install(const QString& builtFile, const QString& name)
    {
        QFile::remove(libraryPath(name));
        QVERIFY(QFile::copy(builtFile, libraryPath(name)));
    }

    // Truncates and rewrites the whole script, one "Library: command" line each, with a final
    // newline so the last line is terminated too.
    void writeScript(const QStringList& lines)
    {
        QFile file(m_scriptFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    }

    // Gives one entry per non-empty line, split on tabs: library, event, then arguments. A missing
    // file yields an empty list, which is the state right after clearLog. Blank lines are skipped,
    // so the trailing newline adds no empty entry.
    QList<QStringList> readLog() const
    {
        QList<QStringList> lines;
        QFile file(m_logFile);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    lines.append(QString::fromUtf8(line).split(QLatin1Char('\t')));
        return lines;
    }

    void clearLog() { QFile::remove(m_logFile); }

    // RTLD_NOLOAD returns a handle only when the library is already mapped and never loads it; the
    // reference that dlopen takes is released at once, so the check does not keep the library
    // loaded.
    static bool loaded(const QString& path)
    {
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }

    // Opens the catalog's own database and runs the statement once per row, prepending a generated
    // key such as "MNIkey1", "MNIkey2". The counter restarts on each call, so MNI_ADD gets
    // "MNIkey1" and "MNIkey2" again. The loop copies each row, so prepend leaves the caller's list
    // untouched.
    void insertRows(const char* catalog, const QString& sql, const QList<QVariantList>& rows)
    {
        TCvSQLDatabase db;
        db.SetConnectString(m_db->ConnectionString(QLatin1String(catalog)));
        int key = 0;
        for (QVariantList row : rows) {
            row.prepend(QStringLiteral("%1key%2").arg(QLatin1String(catalog)).arg(++key));
            db.ExecSQL(sql, row);
        }
    }

private slots:
    // The Lib folder must exist before any test copies a library into it.
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_libFolder = QDir(m_db->Folder()).filePath(QStringLiteral("Lib"));
        QVERIFY(QDir().mkpath(m_libFolder));
        m_db->WriteSettingsFile(QString()); // a workstation's file: its connection alone
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(m_db->Folder());
        m_scriptFile = QDir(m_db->Folder()).filePath(QStringLiteral("pickers.script"));
        m_logFile = QDir(m_db->Folder()).filePath(QStringLiteral("pickers.log"));
        // The environment is set before any picker library is loaded by a test.
        qputenv("PR_PICKER_SCRIPT", m_scriptFile.toUtf8());
        qputenv("PR_PICKER_LOG", m_logFile.toUtf8());
        m_prompts = std::make_unique<TScriptedPrompts>();

        // Names sharing a prefix, a person without an address, names with quotes and wildcards.
        insertRows(
            "MNI", QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, SEX) VALUES (?, ?, ?, ?, ?)"),
            {{QStringLiteral("M000001"), QStringLiteral("SMITH"), QStringLiteral("JOHN"), QStringLiteral("M")},
             {QStringLiteral("M000002"), QStringLiteral("Smithers"), QStringLiteral("Anna"), QStringLiteral("F")},
             {QStringLiteral("M000003"), QStringLiteral("SMYTHE"), QStringLiteral("ROSE"), QStringLiteral("F")},
             {QStringLiteral("M000004"), QStringLiteral("O'NEIL"), QStringLiteral("PAT"), QStringLiteral("M")},
             {QStringLiteral("M000005"), QStringLiteral("100%_PROOF"), QStringLiteral("AL"), QStringLiteral("M")}});
        // Two addresses for M000001, one marked current and one not; the other people have none.
        insertRows("MNI",
                   QStringLiteral("INSERT INTO MNI_ADD (UNIQUEKEY, ECSOID, HOUSENU, STREET, CITY, CURRENTADD) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   {{QStringLiteral("M000001"), QStringLiteral("12"), QStringLiteral("OLD RD"),
                     QStringLiteral("SPRINGFIELD"), 0},
                    {QStringLiteral("M000001"), QStringLiteral("410"), QStringLiteral("MAIN ST"),
                     QStringLiteral("SPRINGFIELD"), 1}});
        // B000002 has a null DBA, and B000003 matches "JOE" only through its DBA "JOE CABS", as
        // the business prefix search row expects.
        insertRows("MBI", QStringLiteral("INSERT INTO MBI (UNIQUEKEY, ECSOBID, BUSINESS, DBA) VALUES (?, ?, ?, ?)"),
                   {{QStringLiteral("B000001"), QStringLiteral("Joe's Bar & Grill"), QStringLiteral("JOE'S")},
                    {QStringLiteral("B000002"), QStringLiteral("Joel Motors"), QVariant()},
                    {QStringLiteral("B000003"), QStringLiteral("Yellow Cab Co."), QStringLiteral("JOE CABS")}});
    }

    // The prompts are released before the database they were created alongside.
    void cleanupTestCase()
    {
        qunsetenv("PR_PICKER_SCRIPT");
        qunsetenv("PR_PICKER_LOG");
        QDir::setCurrent(m_previousFolder);
        m_prompts.reset();
        m_db.reset();
    }

    // Each test reads only its own picker calls from the log.
    void init() { clearLog(); }

    // A broken library raises its message, and the next request checks again.
    void brokenLibrary_data()
    {
        // Three faults: no file at all, a file of plain text, and the library named by
        // PR_FAKE_NOEXPORT_FILE, which lacks the MasterNameIndex_Linked export.
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("message");
        // The same path libraryPath gives for libMNILib.so, so the messages expected for the first
        // two rows name it in full.
        const QString path =
            QDir(QDir(m_db->Folder()).filePath(QStringLiteral("Lib"))).filePath(QStringLiteral("libMNILib.so"));
        QTest::newRow("missing") << QString() << path + QStringLiteral(" not found");
        QTest::newRow("not a library") << QStringLiteral("text") << QStringLiteral("Error loading ") + path;
        QTest::newRow("without export") << QStringLiteral(PR_FAKE_NOEXPORT_FILE)
                                        << QStringLiteral("MasterNameIndex_Linked not found in libMNILib.so");
    }
    void brokenLibrary()
    {
        QFETCH(QString, installed);
        QFETCH(QString, message);
        // Removed in every row, so the "missing" row finds no file.
        QFile::remove(libraryPath(QStringLiteral("libMNILib.so")));
        if (installed == QLatin1String("text")) {
            QFile file(libraryPath(QStringLiteral("libMNILib.so")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("MZ this is not a shared library\n");
        } else if (!installed.isEmpty()) {
            install(installed, QStringLiteral("libMNILib.so"));
        }
        // Both attempts must throw an Exception with the identical message; if the link returns
        // instead of throwing, QFAIL ends the test.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                LinkMasterNameIndex(QString(), QStringLiteral("CLERK"), QStringLiteral("Permits"), true);
                QFAIL("the link did not fail");
            } catch (const Exception& error) {
                QCOMPARE(error.Message(), message);
            }
        }
        // A load that failed must leave nothing mapped.
        QVERIFY(!loaded(libraryPath(QStringLiteral("libMNILib.so"))));
    }

    // The result buffer is cleared before the call and terminated after it.
    void resultBuffer()
    {
        // With the library named by PR_FAKE_OVERRUN_FILE, "M1" must come back as exactly 24 'X'
        // characters and "silent" as an empty string.
        install(QStringLiteral(PR_FAKE_OVERRUN_FILE), QStringLiteral("libMNILib.so"));
        QCOMPARE(LinkMasterNameIndex(QStringLiteral("M1"), QStringLiteral("CLERK"), QStringLiteral("Permits"), true),
                 QString(24, QLatin1Char('X')));
        QCOMPARE(
            LinkMasterNameIndex(QStringLiteral("silent"), QStringLiteral("CLERK"), QStringLiteral("Permits"), true),
            QString());
    }

    // Every picker call is preceded by the window handle; the callers' arguments reach the
    // library, which opens on the current record; the library stays loaded between calls.
    void callsAndHandle()
    {
        install(QStringLiteral(PR_MNILIB_FILE), QStringLiteral("libMNILib.so"));
        // Created through TCvApplication so that DestroyOwned removes it after the calls.
        auto* mainForm = static_cast<QWidget*>(TCvApplication::CreateForm([] { return new QWidget; }));
        mainForm->show();
        // The window id in decimal, which the log must show after every SetAppHandle.
        const QString handle = QString::number(mainForm->winId());
        // Only the name index is called, so the MBILib line is never used; the two MNILib lines
        // are consumed in order, the first call choosing M000003 and the second cancelling.
        writeScript({QStringLiteral("MBILib: choose B000009"), QStringLiteral("MNILib: choose M000003"),
                     QStringLiteral("MNILib: cancel")});
        QCOMPARE(
            LinkMasterNameIndex(QStringLiteral("M000001"), QStringLiteral("CLERK"), QStringLiteral("Permits"), false),
            QStringLiteral("M000003"));
        QVERIFY(loaded(libraryPath(QStringLiteral("libMNILib.so"))));
        // M000099 is not in MNI, so the picker opens on "(not found)" and the cancel answer gives
        // an empty string.
        QCOMPARE(
            LinkMasterNameIndex(QStringLiteral("M000099"), QStringLiteral("O'NEIL"), QStringLiteral("Permits"), false),
            QString());
        TCvApplication::DestroyOwned();

        const QList<QStringList> expected{
            {QStringLiteral("MNILib"), QStringLiteral("SetAppHandle"), handle},
            {QStringLiteral("MNILib"), QStringLiteral("MasterNameIndex_Linked"), QStringLiteral("M000001"),
             QStringLiteral("CLERK"), QStringLiteral("Permits")},
            {QStringLiteral("MNILib"), QStringLiteral("opened"), QStringLiteral("M000001"),
             QStringLiteral("SMITH, JOHN")},
            {QStringLiteral("MNILib"), QStringLiteral("answer"), QStringLiteral("M000003")},
            {QStringLiteral("MNILib"), QStringLiteral("SetAppHandle"), handle},
            {QStringLiteral("MNILib"), QStringLiteral("MasterNameIndex_Linked"), QStringLiteral("M000099"),
             QStringLiteral("O'NEIL"), QStringLiteral("Permits")},
            {QStringLiteral("MNILib"), QStringLiteral("opened"), QStringLiteral("M000099"),
             QStringLiteral("(not found)")},
            {QStringLiteral("MNILib"), QStringLiteral("answer"), QString()},
        };
        QCOMPARE(readLog(), expected);
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // A second request to the same picker while it is open gets nothing and never reaches the
    // library; the other library's picker is not held up.
    void reentrantCall()
    {
        // The first MNILib line waits 400 ms, and the 50 ms timer fires inside that wait, so the
        // nested name request finds the picker already open.
        install(QStringLiteral(PR_MNILIB_FILE), QStringLiteral("libMNILib.so"));
        install(QStringLiteral(PR_MBILIB_FILE), QStringLiteral("libMBILib.so"));
        writeScript({QStringLiteral("MNILib: wait 400 choose M000002"), QStringLiteral("MNILib: choose M000005"),
                     QStringLiteral("MBILib: choose B000003")});
        // Starting values other than empty let the comparisons prove the timer ran and assigned
        // both results.
        QString second = QStringLiteral("unset");
        QString business = QStringLiteral("unset");
        QTimer::singleShot(50, this, [&] {
            second = LinkMasterNameIndex(QString(), QStringLiteral("CLERK"), QStringLiteral("Permits"), false);
            business = LinkMasterBusinessIndex(QString(), QStringLiteral("CLERK"), QStringLiteral("Permits"), false);
        });
        QCOMPARE(LinkMasterNameIndex(QString(), QStringLiteral("CLERK"), QStringLiteral("Permits"), false),
                 QStringLiteral("M000002"));
        QCOMPARE(second, QString());
        QCOMPARE(business, QStringLiteral("B000003"));
        // Only the outer call may have reached MasterNameIndex_Linked; the nested name request
        // left the second MNILib line ("choose M000005") for the final call.
        int nameCalls = 0;
        for (const QStringList& line : readLog())
            nameCalls += line.value(1) == QLatin1String("MasterNameIndex_Linked");
        QCOMPARE(nameCalls, 1);
        // The guard is released: the next request reaches the library again.
        QCOMPARE(LinkMasterNameIndex(QString(), QStringLiteral("CLERK"), QStringLiteral("Permits"), false),
                 QStringLiteral("M000005"));
    }

    // Without a script the picker shows its window over the main window; the clerk types and
    // takes the first match with Enter, or leaves with Esc.
    void pickerWindow_data()
    {
        // Stored as an int and turned back into a Qt::Key when clicked.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("enter") << int(Qt::Key_Return) << QStringLiteral("M000001");
        QTest::newRow("escape") << int(Qt::Key_Escape) << QString();
    }
    void pickerWindow()
    {
        QFETCH(int, key);
        QFETCH(QString, expected);
        install(QStringLiteral(PR_MNILIB_FILE), QStringLiteral("libMNILib.so"));
        // The script setting is saved, and is restored before the comparisons, so a failing
        // QCOMPARE, which returns early, cannot leave later tests without scripted mode.
        const QByteArray script = qgetenv("PR_PICKER_SCRIPT");
        qunsetenv("PR_PICKER_SCRIPT");
        auto* mainForm = static_cast<QWidget*>(TCvApplication::CreateForm([] { return new QWidget; }));
        mainForm->show();
        QString title;
        bool overMainForm = false;
        // The picker is typed into once it is up with its search field, however long a loaded
        // machine takes to show it.
        QTimer typist;
        // Polls every 20 ms until a modal window exists and has a focused field, then stops and
        // types once.
        connect(&typist, &QTimer::timeout, this, [&] {
            QWidget* picker = QApplication::activeModalWidget();
            QWidget* field = picker ? picker->focusWidget() : nullptr;
            if (!field)
                return;
            typist.stop();
            title = picker->windowTitle();
            overMainForm = picker->parentWidget() == mainForm;
            QTest::keyClicks(field, QStringLiteral("smith"));
            // "smith" matches M000001 and M000002 (see the shared prefix search row), so Enter
            // takes M000001, the first match.
            QTest::keyClick(field, Qt::Key(key));
        });
        typist.start(20);
        // A picker that did not close must not hold the test up.
        QTimer::singleShot(10000, this, [] {
            if (QWidget* picker = QApplication::activeModalWidget())
                picker->close();
        });
        const QString chosen =
            LinkMasterNameIndex(QString(), QStringLiteral("CLERK"), QStringLiteral("Permits"), false);
        // Destroys the main form before the result is checked.
        TCvApplication::DestroyOwned();
        qputenv("PR_PICKER_SCRIPT", script);
        QCOMPARE(title, QStringLiteral("Master Name Index"));
        QVERIFY(overMainForm);
        QCOMPARE(chosen, expected);
    }

    // What the pickers write back: blanks as they stand (the callers trim them), never more than
    // 24 bytes, never half a character.
    void answers_data()
    {
        // Each answer is a script command run by the name picker.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        // "choose" is followed by four spaces; one separates the command, leaving three blanks
        // returned.
        QTest::newRow("blanks") << QStringLiteral("choose    ") << QStringLiteral("   ");
        // 26 letters are cut to the first 24.
        QTest::newRow("too long") << QStringLiteral("choose ABCDEFGHIJKLMNOPQRSTUVWXYZ")
                                  << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX");
        // Each É takes two bytes in UTF-8, so 13 of them are 26 bytes; 24 bytes hold 12 whole
        // characters.
        QTest::newRow("accents cut whole") << QStringLiteral("choose ÉÉÉÉÉÉÉÉÉÉÉÉÉ") << QStringLiteral("ÉÉÉÉÉÉÉÉÉÉÉÉ");
        QTest::newRow("cancel") << QStringLiteral("cancel") << QString();
    }
    void answers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        install(QStringLiteral(PR_MNILIB_FILE), QStringLiteral("libMNILib.so"));
        writeScript({QStringLiteral("MNILib: ") + answer});
        QCOMPARE(LinkMasterNameIndex(QString(), QStringLiteral("CLERK"), QStringLiteral("Permits"), false), expected);
    }

    // The pickers search their index as a clerk types: by name prefix, "LAST, FIRST", number,
    // without regard to case, and with quotes and wildcards taken literally.
    void search_data()
    {
        // The found list is in the order the picker reports matches; its first entry is the answer
        // expected.
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        // Builds a data row from plain strings, turning the found numbers into a QStringList.
        const auto row = [](const char* name, const char* library, const char* typed,
                            std::initializer_list<const char*> found) {
            QStringList numbers;
            for (const char* number : found)
                numbers.append(QLatin1String(number));
            QTest::newRow(name) << QString::fromUtf8(library) << QString::fromUtf8(typed) << numbers;
        };
        row("shared prefix", "MNILib", "smith", {"M000001", "M000002"});
        row("first name", "MNILib", "Smith, an", {"M000002"});
        row("number", "MNILib", "M000003", {"M000003"});
        row("quote", "MNILib", "o'n", {"M000004"});
        row("wildcards literal", "MNILib", "100%_", {"M000005"});
        // Taken literally, "%" matches no name.
        row("wildcard alone", "MNILib", "%", {});
        row("nothing", "MNILib", "ZZZ", {});
        row("business with quote", "MBILib", "joe's", {"B000001"});
        // "JOE" reaches all three businesses, B000003 only through its DBA.
        row("business prefix", "MBILib", "JOE", {"B000001", "B000002", "B000003"});
    }
    void search()
    {
        QFETCH(QString, library);
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        install(QStringLiteral(PR_MNILIB_FILE), QStringLiteral("libMNILib.so"));
        install(QStringLiteral(PR_MBILIB_FILE), QStringLiteral("libMBILib.so"));
        // A search command types the text into the picker; the answer expected is its first match.
        writeScript({library + QStringLiteral(": search ") + typed});
        const bool names = library == QLatin1String("MNILib");
        const QString chosen =
            names ? LinkMasterNameIndex(QString(), QStringLiteral("CLERK"), QStringLiteral("Permits"), false)
                  : LinkMasterBusinessIndex(QString(), QStringLiteral("CLERK"), QStringLiteral("Permits"), false);
        // value(0) gives an empty string when nothing was found, matching what the link returns
        // then.
        QCOMPARE(chosen, found.value(0));
        QStringList logged;
        // The last "found" line wins; the fields after the third are the matched numbers.
        for (const QStringList& line : readLog())
            if (line.value(1) == QLatin1String("found"))
                logged = line.mid(3);
        QCOMPARE(logged, found);
        // On failure the prompted texts are shown.
        QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->Texts().join(QLatin1Char('\n'))));
    }
};

// The moc output included after this is needed because TestMNILink declares Q_OBJECT inside this
// source file.
PR_TEST_MAIN(TestMNILink)
#include "tst_db_mnilink.moc"
