/*
 * Drives the permit main form's saved-search frame against a login test database, checking what it
 * shows and what it stores in SavedSearches. init captures prompts and creates the database with
 * Windows authentication and access to all agencies. It adds the users CLERK (PerNo 1001) and
 * OTHER (1002) with permit rights, plus three permits. Each test seeds SavedSearches rows first
 * and then calls start, which creates the modules and the form, so the frame loads exactly those
 * rows. Helpers read the list widget's captions and query the table by search name, and cleanup
 * destroys the form, modules, data and prompts in that order.
 */
#include "CvUniqueID.h"
#include "dmPermits.h"
#include "faPermitSearch.h"
#include "faSavedSearches.h"
#include "fmPermitMain.h"
#include "LoginTestData.h"
#include "PermitModules.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"
#include "utFilterList.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

// The saved searches beside the permit list: names, renames, deletes and reruns, per program and
// user, on the rows of the table rather than on positions in a list that may be out of date.
class TestDbSavedSearches : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    // Captures each message box instead of showing it, so tests compare messages by count and
    // text.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // Built by start, after the test's rows are in the table, so the frame's first load sees them.
    std::unique_ptr<TfrmPermitMain> m_form;

    TfraSavedSearches* frame() const { return m_form->SavedSearches(); }
    QListWidget* list() const { return frame()->List(); }

    // CLERK is the default user and maps to PerNo 1001 in init, which is the PerNo the seeded rows
    // use.
    void start(const QString& user = QStringLiteral("CLERK"))
    {
        TPermitModules::Create(user);
        m_form = std::make_unique<TfrmPermitMain>();
        QVERIFY(m_form->Started());
    }

    void addSaved(const QString& program, const QString& perNo, const QString& name, const QString& state = QString())
    {
        // Each row gets a new unique key and a summary of "summary of" plus its name. The state is
        // left empty unless a test passes one.
        m_data->Exec(
            QStringLiteral("EMPMAST"),
            QStringLiteral("INSERT INTO SavedSearches (UniqueKey, ProgramName, PerNo, SearchName, SearchState, "
                           "SearchSummary) VALUES (?, ?, ?, ?, ?, ?)"),
            {NewUniqueKey(), program, perNo, name, state, QString(QStringLiteral("summary of ") + name)});
    }

    // Returns captions in display order; the tests show them sorted by name regardless of case,
    // for example "Anderson" before "Search 1".
    QStringList captions() const
    {
        QStringList names;
        for (int row = 0; row < list()->count(); ++row)
            names << list()->item(row)->text();
        return names;
    }

    // The column is spliced into the select text, so callers also pass COUNT(*) to count the rows
    // that hold a name.
    QVariant stored(const QString& column, const QString& name)
    {
        return m_data->Scalar(QStringLiteral("EMPMAST"),
                              QStringLiteral("SELECT %1 FROM SavedSearches WHERE SearchName = :Name").arg(column),
                              {name});
    }

    int storedCount()
    {
        return m_data->Scalar(QStringLiteral("EMPMAST"), QStringLiteral("SELECT COUNT(*) FROM SavedSearches")).toInt();
    }

    // Types a new name into the item as the in-place editor does.
    void rename(const QString& from, const QString& to)
    {
        const QList<QListWidgetItem*> found = list()->findItems(from, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(from));
        list()->setCurrentItem(found.first());
        // Setting the item's text is what sets off the frame's rename checks and writes, just as
        // committing the in-place editor would.
        found.first()->setText(to);
        // Messages and writes follow once the change is over.
        QCoreApplication::processEvents();
    }

    void select(const QString& name)
    {
        const QList<QListWidgetItem*> found = list()->findItems(name, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(name));
        list()->setCurrentItem(found.first());
    }

    // Each permit is type AD with status 1; only the last names matter to the searches below.
    void addPermit(const QString& number, const QString& lastName)
    {
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, LNAME) "
                                    "VALUES (?, ?, 'AD', 1, ?)"),
                     {NewUniqueKey(), number, lastName});
    }

