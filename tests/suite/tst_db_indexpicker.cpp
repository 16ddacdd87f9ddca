/*
 * Drives the index picker dialog through Qt Test key clicks against a suite database that
 * initTestCase seeds with seven MNI records and one current address for M000001. Each test calls
 * open(), which builds a fresh picker over the one shared TIndexPickerSource, so it only works
 * after initTestCase has created the database, set the program file name and written the rows.
 * cleanup destroys the picker after every test. The helpers find child widgets by object name and
 * read column 0 of the grid's model, which holds record numbers, to check what is listed and which
 * row is highlighted.
 */
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvSystemInfo.h"
#include "fmIndexPicker.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

// The index picker window as a clerk uses it: typing narrows the list, the arrow keys move in it
// while typing, Enter takes the highlighted record, Esc none; opened on a record, it shows that one.
class TestIndexPicker : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TIndexPickerSource> m_names;
    std::unique_ptr<TfrmIndexPicker> m_picker;

    // Looks a child up by type and object name. If no child matches, the result is null.
    template <class T> T* control(const char* name) const { return m_picker->findChild<T*>(QLatin1String(name)); }
    QLineEdit* search() const { return control<QLineEdit>("edtSearch"); }
    QTableView* grid() const { return control<QTableView>("grdRecords"); }

    QStringList listed() const
    {
        // Gives the numbers in model order, so the comparisons below also check the order of the
        // rows.
        QStringList numbers;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            numbers.append(grid()->model()->index(row, 0).data().toString());
        return numbers;
    }
    // With no current index, row() is -1, the model index is invalid and the result is an empty
    // string.
    QString highlighted() const { return grid()->model()->index(grid()->currentIndex().row(), 0).data().toString(); }

    // Assigning a new picker destroys the one left by an earlier call in the same test. OpenOn
    // runs before show, so a record opened on is already loaded when the window appears. An empty
    // number opens on no record. Focus goes to the search box because every later key click is
    // sent there.
    void open(const QString& number = QString())
    {
        m_picker = std::make_unique<TfrmIndexPicker>(*m_names);
        m_picker->OpenOn(number);
        m_picker->show();
        search()->setFocus();
    }

