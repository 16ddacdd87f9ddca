/*
 * Drives the search frame of the permit main window against a fresh login database in each test.
 * The clock is fixed at 12 March 2026 14:30, so number templates and date presets come out
 * predictable. init makes two users and five permits; each test then calls start to build the
 * permit modules and the window. A test fills edits and combos through type and choose, runs
 * ExecuteSearch, and reads the result with numbersFound from the permit query of dtmPermits.
 * cleanup tears down in reverse order: the window before the modules it reads, and the clock last.
 */
#include "CvClock.h"
#include "CvDateEdit.h"
#include "CvMSAccess.h"
#include "CvSearchLib.h"
#include "CvUniqueID.h"
#include "dmPermits.h"
#include "faPermitSearch.h"
#include "faRelativeDateRangeFilterControl.h"
#include "fmPermitMain.h"
#include "LoginTestData.h"
#include "PermitModules.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"
#include "utFilterList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QtTest>

// The main window's search bar over the permit list: names, numbers, lookups, dates, the row cap
// and the user's permit types.
class TestPermitSearch : public QObject
{
    Q_OBJECT

    TCvFixedClock m_clock{QDateTime(QDate(2026, 3, 12), QTime(14, 30))};
    // Fresh login and permit data, rebuilt for each test in init.
    std::unique_ptr<TLoginTestData> m_data;
    // Records the messages the code under test shows, so tests can check that no prompt appeared
    // or count how many did.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TfrmPermitMain> m_form;

    // Every permit is written with clerk 1001 and applied at 9:00, so a date search sees each one
    // on its application day only.
    void addPermit(const QString& number, const QString& type, int status, const QString& last, const QDate& applied)
    {
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, LNAME, APPLYDATE, "
                           "CLERK) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {NewUniqueKey(), number, type, status, last, QDateTime(applied, QTime(9, 0)), QStringLiteral("1001")});
    }

    // The modules must exist before the window is built, and Started must be true for the window
    // to be usable.
    void start(const QString& user)
    {
        TPermitModules::Create(user);
        m_form = std::make_unique<TfrmPermitMain>();
        QVERIFY(m_form->Started());
    }

    TfraPermitSearch* frame() const { return m_form->PermitSearch(); }
    QTabWidget* pages() const { return frame()->findChild<QTabWidget*>(QStringLiteral("pcSearch")); }

    // Walks the live permit query from First to Eof. Sorting the numbers makes comparisons
    // independent of the grid's order.
    QStringList numbersFound() const
    {
        QStringList numbers;
        TCvMSQuery* permits = dtmPermits->qryPermits();
        for (permits->First(); !permits->Eof(); permits->Next())
            numbers << permits->FieldByName(QStringLiteral("PermitNo")).AsString();
        numbers.sort();
        return numbers;
    }

    // setText alone does not emit editingFinished in Qt, so it is emitted here to run whatever the
    // frame does when typing ends.
    void type(QLineEdit* edit, const QString& text)
    {
        edit->setText(text);
        emit edit->editingFinished();
    }

