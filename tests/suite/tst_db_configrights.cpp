/*
 * Exercises the configuration and saved-search rights of a shared PostgreSQL installation, both
 * through raw statements run as a chosen login and through the program's own windows. initTestCase
 * lays out the server once and seeds agency XY, its configuration row, and full access for both
 * clerks and the administrator. Every later test reuses that server, and Qt runs the slots in
 * declaration order, so rows one test leaves behind are counted by the next. Owner-level helpers
 * seed and read back data, while TryAs and RowsChangedAs act as a login. startProgram and
 * openConfiguration build a TWorkstation whose destructor tears the windows down before the
 * modules.
 */
#include "CvExceptions.h"
#include "CvServerMessages.h"
#include "CvSystemInfo.h"
#include "CvUniqueID.h"
#include "dmPermits.h"
#include "fmPermitConfig.h"
#include "fmPermitMain.h"
#include "ModalDriver.h"
#include "PermitModules.h"
#include "ScriptedPrompts.h"
#include "SharedServer.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <memory>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The configuration belongs to the administrators on a shared server (what each login may write is
// tst_db_setuprights' table): the administrators' login writes it through the program's
// configuration window, a clerk's is told so, and a clerk's saved searches stay the clerk's.
class TestConfigRights : public QObject
{
    Q_OBJECT

    std::unique_ptr<TSharedServerInstallation> m_server;
    // Holds the workstation settings and the program file path that startProgram points the
    // program at.
    QTemporaryDir m_folder;

    // The personnel number the access and saved-search rows use for a user: "P-" followed by the
    // user name.
    QString perNo(const char* user) const { return QStringLiteral("P-") + QLatin1String(user); }

    void addSavedSearch(const char* user, const QString& name)
    {
        // Inserted through the owner, so the row carries the given user's PerNo whatever rules the
        // logins are held to.
        m_server->OwnerExec(QStringLiteral("EMPMAST"),
                            QStringLiteral("INSERT INTO SavedSearches (UniqueKey, ProgramName, PerNo, SearchName, "
                                           "SearchState) VALUES (?, 'PERMITS', ?, ?, 'state')"),
                            {NewUniqueKey(), perNo(user), name});
    }
    int savedSearches(const QString& where)
    {
        // Counted through the owner, so every user's rows are seen. where is raw SQL appended
        // after WHERE, e.g. "1 = 1" counts the whole table.
        return m_server
            ->OwnerScalar(QStringLiteral("EMPMAST"),
                          QStringLiteral("SELECT COUNT(*) FROM SavedSearches WHERE ") + where)
            .toInt();
    }