private slots:
    // The rows are chosen for the tests below. "smi" matches SMITH and SMITHERS. "jo" leaves only
    // JONES. The two ANDERSON rows test a middle name and a first name with a blank, and the
    // BRANDT pair tests long numbers.
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_db->WriteSettingsFile();
        // Places the program file inside the test database's folder. cleanupTestCase clears the
        // name again.
        TCvSystemInfo::SetProgramFileName(QDir(m_db->Folder()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        m_prompts = std::make_unique<TScriptedPrompts>();
        TCvSQLDatabase mni;
        mni.SetConnectString(m_db->ConnectionString(QStringLiteral("MNI")));
        const QString insert =
            QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, DOB, SEX) VALUES (?, ?, ?, ?, ?, ?)");
        // Values bind in the order of the ? placeholders. The date goes through the dialect's
        // ToDatabase so it is stored in the backend's own form.
        mni.ExecSQL(insert,
                    {QStringLiteral("k1"), QStringLiteral("M000001"), QStringLiteral("SMITH"), QStringLiteral("JOHN"),
                     TCvSqlDialect::ToDatabase(QDate(1980, 4, 2)), QStringLiteral("M")});
        // An empty QVariant binds NULL, so this record has no date of birth.
        mni.ExecSQL(insert, {QStringLiteral("k2"), QStringLiteral("M000002"), QStringLiteral("SMITHERS"),
                             QStringLiteral("ANNA"), QVariant(), QStringLiteral("F")});
        mni.ExecSQL(insert, {QStringLiteral("k3"), QStringLiteral("M000003"), QStringLiteral("JONES"),
                             QStringLiteral("AL"), QVariant(), QStringLiteral("M")});
        mni.ExecSQL(QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, MNAME) "
                                   "VALUES ('k4', 'M000004', 'ANDERSON', 'DAVID', 'PAUL'), "
                                   "('k5', 'M000005', 'ANDERSON', 'MARY ANN', NULL)"));
        // Two records of one name, told apart by their numbers alone.
        mni.ExecSQL(QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, MNAME) "
                                   "VALUES ('k6', 'XY26MNI000000000611', 'BRANDT', 'LINDA', 'H'), "
                                   "('k7', 'XY26MNI000000000612', 'BRANDT', 'LINDA', 'H')"));
        // Only M000001 gets a current address, which is why the address cell of the second "smi"
        // row is expected to be empty.
        mni.ExecSQL(
            QStringLiteral("INSERT INTO MNI_ADD (UNIQUEKEY, ECSOID, HOUSENU, QUAD, STREET, CITY, STATE, CURRENTADD) "
                           "VALUES ('a1', 'M000001', '410', 'N', 'MAIN ST', 'SPRINGFIELD', 'TX', 1)"));
        // Built after every row above is written, and shared by every picker that open() creates.
        m_names = std::make_unique<TIndexPickerSource>(TIndexKind::Names);
    }

    void cleanup() { m_picker.reset(); }

    // Tears down in reverse order of creation: the source and prompts go before the database they
    // were made against.
    void cleanupTestCase()
    {
        m_names.reset();
        m_prompts.reset();
        TCvSystemInfo::SetProgramFileName(QString());
        m_db.reset();
    }

    void typingNarrowsTheList()
    {
        open();
        QCOMPARE(m_picker->windowTitle(), QStringLiteral("Master Name Index"));
        QVERIFY(!control<QPushButton>("btnSelect")->isEnabled());
        QTest::keyClicks(search(), QStringLiteral("smi"));
        // QTRY_COMPARE polls because the list follows the typing only after a short delay. The
        // checks after it read the settled list at once.
        QTRY_COMPARE(listed(), QStringList({QStringLiteral("M000001"), QStringLiteral("M000002")}));
        QCOMPARE(grid()->model()->index(0, 1).data().toString(), QStringLiteral("SMITH, JOHN"));
        // The second column joins date and sex with two blanks. A date of 1980-04-02 shows as
        // 4/2/1980, with no leading zeros.
        QCOMPARE(grid()->model()->index(0, 2).data().toString(), QStringLiteral("4/2/1980  M"));
        QCOMPARE(grid()->model()->index(0, 3).data().toString(), QStringLiteral("410 N MAIN ST, SPRINGFIELD TX"));
        QCOMPARE(grid()->model()->index(1, 3).data().toString(), QString());
        QCOMPARE(control<QLabel>("lblStatus")->text(), QStringLiteral("2 matches."));
        QVERIFY(control<QPushButton>("btnSelect")->isEnabled());

        // The Down key goes to the search box, not the grid. The picker still moves the grid's
        // current row from the first match to the second.
        QTest::keyClick(search(), Qt::Key_Down);
        QCOMPARE(highlighted(), QStringLiteral("M000002"));
        QTest::keyClick(search(), Qt::Key_Return);
        QCOMPARE(m_picker->result(), int(QDialog::Accepted));
        QCOMPARE(m_picker->ChosenNumber(), QStringLiteral("M000002"));
    }

    // Enter right after typing takes a record of what was typed, not of the list before it.
    void enterBeforeTheListFollows()
    {
        open();
        QTest::keyClicks(search(), QStringLiteral("jo"));
        // Return follows the key clicks with no wait and no SearchNow. The only record expected
        // for "jo" is M000003.
        QTest::keyClick(search(), Qt::Key_Return);
        QCOMPARE(m_picker->ChosenNumber(), QStringLiteral("M000003"));
    }

    void nothingMatches()
    {
        open();
        QTest::keyClicks(search(), QStringLiteral("zz"));
        // SearchNow runs the pending search at once, instead of waiting for the delayed one.
        m_picker->SearchNow();
        QCOMPARE(listed(), QStringList());
        QCOMPARE(control<QLabel>("lblStatus")->text(), QStringLiteral("Nothing matches."));
        QVERIFY(!control<QPushButton>("btnSelect")->isEnabled());
        // With nothing listed, Return neither accepts nor closes the dialog. Esc then rejects it
        // and leaves no number chosen.
        QTest::keyClick(search(), Qt::Key_Return);
        QVERIFY(m_picker->isVisible());
        QTest::keyClick(search(), Qt::Key_Escape);
        QCOMPARE(m_picker->result(), int(QDialog::Rejected));
        QCOMPARE(m_picker->ChosenNumber(), QString());
    }

    // The number column, sized while the list was empty, fits the numbers that arrive.
    void numbersAreShownWhole()
    {
        open();
        QTest::keyClicks(search(), QStringLiteral("brandt"));
        m_picker->SearchNow();
        QCOMPARE(listed(), QStringList({QStringLiteral("XY26MNI000000000611"), QStringLiteral("XY26MNI000000000612")}));
        // What the view's own measure of its cells asks for.
        const int needed = static_cast<const QAbstractItemView*>(grid())->sizeHintForColumn(0);
        QVERIFY2(grid()->columnWidth(0) >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(grid()->columnWidth(0)).arg(needed)));
        // The column must be strictly wider than the pixel width of the 19-character number's text
        // alone.
        QVERIFY(grid()->columnWidth(0) > grid()->fontMetrics().horizontalAdvance(listed().constFirst()));
    }

    void opensOnTheCurrentRecord()
    {
        open(QStringLiteral("M000002"));
        // Opening on a number fills the search box with "LNAME, FNAME" and highlights that record.
        QCOMPARE(search()->text(), QStringLiteral("SMITHERS, ANNA"));
        QCOMPARE(highlighted(), QStringLiteral("M000002"));
        control<QPushButton>("btnSelect")->click();
        QCOMPARE(m_picker->ChosenNumber(), QStringLiteral("M000002"));

        // A middle name, or a first name with a blank, still finds its own record.
        for (const auto& [number, name] :
             {std::pair{QStringLiteral("M000004"), QStringLiteral("ANDERSON, DAVID PAUL")},
              std::pair{QStringLiteral("M000005"), QStringLiteral("ANDERSON, MARY ANN")}}) {
            // The middle name follows the first name after a single blank. Each search text must
            // list exactly the record it came from, even when the first name itself contains a
            // blank.
            open(number);
            QCOMPARE(search()->text(), name);
            QCOMPARE(listed(), QStringList{number});
        }
        open();
        // A partial middle name still narrows the list to one record.
        QTest::keyClicks(search(), QStringLiteral("anderson, david p"));
        m_picker->SearchNow();
        QCOMPARE(listed(), QStringList{QStringLiteral("M000004")});

        // An unknown number leaves the list empty and says so in the status label.
        open(QStringLiteral("M999999"));
        QCOMPARE(control<QLabel>("lblStatus")->text(), QStringLiteral("M999999 is not in the index."));
        QCOMPARE(listed(), QStringList());
    }
};

PR_TEST_MAIN(TestIndexPicker)
#include "tst_db_indexpicker.moc"
