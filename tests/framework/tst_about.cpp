/*
 * Tests, with QtTest, how the program describes itself: the global application information, the
 * about box's labels, its database-access line and file-versions page, and the splash form's
 * names. initTestCase builds a temporary tree with a program folder and a settings folder, each
 * holding an empty file, and points the system information at that fake program file, so every
 * about box takes its file name and settings path from there. cleanup frees the global application
 * information after each test, so each test decides for itself whether one exists. The
 * file-versions test drives the modal about box through a TModalDriver callback that runs while
 * ShowAbout waits.
 */
#include "CvApplicationInfo.h"
#include "CvSystemInfo.h"
#include "fmAbout.h"
#include "fmSplash.h"
#include "LoginTestData.h"
#include "ModalDriver.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// What the program tells about itself: the application information, the about box and the splash.
class TestAbout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    TScriptedPrompts m_prompts;

    // The fake program file that the about box takes as its own file name (see
    // aboutBoxFallsBackToTheVersionStrings); the settings file sits in a sibling folder and is the
    // path the box shows.
    QString programFile() const { return m_folder.filePath(QStringLiteral("CORVANE.APP/Permits")); }
    QString settingsFile() const { return m_folder.filePath(QStringLiteral("Corvane.Cfg/Corvane.ini")); }

    // Finds the label by object name among the form's descendants; the tests rely on every named
    // label existing on the form.
    static QString text(QWidget* form, const char* label)
    {
        return form->findChild<QLabel*>(QLatin1String(label))->text();
    }

    // Collects one column of the top-level rows in display order, so comparing the result with a
    // sorted copy checks how the list is sorted.
    static QStringList column(QTreeWidget* list, int column)
    {
        QStringList values;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            values << list->topLevelItem(row)->text(column);
        return values;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QDir().mkpath(m_folder.filePath(QStringLiteral("CORVANE.APP")));
        QDir().mkpath(m_folder.filePath(QStringLiteral("Corvane.Cfg")));
        // Opening each QFile for writing creates the empty file; the temporary object closes it
        // again at the end of the statement.
        QFile(programFile()).open(QIODevice::WriteOnly);
        QFile(settingsFile()).open(QIODevice::WriteOnly);
        TCvSystemInfo::SetProgramFileName(programFile());
    }

    // Runs after every test function, so the next one starts with ApplicationInfo null, which
    // applicationInformationStartsEmpty checks first.
    void cleanup() { TCvApplicationInfo::FreeGlobal(); }

    void applicationInformationStartsEmpty()
    {
        QCOMPARE(ApplicationInfo, nullptr);
        TCvApplicationInfo::CreateGlobal();
        QVERIFY(ApplicationInfo);
        QCOMPARE(ApplicationInfo->LongName(), QString());
        QCOMPARE(ApplicationInfo->LongGroupName(), QString());
        QCOMPARE(ApplicationInfo->Variation(), 0);
        QVERIFY(ApplicationInfo->ConfigStrings().isEmpty());
        TCvApplicationInfo::FreeGlobal();
        QCOMPARE(ApplicationInfo, nullptr);

        TCvSystemInfo::SetComputerName(QStringLiteral("WS-0042"));
        QCOMPARE(GetLocalComputerName(), QStringLiteral("WS-0042"));
        TCvSystemInfo::SetComputerName(QString());
        // The module file name follows SetProgramFileName, while the handle of the first loaded
        // module still resolves to the real test executable, and a handle of 1 matches no module
        // and gives an empty string.
        QCOMPARE(GetOwnModuleFileName(), programFile());
        QCOMPARE(GetModuleFileNameOfHandle(ProcessModules().first().Handle), QCoreApplication::applicationFilePath());
        QCOMPARE(GetModuleFileNameOfHandle(1), QString());
    }

    void aboutBoxFallsBackToTheVersionStrings()
    {
        TCvApplicationInfo::CreateGlobal();
        TfrmAbout about;
        QCOMPARE(about.Filename(), programFile());
        about.show();
        QCOMPARE(about.windowTitle(), QStringLiteral("About Law Enforcement Records Suite"));
        QCOMPARE(text(&about, "lblPROGRAM_GROUP"), QStringLiteral("Permits & Registration"));
        QCOMPARE(text(&about, "lblMODULE_NAME"), QStringLiteral("Law Enforcement Records Suite"));
        // PR_VERSION_STRING is a string literal joined to "Permits " at compile time.
        QCOMPARE(text(&about, "lblVERSION_NO"), QStringLiteral("Permits " PR_VERSION_STRING));
        QCOMPARE(text(&about, "lblCorvaneIni"), settingsFile());
        QCOMPARE(text(&about, "lblDBAccessTypes"), QStringLiteral("Value Not Available")); // the file names no provider
        QVERIFY(about.findChild<QWidget*>(QStringLiteral("pnlParentAppInfo"))->isHidden());
        const QString warning = about.findChild<QPlainTextEdit*>(QStringLiteral("mmoWarning"))->toPlainText();
        // The warning text must start with its label and fit on one line, and the notice must not
        // begin with a blank line.
        QVERIFY(warning.startsWith(QLatin1String("Warning:")));
        QVERIFY(!warning.contains(QLatin1Char('\n')));
        QVERIFY(!about.findChild<QPlainTextEdit*>(QStringLiteral("mmoNotice"))
                     ->toPlainText()
                     .startsWith(QLatin1Char('\n')));
    }

    void databaseAccessTypeIsTheBackEndInUse_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("shown");
        // Row names give the provider as written in the file; the lowercase "postgresql" row shows
        // that the match does not depend on case, and a provider outside the known ones shows the
        // fallback text.
        QTest::newRow("SQLite") << QStringLiteral("Provider=SQLite;Data Source=/srv/data;Initial Catalog=CFG")
                                << QStringLiteral("SQLite");
        QTest::newRow("PostgreSQL") << QStringLiteral("Provider=postgresql;Data Source=db1;Initial Catalog=CFG")
                                    << QStringLiteral("PostgreSQL");
        QTest::newRow("unknown provider")
            << QStringLiteral("Provider=SQLOLEDB;Data Source=db1") << QStringLiteral("Value Not Available");
    }
    void databaseAccessTypeIsTheBackEndInUse()
    {
        QFETCH(QString, connection);
        QFETCH(QString, shown);
        {
            // The inner scope closes the file, so its contents are flushed before the about box
            // reads them.
            QFile file(settingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("[DataProvider]\nConnStr=" + connection.toUtf8() + "\n");
        }
        // Truncates the settings file again when the function returns, also when a failing
        // QCOMPARE returns early, so later tests see the empty file that initTestCase made.
        const auto emptyAgain =
            qScopeGuard([this] { QFile(settingsFile()).open(QIODevice::WriteOnly | QIODevice::Truncate); });
        TfrmAbout about;
        about.show();
        QCOMPARE(text(&about, "lblDBAccessTypes"), shown);
    }

    void namesComeFromTheApplicationInformation()
    {
        TCvApplicationInfo::CreateGlobal();
        ApplicationInfo->SetLongName(QStringLiteral("Permit Records"));
        ApplicationInfo->SetLongGroupName(QStringLiteral("Records Suite"));
        TfrmAbout about;
        about.show();
        QCOMPARE(about.windowTitle(), QStringLiteral("About Permit Records"));
        QCOMPARE(text(&about, "lblPROGRAM_GROUP"), QStringLiteral("Records Suite"));
        QCOMPARE(text(&about, "lblMODULE_NAME"), QStringLiteral("Permit Records"));

        // The splash uses the two names the other way round from the about box: its ModuleName is
        // the long group name and its lblPROGRAM_GROUP label shows the long name.
        TfrmSplash splash;
        QCOMPARE(splash.ModuleName(), QStringLiteral("Records Suite"));
        QCOMPARE(text(&splash, "lblPROGRAM_GROUP"), QStringLiteral("Permit Records"));
    }

    void aLibrarysAboutBoxNamesItsProgram()
    {
        const QString library = m_folder.filePath(QStringLiteral("CORVANE.APP/PermitsLib.so"));
        QFile(library).open(QIODevice::WriteOnly);
        TfrmAbout about;
        // The folder part is restored to its real spelling and only the file name's case differs
        // from the disk, so the comparison below shows that Filename takes the spelling found on
        // disk.
        about.SetFilename(library.toUpper()
                              .replace(QLatin1String("PERMITSLIB.SO"), QLatin1String("permitslib.so"))
                              .replace(m_folder.path().toUpper(), m_folder.path()));
        QCOMPARE(about.Filename(), library); // spelled as on disk
        about.show();
        // For a file that is not the program, the parent panel appears with the program's version,
        // while the version label shows the library's file name and no version.
        QVERIFY(!about.findChild<QWidget*>(QStringLiteral("pnlParentAppInfo"))->isHidden());
        QCOMPARE(text(&about, "lblParentAppInfo"), QStringLiteral("Permits " PR_VERSION_STRING));
        QCOMPARE(text(&about, "lblVERSION_NO"), QStringLiteral("PermitsLib.so Value Not Available"));
    }

    void fileVersionsListTheLoadedModules()
    {
        TModalDriver driver;
        QStringList names;
        QStringList versions;
        QStringList descending;
        QString page;
        bool backOnAbout = false;
        // The callback runs once the modal dialog is shown and ShowAbout is waiting; it stores
        // what it sees in the locals captured by reference, which the checks below read after the
        // dialog has closed through btnOK.
        driver.Then([&](QWidget* dialog) {
            auto* about = static_cast<TfrmAbout*>(dialog);
            dialog->findChild<QPushButton*>(QStringLiteral("btnFileVersions"))->click();
            auto* pages = dialog->findChild<QStackedWidget*>(QStringLiteral("pgcAbout"));
            page = pages->currentWidget()->objectName();
            auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("lvFileVersions"));
            names = column(list, 0);
            versions = column(list, 1);
            // The version column shows its longest text whole.
            QVERIFY(list->header()->sectionSize(1) >
                    list->fontMetrics().horizontalAdvance(QStringLiteral("Value Not Available")));
            // Two clicks on the version column leave it sorted in descending order, checked below
            // against a case-insensitive descending sort of the same values.
            about->lvFileVersionsColumnClick(1);
            about->lvFileVersionsColumnClick(1);
            descending = column(list, 1);
            dialog->findChild<QPushButton*>(QStringLiteral("btnVersionsOK"))->click();
            // The OK button of the versions page must bring the about page back.
            backOnAbout = pages->currentWidget()->objectName() == QLatin1String("tabAbout");
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        ShowAbout();
        QVERIFY(driver.Done());
        QCOMPARE(page, QStringLiteral("tabFileVersions"));
        QVERIFY(backOnAbout);
        // The list starts sorted by name without regard to case, with the test binary listed under
        // its own name.
        QVERIFY(names.contains(QStringLiteral("tst_about")));
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(names, sorted);
        // The Qt core library's file name carries a version suffix, so it is found by pattern and
        // its shown version must equal the running qVersion.
        const qsizetype core = names.indexOf(QRegularExpression(QStringLiteral("libQt6Core\\.so.*")));
        QVERIFY2(core >= 0, qPrintable(names.join(QLatin1Char(','))));
        QCOMPARE(versions.at(core), QString::fromLatin1(qVersion()));
        // The test binary itself shows the fallback text in the version column.
        QCOMPARE(versions.at(names.indexOf(QStringLiteral("tst_about"))), QStringLiteral("Value Not Available"));
        QStringList expected = versions;
        std::sort(expected.begin(), expected.end(),
                  [](const QString& a, const QString& b) { return b.compare(a, Qt::CaseInsensitive) < 0; });
        QCOMPARE(descending, expected);
    }
};

PR_TEST_MAIN(TestAbout)
#include "tst_about.moc"