    // The program of a workstation logging in as login, with the user bound to it, on the
    // configuration window of the primary agency.
    struct TWorkstation
    {
        // Records the messages the program puts up; Texts() and messages are what the tests
        // compare.
        TScriptedPrompts prompts;
        std::unique_ptr<TfrmPermitMain> main;
        std::unique_ptr<TfrmPermitConfig> form;
        // The form is built with the main window passed to it, so it is released first. The
        // modules made in startProgram are destroyed last, after every window that uses them.
        ~TWorkstation()
        {
            form.reset();
            main.reset();
            TPermitModules::Destroy();
        }
    };
    std::unique_ptr<TWorkstation> startProgram(const QString& login, const char* user)
    {
        // Settings for this login with Windows authentication on and access limited to the allowed
        // agencies, written into the temporary folder.
        m_server->WriteWorkstationSettings(m_folder.path(), login,
                                           QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\n"
                                                          "AllowAllAgencyAccess=0\n"));
        // Places the program's file name inside the temporary folder beside the settings just
        // written.
        TCvSystemInfo::SetProgramFileName(QDir(m_folder.path()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        // Made before the modules, so an early return still destroys the modules through the
        // destructor.
        auto workstation = std::make_unique<TWorkstation>();
        TPermitModules::Create(QLatin1String(user));
        workstation->main = std::make_unique<TfrmPermitMain>();
        // A main window that did not start yields null, which the callers check with QVERIFY.
        if (!workstation->main->Started())
            return nullptr;
        return workstation;
    }
    std::unique_ptr<TWorkstation> openConfiguration(const QString& login, const char* user)
    {
        auto workstation = startProgram(login, user);
        if (!workstation)
            return nullptr;
        // Selects agency XY, seeded in initTestCase, before the window is built, so the form opens
        // on that agency's row.
        TfrmPermitConfig::LocateAgencyConfig(QStringLiteral("Demo County Sheriff's Office"), QStringLiteral("XY"));
        workstation->form = std::make_unique<TfrmPermitConfig>(workstation->main.get());
        workstation->form->show();
        return workstation;
    }
    QString storedHeader()
    {
        // Read through the owner, so the value is what the server stored and not what the window
        // shows.
        return m_server
            ->OwnerScalar(QStringLiteral("PERMITS"),
                          QStringLiteral("SELECT ADHDR FROM PERMITCONFIG WHERE RPTAGENCY_ABBREV = 'XY'"))
            .toString();
    }

private slots:
    void initTestCase()
    {
        // Only the PostgreSQL backend has per-login rights. On any other backend every test in the
        // class is skipped.
        if (TTestDatabase::Backend() != TCvProvider::PostgreSQL)
            QSKIP("the configuration's rights are the server's; on SQLite the data folder's group is trusted with "
                  "the files");
        QVERIFY(m_folder.isValid());
        m_server = std::make_unique<TSharedServerInstallation>();
        QVERIFY2(m_server->LayOut(), qPrintable(m_server->Error()));
        try {
            // Seeds the primary agency XY and its configuration row with header 'ADULT'; the
            // configuration window test changes that header later.
            m_server->OwnerExec(
                QStringLiteral("CFG"),
                QStringLiteral("INSERT INTO CFGAGNCY (UniqueKey, ORG_ABBREV, ORG, \"PRIMARY\", "
                               "ORG_STATEA) VALUES (?, 'XY', 'Demo County Sheriff''s Office', 1, 'TX')"),
                {NewUniqueKey()});
            m_server->OwnerExec(QStringLiteral("PERMITS"),
                                QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY, RPTAGENCY_ABBREV, "
                                               "ADHDR) VALUES (?, 'Demo County Sheriff''s Office', 'XY', 'ADULT')"),
                                {NewUniqueKey()});
            // Full access ('FA') for three users on seven sections: 21 rows, each with a fresh
            // key.
            for (const char* user : {TSharedServerInstallation::ClerkAUser, TSharedServerInstallation::ClerkBUser,
                                     TSharedServerInstallation::AdministratorUser})
                for (const char* section :
                     {"RUN", "CONFIGURE", "ADULTENTERTAIN", "BICYCLES", "CONCEALEDGUN", "TAXICAB", "WEAPONPURCHASE"})
                    m_server->OwnerExec(QStringLiteral("USERACCESS"),
                                        QStringLiteral("INSERT INTO AccessV4 (UniqueKey, SUITE, MODULE, SECTION, "
                                                       "LEVEL, PERNO) VALUES (?, 'KESMO', 'PERMITS', ?, 'FA', ?)"),
                                        {NewUniqueKey(), QLatin1String(section), perNo(user)});
        } catch (const Exception& error) {
            // Any exception from the owner's statements fails setup with the server's message.
            QFAIL(qPrintable(error.Message()));
        }
    }

    void cleanupTestCase() { m_server.reset(); }

