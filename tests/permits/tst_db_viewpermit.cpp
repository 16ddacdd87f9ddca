/*
 * Runs the permit details form (TfrmViewPermit) through Qt Test against a test database that is
 * rebuilt before every test, with three users of graded permit rights and a fixed set of permits.
 * Each test opens the form through the details fixture as one user on one permit number, then acts
 * on widgets with simulated keys and clicks. It checks the widgets, the captured prompts and error
 * reports, and the row as stored. A second connection (TOtherWorkstation or TCvScopedConnection)
 * plays another user who locks, holds or deletes the same row, so the tests can cover locking and
 * conflicts. Stored values are always read back over a fresh connection, so they show what was
 * posted rather than what the form's dataset holds.
 */
#include "CapturedErrorReports.h"
#include "CvApplication.h"
#include "CvClock.h"
#include "CvCrashHandler.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvServerMessages.h"
#include "CvSqlConnector.h"
#include "CvStoredRoutines.h"
#include "DateTyping.h"
#include "DetailsFormFixture.h"
#include "dmAccess.h"
#include "dmEMPMAST.h"
#include "dmMastCfg.h"
#include "dmMNI.h"
#include "dmPermits.h"
#include "faAttachments.h"
#include "faPermitSearch.h"
#include "fmPermitMain.h"
#include "fmViewPermit.h"
#include "LoginTestData.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

// The permit details form offscreen: who may change a permit, editing under the record lock, the
// status band, closing, and the form opened from the main window.
class TestViewPermit : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    // Records each prompt the program would show, so tests can compare message counts and texts
    // instead of a dialog blocking the run.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // Opens the form for a user and permit number and gives access to the form, its named children
    // and the main window.
    std::unique_ptr<TDetailsFormFixture> m_details;

    // Inserts the permit straight into PERMITS with a fresh unique key, first name Pat and
    // NoExpiration 0. A null QVariant for lastName stores NULL, which permit 000004 uses to test
    // the caption without a name.
    void addPermit(const QString& number, const QString& type, int status,
                   const QVariant& lastName = QStringLiteral("LEE"))
    {
        // Expiry is taken from the program clock, a year ahead, so a permit is never expired by
        // date unless a test types an earlier date.
        const QDate expires = TCvClock::Instance().Today().addYears(1);
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, FNAME, LNAME, "
                           "EXPIREDATE, NoExpiration) VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
            {NewUniqueKey(), number, type, status, QStringLiteral("Pat"), lastName, QDateTime(expires, QTime(0, 0))});
    }

    // Every user gets the same code "XY". Permits numbered XY... are the ones the users may edit,
    // and the AB... permit is treated as another agency's.
    void addUser(const QString& name, const QString& perNo, const QHash<QString, QString>& levels)
    {
        m_data->AddOsUser(name, perNo, QStringLiteral("XY"), levels);
    }

    // A new connection on each call reads the committed value of one column. The column name is
    // spliced into the SQL text, so only literal column names from the tests are passed.
    QVariant stored(const QString& permitNo, const QString& column)
    {
        TCvSQLDatabase conn;
        conn.SetConnectString(m_data->Database().ConnectionString(QStringLiteral("PERMITS")));
        return QueryScalar(&conn, QStringLiteral("SELECT %1 FROM PERMITS WHERE PERMITNO = :No").arg(column),
                           {permitNo});
    }