    // Matches on item data rather than text. setCurrentIndex does not emit activated, so the test
    // emits it as a user's pick would.
    void choose(QComboBox* combo, const QString& value)
    {
        const int index = combo->findData(value);
        QVERIFY2(index >= 0, qPrintable(value));
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

private slots:
    void init()
    {
        // Set first, so that everything built afterwards reads the fixed date.
        TCvClock::SetInstance(&m_clock);
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=1\n")),
                 qPrintable(m_data->Error()));
        // CLERK gets FA on RUN and on all five permit sections. ADTC below gets only adult
        // entertainment, and a different code, LA, on taxicab.
        QHash<QString, QString> all{{QStringLiteral("RUN"), QStringLiteral("FA")}};
        for (const char* section : {"ADULTENTERTAIN", "BICYCLES", "CONCEALEDGUN", "TAXICAB", "WEAPONPURCHASE"})
            all.insert(QLatin1String(section), QStringLiteral("FA"));
        m_data->AddOsUser(QStringLiteral("CLERK"), QStringLiteral("1001"), QStringLiteral("XY"), all);
        m_data->AddOsUser(QStringLiteral("ADTC"), QStringLiteral("1002"), QStringLiteral("XY"),
                          {{QStringLiteral("RUN"), QStringLiteral("FA")},
                           {QStringLiteral("ADULTENTERTAIN"), QStringLiteral("FA")},
                           {QStringLiteral("TAXICAB"), QStringLiteral("LA")}});
        // Application dates relative to 12 March 2026: permit 1 on the 12th, permit 2 on the 11th,
        // permit 3 on 1 February, permit 10 on the 9th, and the 2025 permit a year back.
        const QDate today = m_clock.Today();
        addPermit(QStringLiteral("XY26PMT000001"), QStringLiteral("AD"), 1, QStringLiteral("SMITH"), today);
        addPermit(QStringLiteral("XY26PMT000002"), QStringLiteral("TC"), 0, QStringLiteral("SMITHERS"),
                  today.addDays(-1));
        addPermit(QStringLiteral("XY26PMT000003"), QStringLiteral("BI"), 1, QStringLiteral("SMITH"),
                  today.addDays(-40));
        addPermit(QStringLiteral("XY26PMT000010"), QStringLiteral("TC"), 11, QStringLiteral("O'NEIL"),
                  today.addDays(-3));
        addPermit(QStringLiteral("XY25PMT000004"), QStringLiteral("WP"), 2, QStringLiteral("JONES"),
                  today.addYears(-1));
    }
    void cleanup()
    {
        // The window goes before TPermitModules::Destroy because it reads the permit query from
        // those modules.
        m_form.reset();
        TPermitModules::Destroy();
        m_data.reset();
        m_prompts.reset();
        TCvClock::SetInstance(nullptr);
    }

    void startsEmptyOnThePersonPage()
    {
        // Nothing is read before the first search.
        start(QStringLiteral("CLERK"));
        QCOMPARE(numbersFound().size(), 0);
        // The initial SQL carries the always-false 1 = 2, so nothing is read until the first
        // search.
        QVERIFY(dtmPermits->qryPermits()->SQL().contains(QStringLiteral("1 = 2")));
        QCOMPARE(pages()->currentWidget()->objectName(), QStringLiteral("tsPersonSearch"));
        QVERIFY(frame()->edLastName()->isEnabled());
        QVERIFY(!frame()->edPermitNumber()->isEnabled());
        QCOMPARE(frame()->findChild<QLabel*>(QStringLiteral("lblResultCount"))->text(), QStringLiteral("0"));
        // With no criteria filled in, the search returns all five permits.
        frame()->ExecuteSearch();
        QCOMPARE(numbersFound().size(), 5);
    }