    // The server, not the program, makes the identifier of a workstation's setting.
    void aWorkstationSettingLandsInItsGroupUnderItsName()
    {
        // An empty string from TryAs means the statement succeeded as clerk A.
        QCOMPARE(
            m_server->TryAs(m_server->ClerkA(),
                            QStringLiteral("SELECT cfg.cv_write_workstation_setting('VideoInput', 'PC-B', 'S-Video', "
                                           "'k8')"),
                            QStringLiteral("CFG")),
            QString());
        // The server filed the setting itself: name 'VideoInput' and workstation 'PC-B' became the
        // identifier 'VideoInput (PC-B)' in group 'VideoCapture'.
        QCOMPARE(m_server
                     ->OwnerScalar(QStringLiteral("CFG"),
                                   QStringLiteral("SELECT VariableValue FROM SHAREDINI WHERE VariableGroup = "
                                                  "'VideoCapture' AND VariableId = 'VideoInput (PC-B)'"))
                     .toString(),
                 QStringLiteral("S-Video"));
    }

    void aClerksSavedSearchesStayTheClerks()
    {
        // One row for each clerk, both made through the owner.
        addSavedSearch(TSharedServerInstallation::ClerkAUser, QStringLiteral("Mine"));
        addSavedSearch(TSharedServerInstallation::ClerkBUser, QStringLiteral("Theirs"));
        const QString a = m_server->ClerkA();
        const QString empmast = QStringLiteral("EMPMAST");
        QString error;
        // B's row: not seen, not changed, not removed, and no row made in B's name.
        QCOMPARE(m_server->RowsChangedAs(a, QStringLiteral("UPDATE SavedSearches SET SearchState = 'forged'"), empmast,
                                         error),
                 1);
        // B's row cannot even be found to delete, so no row changes.
        QCOMPARE(m_server->RowsChangedAs(a, QStringLiteral("DELETE FROM SavedSearches WHERE SearchName = 'Theirs'"),
                                         empmast, error),
                 0);
        // Writing a row in B's name, by insert or by moving A's row to B's PerNo, is refused by
        // the server's row-level security.
        QVERIFY(m_server
                    ->TryAs(a,
                            QStringLiteral("INSERT INTO SavedSearches (UniqueKey, ProgramName, PerNo, SearchName) "
                                           "VALUES ('s1', 'PERMITS', '%1', 'Planted')")
                                .arg(perNo(TSharedServerInstallation::ClerkBUser)),
                            empmast)
                    .contains(QLatin1String("row-level security")));
        QVERIFY(m_server
                    ->TryAs(a,
                            QStringLiteral("UPDATE SavedSearches SET PerNo = '%1'")
                                .arg(perNo(TSharedServerInstallation::ClerkBUser)),
                            empmast)
                    .contains(QLatin1String("row-level security")));
        // Through the owner, B's row is still intact and B still has exactly one row.
        QCOMPARE(savedSearches(QStringLiteral("SearchName = 'Theirs' AND SearchState = 'state'")), 1);
        QCOMPARE(savedSearches(QStringLiteral("PerNo = '%1'").arg(perNo(TSharedServerInstallation::ClerkBUser))), 1);
        // A's own rows: read, written, removed.
        QCOMPARE(m_server->TryAs(a,
                                 QStringLiteral("INSERT INTO SavedSearches (UniqueKey, ProgramName, PerNo, SearchName) "
                                                "VALUES ('s2', 'PERMITS', '%1', 'Second')")
                                     .arg(perNo(TSharedServerInstallation::ClerkAUser)),
                                 empmast),
                 QString());
        // A can delete its own new row again, leaving only 'Mine' and 'Theirs' of A and B.
        QCOMPARE(m_server->RowsChangedAs(a, QStringLiteral("DELETE FROM SavedSearches WHERE SearchName = 'Second'"),
                                         empmast, error),
                 1);
        // Exactly one forged row: A's 'Mine' from the update above, never B's.
        QCOMPARE(savedSearches(QStringLiteral("SearchState = 'forged'")), 1);
        // The administrators' login is a clerk of its own here, too.
        QCOMPARE(m_server->RowsChangedAs(m_server->Administrator(), QStringLiteral("DELETE FROM SavedSearches"),
                                         empmast, error),
                 0);
        // Two rows in the whole table. This relies on the class's earlier tests leaving no saved
        // searches and the program test below running later.
        QCOMPARE(savedSearches(QStringLiteral("1 = 1")), 2);
    }