private slots:
    // Qt Test calls this before each test function, so every test starts from a new database and a
    // new fixture and prompt recorder.
    void init()
    {
        m_details = std::make_unique<TDetailsFormFixture>();
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        // If the database cannot be created, the test stops with the creation error as its
        // message.
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=0\n")),
                 qPrintable(m_data->Error()));
        // Rights are cumulative. NOEXP has the base permit rights, CLERK adds EXPIRED = FA, and
        // ADLA has CLERK's rights plus ADULTENTERTAIN = LA.
        QHash<QString, QString> all = TLoginTestData::PermitRights();
        addUser(QStringLiteral("NOEXP"), QStringLiteral("1002"), all);
        all.insert(QStringLiteral("EXPIRED"), QStringLiteral("FA"));
        addUser(QStringLiteral("CLERK"), QStringLiteral("1001"), all);
        all.insert(QStringLiteral("ADULTENTERTAIN"), QStringLiteral("LA"));
        addUser(QStringLiteral("ADLA"), QStringLiteral("1003"), all);
        // Permits: 000001 approved, 000002 expired (status 4), 000003 under the AB prefix, and
        // 000004, a concealed-handgun permit in processing with no last name.
        addPermit(QStringLiteral("XY26PMT000001"), QStringLiteral("AD"), 1);
        addPermit(QStringLiteral("XY26PMT000002"), QStringLiteral("AD"), 4);
        addPermit(QStringLiteral("AB26PMT000003"), QStringLiteral("AD"), 1);
        addPermit(QStringLiteral("XY26PMT000004"), QStringLiteral("CH"), 0, QVariant());
        // Five taxicab permits, XY26PMT000010 to XY26PMT000014, one for each status 0 to 4.
        // statusBand finds them by appending the status digit.
        for (int status = 0; status <= 4; ++status)
            addPermit(QStringLiteral("XY26PMT00001%1").arg(status), QStringLiteral("TC"), status);
    }
    // The fixture holding the open form is released before the test data it reads from.
    void cleanup()
    {
        m_details.reset();
        m_data.reset();
        m_prompts.reset();
    }

    // Each row names a user and a permit and gives the expected view-only flag, the Expired() flag
    // and the caption of the edit-note action.
    void rightsDecideViewOnly_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("permitNo");
        QTest::addColumn<bool>("viewOnly");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<QString>("editNote");
        QTest::newRow("full rights") << "CLERK"
                                     << "XY26PMT000001" << false << false << "Edit";
        // CLERK's EXPIRED right lets him edit the status-4 permit, and Expired() then stays false.
        QTest::newRow("expired, may edit expired") << "CLERK"
                                                   << "XY26PMT000002" << false << false << "Edit";
        // NOEXP lacks that right, so the same permit opens view-only with Expired() true, and the
        // edit-note action reads "View".
        QTest::newRow("expired") << "NOEXP"
                                 << "XY26PMT000002" << true << true << "View";
        QTest::newRow("not expired") << "NOEXP"
                                     << "XY26PMT000001" << false << false << "Edit";
        // ADLA's LA level on adult entertainment makes the AD permit view-only, yet Expired()
        // stays false and the note action still reads "Edit".
        QTest::newRow("type limited") << "ADLA"
                                      << "XY26PMT000001" << true << false << "Edit";
        // For CLERK the other agency's number alone makes the permit view-only.
        QTest::newRow("another agency's number") << "CLERK"
                                                 << "AB26PMT000003" << true << false << "Edit";
    }
    void rightsDecideViewOnly()
    {
        QFETCH(QString, user);
        QFETCH(QString, permitNo);
        QFETCH(bool, viewOnly);
        QFETCH(bool, expired);
        QFETCH(QString, editNote);
        // Each row opens the form as the given user on the given permit, then compares the form's
        // flags with that row's expected values.
        m_details->Show(user, permitNo);
        QCOMPARE(m_details->Form()->ViewOnlyAccess(), viewOnly);
        QCOMPARE(m_details->Form()->Expired(), expired);
        QCOMPARE(m_details->Form()->actEditNote->text(), editNote);
        QCOMPARE(m_details->Form()->actAddNote->isEnabled(), !viewOnly);
        // The boxes only a link writes are greyed with the rest on a view-only permit.
        for (const char* name :
             {"dbePermitNo", "dbcbPermitStatus", "dbdExpireDate", "dbcbClerk", "dbeCheckNumber", "dbcbFee",
              "cbNoExpiration", "dbeStageName", "dbeCaseNo", "btnSignature", "dbeMNINo", "dbeLName", "dbeFName",
              "dbeStreetNum", "dbeStreet", "dbeAptLot", "dbeCity", "dbeZip", "dbePhone"})
            QVERIFY2(m_details->Child<QWidget>(name)->isEnabled() == !viewOnly, name);
        // The employer name is looked up inside the adult entertainment panel.
        QCOMPARE(m_details->Child<QWidget>("pnlAdultEnt")
                     ->findChild<QLineEdit*>(QStringLiteral("dbeEmployerName"))
                     ->isEnabled(),
                 !viewOnly);
        // The reprint, note and renewal buttons follow the same rule as the bound fields.
        for (const char* name : {"btnCreateReprint", "btnDeleteReprint", "btnAddNote", "btnAddRenewal"})
            QVERIFY2(m_details->Child<QWidget>(name)->isEnabled() == !viewOnly, name);

        // For an AD permit the details open on the first tab and the second type tab is hidden;
        // the notes and reprint tabs stay visible whatever the rights.
        auto* pages = m_details->Child<QTabWidget>("pgDetails");
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(pages->isTabVisible(0));
        QVERIFY(!pages->isTabVisible(1));
        QVERIFY(pages->isTabVisible(pages->indexOf(m_details->Child<QWidget>("tsNotes"))));
        QVERIFY(pages->isTabVisible(pages->indexOf(m_details->Child<QWidget>("tabReprint"))));
        // The tab captions carry a trailing space, so the comparisons include it.
        QCOMPARE(pages->tabText(0), QStringLiteral("ADULT ENTERTAINMENT "));
        QCOMPARE(pages->tabText(2), QStringLiteral("CONCEALED HANDGUN "));
        QCOMPARE(m_details->Child<QLabel>("lblPermitInfo")->text(), QStringLiteral("ADULT ENTERTAINMENT PERMIT"));
        QCOMPARE(m_details->Form()->windowTitle(), QStringLiteral("Permit Details - Pat LEE"));
        QCOMPARE(m_details->Child<QLineEdit>("dbePermitNo")->text(), permitNo);
        // An AB... permit gets agency access "LA", and every XY... permit gets "FA".
        QCOMPARE(m_details->Form()->AccessToPermitByAgency(),
                 QLatin1String(permitNo.startsWith(QLatin1String("AB")) ? "LA" : "FA"));

        // The Attachments tab lists the permit's attachments, under the same rights.
        const TfraAttachments* attachments = m_details->Form()->Attachments();
        // The attachments frame is keyed by the permit's UNIQUEKEY as stored, not by its permit
        // number.
        QCOMPARE(attachments->AttachedToFKey(), stored(permitNo, QStringLiteral("UNIQUEKEY")).toString());
        QCOMPARE(attachments->EditingEnabled(), !viewOnly);
        // Delete access on attachments is all or nothing: salFull when editable, salNone when
        // view-only.
        QCOMPARE(attachments->AccessDelete(), viewOnly ? salNone : salFull);
    }

    // Permit 000004 has a NULL last name, so the caption drops the " - name" part. Being type CH,
    // it opens on tab 2, the concealed handgun tab, and status 0 shows as PROCESSING.
    void withoutANameTheCaptionStaysPlain()
    {
        m_details->Show(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000004"));
        QCOMPARE(m_details->Form()->windowTitle(), QStringLiteral("Permit Details"));
        QCOMPARE(m_details->Child<QTabWidget>("pgDetails")->currentIndex(), 2);
        QCOMPARE(m_details->Child<QComboBox>("dbcbPermitStatus")->currentText(), QStringLiteral("PROCESSING"));
    }

    // Colours per status: the band colour, the permit-info text colour and the active-warrants
    // text colour. Only the yellow processing band uses red warrant text. Denied (2) and revoked
    // (3) permits cannot be printed.
    void statusBand_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QColor>("band");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("warrants");
        QTest::addColumn<bool>("printable");
        QTest::newRow("processing") << 0 << QColor(255, 255, 0) << QColor(Qt::black) << QColor(255, 0, 0) << true;
        QTest::newRow("approved") << 1 << QColor(0, 128, 0) << QColor(Qt::white) << QColor(255, 255, 0) << true;
        QTest::newRow("denied") << 2 << QColor(0, 0, 255) << QColor(Qt::white) << QColor(255, 255, 0) << false;
        QTest::newRow("revoked") << 3 << QColor(255, 0, 0) << QColor(Qt::white) << QColor(255, 255, 0) << false;
        QTest::newRow("expired") << 4 << QColor(255, 128, 0) << QColor(Qt::white) << QColor(255, 255, 0) << true;
    }
    void statusBand()
    {
        QFETCH(int, status);
        QFETCH(QColor, band);
        QFETCH(QColor, text);
        QFETCH(QColor, warrants);
        QFETCH(bool, printable);
        // The taxicab permit whose number ends in this row's status.
        m_details->Show(QStringLiteral("CLERK"), QStringLiteral("XY26PMT00001%1").arg(status));
        QCOMPARE(m_details->Form()->BandColor(), band);
        QCOMPARE(m_details->Child<QLabel>("lblPermitInfo")->palette().color(QPalette::WindowText), text);
        QCOMPARE(m_details->Child<QLabel>("lblActiveWants")->palette().color(QPalette::WindowText), warrants);
        auto* print = m_details->Child<QToolButton>("bbPrint");
        QVERIFY(print->menu());                  // the type's paper permit, which setup offers
        QCOMPARE(print->isEnabled(), printable); // the permit's card, by its status
        // Adding a second paper-permit entry and recolouring again must leave Print's enabled
        // state as before. The state follows the status, not the contents of the menu.
        m_details->Form()->miPaperPermit->addAction(QStringLiteral("Permit letter"));
        m_details->Form()->ShowPermitStatusColor();
        QCOMPARE(print->isEnabled(), printable);
        // The active-warrants label stays hidden in every row.
        QVERIFY(!m_details->Child<QLabel>("lblActiveWants")->isVisible());
    }

    // On an installation as setup lays it out, Print drops down the paper permit of the permit's
    // type and the main window offers the lists under "Custom Reports".
    void theProgramsOwnReportsAreOffered_data()
    {
        QTest::addColumn<QString>("permitNo");
        QTest::addColumn<QString>("paperPermit");
        QTest::newRow("adult entertainment") << "XY26PMT000001"
                                             << "Adult Entertainment Permit";
        QTest::newRow("concealed handgun") << "XY26PMT000004"
                                           << "Concealed Handgun Permit";
        QTest::newRow("taxicab") << "XY26PMT000011"
                                 << "Taxicab Driver Permit";
    }
    void theProgramsOwnReportsAreOffered()
    {
        QFETCH(QString, permitNo);
        QFETCH(QString, paperPermit);
        // Menu captions with the '&' mnemonic markers removed, so "&Print" compares as "Print".
        const auto captions = [](const QMenu* menu) {
            QStringList texts;
            for (const QAction* action : menu->actions())
                texts.append(action->text().remove(QLatin1Char('&')));
            return texts;
        };
        m_details->Show(QStringLiteral("CLERK"), permitNo);
        auto* print = m_details->Child<QToolButton>("bbPrint");
        QVERIFY(print->isEnabled());
        QVERIFY(print->menu());
        // The paper-permit submenu hangs under Print's drop-down, and it lists exactly one entry,
        // the one for this permit's type.
        QVERIFY(print->menu()->actions().contains(m_details->Form()->miPaperPermit->menuAction()));
        QCOMPARE(captions(m_details->Form()->miPaperPermit), QStringList{paperPermit});
        QVERIFY(m_details->Main()->CustomReports1->isEnabled());
        // The main window's custom reports menu is enabled and lists exactly these two reports, in
        // this order.
        QCOMPARE(captions(m_details->Main()->CustomReports1),
                 (QStringList{QStringLiteral("Permits by Status"), QStringLiteral("Permits by Type and Month")}));
        // Building the menus raised no prompt.
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // Typing puts the dataset into edit, which takes the record lock. The check number field
    // upper-cases the keys, so "ab1" shows as "AB1".
    void anEditTakesTheLockAndClosingPostsIt()
    {
        m_details->Show(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000001"));
        TCvMSQuery* permit = dtmPermits->qryViewPermit();
        auto* checkNo = m_details->Child<QLineEdit>("dbeCheckNumber");
        QTest::keyClicks(checkNo, QStringLiteral("ab1"));
        QCOMPARE(checkNo->text(), QStringLiteral("AB1"));
        QCOMPARE(permit->State(), TDataSetState::dsEdit);

        // Another workstation cannot edit the permit meanwhile.
        TOtherWorkstation other(m_data->Database(), QStringLiteral("SELECT * FROM PERMITS WHERE PERMITNO = :No"),
                                {{QStringLiteral("No"), QStringLiteral("XY26PMT000001")}});
        TCvMSQuery& editor = other.Query();
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, editor.Edit());

        // Close posts the edit, so the dataset returns to browse and the database holds AB1.
        m_details->Child<QPushButton>("bbClose")->click();
        QVERIFY(!m_details->Form()->isVisible());
        QCOMPARE(permit->State(), TDataSetState::dsBrowse);
        QCOMPARE(stored(QStringLiteral("XY26PMT000001"), QStringLiteral("CheckNumber")).toString(),
                 QStringLiteral("AB1"));
        editor.Edit(); // the lock went with the post
        editor.Cancel();
        // A successful edit, post and close raise no prompt.
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // The other workstation takes the lock first, so the form's own edit is refused.
    void anEditRefusedByAnotherUsersLockChangesNothing()
    {
        m_details->Show(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000001"));
        TOtherWorkstation other(m_data->Database(), QStringLiteral("SELECT * FROM PERMITS WHERE PERMITNO = :No"),
                                {{QStringLiteral("No"), QStringLiteral("XY26PMT000001")}});
        TCvMSQuery& editor = other.Query();
        editor.Edit();

        auto* stateNo = m_details->Child<QLineEdit>("dbeStateNo");
        // The first key starts the edit. The lock failure is shown as one prompt, the dataset
        // stays in browse, and the key is dropped, so the field stays empty.
        QTest::keyClicks(stateNo, QStringLiteral("9"));
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY2(m_prompts->Texts().first().startsWith(QLatin1String("The requested lock could not be granted.")),
                 qPrintable(m_prompts->Texts().first()));
        QCOMPARE(dtmPermits->qryViewPermit()->State(), TDataSetState::dsBrowse);
        QCOMPARE(stateNo->text(), QString());

        // Once the other workstation lets go, the same key starts the edit and closing stores "9".
        editor.Cancel();
        QTest::keyClicks(stateNo, QStringLiteral("9"));
        QCOMPARE(dtmPermits->qryViewPermit()->State(), TDataSetState::dsEdit);
        m_details->Form()->close();
        QCOMPARE(stored(QStringLiteral("XY26PMT000001"), QStringLiteral("STATENO")).toString(), QStringLiteral("9"));
    }

    // A save of the permit names the user (his person number) and the clock's time; a save that
    // changes nothing leaves the last editor as it was.
    void aSaveStampsTheLastEditorAndTime()
    {
        // A fixed clock makes the stored LastModified exactly predictable. The scope guard
        // restores the real clock even when a QCOMPARE returns from the test early.
        TCvFixedClock clock(QDateTime(QDate(2026, 12, 9), QTime(10, 30, 15)));
        TCvClock::SetInstance(&clock);
        const auto restore = qScopeGuard([] { TCvClock::SetInstance(nullptr); });
        const QString permitNo = QStringLiteral("XY26PMT000001");
        const auto lastModified = [&] { return TField::ToDateTime(stored(permitNo, QStringLiteral("LastModified"))); };

        m_details->Show(QStringLiteral("CLERK"), permitNo);
        QTest::keyClicks(m_details->Child<QLineEdit>("dbeStateNo"), QStringLiteral("9"));
        QVERIFY(m_details->Form()->close());
        // ModifiedBy holds CLERK's person number, 1001, not his user name.
        QCOMPARE(stored(permitNo, QStringLiteral("ModifiedBy")).toString(), QStringLiteral("1001"));
        QCOMPARE(lastModified(), clock.Now());

        // The clock moves on a day, so an unchanged stamp is told apart from a new one.
        clock.SetNow(QDateTime(QDate(2026, 12, 10), QTime(8, 0)));
        m_details->Show(QStringLiteral("CLERK"), permitNo);
        auto* stateNo = m_details->Child<QLineEdit>("dbeStateNo");
        // Typing 8 and deleting it leaves the dataset in edit with the value as it was. Closing
        // then leaves the 9 December stamp in place.
        QTest::keyClicks(stateNo, QStringLiteral("8"));
        QTest::keyClick(stateNo, Qt::Key_Backspace);
        QCOMPARE(dtmPermits->qryViewPermit()->State(), TDataSetState::dsEdit);
        QVERIFY(m_details->Form()->close());
        QCOMPARE(stored(permitNo, QStringLiteral("ModifiedBy")).toString(), QStringLiteral("1001"));
        QCOMPARE(lastModified(), QDateTime(QDate(2026, 12, 9), QTime(10, 30, 15)));

        m_details->Show(QStringLiteral("CLERK"), permitNo);
        // The stored "79" shows the typed 7 landing before the existing 9. This real change stamps
        // the new clock time.
        QTest::keyClicks(m_details->Child<QLineEdit>("dbeStateNo"), QStringLiteral("7"));
        QVERIFY(m_details->Form()->close());
        QCOMPARE(stored(permitNo, QStringLiteral("STATENO")).toString(), QStringLiteral("79"));
        QCOMPARE(stored(permitNo, QStringLiteral("ModifiedBy")).toString(), QStringLiteral("1001"));
        QCOMPARE(lastModified(), clock.Now());
    }

    // Another workstation deletes the open permit before anything was typed here: the first key
    // typed, on the permit or its type's details, is answered in plain words and the form closes;
    // nothing of the permit is written back and nothing is reported as a fault.
    void aPermitDeletedElsewhereIsSaidPlainlyAndNotWritten_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("field");
        // An empty panel means the field is looked up on the whole form. "type details" types into
        // the adult entertainment panel instead.
        QTest::newRow("permit") << QString() << "dbeStateNo";
        QTest::newRow("type details") << "pnlAdultEnt"
                                      << "dbeStageName";
    }
    void aPermitDeletedElsewhereIsSaidPlainlyAndNotWritten()
    {
        QFETCH(QString, panel);
        QFETCH(QString, field);
        // Captures crash-handler dialogs and report files, so the test can check that nothing was
        // reported.
        TCapturedErrorReports reports;
        const QString permitNo = QStringLiteral("XY26PMT000001");
        const QString key = stored(permitNo, QStringLiteral("UNIQUEKEY")).toString();
        // An adult entertainment details row linked to the permit by PermitKey, so the type panel
        // has a record too.
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO ADULTENT (UNIQUEKEY, PermitNo, PermitKey) VALUES (?, ?, ?)"),
                     {NewUniqueKey(), permitNo, key});
        m_details->Open(QStringLiteral("CLERK"), permitNo);

        {
            TOtherWorkstation other(m_data->Database(), QStringLiteral("SELECT * FROM PERMITS WHERE PERMITNO = :No"),
                                    {{QStringLiteral("No"), permitNo}});
            other.Query().Delete();
            m_data->Exec(QStringLiteral("PERMITS"), QStringLiteral("DELETE FROM ADULTENT WHERE PermitKey = ?"), {key});
        }
        QWidget* in = panel.isEmpty() ? nullptr : m_details->Child<QWidget>(qPrintable(panel));
        // The first key typed is what brings the deletion to light.
        QTest::keyClicks(m_details->Child<QLineEdit>(qPrintable(field), in), QStringLiteral("9"));
        // Exactly one prompt, the form's own deleted-permit text, and the form is closed.
        QCOMPARE(m_prompts->Texts(), QStringList{TfrmViewPermit::PermitDeletedMessage});
        QVERIFY(!m_details->Form()->isVisible());
        // No report dialog and no report file.
        QVERIFY(reports.dialogs.isEmpty());
        QVERIFY(QDir(reports.Folder()).isEmpty());
        // No row by number or by key, so the form did not insert the permit again on closing, nor
        // its details row.
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("PERMITS"),
                              QStringLiteral("SELECT COUNT(*) FROM PERMITS WHERE "
                                             "PERMITNO = :No OR UNIQUEKEY = :Key"),
                              {permitNo, key})
                     .toInt(),
                 0);
        QCOMPARE(m_data->Scalar(QStringLiteral("PERMITS"), QStringLiteral("SELECT COUNT(*) FROM ADULTENT")).toInt(), 0);
    }

    // Dates typed key by key into the bound fields of the form, as a clerk types them, and left.
    void typedDatesAreStoredAsTyped_data()
    {
        // Dates are entered month first: "3/4/2026" is 4 March 2026, and "13/1/2027" is refused
        // because there is no month 13.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("keys"); // ^A selects all, < is Backspace
        QTest::addColumn<QDate>("stored"); // invalid: null, unless refused
        QTest::addColumn<bool>("refused");
        QTest::newRow("blank") << "dbdApplyDate"
                               << "APPLYDATE"
                               << "3/4/2026" << QDate(2026, 3, 4) << false;
        QTest::newRow("blank, two digits") << "dbdApplyDate"
                                           << "APPLYDATE"
                                           << "03/04/2026" << QDate(2026, 3, 4) << false;
        QTest::newRow("over a filled date") << "dbdExpireDate"
                                            << "EXPIREDATE"
                                            << "^A01/05/2027" << QDate(2027, 1, 5) << false;
        QTest::newRow("Feb 31") << "dbdExpireDate"
                                << "EXPIREDATE"
                                << "^A2/31/2027" << QDate() << true;
        QTest::newRow("month 13") << "dbdApplyDate"
                                  << "APPLYDATE"
                                  << "13/1/2027" << QDate() << true;
        QTest::newRow("cleared") << "dbdExpireDate"
                                 << "EXPIREDATE"
                                 << "^A<" << QDate() << false;
    }
    void typedDatesAreStoredAsTyped()
    {
        QFETCH(QString, field);
        QFETCH(QString, column);
        QFETCH(QString, keys);
        QFETCH(QDate, stored);
        QFETCH(bool, refused);
        // The stored value before the test, so a refused date can be shown to leave it untouched.
        const QVariant before = this->stored(QStringLiteral("XY26PMT000001"), column);
        m_details->Show(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000001"));
        // Keys only reach the date edit once the window is active and the edit has focus, so both
        // are waited for.
        QVERIFY(QTest::qWaitForWindowActive(m_details->Form()));
        auto* edit = m_details->Child<TCvDateEdit>(qPrintable(field));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // A leading "^A" becomes Ctrl+A and is removed from keys. The remaining keys are what the
        // field is expected to show on refusal.
        if (keys.startsWith(QLatin1String("^A"))) {
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            keys = keys.mid(2);
        }
        if (keys == QLatin1String("<"))
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, keys);
        // Tab leaves the field, which is when the typed text is checked.
        QTest::keyClick(edit, Qt::Key_Tab);
        const QStringList texts = m_prompts->Texts();
        // A refused date gives exactly one "is not a valid date" prompt, and a valid date gives
        // none.
        QCOMPARE(texts.filter(QStringLiteral("is not a valid date")).size(), refused ? 1 : 0);
        if (refused) {
            // On refusal the field keeps the clerk's text and focus returns to it.
            QCOMPARE(edit->text(), keys);
            QTRY_VERIFY(edit->hasFocus());
            // Closing says so again and keeps the form open on the clerk's text.
            QVERIFY(!m_details->Form()->close());
            QCOMPARE(m_prompts->Texts().filter(QStringLiteral("is not a valid date")).size(), 2);
            QCOMPARE(edit->text(), keys);
            QCOMPARE(this->stored(QStringLiteral("XY26PMT000001"), column), before);
            return;
        }
        QVERIFY(m_details->Form()->close());
        const QVariant now = this->stored(QStringLiteral("XY26PMT000001"), column);
        // An invalid expected date in the row means the column must be NULL.
        if (!stored.isValid())
            QVERIFY(now.isNull());
        else
            QCOMPARE(TField::ToDateTime(now).date(), stored);
    }

    void closingMarksAnOverduePermitExpired()
    {
        m_details->Show(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000001"));
        // An expiry date of yesterday, typed into the form, puts the dataset in edit. The post on
        // closing then sets PERMITSTATUS to 4, the expired status.
        TypeDate(m_details->Child<TCvDateEdit>("dbdExpireDate"), TCvClock::Instance().Today().addDays(-1));
        QCOMPARE(dtmPermits->qryViewPermit()->State(), TDataSetState::dsEdit);
        QVERIFY(m_details->Form()->close());
        QCOMPARE(stored(QStringLiteral("XY26PMT000001"), QStringLiteral("PERMITSTATUS")).toInt(), 4);
        QVERIFY(dtmPermits->PermitTypesAvailableOnly());
    }

    // Closing posts the permit: a refusal the clerk can act on is a plain message, a fault of the
    // program (an SQL error from a bug) goes to the error report; either way the form stays open
    // with the clerk's change and closes once the post goes through.
    void aFailedPostOnClosingIsShownOrReported_data()
    {
        // A data-entry refusal (EDBEditError) goes to the clerk as a prompt, and a database fault
        // (EDatabaseError) goes to the error report.
        QTest::addColumn<bool>("programError");
        QTest::newRow("data entry refused") << false;
        QTest::newRow("SQL error from a bug") << true;
    }
    void aFailedPostOnClosingIsShownOrReported()
    {
        QFETCH(bool, programError);
        TCapturedErrorReports reports;
        // Resets the crash handler's error count, so this test's report is counted on its own.
        TCvCrashHandler::ResetErrorCount();

        m_details->Show(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000001"));
        TCvMSQuery* permit = dtmPermits->qryViewPermit();
        QTest::keyClicks(m_details->Child<QLineEdit>("dbeCheckNumber"), QStringLiteral("ab1"));
        // The hook makes every post fail until it is cleared. The dataset is already in edit from
        // the typing above.
        permit->BeforePost = [programError](TCvDataSet*) {
            if (programError)
                throw EDatabaseError(QStringLiteral("no such column: PERMITS.CheckNumbr"));
            throw EDBEditError(QStringLiteral("The check number is not complete."));
        };
        m_details->Child<QPushButton>("bbClose")->click();
        // In both cases the failed post keeps the form open and the dataset in edit.
        QVERIFY(m_details->Form()->isVisible());
        QCOMPARE(permit->State(), TDataSetState::dsEdit);
        if (programError) {
            QVERIFY(m_prompts->messages.isEmpty());
            // The fault yields one report dialog naming the exception class and message, plus one
            // report file, and no prompt.
            QCOMPARE(reports.dialogs.size(), 1);
            QCOMPARE(reports.dialogs[0].exceptionClass, QStringLiteral("EDatabaseError"));
            QCOMPARE(reports.dialogs[0].message, QStringLiteral("no such column: PERMITS.CheckNumbr"));
            QCOMPARE(QDir(reports.Folder()).entryList(QDir::Files).size(), 1);
        } else {
            QCOMPARE(m_prompts->Texts(), QStringList{QStringLiteral("The check number is not complete.")});
            QVERIFY(reports.dialogs.isEmpty());
        }

        // With the hook removed, the same Close posts the kept change AB1 and closes the form.
        permit->BeforePost = nullptr;
        m_details->Child<QPushButton>("bbClose")->click();
        QVERIFY(!m_details->Form()->isVisible());
        QCOMPARE(stored(QStringLiteral("XY26PMT000001"), QStringLiteral("CheckNumber")).toString(),
                 QStringLiteral("AB1"));
    }

    // A save that meets another session's hold on the permit (its row written in a transaction
    // another workstation keeps open; SQLite's busy file) says that the changes are still on the
    // screen, and they are: the form stays open with the clerk's typing, nothing is reported, and
    // closing saves them once the other session ends.
    void aSaveThatMeetsAnotherSessionKeepsTheFormsValues()
    {
        TCapturedErrorReports reports;
        TCvCrashHandler::ResetErrorCount();
        m_details->Show(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000001"));
        TCvMSQuery* permit = dtmPermits->qryViewPermit();
        // A lock timeout on the form's connection, so its save meets the hold within the test
        // instead of hanging.
        permit->Connection()->SetDefaultLockTimeout(300);
        auto* checkNumber = m_details->Child<QLineEdit>("dbeCheckNumber");
        QTest::keyClicks(checkNumber, QStringLiteral("ab1"));
        // The field's text after typing, which must survive the failed save.
        const QString typed = checkNumber->text();
        {
            TCvScopedConnection other(m_data->Database().ConnectionString(QStringLiteral("PERMITS")));
            QSqlQuery hold(other.db());
            // On SQLite, BEGIN IMMEDIATE takes the write lock at once. Elsewhere a plain BEGIN is
            // enough, because the no-op UPDATE that follows holds the row until the rollback.
            QVERIFY(hold.exec(TTestDatabase::Backend() == TCvProvider::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                                                                              : QStringLiteral("BEGIN")));
            QVERIFY2(hold.exec(QStringLiteral("UPDATE PERMITS SET LNAME = LNAME WHERE PERMITNO = 'XY26PMT000001'")),
                     qPrintable(hold.lastError().text()));
            m_details->Child<QPushButton>("bbClose")->click();
            QVERIFY(m_details->Form()->isVisible());
            QCOMPARE(m_prompts->messages.size(), 1);
            // Exactly one prompt, starting with the shared "changes kept on screen" text.
            QVERIFY2(m_prompts->Texts().value(0).startsWith(TCvServerMessages::ChangesKeptOnScreen()),
                     qPrintable(m_prompts->Texts().value(0)));
            QVERIFY(reports.dialogs.isEmpty());
            QCOMPARE(permit->State(), TDataSetState::dsEdit);
            QCOMPARE(checkNumber->text(), typed);
            // Rolling back ends the hold. Close after the block then saves the typed value.
            QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        }
        m_details->Child<QPushButton>("bbClose")->click();
        QVERIFY(!m_details->Form()->isVisible());
        QCOMPARE(stored(QStringLiteral("XY26PMT000001"), QStringLiteral("CheckNumber")).toString(), typed);
    }

    // Text holding a NUL character (pasted or imported; PostgreSQL cannot store one) is refused
    // before anything is sent, alike on both back ends: a plain message names the field, the form
    // stays open with the clerk's values, nothing is written or reported. Without the character the
    // save goes through. A value other writers bind, or pass to a server routine, is refused too.
    void aNulCharacterIsRefusedNamingTheField()
    {
        TCapturedErrorReports reports;
        TCvCrashHandler::ResetErrorCount();
        const QString permitNo = QStringLiteral("XY26PMT000001");
        // "paid", a NUL character (code 0), then " cash".
        const QString pasted = QStringLiteral("paid") + QChar(0) + QStringLiteral(" cash");
        m_details->Show(QStringLiteral("CLERK"), permitNo);
        TCvMSQuery* permit = dtmPermits->qryViewPermit();
        auto* stateNo = m_details->Child<QLineEdit>("dbeStateNo");
        // The typed 9 puts the dataset in edit. COMMENTS is then set directly on the field, as an
        // import would set it.
        QTest::keyClicks(stateNo, QStringLiteral("9"));
        TField& comments = permit->FieldByName(QStringLiteral("COMMENTS"));
        comments.SetValue(pasted);
        m_details->Child<QPushButton>("bbClose")->click();
        QVERIFY(m_details->Form()->isVisible());
        // The message names the field by its dataset field name, and the next check shows that
        // name is COMMENTS in any case.
        QCOMPARE(m_prompts->Texts(),
                 QStringList{QStringLiteral("The field \"%1\" holds a character the database cannot store (a NUL "
                                            "character, code 0). Remove it and try again.")
                                 .arg(comments.FieldName())});
        QCOMPARE(comments.FieldName().toUpper(), QStringLiteral("COMMENTS"));
        QVERIFY(reports.dialogs.isEmpty());
        QVERIFY(QDir(reports.Folder()).isEmpty());
        QCOMPARE(permit->State(), TDataSetState::dsEdit);
        QCOMPARE(comments.AsString(), pasted);
        QCOMPARE(stateNo->text(), QStringLiteral("9"));
        // Neither the typed STATENO nor the comment reached the database: the whole post was
        // refused.
        QVERIFY(stored(permitNo, QStringLiteral("STATENO")).isNull());
        QVERIFY(stored(permitNo, QStringLiteral("COMMENTS")).isNull());
        // The same value bound in plain SQL on the form's connection, or passed to a stored
        // routine, is refused with EDBEditError too.
        QVERIFY_THROWS_EXCEPTION(EDBEditError, permit->Connection()->ExecSQL(
                                                   QStringLiteral("UPDATE PERMITS SET COMMENTS = ? WHERE PERMITNO = ?"),
                                                   {pasted, permitNo}));
        QVariantMap routineParams{{QStringLiteral("MNINo"), pasted}};
        QVERIFY_THROWS_EXCEPTION(EDBEditError,
                                 TCvStoredRoutines::Call(QStringLiteral("fncv_GetActiveWarrantCountByMNINo"),
                                                         permit->Connection()->Db(), routineParams));

        // Without the NUL the same post goes through and stores both the comment and the 9. The
        // message count stays at the one from the refusal.
        comments.SetValue(QStringLiteral("paid cash"));
        m_details->Child<QPushButton>("bbClose")->click();
        QVERIFY(!m_details->Form()->isVisible());
        QCOMPARE(stored(permitNo, QStringLiteral("COMMENTS")).toString(), QStringLiteral("paid cash"));
        QCOMPARE(stored(permitNo, QStringLiteral("STATENO")).toString(), QStringLiteral("9"));
        QCOMPARE(m_prompts->messages.size(), 1);
    }

    void theMainWindowShowsTheFormModally()
    {
        // Logs CLERK into the main window and checks that it finished starting.
        m_details->Start(QStringLiteral("CLERK"));
        QVERIFY(m_details->Main()->Started());
        m_details->Main()->PermitSearch()->ExecuteSearch(); // the list opens empty
        // Moves the search list onto permit 000001, the row that actViewPermit opens.
        QVERIFY(dtmPermits->qryPermits()->Locate(QStringLiteral("PermitNo"), QStringLiteral("XY26PMT000001")));
        QString caption;
        QString permitNo;
        // The form is shown modally, so trigger() blocks in the form's event loop. This zero-delay
        // timer runs inside that loop and reads the caption and number before clicking Close. With
        // no modal form it does nothing, and the empty caption then fails the comparison.
        QTimer::singleShot(0, this, [&] {
            auto* form = qobject_cast<TfrmViewPermit*>(QApplication::activeModalWidget());
            if (!form)
                return;
            caption = form->windowTitle();
            permitNo = form->findChild<QLineEdit*>(QStringLiteral("dbePermitNo"))->text();
            form->findChild<QPushButton*>(QStringLiteral("bbClose"))->click();
        });
        m_details->Main()->actViewPermit->trigger();
        QCOMPARE(caption, QStringLiteral("Permit Details - Pat LEE"));
        QCOMPARE(permitNo, QStringLiteral("XY26PMT000001"));
        // After the modal form closes, the query it viewed is no longer active.
        QVERIFY(!dtmPermits->qryViewPermit()->Active());
        QVERIFY(m_prompts->messages.isEmpty());
    }
};

PR_TEST_MAIN(TestViewPermit)
#include "tst_db_viewpermit.moc"
