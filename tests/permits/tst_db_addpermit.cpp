/*
 * Tests adding permits from the main window against a test database. init builds the database and
 * four users with different rights. Each test calls start for one user, which builds the modules
 * and the main window and replaces ShowPermitDetails with a recorder in m_opened. The type dialog
 * is answered by handlers queued on m_driver before the command is triggered. Message boxes are
 * answered from the queue in m_prompts and recorded there. Results are read back with SQL through
 * scalar and count. The last-entry tests cover the PERMITS_USR row written when a permit closes
 * and the copy questions asked when the next permit of that type is added.
 */
#include "CvApplication.h"
#include "CvClock.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "dmAccess.h"
#include "dmEMPMAST.h"
#include "dmMastCfg.h"
#include "dmMNI.h"
#include "dmPermits.h"
#include "fmAddPermit.h"
#include "fmPermitMain.h"
#include "fmViewPermit.h"
#include "LoginTestData.h"
#include "ModalDriver.h"
#include "PermitLastEntry.h"
#include "PermitModules.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include "CvStoredRoutines.h"
#include "faPermitSearch.h"
#include "SuiteRoutines.h"
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

// Adding a permit from the main window: its number and rows, the type dialog, the rights that
// stop it, and the user's last entry per type, recorded when a permit is closed and offered for
// copying into the next one.
class TestAddPermit : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    // Answers message boxes from queued replies and records each text shown.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // Runs each queued handler on the next modal window and records windows that no handler
    // expected.
    std::unique_ptr<TModalDriver> m_driver;
    std::unique_ptr<TfrmPermitMain> m_main;
    // Filled by the ShowPermitDetails replacement set in start.
    QStringList m_opened; // permits the main window opened after adding

    // Agency, two-digit year, "PMT" and a six-digit sequence: for 2026 and sequence 1 this gives
    // "XY26PMT000001".
    static QString number(int sequence)
    {
        return QStringLiteral("XY%1PMT%2")
            .arg(TCvClock::Instance().Today().year() % 100, 2, 10, QLatin1Char('0'))
            .arg(sequence, 6, 10, QLatin1Char('0'));
    }

    // Every user belongs to agency XY, the agency whose configuration row the tests set.
    void addUser(const QString& name, const QString& perNo, const QHash<QString, QString>& levels)
    {
        m_data->AddOsUser(name, perNo, QStringLiteral("XY"), levels);
    }

    // The agency's copy switches, one per type; another agency, whose row comes first, has the
    // opposite ones.
    void setAskCopy(bool on)
    {
        // Old rows are deleted so that exactly the two rows below exist.
        m_data->Exec(QStringLiteral("PERMITS"), QStringLiteral("DELETE FROM PERMITCONFIG"));
        // AB is inserted first with the opposite switches. A test passes only if the code picks
        // the XY row rather than the first one.
        for (const auto& [agency, value] : {std::pair{QStringLiteral("AB"), !on}, std::pair{QStringLiteral("XY"), on}})
            m_data->Exec(QStringLiteral("PERMITS"),
                         QStringLiteral(
                             "INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY_ABBREV, ADASKCOPY, BIASKCOPY, CHASKCOPY, "
                             "TCASKCOPY, WPASKCOPY) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {NewUniqueKey(), agency, int(value), int(value), int(value), int(value), int(value)});
    }

    // A last entry of the user, as closing a permit of the type writes it.
    void addLastEntry(const QString& user, const QString& type, const QVariant& mbiNo, const QVariant& mniNo)
    {
        // The clerk is 1009 and the dates are fixed, so a copied permit can be told apart from one
        // made today by CLERK (1001). The business has blanks around it to show that copying trims
        // them.
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral("INSERT INTO PERMITS_USR (UNIQUEKEY, USERNAME, PERMITTYPE, MBINO, BUSINESS, MNINO, LNAME, "
                           "FNAME, Street, County, Latitude, CLERK, APPLYDATE, ISSUEDATE, EXPIREDATE) VALUES "
                           "(?, ?, ?, ?, ?, ?, 'ROE', 'ANN', 'MAIN ST', 'DEMO', 32.5, '1009', ?, ?, NULL)"),
            {NewUniqueKey(), user, type, mbiNo, QStringLiteral(" ACME CABS "), mniNo,
             QDateTime(QDate(2020, 1, 2), QTime(0, 0)), QDateTime(QDate(2020, 1, 3), QTime(0, 0))});
    }

    // A value of the PERMITS database; each "?" takes the next value.
    QVariant scalar(QString sql, const QVariantList& values = {})
    {
        // Each replacement removes one '?', so the loop ends. "A = ? AND B = ?" becomes "A = :P1
        // AND B = :P2", matching values by position.
        for (int i = 1; sql.contains(QLatin1Char('?')); ++i)
            sql.replace(sql.indexOf(QLatin1Char('?')), 1, QStringLiteral(":P%1").arg(i));
        return m_data->Scalar(QStringLiteral("PERMITS"), sql, values);
    }
    QVariant permitColumn(const QString& permitNo, const QString& column)
    {
        // The column name is spliced into the text, so it must be a literal column name.
        return scalar(QStringLiteral("SELECT %1 FROM PERMITS WHERE PERMITNO = ?").arg(column), {permitNo});
    }
    // A null or non-numeric result counts as 0.
    int count(const QString& sql, const QVariantList& values = {}) { return scalar(sql, values).toInt(); }

    void start(const QString& user)
    {
        // The modules must exist before the main window, which reads dtmPermits when it starts.
        TPermitModules::Create(user);
        m_main = std::make_unique<TfrmPermitMain>();
        QVERIFY(m_main->Started());
        // Replacing the details form keeps the test out of a modal view window and records which
        // permit the main window would have opened.
        m_main->ShowPermitDetails = [this](const QString&) {
            m_opened.append(dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("PermitNo")).AsString());
        };
    }

    // Answers the type dialog with typed text, then Add (and Cancel when Add is refused).
    void chooseType(const QString& typed)
    {
        // The handler runs when the dialog becomes modal, after trigger is called, so it must be
        // queued first.
        m_driver->Then([typed](QWidget* dialog) {
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("dbcbPermitType"));
            combo->setEditText(typed);
            dialog->findChild<QPushButton*>(QStringLiteral("bbAddPermit"))->click();
            // A refused Add leaves the dialog open, and Cancel is needed to end its modal loop.
            if (dialog->isVisible())
                dialog->findChild<QPushButton*>(QStringLiteral("bbCancel"))->click();
        });
    }

    // Adds a permit of the type through the New command.
    QString add(const QString& typeName)
    {
        chooseType(typeName);
        const int before = m_opened.size();
        m_main->actAddPermit->trigger();
        // An empty result means no permit was opened.
        return m_opened.size() > before ? m_opened.last() : QString();
    }