    // Through the program: a user's searches are saved on the login bound to that user; on another
    // user's login the save is refused in plain words and nothing is stored.
    void savedSearchesThroughTheProgram_data()
    {
        // Both rows start the program on clerk A's login; only the user bound to the modules
        // changes.
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("saved");
        QTest::newRow("own login") << QString::fromLatin1(TSharedServerInstallation::ClerkAUser) << true;
        QTest::newRow("another user's login") << QString::fromLatin1(TSharedServerInstallation::ClerkBUser) << false;
    }
    void savedSearchesThroughTheProgram()
    {
        QFETCH(QString, user);
        QFETCH(bool, saved);
        // Same form as perNo: 'P-' followed by the user name.
        const QString where = QStringLiteral("PerNo = 'P-%1'").arg(user);
        // Counted first, so rows left by the previous test do not matter.
        const int before = savedSearches(where);
        auto workstation = startProgram(m_server->ClerkA(), qPrintable(user));
        QVERIFY(workstation);
        // Saving the current search from the main window.
        workstation->main->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        // One new row on the own login, none on another user's. E.g. before = 1 for clerk A makes
        // 2 expected.
        QCOMPARE(savedSearches(where), before + (saved ? 1 : 0));
        // Only the refused save shows a message, and it is exactly the server's not-bound text.
        QCOMPARE(workstation->prompts.Texts(),
                 saved ? QStringList() : QStringList{TCvServerMessages::NotBoundToTheUser()});
    }

    // The program's configuration window on each login: the administrators' saves; a clerk's is
    // told plainly and keeps the window open with what was typed, for an administrator to enter.
    void theConfigurationWindowSavesForTheAdministratorsOnly_data()
    {
        QTest::addColumn<bool>("administrator");
        // The administrator row runs first, so the clerk row's before is the header the
        // administrator stored.
        QTest::newRow("administrator") << true;
        QTest::newRow("clerk A") << false;
    }
    void theConfigurationWindowSavesForTheAdministratorsOnly()
    {
        QFETCH(bool, administrator);
        const QString before = storedHeader();
        // Distinct texts per row, so a clerk's save reaching the server would show in
        // storedHeader.
        const QString typed = administrator ? QStringLiteral("ADULT PERMIT") : QStringLiteral("CLERK'S HEADER");
        auto workstation =
            administrator ? openConfiguration(m_server->Administrator(), TSharedServerInstallation::AdministratorUser)
                          : openConfiguration(m_server->ClerkA(), TSharedServerInstallation::ClerkAUser);
        QVERIFY(workstation);
        auto* header = workstation->form->findChild<QLineEdit*>(QStringLiteral("dbeADHDR"));
        // Selecting everything first makes the typed keys replace the field rather than append to
        // it.
        header->selectAll();
        QTest::keyClicks(header, typed);
        // Closing the window is what saves it.
        workstation->form->findChild<QPushButton*>(QStringLiteral("bbClose"))->click();
        if (administrator) {
            // Saved: the window is closed, the header is stored, and no message was shown.
            QVERIFY(!workstation->form->isVisible());
            QCOMPARE(storedHeader(), typed);
            QVERIFY2(workstation->prompts.messages.isEmpty(),
                     qPrintable(workstation->prompts.Texts().join(QLatin1Char('|'))));
            return;
        }
        // Refused: one plain message, the window stays open with the typed header, and the table
        // is still in edit mode so nothing typed is lost.
        QCOMPARE(workstation->prompts.Texts(), QStringList{TCvServerMessages::ConfigurationRefused()});
        QVERIFY(workstation->form->isVisible());
        QCOMPARE(header->text(), typed);
        QCOMPARE(dtmPermits->tblConfig()->State(), TDataSetState::dsEdit);
        // The server kept the previous header, and the main window is usable again.
        QCOMPARE(storedHeader(), before);
        QVERIFY(workstation->main->isEnabled());
    }