    void searchesByLastName_data()
    {
        QTest::addColumn<QString>("lastName");
        QTest::addColumn<bool>("soundex");
        QTest::addColumn<QStringList>("expected");
        // A name is a prefix, so SMITH also finds SMITHERS.
        QTest::newRow("prefix") << QStringLiteral("SMITH") << false
                                << QStringList{QStringLiteral("XY26PMT000001"), QStringLiteral("XY26PMT000002"),
                                               QStringLiteral("XY26PMT000003")};
        // An apostrophe in the name is matched as text and does not break the query.
        QTest::newRow("quote") << QStringLiteral("O'NE") << false << QStringList{QStringLiteral("XY26PMT000010")};
        // The typed underscore matches any single letter, so S_ITH finds the same three permits as
        // SMITH.
        QTest::newRow("a typed wildcard")
            << QStringLiteral("S_ITH") << false
            << QStringList{QStringLiteral("XY26PMT000001"), QStringLiteral("XY26PMT000002"),
                           QStringLiteral("XY26PMT000003")};
        // Soundex on SMYTH finds the two SMITH permits but not SMITHERS.
        QTest::newRow("soundex") << QStringLiteral("SMYTH") << true
                                 << QStringList{QStringLiteral("XY26PMT000001"), QStringLiteral("XY26PMT000003")};
    }
    void searchesByLastName()
    {
        QFETCH(QString, lastName);
        QFETCH(bool, soundex);
        QFETCH(QStringList, expected);
        start(QStringLiteral("CLERK"));
        type(frame()->edLastName(), lastName);
        if (soundex)
            frame()->ckSoundexCustomer()->click();
        frame()->ExecuteSearch();
        QCOMPARE(numbersFound(), expected);
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // Keys typed in lower case come out in capitals, and the edit takes at most 20 characters.
    void lastNameIsTypedInCapitals()
    {
        start(QStringLiteral("CLERK"));
        QLineEdit* edit = frame()->edLastName();
        QCOMPARE(edit->maxLength(), 20);
        QTest::keyClicks(edit, QStringLiteral("smi"));
        QCOMPARE(edit->text(), QStringLiteral("SMI"));
    }

    void permitNumberTakesTheTemplate()
    {
        start(QStringLiteral("CLERK"));
        pages()->setCurrentWidget(frame()->findChild<QWidget*>(QStringLiteral("tsPermitSearch")));
        QLineEdit* edit = frame()->edPermitNumber();
        QVERIFY(edit->isEnabled());
        // Entering the edit fills in the template built from agency XY, the 2026 year and type
        // PMT.
        QFocusEvent enter(QEvent::FocusIn);
        QCoreApplication::sendEvent(edit, &enter);
        QCOMPARE(edit->text(), BuildNumberTemplate(QStringLiteral("PMT")));
        QCOMPARE(edit->text(), QStringLiteral("XY26PMT"));
        // XY26PMT1 is read as sequence 1 and finds XY26PMT000001.
        type(edit, edit->text() + QStringLiteral("1"));
        frame()->ExecuteSearch();
        QCOMPARE(numbersFound(), QStringList{QStringLiteral("XY26PMT000001")});

        // Without formatting the number is a prefix as typed, and no template comes back.
        frame()->findChild<QCheckBox*>(QStringLiteral("ckDisablePermitFormatting"))->setChecked(true);
        edit->clear();
        QFocusEvent focusIn(QEvent::FocusIn);
        QCoreApplication::sendEvent(edit, &focusIn);
        QVERIFY(edit->text().isEmpty());
        // As a plain prefix, XY26PMT00000 matches 000001 to 000003 but not XY26PMT000010, whose
        // digits begin 00001.
        type(edit, QStringLiteral("XY26PMT00000"));
        frame()->ExecuteSearch();
        QCOMPARE(numbersFound(), (QStringList{QStringLiteral("XY26PMT000001"), QStringLiteral("XY26PMT000002"),
                                              QStringLiteral("XY26PMT000003")}));
    }

    // A clerk's keys in the permit number edit, filled with XY26PMT on entering, then Enter: the
    // sequence alone or the whole number (any case, of any year) finds the permit.
    void typedPermitNumbersFindThePermit_data()
    {
        QTest::addColumn<bool>("overTheTemplate"); // else the template is selected and typed over
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QStringList>("found");
        // Every row except the last two finds this permit, which the test adds on top of init's
        // five.
        const QString n416 = QStringLiteral("XY26PMT000416");
        QTest::newRow("sequence") << true << "416" << n416 << QStringList{n416};
        QTest::newRow("sequence with zeros") << true << "000416" << n416 << QStringList{n416};
        QTest::newRow("whole number") << true << "XY26PMT000416" << n416 << QStringList{n416};
        QTest::newRow("whole number in lower case") << true << "xy26pmt000416" << n416 << QStringList{n416};
        // The short sequence is padded to six digits, so xy26pmt416 is left in the edit as
        // XY26PMT000416.
        QTest::newRow("short whole number") << true << "xy26pmt416" << n416 << QStringList{n416};
        // Another year's number is normalised the same way: XY25PMT4 becomes XY25PMT000004.
        QTest::newRow("another year") << true << "XY25PMT4"
                                      << "XY25PMT000004" << QStringList{QStringLiteral("XY25PMT000004")};
        QTest::newRow("whole number over the template") << false << "xy26pmt000416" << n416 << QStringList{n416};
        // An unknown number stays in the edit as typed and finds nothing.
        QTest::newRow("no such number") << true << "XY26PMT000417"
                                        << "XY26PMT000417" << QStringList();
    }
    void typedPermitNumbersFindThePermit()
    {
        QFETCH(bool, overTheTemplate);
        QFETCH(QString, typed);
        QFETCH(QString, left);
        QFETCH(QStringList, found);
        addPermit(QStringLiteral("XY26PMT000416"), QStringLiteral("AD"), 1, QStringLiteral("ANDERSON"),
                  m_clock.Today());
        start(QStringLiteral("CLERK"));
        // The window must be shown and active for real focus and key events to reach the edit.
        // QTRY_VERIFY waits for focus to land.
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        pages()->setCurrentWidget(frame()->findChild<QWidget*>(QStringLiteral("tsPermitSearch")));
        QLineEdit* edit = frame()->edPermitNumber();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), QStringLiteral("XY26PMT"));
        // Ctrl+A selects the template, so the typed keys replace it instead of being appended.
        if (!overTheTemplate)
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), left);
        QCOMPARE(numbersFound(), found);
    }

    void statusAndTypeAreWholeCodes()
    {
        start(QStringLiteral("CLERK"));
        pages()->setCurrentWidget(frame()->findChild<QWidget*>(QStringLiteral("tsPermitSearch")));
        choose(frame()->cbPermitStatus(), QStringLiteral("1"));
        frame()->ExecuteSearch();
        // Status 11 is not status 1.
        QCOMPARE(numbersFound(), (QStringList{QStringLiteral("XY26PMT000001"), QStringLiteral("XY26PMT000003")}));

        // Clearing the status leaves only the type as a criterion, so TC finds permits 2 and 10.
        frame()->cbPermitStatus()->setCurrentIndex(-1);
        choose(frame()->cbPermitTypes(), QStringLiteral("TC"));
        frame()->ExecuteSearch();
        QCOMPARE(numbersFound(), (QStringList{QStringLiteral("XY26PMT000002"), QStringLiteral("XY26PMT000010")}));

        // Both TC permits were written with clerk 1001, so adding that clerk keeps both.
        choose(frame()->cbClerks(), QStringLiteral("1001"));
        frame()->ExecuteSearch();
        QCOMPARE(numbersFound().size(), 2);
    }

    void searchesByApplicationDate_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QStringList>("expected");
        // The Today preset covers 12 March only and Yesterday covers 11 March only.
        QTest::newRow("today") << QStringLiteral("Today") << QStringList{QStringLiteral("XY26PMT000001")};
        QTest::newRow("yesterday") << QStringLiteral("Yesterday") << QStringList{QStringLiteral("XY26PMT000002")};
    }
    void searchesByApplicationDate()
    {
        QFETCH(QString, preset);
        QFETCH(QStringList, expected);
        start(QStringLiteral("CLERK"));
        pages()->setCurrentWidget(frame()->findChild<QWidget*>(QStringLiteral("tsDateSearch")));
        auto* control = frame()->findChild<TfraRelativeDateRangeFilterControl*>(QStringLiteral("ApplicationDate"));
        QVERIFY(control);
        QAction* item = nullptr;
        // The preset is picked by its menu text, and a missing preset fails on the QVERIFY below.
        for (QAction* action : control->PresetsMenu()->actions())
            if (action->text() == preset)
                item = action;
        QVERIFY(item);
        item->trigger();
        frame()->ExecuteSearch();
        QCOMPARE(numbersFound(), expected);
    }

    // The range typed into the Date tab, key by key, then F8 as a clerk does.
    void searchesByATypedRange_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");
        // Both ends are included: 9 to 11 March finds permit 10, applied on the 9th, and permit 2,
        // applied on the 11th.
        QTest::newRow("both ends") << "3/9/2026"
                                   << "3/11/2026"
                                   << QStringList{QStringLiteral("XY26PMT000002"), QStringLiteral("XY26PMT000010")};
        QTest::newRow("two-digit days and months")
            << "03/11/2026"
            << "03/12/2026" << QStringList{QStringLiteral("XY26PMT000001"), QStringLiteral("XY26PMT000002")};
        // A from-date with no to-date searches that single day.
        QTest::newRow("a from-date alone: that day") << "3/9/2026"
                                                     << "" << QStringList{QStringLiteral("XY26PMT000010")};
    }
    void searchesByATypedRange()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        start(QStringLiteral("CLERK"));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        pages()->setCurrentWidget(frame()->findChild<QWidget*>(QStringLiteral("tsDateSearch")));
        auto* control = frame()->findChild<TfraRelativeDateRangeFilterControl*>(QStringLiteral("ApplicationDate"));
        QVERIFY(control);
        // Keys are typed into the focused picker, Tab moves to the To picker, and F8 there runs
        // the search with no ExecuteSearch call.
        control->FromDatePicker()->setFocus();
        QTRY_VERIFY(control->FromDatePicker()->hasFocus());
        QTest::keyClicks(control->FromDatePicker(), from);
        QTest::keyClick(control->FromDatePicker(), Qt::Key_Tab);
        QTRY_VERIFY(control->ToDatePicker()->hasFocus());
        // Ctrl+A selects what the To picker already holds, so the typed text replaces it.
        QTest::keyClick(control->ToDatePicker(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(control->ToDatePicker(), to);
        QTest::keyClick(control->ToDatePicker(), Qt::Key_F8);
        QCOMPARE(numbersFound(), expected);
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void clearEmptiesTheSearchAndSearchCompletes()
    {
        start(QStringLiteral("CLERK"));
        type(frame()->edLastName(), QStringLiteral("NOBODY"));
        frame()->ExecuteSearch();
        QVERIFY(numbersFound().isEmpty());
        // No rows found leaves the window's view action disabled, which shows the window received
        // the search's completion.
        QVERIFY(!m_form->actViewPermit->isEnabled()); // the window took the completion

        QAction* clear = frame()->findChild<QAction*>(QStringLiteral("actClearAll"));
        QCOMPARE(clear->shortcut(), QKeySequence(Qt::Key_F10));
        // F10 clears every criterion, so the next search finds all five permits again and enables
        // viewing.
        clear->trigger();
        QVERIFY(frame()->edLastName()->text().isEmpty());
        frame()->ExecuteSearch();
        QCOMPARE(numbersFound().size(), 5);
        QVERIFY(m_form->actViewPermit->isEnabled());
    }

    void rowCapWarnsOnSearchOnly()
    {
        start(QStringLiteral("CLERK"));
        // The list's cap is written once; a smaller one needs the plain SELECT back.
        dtmPermits->qryPermits()->SQL()[0] = QStringLiteral("SELECT");
        frame()->FilterList()->SetResultsLimit(3);
        frame()->ExecuteSearch();
        QCOMPARE(numbersFound().size(), 3);
        // A search that hits the cap warns once.
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY(
            m_prompts->messages.first().text.startsWith(QStringLiteral("Requested search was limited to the first 3")));
        // Refreshing the grid reapplies the cap without a second warning, and the result count
        // label still reads 3.
        m_form->RefreshPermitGrid();
        QCOMPARE(m_prompts->messages.size(), 1);
        QCOMPARE(frame()->findChild<QLabel*>(QStringLiteral("lblResultCount"))->text(), QStringLiteral("3"));
    }

    void searchesKeepToTheUsersTypes()
    {
        start(QStringLiteral("ADTC"));
        // ADTC has no bicycle rights, so BI is not offered as a type.
        QCOMPARE(frame()->cbPermitTypes()->findData(QStringLiteral("BI")), -1);
        type(frame()->edLastName(), QStringLiteral("SMITH"));
        frame()->ExecuteSearch();
        // SMITH matches permits 1, 2 and 3, but the bicycle permit 3 is left out for this user.
        QCOMPARE(numbersFound(), (QStringList{QStringLiteral("XY26PMT000001"), QStringLiteral("XY26PMT000002")}));
        // Asking directly for a permit of a type the user may not see returns false and leaves the
        // list empty.
        QVERIFY(!frame()->SearchForPermitNumber(QStringLiteral("XY26PMT000003")));
        QVERIFY(numbersFound().isEmpty());
    }

    void searchForPermitNumberShowsIt()
    {
        start(QStringLiteral("CLERK"));
        type(frame()->edLastName(), QStringLiteral("JONES"));
        frame()->ExecuteSearch();
        // The earlier JONES search is replaced. The frame moves to the permit page, puts the
        // number in its edit, clears the last name, and lists only that permit.
        QVERIFY(frame()->SearchForPermitNumber(QStringLiteral("XY26PMT000010")));
        QCOMPARE(numbersFound(), QStringList{QStringLiteral("XY26PMT000010")});
        QCOMPARE(pages()->currentWidget()->objectName(), QStringLiteral("tsPermitSearch"));
        QCOMPARE(frame()->edPermitNumber()->text(), QStringLiteral("XY26PMT000010"));
        QVERIFY(frame()->edLastName()->text().isEmpty());
    }
};

PR_TEST_MAIN(TestPermitSearch)
#include "tst_db_permitsearch.moc"
