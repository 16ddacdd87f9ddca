/*
 * Tests the geo validation form against one suite that lasts the whole test case, with two CADGEO
 * rows inserted once in initTestCase. Each test builds a fresh TdtmMastCfg and TfrmGeoValidation,
 * sets the globals dtmMastCfg and frmGeoValidation to them, and opens tblCADGEO. resultFromRow
 * positions the data set and calls LoadGeoResultFromCadGeo, then reads the shared
 * GeoValidationResult slots. gridChoice drives the street grid with keys and mouse clicks and then
 * checks GeoValidationChosen, the form's visibility, the result slots and the current CADGEO row.
 */
#include "CvDBGrid.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSystemInfo.h"
#include "dmMastCfg.h"
#include "fmGeoValidation.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QDir>
#include <QtTest>

// The geo validation form's grid mode over the CADGEO table, and the result taken from a row.
class TestDbGeoValidation : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // Created once with the suite and released in cleanupTestCase.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // The module and form are rebuilt for every test. cleanup releases the form before the module.
    std::unique_ptr<TdtmMastCfg> m_module;
    std::unique_ptr<TfrmGeoValidation> m_form;

    // Copies the shared GeoValidationResult slots into a list so a whole result compares in one
    // QCOMPARE. The tests expect 26 slots.
    static QStringList result() { return QStringList(GeoValidationResult.begin(), GeoValidationResult.end()); }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_db->WriteSettingsFile();
        TCvSystemInfo::SetProgramFileName(QDir(m_db->Folder()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        m_prompts = std::make_unique<TScriptedPrompts>();

        // Rows go in once, straight through a CAD connection, and no test changes them.
        TCvSQLDatabase cad;
        cad.SetConnectString(m_db->ConnectionString(QStringLiteral("CAD")));
        const QString insert = QStringLiteral(
            "INSERT INTO CADGEO (UniqueKey, STREET, DIRECTION, CROSS1, CROSS2, PLACENAME, GEO_PRIMARY_AREA, "
            "GEO_LAW_SUB1, "
            "GEO_LAW_SUB2, GEO_LAW_SUB3, GEO_FIRE_SUB1, GEO_FIRE_SUB2, GEO_FIRE_SUB3, GEO_EMS_SUB1, "
            "GEO_EMS_SUB2, "
            "GEO_EMS_SUB3, CITY, STATE, ZIP, DIR1, DIR2, DIR3, DIR4, DIR5, MAP_Y, MAP_X) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // geo-1 is the sparse row. It has only the second cross street, padded with spaces, plus
        // area 1, city, state, zip and map values; every other column is null.
        cad.ExecSQL(insert, {QStringLiteral("geo-1"),
                             QStringLiteral("ASH ST"),
                             QVariant(),
                             QVariant(),
                             QStringLiteral(" ELM ST "),
                             QVariant(),
                             QStringLiteral("1"),
                             QVariant(),
                             QVariant(),
                             QVariant(),
                             QVariant(),
                             QVariant(),
                             QVariant(),
                             QVariant(),
                             QVariant(),
                             QVariant(),
                             QStringLiteral("SPRINGFIELD"),
                             QStringLiteral("TX"),
                             QStringLiteral("75001"),
                             QVariant(),
                             QVariant(),
                             QVariant(),
                             QVariant(),
                             QVariant(),
                             QStringLiteral("32.1"),
                             QStringLiteral("-96.2")});
        // geo-2 fills every column. Street, primary area and map Y are padded with spaces, and
        // GEO_LAW_SUB2 has five characters, so the four-character cut shows.
        cad.ExecSQL(insert, {QStringLiteral("geo-2"),   QStringLiteral("MAIN ST  "),   QStringLiteral("N"),
                             QStringLiteral("OAK AVE"), QStringLiteral("PECAN ST"),    QStringLiteral("CITY HALL"),
                             QStringLiteral(" 7 "),     QStringLiteral("L1"),          QStringLiteral("12345"),
                             QStringLiteral("L3"),      QStringLiteral("F1"),          QStringLiteral("F2"),
                             QStringLiteral("F3"),      QStringLiteral("E1"),          QStringLiteral("E2"),
                             QStringLiteral("E3"),      QStringLiteral("SPRINGFIELD"), QStringLiteral("TX"),
                             QStringLiteral("75002"),   QStringLiteral("D1"),          QStringLiteral("D2"),
                             QStringLiteral("D3"),      QStringLiteral("D4"),          QStringLiteral("D5"),
                             QStringLiteral(" 32.5 "),  QStringLiteral("-96.7")});
    }

    void init()
    {
        m_module = std::make_unique<TdtmMastCfg>();
        // The global is set before the form is constructed and cleared again in cleanup.
        dtmMastCfg = m_module.get();
        m_form = std::make_unique<TfrmGeoValidation>();
        frmGeoValidation = m_form.get();
        // Opened here because both tests read or show its rows and neither opens it itself.
        m_module->tblCADGEO()->Open();
    }

    void cleanup()
    {
        // The form goes first, then the global is cleared, then the module is released, so the
        // global never points at a destroyed module.
        m_form.reset();
        dtmMastCfg = nullptr;
        m_module.reset();
    }

    void cleanupTestCase()
    {
        // Prompts, program file name and suite are released once, after every test has dropped its
        // module and form.
        m_prompts.reset();
        TCvSystemInfo::SetProgramFileName(QString());
        m_db.reset();
    }

    // Values from a geo row: trimmed, cross streets joined, areas right-justified to four
    // characters; the values without a source keep what they held.
    void resultFromRow()
    {
        // Filling every slot with a marker shows which slots the load writes: slots 0 and 4 keep
        // it, because no column feeds them.
        GeoValidationResult.fill(QStringLiteral("kept"));
        // Last is geo-2, the fully filled row.
        m_module->tblCADGEO()->Last();
        LoadGeoResultFromCadGeo(true);
        // Worked values: GEO_PRIMARY_AREA ' 7 ' trims to '7' and is padded to '   7'. GEO_LAW_SUB2
        // '12345' keeps its last four characters, '2345'. The cross streets OAK AVE and PECAN ST
        // are joined as 'OAK AVE / PECAN ST'.
        const QStringList expected{QStringLiteral("kept"),        QStringLiteral("N"),
                                   QStringLiteral("MAIN ST"),     QStringLiteral("OAK AVE / PECAN ST"),
                                   QStringLiteral("kept"),        QStringLiteral("CITY HALL"),
                                   QStringLiteral("   7"),        QStringLiteral("  L1"),
                                   QStringLiteral("2345"),        QStringLiteral("  L3"),
                                   QStringLiteral("  F1"),        QStringLiteral("  F2"),
                                   QStringLiteral("  F3"),        QStringLiteral("  E1"),
                                   QStringLiteral("  E2"),        QStringLiteral("  E3"),
                                   QStringLiteral("SPRINGFIELD"), QStringLiteral("TX"),
                                   QStringLiteral("75002"),       QStringLiteral("D1"),
                                   QStringLiteral("D2"),          QStringLiteral("D3"),
                                   QStringLiteral("D4"),          QStringLiteral("D5"),
                                   QStringLiteral("32.5"),        QStringLiteral("-96.7")};
        QCOMPARE(result(), expected);

        // First is geo-1. With only the second cross street present, slot 3 gets 'ELM ST' with no
        // separator. The null direction gives an empty string and the null law area gives four
        // spaces.
        m_module->tblCADGEO()->First();
        LoadGeoResultFromCadGeo(true);
        QCOMPARE(GeoValidationResult[3], QStringLiteral("ELM ST"));
        QCOMPARE(GeoValidationResult[1], QString());
        QCOMPARE(GeoValidationResult[7], QStringLiteral("    "));

        // Passing false writes a single space into every one of the 26 slots, whatever the row
        // holds.
        LoadGeoResultFromCadGeo(false);
        QCOMPARE(result(), QStringList(26, QStringLiteral(" ")));
    }

    // Enter and a double click choose the current row and leave the result alone; Esc chooses
    // nothing.
    void gridChoice_data()
    {
        // A key of 0 marks the double-click row.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("enter") << int(Qt::Key_Return) << true;
        QTest::newRow("escape") << int(Qt::Key_Escape) << false;
        QTest::newRow("double click") << 0 << true;
    }
    void gridChoice()
    {
        QFETCH(int, key);
        QFETCH(bool, chosen);
        // The grid is made visible and enabled by hand and the form is shown, so key and mouse
        // events reach it.
        TCvDBGrid* grid = m_form->DBGridSTREET();
        grid->setVisible(true);
        grid->setEnabled(true);
        m_form->show();
        // Both CADGEO rows appear, in eight columns.
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->columnCount(), 8);
        grid->setFocus();
        // Row 1 is the MAIN ST row, which the last check expects as the current CADGEO record.
        grid->selectRow(1);
        // The result is filled with a marker and the chosen flag is set to the opposite of the
        // expected value. The checks below therefore pass only if the grid writes the flag and
        // leaves the result untouched.
        GeoValidationResult.fill(QStringLiteral("kept"));
        GeoValidationChosen = !chosen;
        if (key) {
            QTest::keyClick(grid, Qt::Key(key));
        } else {
            // A single click first selects the cell, and the double click on the same point then
            // makes the choice.
            const QRect cell = grid->visualRect(grid->model()->index(1, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        }
        QCOMPARE(GeoValidationChosen, chosen);
        // Every path, Esc included, hides the form.
        QVERIFY(!m_form->isVisible());
        // Choosing from the grid does not load the result slots.
        QCOMPARE(result(), QStringList(26, QStringLiteral("kept")));
        // STREET is trimmed because geo-2 stores it with trailing spaces.
        QCOMPARE(m_module->tblCADGEO()->FieldByName(QStringLiteral("STREET")).AsString().trimmed(),
                 QStringLiteral("MAIN ST"));
    }
};

PR_TEST_MAIN(TestDbGeoValidation)
#include "tst_db_geovalidation.moc"