    // A new agency has no configuration row until an administrator's window makes it. A clerk's
    // program that started before setup added the agency offers it, is told plainly that its login
    // may not make the row, and once another workstation has made it, opens the window on it.
    void aClerkOnAnAgencyAnAdministratorHasNotConfigured()
    {
        const auto ownerExec = [this](const char* catalog, const char* sql) {
            try {
                // The single placeholder of each statement is bound to a fresh key.
                m_server->OwnerExec(QLatin1String(catalog), QLatin1String(sql), {NewUniqueKey()});
            } catch (const Exception& error) {
                QFAIL(qPrintable(error.Message()));
            }
        };
        const auto configRows = [this] {
            // Only the new agency ZZ's configuration rows are counted; 0 means no row yet.
            return m_server
                ->OwnerScalar(QStringLiteral("PERMITS"),
                              QStringLiteral("SELECT COUNT(*) FROM PERMITCONFIG WHERE RPTAGENCY_ABBREV = 'ZZ'"))
                .toInt();
        };
        const auto chooseNewAgency = [](QWidget* dialog) {
            // Selects ZZ in the agency table and queues accept, so the chooser closes once its own
            // modal loop is running.
            QVERIFY(dtmPermits->tblCFGAGNCY()->Locate(QStringLiteral("ORG_ABBREV"), QStringLiteral("ZZ")));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        };
        // Started while ZZ does not exist yet, as a program running before setup added the agency.
        auto workstation = startProgram(m_server->ClerkA(), TSharedServerInstallation::ClerkAUser);
        QVERIFY(workstation);
        TModalDriver modals;
        // The first configuration click only shows the agency chooser, which is cancelled.
        modals.Then([](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); });
        workstation->main->Configuration1Click();

        ownerExec("CFG", "INSERT INTO CFGAGNCY (UniqueKey, ORG_ABBREV, ORG, \"PRIMARY\", ORG_STATEA) "
                         "VALUES (?, 'ZZ', 'New County', 0, 'TX')");
        // Now ZZ exists but has no configuration row: choosing it is refused with one message.
        modals.Then(chooseNewAgency);
        workstation->main->Configuration1Click();
        QCOMPARE(workstation->prompts.Texts(), QStringList{TCvServerMessages::ConfigurationRefused()});
        // Two modals over both clicks, one chooser each, so no configuration window opened for ZZ.
        QCOMPARE(modals.Shown(), 2);
        QVERIFY(modals.unexpected.isEmpty());
        QCOMPARE(configRows(), 0);

        // Another workstation, here the owner, makes ZZ's configuration row.
        ownerExec("PERMITS", "INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY, RPTAGENCY_ABBREV) "
                             "VALUES (?, 'New County', 'ZZ')");
        // Cleared, so the check after this click sees only this click's messages.
        workstation->prompts.messages.clear();
        bool opened = false;
        modals.Then(chooseNewAgency);
        // The second modal on this click must be the configuration window; the handler records
        // that and closes it.
        modals.Then([&opened](QWidget* dialog) {
            opened = qobject_cast<TfrmPermitConfig*>(dialog) != nullptr;
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
        workstation->main->Configuration1Click();
        QVERIFY2(workstation->prompts.messages.isEmpty(),
                 qPrintable(workstation->prompts.Texts().join(QLatin1Char('|'))));
        QVERIFY(opened);
        QVERIFY(modals.unexpected.isEmpty());
        // Still exactly one ZZ row, the owner's: opening the window did not add another.
        QCOMPARE(configRows(), 1);
    }
};

PR_TEST_MAIN(TestConfigRights)
#include "tst_db_configrights.moc"