private slots:
    void init()
    {
        // Prompts are created before the data and the form so that every box raised during setup
        // or the test is captured.
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=1\n")),
                 qPrintable(m_data->Error()));
        m_data->AddOsUser(QStringLiteral("CLERK"), QStringLiteral("1001"), QStringLiteral("XY"),
                          TLoginTestData::PermitRights());
        m_data->AddOsUser(QStringLiteral("OTHER"), QStringLiteral("1002"), QStringLiteral("XY"),
                          TLoginTestData::PermitRights());
        addPermit(QStringLiteral("XY26PMT000001"), QStringLiteral("O'NEIL"));
        addPermit(QStringLiteral("XY26PMT000002"), QStringLiteral("ONSLOW"));
        addPermit(QStringLiteral("XY26PMT000003"), QStringLiteral("SMITH"));
    }
    void cleanup()
    {
        // The form is destroyed before the modules and data it depends on.
        m_form.reset();
        TPermitModules::Destroy();
        m_data.reset();
        m_prompts.reset();
    }

    void newSearchesTakeTheFirstFreeName()
    {
        // "Search 1" and a lower-case "search 3" exist, so the first free number is 2, and the
        // next after that is 4, because "search 3" counts despite its case.
        addSaved(QStringLiteral("PERMITS"), QStringLiteral("1001"), QStringLiteral("Search 1"));
        addSaved(QStringLiteral("PERMITS"), QStringLiteral("1001"), QStringLiteral("search 3"));
        start();
        QCOMPARE(frame()->ProgramName(), QStringLiteral("PERMITS"));
        frame()->SaveSearch(QStringLiteral("state A"), QStringLiteral("summary A"));
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("Search 2"));
        // SaveSearch opens the new row's name for editing at once.
        QVERIFY(list()->findChild<QLineEdit*>()); // the new name is being edited
        frame()->SaveSearch(QStringLiteral("state B"), QStringLiteral("summary B"));
        QCOMPARE(captions(), (QStringList{QStringLiteral("Search 1"), QStringLiteral("Search 2"),
                                          QStringLiteral("search 3"), QStringLiteral("Search 4")}));
        QCOMPARE(stored(QStringLiteral("SearchSummary"), QStringLiteral("Search 4")).toString(),
                 QStringLiteral("summary B"));
        // The new row is stored under the current user's PerNo, 1001 for CLERK.
        QCOMPARE(stored(QStringLiteral("PerNo"), QStringLiteral("Search 2")).toString(), QStringLiteral("1001"));
    }

    void renames()
    {
        addSaved(QStringLiteral("PERMITS"), QStringLiteral("1001"), QStringLiteral("Search 1"));
        addSaved(QStringLiteral("PERMITS"), QStringLiteral("1001"), QStringLiteral("Search 2"));
        start();
        // Another name that differs only in case is taken.
        rename(QStringLiteral("Search 2"), QStringLiteral("SEARCH 1"));
        QCOMPARE(m_prompts->Texts(),
                 QStringList{QStringLiteral("A search with the name you specified already exists.\r\n"
                                            "Specify a different search name.")});
        QCOMPARE(captions(), (QStringList{QStringLiteral("Search 1"), QStringLiteral("Search 2")}));
        // The rename was refused, so the table still holds only the original row answering to that
        // name.
        QCOMPARE(stored(QStringLiteral("COUNT(*)"), QStringLiteral("SEARCH 1")).toInt(), 1); // only the original
        // A blank name is refused.
        m_prompts->messages.clear();
        // A name made only of spaces counts as blank.
        rename(QStringLiteral("Search 2"), QStringLiteral("   "));
        QCOMPARE(m_prompts->messages.size(), 1);
        QCOMPARE(captions(), (QStringList{QStringLiteral("Search 1"), QStringLiteral("Search 2")}));
        // Its own name in another case, and a new name, are stored.
        m_prompts->messages.clear();
        // Renaming to its own name in another case raises no message, and the list re-sorts so
        // "SEARCH 2" shows before "Smiths in town".
        rename(QStringLiteral("Search 2"), QStringLiteral("SEARCH 2"));
        rename(QStringLiteral("Search 1"), QStringLiteral("Smiths in town"));
        QVERIFY(m_prompts->messages.isEmpty());
        QCOMPARE(captions(), (QStringList{QStringLiteral("SEARCH 2"), QStringLiteral("Smiths in town")}));
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("EMPMAST"),
                              QStringLiteral("SELECT COUNT(*) FROM SavedSearches WHERE SearchName IN "
                                             "('SEARCH 2', 'Smiths in town')"))
                     .toInt(),
                 2);
    }

    // The name typed into the editor of a new search and finished as a clerk does, with the event
    // loop running while a box is open, as it does under a real box.
    void namesFinishedByKeys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("finish");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("names");
        const QString taken = QStringLiteral("A search with the name you specified already exists.\r\n"
                                             "Specify a different search name.");
        const QString blank = QStringLiteral("A saved search needs a name.\r\nSpecify a search name.");
        const QString one = QStringLiteral("Search 1");
        const QString two = QStringLiteral("Search 2");
        // Each row gives the typed text, the finishing key, the expected message (empty for none)
        // and the names expected afterwards.
        QTest::newRow("taken, Enter") << "search 1" << int(Qt::Key_Return) << taken << QStringList{one, two};
        QTest::newRow("taken, Enter on the keypad")
            << "SEARCH 1" << int(Qt::Key_Enter) << taken << QStringList{one, two};
        QTest::newRow("blank, Enter") << "" << int(Qt::Key_Return) << blank << QStringList{one, two};
        QTest::newRow("taken, Tab") << "Search 1" << int(Qt::Key_Tab) << taken << QStringList{one, two};
        // F9 with a taken name: the rename is refused, so "Search 2" stays. F9 also saves another
        // search, which takes the next free name, "Search 3".
        QTest::newRow("taken, F9") << "search 1" << int(Qt::Key_F9) << taken
                                   << QStringList{one, two, QStringLiteral("Search 3")};
        // "Smiths" replaces "Search 2", leaving "Search 1" and "Smiths".
        QTest::newRow("new name, Enter") << "Smiths" << int(Qt::Key_Return) << QString()
                                         << QStringList{one, QStringLiteral("Smiths")};
        // The trailing blank is trimmed before comparing, so "Search 1 " collides with the
        // existing name.
        QTest::newRow("taken but for a trailing blank, Enter")
            << "Search 1 " << int(Qt::Key_Return) << taken << QStringList{one, two};
        // The surrounding blanks are trimmed, and "Anderson" sorts before "Search 1".
        QTest::newRow("new name between blanks, Enter")
            << "  Anderson  " << int(Qt::Key_Return) << QString() << QStringList{QStringLiteral("Anderson"), one};
        // Once trimmed, the text is the row's own name, so nothing changes and no message appears.
        QTest::newRow("its own name and a blank, Enter")
            << "Search 2 " << int(Qt::Key_Return) << QString() << QStringList{one, two};
        // "Smiths" is kept, and the search F9 saves takes the freed name "Search 2".
        QTest::newRow("new name, F9") << "Smiths" << int(Qt::Key_F9) << QString()
                                      << QStringList{one, two, QStringLiteral("Smiths")};
    }
    void namesFinishedByKeys()
    {
        QFETCH(QString, typed);
        QFETCH(int, finish);
        QFETCH(QString, message);
        QFETCH(QStringList, names);
        // The existing search has state "00", so it is a valid saved state that could be opened.
        addSaved(QStringLiteral("PERMITS"), QStringLiteral("1001"), QStringLiteral("Search 1"), QStringLiteral("00"));
        start();
        m_form->show();
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        // A captured box now stays open for 50 ms while events keep running, so key presses and
        // writes can arrive during it.
        m_prompts->modalMilliseconds = 50;
        // Opening the saved search would run it and find SMITH.
        m_form->PermitSearch()->edLastName()->setText(QStringLiteral("SMITH"));
        m_form->PermitSearch()->edLastName()->setFocus();
        // F9 in the last-name box saves the current search and opens its name, the next free
        // "Search 2", for editing.
        QTest::keyClick(m_form->PermitSearch()->edLastName(), Qt::Key_F9);
        QLineEdit* editor = list()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        QCOMPARE(editor->text(), QStringLiteral("Search 2"));
        // Ctrl+A then Backspace clears the proposed name before the row's text is typed.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key(finish));
        // Waits until the expected number of messages has arrived; the pause after that gives any
        // later message or write time to happen before anything is compared.
        QTRY_COMPARE(m_prompts->messages.size(), message.isEmpty() ? 0 : 1);
        QTest::qWait(100);
        QCOMPARE(m_prompts->Texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(captions(), names);
        QStringList storedNames;
        // Each expected name must be stored exactly once, and storedCount then confirms the table
        // holds no extra rows.
        for (const QString& name : names)
            storedNames << (stored(QStringLiteral("COUNT(*)"), name).toInt() == 1 ? name : QString());
        QCOMPARE(storedNames, names);
        QCOMPARE(storedCount(), names.size());
        // Enter finished the name; it did not open a search as well.
        QCOMPARE(dtmPermits->qryPermits()->RecordCount(), 0);
    }

    void otherUsersAndProgramsKeepTheirOwn()
    {
        // Of these three rows, only CLERK's PERMITS row is shown, because OTHER's row and the
        // ARREST row are filtered out.
        addSaved(QStringLiteral("PERMITS"), QStringLiteral("1001"), QStringLiteral("Mine"));
        addSaved(QStringLiteral("PERMITS"), QStringLiteral("1002"), QStringLiteral("Theirs"));
        addSaved(QStringLiteral("ARREST"), QStringLiteral("1001"), QStringLiteral("Another program's"));
        start();
        QCOMPARE(captions(), QStringList{QStringLiteral("Mine")});
        // The new name counts only CLERK's own PERMITS searches, so "Search 1" is still free.
        frame()->SaveSearch(QStringLiteral("state"), QStringLiteral("summary"));
        // The other user's "Search 1" would not have counted: names are per user.
        QCOMPARE(captions(), (QStringList{QStringLiteral("Mine"), QStringLiteral("Search 1")}));
    }

    void aSavedSearchRunsAgainAsSaved()
    {
        start();
        TfraPermitSearch* search = m_form->PermitSearch();
        search->edLastName()->setText(QStringLiteral("O'N"));
        // Save Search (F9) of the search bar stores into the list, byte for byte.
        search->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        // The state stored under "Search 1" must equal the search bar's own state string exactly.
        const QString state = search->SearchString();
        QCOMPARE(stored(QStringLiteral("SearchState"), QStringLiteral("Search 1")).toString(), state);
        QCOMPARE(stored(QStringLiteral("SearchSummary"), QStringLiteral("Search 1")).toString(),
                 search->SearchSummary());
        // The typed text, quote included, appears in the state unchanged.
        QVERIFY(state.contains(QStringLiteral("FieldString=O'N")));

        search->ClearAll();
        search->edLastName()->setText(QStringLiteral("SMITH"));
        // This run finds SMITH's single permit, so the count of 1 checked after opening comes from
        // the rerun, not from this search.
        search->ExecuteSearch();
        QCOMPARE(dtmPermits->qryPermits()->RecordCount(), 1);
        select(QStringLiteral("Search 1"));
        // Opening restores "O'N" to the last-name box and runs it. As a prefix it matches O'NEIL
        // and not ONSLOW, so only permit 1 is found.
        frame()->OpenSelected();
        QCOMPARE(search->edLastName()->text(), QStringLiteral("O'N"));
        QCOMPARE(dtmPermits->qryPermits()->RecordCount(), 1);
        QCOMPARE(dtmPermits->qryPermits()->FieldByName(QStringLiteral("PermitNo")).AsString(),
                 QStringLiteral("XY26PMT000001"));
    }

    void aStateStringOfAnOlderBuildRuns()
    {
        // Written by hand as earlier builds wrote it: page, advanced flag, one block per filter.
        const QString state = QStringLiteral("00") + QChar(2) + QStringLiteral("LName") + QChar(31) +
                              QStringLiteral("Enabled=1") + QChar(31) + QStringLiteral("FieldString=ON") + QChar(31) +
                              QStringLiteral("UseSoundex=0") + QChar(3);
        // The hand-written state is stored as a saved search row exactly like one saved by the
        // form.
        addSaved(QStringLiteral("PERMITS"), QStringLiteral("1001"), QStringLiteral("Old"), state);
        start();
        select(QStringLiteral("Old"));
        // Enter on the list opens the selected search. The prefix "ON" matches ONSLOW but not
        // O'NEIL, so exactly one permit is found.
        QTest::keyClick(list(), Qt::Key_Return);
        QCOMPARE(dtmPermits->qryPermits()->RecordCount(), 1);
        QCOMPARE(dtmPermits->qryPermits()->FieldByName(QStringLiteral("LName")).AsString(), QStringLiteral("ONSLOW"));
        // Enter with nothing selected opens nothing.
        list()->clearSelection();
        // With no current item, the Enter below has no search to open.
        list()->setCurrentItem(nullptr);
        QTest::keyClick(list(), Qt::Key_Return);
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void rowsChangedElsewhereAreFoundByKey()
    {
        addSaved(QStringLiteral("PERMITS"), QStringLiteral("1001"), QStringLiteral("B"));
        addSaved(QStringLiteral("PERMITS"), QStringLiteral("1001"), QStringLiteral("C"));
        start();
        // Another workstation adds one before them and deletes "C": positions in this list are stale.
        addSaved(QStringLiteral("PERMITS"), QStringLiteral("1001"), QStringLiteral("A"));
        // "A" was added after the frame loaded, so the list does not show it yet. The delete still
        // removes the selected "B" by its key.
        select(QStringLiteral("B"));
        frame()->DeleteSelected();
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("EMPMAST"),
                              QStringLiteral("SELECT COUNT(*) FROM SavedSearches WHERE SearchName = 'A'"))
                     .toInt(),
                 1);
        QCOMPARE(stored(QStringLiteral("COUNT(*)"), QStringLiteral("B")).toInt(), 0);
        // The list reloads after the delete and now shows the row added elsewhere.
        QCOMPARE(captions(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));

        // "C" disappears from the table while the list still shows it.
        m_data->Exec(QStringLiteral("EMPMAST"), QStringLiteral("DELETE FROM SavedSearches WHERE SearchName = 'C'"));
        rename(QStringLiteral("C"), QStringLiteral("D"));
        // Renaming the vanished row raises a message saying it is no longer there, and nothing is
        // written.
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY(m_prompts->messages.first().text.contains(QStringLiteral("no longer there")));
        QCOMPARE(storedCount(), 1);
        // The list reloads to the single remaining row.
        QTRY_COMPARE(captions(), QStringList{QStringLiteral("A")});
    }

    void tenThousandSearches()
    {
        QVariantList values;
        QStringList tuples;
        // Rows are inserted in 20 batches of 500; since 10,000 is a multiple of 500, no rows are
        // left unsent after the loop.
        for (int n = 1; n <= 10'000; ++n) {
            tuples << QStringLiteral("(?, 'PERMITS', '1001', ?, '', '')");
            values << NewUniqueKey() << QStringLiteral("Search %1").arg(n);
            if (tuples.size() == 500) {
                m_data->Exec(QStringLiteral("EMPMAST"),
                             QStringLiteral("INSERT INTO SavedSearches (UniqueKey, ProgramName, PerNo, SearchName, "
                                            "SearchState, SearchSummary) VALUES ") +
                                 tuples.join(QStringLiteral(", ")),
                             values);
                tuples.clear();
                values.clear();
            }
        }
        start();
        QCOMPARE(list()->count(), 10'000);
        frame()->SaveSearch(QStringLiteral("state"), QStringLiteral("summary"));
        // Every name from "Search 1" to "Search 10000" is taken, so the new search becomes "Search
        // 10001".
        QCOMPARE(list()->currentItem()->text(), QStringLiteral("Search 10001"));
        QCOMPARE(storedCount(), 10'001);
    }

    void showAndHide()
    {
        start();
        m_form->show();
        QVERIFY(frame()->isVisible());
        // The menu item hides the frame and changes its own caption to offer showing it again.
        m_form->miShowHideSavedSearches->trigger();
        QVERIFY(!frame()->isVisible());
        QCOMPARE(m_form->miShowHideSavedSearches->text(), QStringLiteral("Show Saved Sea&rches"));
        // Saving shows the frame again.
        frame()->SaveSearch(QStringLiteral("state"), QStringLiteral("summary"));
        // The caption returns to "Hide" once saving has made the frame visible again.
        QVERIFY(frame()->isVisible());
        QCOMPARE(m_form->miShowHideSavedSearches->text(), QStringLiteral("Hide Saved Sea&rches"));
    }
};

PR_TEST_MAIN(TestDbSavedSearches)
#include "tst_db_savedsearches.moc"