private slots:
    void init()
    {
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_driver = std::make_unique<TModalDriver>();
        m_data = std::make_unique<TLoginTestData>();
        // Windows authentication makes the operating-system user names added below the login
        // names.
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=0\n")),
                 qPrintable(m_data->Error()));
        // The map is changed in place, so each later user also has every right set for the user
        // before.
        QHash<QString, QString> all = TLoginTestData::PermitRights();
        addUser(QStringLiteral("CLERK"), QStringLiteral("1001"), all);
        addUser(QStringLiteral("O'NEIL"), QStringLiteral("1004"), all);
        // LA on RUN is the level that stops adding permits.
        all.insert(QStringLiteral("RUN"), QStringLiteral("LA"));
        addUser(QStringLiteral("LIMITED"), QStringLiteral("1002"), all);
        all.insert(QStringLiteral("RUN"), QStringLiteral("FA"));
        // XX on TAXICAB blocks taxicab permits only. ADULTENTERTAIN at LA checks that LA does not
        // block a type.
        all.insert(QStringLiteral("TAXICAB"), QStringLiteral("XX"));
        all.insert(QStringLiteral("ADULTENTERTAIN"), QStringLiteral("LA"));
        addUser(QStringLiteral("NOTAXI"), QStringLiteral("1003"), all);
        setAskCopy(true);
        m_opened.clear();
    }
    void cleanup()
    {
        // The main window goes before the modules it uses.
        m_main.reset();
        TPermitModules::Destroy();
        // Any modal window that no handler expected fails the test here.
        QVERIFY2(m_driver->unexpected.isEmpty(), qPrintable(m_driver->unexpected.join(QLatin1Char(','))));
        m_driver.reset();
        m_data.reset();
        m_prompts.reset();
    }

    void aNewPermitIsNumberedAndGetsItsTypeRow_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("detailTable");
        // The lower-case name shows that the type name is matched regardless of case.
        QTest::newRow("adult entertainment") << "adult entertainment permit"
                                             << "AD"
                                             << "ADULTENT";
        QTest::newRow("bicycle") << "BICYCLE REGISTRATION"
                                 << "BI"
                                 << "BICYCLES";
        QTest::newRow("concealed handgun") << "CONCEALED HANDGUN PERMIT"
                                           << "CH"
                                           << "CONCEALED";
        QTest::newRow("taxicab") << "TAXICAB DRIVER PERMIT"
                                 << "TC"
                                 << "TAXICABS";
        // An empty detail table means no detail row is expected in any table.
        QTest::newRow("weapon purchase: no row yet") << "WEAPON PURCHASE PERMIT"
                                                     << "WP"
                                                     << "";
    }
    void aNewPermitIsNumberedAndGetsItsTypeRow()
    {
        QFETCH(QString, typeName);
        QFETCH(QString, code);
        QFETCH(QString, detailTable);
        start(QStringLiteral("CLERK"));
        QCOMPARE(add(typeName), number(1));
        QCOMPARE(permitColumn(number(1), QStringLiteral("PERMITTYPE")).toString(), code);
        QCOMPARE(permitColumn(number(1), QStringLiteral("PERMITSTATUS")).toInt(), 0);
        const QDateTime today(TCvClock::Instance().Today(), QTime(0, 0));
        // The dates hold today at midnight, with no time of day.
        QCOMPARE(TField::ToDateTime(permitColumn(number(1), QStringLiteral("DATEENTERED"))), today);
        QCOMPARE(TField::ToDateTime(permitColumn(number(1), QStringLiteral("APPLYDATE"))), today);
        // The clerk column is null because the shared setting is off;
        // theClerkIsTheLoginUserWhenTheSettingSaysSo covers it on.
        QVERIFY(permitColumn(number(1), QStringLiteral("CLERK")).isNull()); // the shared setting is off
        const QString key = permitColumn(number(1), QStringLiteral("UNIQUEKEY")).toString();
        // The key is a 22-symbol unique key.
        QCOMPARE(key.size(), 22);
        for (const QString& table :
             {QStringLiteral("ADULTENT"), QStringLiteral("BICYCLES"), QStringLiteral("CONCEALED"),
              QStringLiteral("TAXICABS"), QStringLiteral("WEAPONS")})
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PermitNo = ? AND PermitKey = ?").arg(table),
                           {number(1), key}),
                     table == detailTable ? 1 : 0);
        // The list stands on the new permit, and the next one takes the next number.
        QCOMPARE(dtmPermits->qryPermits()->FieldByName(QStringLiteral("PermitNo")).AsString(), number(1));
        // A second add of the same type takes the next sequence, so numbers are not reused.
        QCOMPARE(add(typeName), number(2));
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void aNewPermitOutsideTheSearchIsSearchedFor()
    {
        start(QStringLiteral("CLERK"));
        // The list opens empty, so the new permit is not in it until it is searched for.
        QCOMPARE(dtmPermits->qryPermits()->RecordCount(), 0);
        QCOMPARE(add(QStringLiteral("BICYCLE REGISTRATION")), number(1));
        TCvMSQuery* permits = dtmPermits->qryPermits();
        QCOMPARE(permits->RecordCount(), 1);
        QCOMPARE(permits->FieldByName(QStringLiteral("PermitNo")).AsString(), number(1));
        // The number goes into the search box, and the search brings the new permit into the list.
        QCOMPARE(m_main->PermitSearch()->edPermitNumber()->text(), number(1));
    }

    void noNextNumberWritesNothing()
    {
        start(QStringLiteral("CLERK"));
        // Replacing the stored routine with one that throws simulates a locked number table.
        TCvStoredRoutines::Register(QStringLiteral("cvsp_GetNextNumber"), [](QSqlDatabase&, QVariantMap&) -> QVariant {
            throw EDatabaseError(QStringLiteral("The number table is locked."));
        });
        // The guard puts the real routines back even when a check above returns early.
        const auto restore = qScopeGuard([] { TSuiteRoutines::RegisterAll(); });
        QCOMPARE(add(QStringLiteral("BICYCLE REGISTRATION")), QString());
        QVERIFY(m_prompts->Texts().contains(QStringLiteral("Error Getting Next Permit Number\r\n"
                                                           "if problem persists, see your administrator.")));
        // No permit row and no detail row may be left behind when there is no number.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS"), {}), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM BICYCLES"), {}), 0);
    }

    void theClerkIsTheLoginUserWhenTheSettingSaysSo()
    {
        m_data->Exec(
            QStringLiteral("CFG"),
            QStringLiteral("INSERT INTO SHAREDINI (UniqueKey, VariableGroup, VariableId, VariableValue) VALUES "
                           "(?, 'Permits', 'AutoPopulateClerkWithLoginUser', 'True')"),
            {NewUniqueKey()});
        // The setting is written before start, because the main window reads it when it starts.
        start(QStringLiteral("CLERK"));
        QCOMPARE(add(QStringLiteral("TAXICAB DRIVER PERMIT")), number(1));
        // The login user's own number is used, not their login name.
        QCOMPARE(permitColumn(number(1), QStringLiteral("CLERK")).toString(), QStringLiteral("1001"));
    }

    void cancellingOrChoosingNothingAddsNothing()
    {
        start(QStringLiteral("CLERK"));
        // The first dialog is cancelled outright. Five types are offered while the test data holds
        // five available types.
        m_driver->Then([](QWidget* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Select Permit Type"));
            QCOMPARE(dialog->findChild<QComboBox*>(QStringLiteral("dbcbPermitType"))->count(), 5);
            dialog->findChild<QPushButton*>(QStringLiteral("bbCancel"))->click();
        });
        m_main->actAddPermit->trigger();
        // An empty choice and a name that matches no type are both refused with the same message.
        chooseType(QString());
        m_main->actAddPermit->trigger();
        chooseType(QStringLiteral("NO SUCH TYPE"));
        m_main->actAddPermit->trigger();
        // Done confirms that all three queued handlers ran.
        QVERIFY(m_driver->Done());
        QCOMPARE(m_prompts->Texts(), QStringList({QStringLiteral("You must select a permit type!"),
                                                  QStringLiteral("You must select a permit type!")}));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS")), 0);
        QVERIFY(m_opened.isEmpty());
        // No number was spent.
        QCOMPARE(add(QStringLiteral("BICYCLE REGISTRATION")), number(1));
    }

    // The type chosen by keys alone: Enter takes the first type a typed beginning names (or the one
    // moved to in the open list), and Enter with a type chosen adds, as Add Permit is the default
    // button; a text that names no type is refused.
    void theTypeIsChosenByKeys_data()
    {
        QTest::addColumn<QString>("typed");
        // True: Down is pressed in the open list before Enter.
        QTest::addColumn<bool>("down"); // moved to in the open list
        QTest::addColumn<QString>("taken");
        // An empty code means the choice is refused and the dialog cancelled.
        QTest::addColumn<QString>("code"); // empty: refused
        QTest::newRow("a beginning") << "CONC" << false << "CONCEALED HANDGUN PERMIT"
                                     << "CH";
        QTest::newRow("in lower case") << "taxi" << false << "TAXICAB DRIVER PERMIT"
                                       << "TC";
        QTest::newRow("moved to in the list") << "B" << true << "BICYCLE REGISTRATION"
                                              << "BI";
        // Both WEAPON types begin alike, and the first match, WP, is taken.
        QTest::newRow("a beginning two types share") << "weapon" << false << "WEAPON PURCHASE PERMIT"
                                                     << "WP";
        // A whole name already selects the type, so the first Enter adds.
        QTest::newRow("the whole name adds at once") << "weapon purchase permit" << false << ""
                                                     << "WP";
        // With nothing typed, the first Enter adds the type already shown.
        QTest::newRow("the type shown adds at once") << "" << false << ""
                                                     << "AD";
        QTest::newRow("no type") << "CONCX" << false << ""
                                 << "";
    }
    void theTypeIsChosenByKeys()
    {
        QFETCH(QString, typed);
        QFETCH(bool, down);
        QFETCH(QString, taken);
        QFETCH(QString, code);
        // WD shares the "WEAPON" beginning with WP. This makes the prefix rows choose between two
        // types.
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO PERMITTYPES (UNIQUEKEY, CODE, PermitType, AVAILABLE) "
                                    "VALUES (?, 'WD', 'WEAPONS DEALER PERMIT', 1)"),
                     {NewUniqueKey()});
        start(QStringLiteral("CLERK"));
        // A key goes where the keyboard sends it: to an open list first.
        const auto target = [](QWidget* dialog) {
            // An open drop-down list takes the keys before the dialog's focus widget does.
            return QApplication::activePopupWidget() ? QApplication::activePopupWidget() : dialog->focusWidget();
        };
        const auto press = [&target](QWidget* dialog, Qt::Key key) { QTest::keyClick(target(dialog), key); };
        m_driver->Then([&](QWidget* dialog) {
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("dbcbPermitType"));
            QCOMPARE(dialog->focusWidget(), combo);
            // Keys go one at a time, so each one reaches the list if it opened during typing.
            for (const QChar key : typed)
                QTest::keyClicks(target(dialog), QString(key));
            if (!typed.isEmpty())
                QCOMPARE(combo->currentText(), typed);
            if (down)
                press(dialog, Qt::Key_Down);
            press(dialog, Qt::Key_Return);
            // A first Enter that completed a name only selects it and leaves the dialog open. The
            // second Enter adds.
            if (!taken.isEmpty()) {
                QCOMPARE(combo->currentText(), taken);
                QVERIFY(dialog->isVisible());
                press(dialog, Qt::Key_Return);
            }
            if (code.isEmpty()) {
                QVERIFY(dialog->isVisible());
                dialog->findChild<QPushButton*>(QStringLiteral("bbCancel"))->click();
            }
        });
        m_main->actAddPermit->trigger();
        QCOMPARE(m_prompts->Texts(),
                 code.isEmpty() ? QStringList{QStringLiteral("You must select a permit type!")} : QStringList());
        QCOMPARE(m_opened, code.isEmpty() ? QStringList() : QStringList{number(1)});
        if (!code.isEmpty())
            QCOMPARE(permitColumn(number(1), QStringLiteral("PERMITTYPE")).toString(), code);
    }

    void withOneAvailableTypeNoDialogIsShown()
    {
        // With only CH available, the main window uses that type directly.
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("UPDATE PERMITTYPES SET AVAILABLE = 0 WHERE CODE <> 'CH'"));
        start(QStringLiteral("CLERK"));
        m_main->actAddPermit->trigger();
        // No modal dialog was shown at all.
        QCOMPARE(m_driver->Shown(), 0);
        QCOMPARE(m_opened, QStringList{number(1)});
        QCOMPARE(permitColumn(number(1), QStringLiteral("PERMITTYPE")).toString(), QStringLiteral("CH"));
    }

    void rightsStopAdding_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("message");
        // The run level stops adding before the type dialog, so no handler is queued.
        QTest::newRow("run level LA") << "LIMITED"
                                      << ""
                                      << "User [LIMITED] does not have access to add a permit.";
        QTest::newRow("type level XX") << "NOTAXI"
                                       << "TAXICAB DRIVER PERMIT"
                                       << "You Do Not Have Rights to TAXICAB DRIVER PERMIT Information! "
                                          "Contact your System Administrator.";
        QTest::newRow("type level LA does not stop") << "NOTAXI"
                                                     << "ADULT ENTERTAINMENT PERMIT"
                                                     << "";
    }
    void rightsStopAdding()
    {
        QFETCH(QString, user);
        QFETCH(QString, typeName);
        QFETCH(QString, message);
        start(user);
        // The command stays enabled; the rights are checked only when it runs.
        QVERIFY(m_main->actAddPermit->isEnabled());
        if (!typeName.isEmpty())
            chooseType(typeName);
        m_main->actAddPermit->trigger();
        QCOMPARE(m_prompts->Texts(), message.isEmpty() ? QStringList() : QStringList{message});
        // When the rights allow it, exactly one permit is written.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS")), message.isEmpty() ? 1 : 0);
    }

    void theLastEntryIsOffered_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("detailTable");
        QTest::addColumn<QString>("nameColumn");
        QTest::addColumn<QString>("numberColumn");
        QTest::newRow("taxicab") << "TAXICAB DRIVER PERMIT"
                                 << "TC"
                                 << "TAXICABS"
                                 << "EmployerName"
                                 << "MBINo";
        QTest::newRow("bicycle") << "BICYCLE REGISTRATION"
                                 << "BI"
                                 << "BICYCLES"
                                 << "PURCHASEDFROMNAME"
                                 << "PURCHASEDFROM";
        // A weapon purchase has no detail row of its own, so copying the business has to create
        // one.
        QTest::newRow("weapon purchase: the row comes with the business") << "WEAPON PURCHASE PERMIT"
                                                                          << "WP"
                                                                          << "WEAPONS"
                                                                          << "EmployerName"
                                                                          << "MBINo";
    }
    void theLastEntryIsOffered()
    {
        QFETCH(QString, typeName);
        QFETCH(QString, code);
        QFETCH(QString, detailTable);
        QFETCH(QString, nameColumn);
        QFETCH(QString, numberColumn);
        // The last entry is written before start, because the main window reads it when it starts.
        addLastEntry(QStringLiteral("CLERK"), code, QStringLiteral("B77"), QStringLiteral("M55"));
        start(QStringLiteral("CLERK"));

        // No to both: the permit stays as written.
        m_prompts->QueueAnswer(mrNo);
        // The first answer is for the MBI question and the second for the MNI question.
        m_prompts->QueueAnswer(mrNo);
        QCOMPARE(add(typeName), number(1));
        QCOMPARE(m_prompts->Texts(),
                 QStringList({QStringLiteral("Use MBI from last entry?"), QStringLiteral("Use MNI from last entry?")}));
        QVERIFY(permitColumn(number(1), QStringLiteral("MNINO")).isNull());
        // Refusing the copy still leaves today's apply date that every new permit gets.
        QVERIFY(!TField::ToDateTime(permitColumn(number(1), QStringLiteral("APPLYDATE"))).isNull());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PermitNo = ? AND %2 IS NOT NULL")
                           .arg(detailTable, numberColumn),
                       {number(1)}),
                 0);

        // Yes to both: business, person, dates and clerk, nulls included.
        m_prompts->QueueAnswer(mrYes);
        // Yes to both copies the business and the person, including the null MNAME and EXPIREDATE.
        m_prompts->QueueAnswer(mrYes);
        QCOMPARE(add(typeName), number(2));
        QCOMPARE(permitColumn(number(2), QStringLiteral("MNINO")).toString(), QStringLiteral("M55"));
        QCOMPARE(permitColumn(number(2), QStringLiteral("LNAME")).toString(), QStringLiteral("ROE"));
        QCOMPARE(permitColumn(number(2), QStringLiteral("County")).toString(), QStringLiteral("DEMO"));
        QCOMPARE(permitColumn(number(2), QStringLiteral("Latitude")).toDouble(), 32.5);
        QVERIFY(permitColumn(number(2), QStringLiteral("MNAME")).isNull());
        // The copied clerk, 1009, replaces any clerk filled in for the login user.
        QCOMPARE(permitColumn(number(2), QStringLiteral("CLERK")).toString(), QStringLiteral("1009"));
        QCOMPARE(TField::ToDateTime(permitColumn(number(2), QStringLiteral("APPLYDATE"))).date(), QDate(2020, 1, 2));
        QCOMPARE(TField::ToDateTime(permitColumn(number(2), QStringLiteral("ISSUEDATE"))).date(), QDate(2020, 1, 3));
        QVERIFY(permitColumn(number(2), QStringLiteral("EXPIREDATE")).isNull());
        const QString key = permitColumn(number(2), QStringLiteral("UNIQUEKEY")).toString();
        QCOMPARE(
            scalar(
                QStringLiteral("SELECT %1 FROM %2 WHERE PermitNo = ? AND PermitKey = ?").arg(nameColumn, detailTable),
                {number(2), key})
                .toString(),
            QStringLiteral("ACME CABS"));
        // Only one detail row is expected, so copying must not add a second one.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PermitNo = ?").arg(detailTable), {number(2)}), 1);
        QVERIFY(m_prompts->unexpected.isEmpty());
    }

    void whatIsNotAsked()
    {
        // A concealed handgun has no business; a type whose switch is off asks nothing.
        addLastEntry(QStringLiteral("CLERK"), QStringLiteral("CH"), QStringLiteral("B77"), QStringLiteral("M55"));
        // ADASKCOPY is off, so an AD entry exists but must not be offered.
        addLastEntry(QStringLiteral("CLERK"), QStringLiteral("AD"), QStringLiteral("B77"), QStringLiteral("M55"));
        m_data->Exec(QStringLiteral("PERMITS"), QStringLiteral("UPDATE PERMITCONFIG SET ADASKCOPY = 0"));
        start(QStringLiteral("CLERK"));
        m_prompts->QueueAnswer(mrNo);
        add(QStringLiteral("CONCEALED HANDGUN PERMIT"));
        // Only the MNI question appears, because CH has no business to copy.
        QCOMPARE(m_prompts->Texts(), QStringList{QStringLiteral("Use MNI from last entry?")});
        add(QStringLiteral("ADULT ENTERTAINMENT PERMIT"));
        add(QStringLiteral("TAXICAB DRIVER PERMIT")); // no last entry of this type
        // The AD and TC permits add one message box between them: the single question counted
        // here.
        QCOMPARE(m_prompts->messages.size(), 1);
        QCOMPARE(m_opened.size(), 3);
    }

    void closingAPermitRecordsTheLastEntry()
    {
        start(QStringLiteral("CLERK"));
        QCOMPARE(add(QStringLiteral("TAXICAB DRIVER PERMIT")), number(1));
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("UPDATE PERMITS SET MNINO = 'M1', LNAME = 'LEE', Latitude = 1.5, CLERK = "
                                    "'1001' WHERE PERMITNO = ?"),
                     {number(1)});
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral("UPDATE TAXICABS SET EmployerName = ' YELLOW CAB ', MBINo = 'B1' WHERE PERMITNO = ?"),
            {number(1)});
        // Closing goes through the real view form. Clearing ShowPermitDetails for the view command
        // lets that form open, and the handler closes it.
        const auto closePermit = [this](const QString& permitNo) {
            // Refresh picks up the rows changed by SQL above before Locate looks for the permit.
            dtmPermits->qryPermits()->Refresh();
            QVERIFY(dtmPermits->qryPermits()->Locate(QStringLiteral("PermitNo"), permitNo));
            const auto showInstead = std::exchange(m_main->ShowPermitDetails, nullptr);
            m_driver->Then([](QWidget* form) {
                QVERIFY(qobject_cast<TfrmViewPermit*>(form));
                form->close();
            });
            m_main->actViewPermit->trigger();
            m_main->ShowPermitDetails = showInstead;
        };
        closePermit(number(1));
        const QString entry =
            QStringLiteral("SELECT %1 FROM PERMITS_USR WHERE USERNAME = 'CLERK' AND PERMITTYPE = 'TC'");
        // The business was trimmed of its blanks when it was recorded.
        QCOMPARE(scalar(entry.arg(QStringLiteral("BUSINESS"))).toString(), QStringLiteral("YELLOW CAB"));
        QCOMPARE(scalar(entry.arg(QStringLiteral("MBINO"))).toString(), QStringLiteral("B1"));
        QCOMPARE(scalar(entry.arg(QStringLiteral("LNAME"))).toString(), QStringLiteral("LEE"));
        QCOMPARE(scalar(entry.arg(QStringLiteral("Latitude"))).toDouble(), 1.5);
        // A column left empty on the permit is recorded as null.
        QVERIFY(scalar(entry.arg(QStringLiteral("FNAME"))).isNull());
        // The main window's last entries were read again: the next permit is offered this one.
        QVERIFY(m_main->qryPermitsUser->Locate(QStringLiteral("PERMITTYPE"), QStringLiteral("TC")));

        // The next TC permit closed overwrites the row; no second row appears.
        m_prompts->QueueAnswer(mrNo);
        m_prompts->QueueAnswer(mrNo);
        QCOMPARE(add(QStringLiteral("TAXICAB DRIVER PERMIT")), number(2));
        closePermit(number(2));
        // Closing a second TC permit replaces the user's row for that type; it does not add a row.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS_USR")), 1);
        QVERIFY(scalar(entry.arg(QStringLiteral("LNAME"))).isNull());
        // The second permit had no business, so the recorded business comes back empty.
        QCOMPARE(scalar(entry.arg(QStringLiteral("BUSINESS"))).toString(), QString());
        QVERIFY(m_prompts->unexpected.isEmpty());
    }

    void recordingTheLastEntry_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("askCopy");
        QTest::addColumn<bool>("written");
        // A quote in the user name must not break the statement that records the entry.
        QTest::newRow("quote in the user name") << "O'NEIL"
                                                << "AD" << true << true;
        QTest::newRow("concealed handgun: no business") << "CLERK"
                                                        << "CH" << true << true;
        QTest::newRow("switch off") << "CLERK"
                                    << "AD" << false << false;
        // An unknown type gets no last-entry row.
        QTest::newRow("unknown type") << "CLERK"
                                      << "ZZ" << true << false;
    }
    void recordingTheLastEntry()
    {
        QFETCH(QString, user);
        QFETCH(QString, type);
        QFETCH(bool, askCopy);
        QFETCH(bool, written);
        setAskCopy(askCopy);
        // This is CLERK's existing AD entry with LNAME ROE; it is overwritten only when CLERK
        // closes an AD permit.
        addLastEntry(QStringLiteral("CLERK"), QStringLiteral("AD"), QStringLiteral("OLD"), QStringLiteral("M0"));
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, "
                                    "LNAME) VALUES (?, 'P1', ?, 0, 'NEW')"),
                     {NewUniqueKey(), type});
        start(QStringLiteral("CLERK"));
        // The configuration stands on XY after start.
        QCOMPARE(dtmPermits->tblConfig()->FieldByName(QStringLiteral("RPTAGENCY_ABBREV")).AsString(),
                 QStringLiteral("XY"));
        // First moves the table to the AB row, whose switches are the opposite. Save must still
        // use XY's switch.
        dtmPermits->tblConfig()->First(); // where the configuration command or a card print may leave it
        ReopenDataSet(dtmPermits->qryViewPermit(), QStringLiteral("PermitNo"), QStringLiteral("P1"));
        TPermitLastEntry::Save(user, nullptr);
        const QVariant lastName =
            scalar(QStringLiteral("SELECT LNAME FROM PERMITS_USR WHERE USERNAME = ? AND PERMITTYPE = ?"), {user, type});
        // Written: the permit's NEW. Not written for AD: the old ROE. Not written for another
        // type: no row, so empty.
        QCOMPARE(lastName.toString(), QLatin1String(written ? "NEW" : (type == QLatin1String("AD") ? "ROE" : "")));
        if (written && type == QLatin1String("CH")) {
            // A CH entry has no business, so MBINO stays null.
            QVERIFY(
                scalar(QStringLiteral("SELECT MBINO FROM PERMITS_USR WHERE USERNAME = 'CLERK' AND PERMITTYPE = 'CH'"))
                    .isNull());
        }
        // ROE disappears only when CLERK's AD row is overwritten. In every other case it remains.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS_USR WHERE USERNAME = 'CLERK' AND "
                                      "PERMITTYPE = 'AD' AND LNAME = 'ROE'")),
                 user == QLatin1String("CLERK") && type == QLatin1String("AD") && written ? 0 : 1);
    }

    void aLockedLastEntryIsNotWrittenAndTheFormStillCloses()
    {
        addLastEntry(QStringLiteral("CLERK"), QStringLiteral("AD"), QStringLiteral("OLD"), QStringLiteral("M0"));
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, "
                                    "LNAME) VALUES (?, 'P1', 'AD', 0, 'NEW')"),
                     {NewUniqueKey()});
        start(QStringLiteral("CLERK"));
        // A second connection edits PERMITS_USR and holds a lock on the row that Save would write.
        TOtherWorkstation other(m_data->Database(), QStringLiteral("SELECT * FROM PERMITS_USR"));
        TCvMSQuery& editor = other.Query();
        editor.Edit();

        ReopenDataSet(dtmPermits->qryViewPermit(), QStringLiteral("PermitNo"), QStringLiteral("P1"));
        // Called directly, Save passes the lock error on to its caller.
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, TPermitLastEntry::Save(QStringLiteral("CLERK"), nullptr));
        TfrmViewPermit form(m_main.get());
        form.show();
        // Through the form, the lock error is shown as one message and the form still closes.
        QVERIFY(form.close());
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY(m_prompts->Texts().first().startsWith(QLatin1String("The requested lock could not be granted.")));
        // The locked row keeps its old last name.
        QCOMPARE(scalar(QStringLiteral("SELECT LNAME FROM PERMITS_USR")).toString(), QStringLiteral("ROE"));
        // Cancelling the edit releases the other connection's lock before cleanup.
        editor.Cancel();
    }
};

PR_TEST_MAIN(TestAddPermit)
#include "tst_db_addpermit.moc"
