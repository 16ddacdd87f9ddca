/*
 * Tests the employee data module against a new suite built for each test. Rows are written
 * straight into the catalogs through short-lived connections. Then a TdtmEMPMAST is constructed
 * and its data sets, sort order and detail sets are checked. init creates the suite, points the
 * program file name into the suite folder and adds the fleet, configuration and dispatch tables
 * the module opens. cleanup releases the suite and clears the program file name, so each test
 * starts empty. The data-driven test drops one table per row and expects construction to throw
 * EDatabaseError.
 */
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvSystemInfo.h"
#include "dmEMPMAST.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QDir>
#include <QtTest>

// The employee module on both back ends: the employee list in its order, the details that follow
// it, and creation failing on a missing table.
class TestEMPMAST : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;

    // Opens a new connection on the named catalog for each statement and passes the SQL through
    // the dialect of the back end under test, so the %KEY% and %TEXT% markers in the CREATE
    // statements take that back end's form. The values bind to the ? marks in order.
    void exec(const char* catalog, const QString& sql, const QVariantList& values = {})
    {
        TCvSQLDatabase db;
        db.SetConnectString(m_db->ConnectionString(QLatin1String(catalog)));
        db.ExecSQL(TCvSqlDialect(TTestDatabase::Backend()).ExpandTypes(sql), values);
    }

    // Each employee's key is 'e' followed by the personnel number, so the numbers used within one
    // test must differ. Every employee gets agency XY, and hide and apparatus are stored as
    // integers in HIDE and ISAPPARATUS.
    void insertEmployee(const char* perNo, const char* name, int hide, int apparatus)
    {
        exec("EMPMAST",
             QStringLiteral("INSERT INTO EMPMAST (UniqueKey, PERNO, NAME, HIDE, ISAPPARATUS, PrimaryAgency) "
                            "VALUES (?, ?, ?, ?, ?, 'XY')"),
             {QString(QStringLiteral("e") + QLatin1String(perNo)), QString::fromLatin1(perNo),
              QString::fromLatin1(name), hide, apparatus});
    }

    // Reads one column by row index through CellValue; the loop itself never calls First or Next.
    // An empty data set gives an empty list.
    static QStringList column(TCvDataSet* dataSet, const QString& name)
    {
        QStringList values;
        for (int row = 0; row < dataSet->RecordCount(); ++row)
            values.append(dataSet->CellValue(row, dataSet->FieldByName(name).Index()).toString());
        return values;
    }

private slots:
    // A new suite for every test keeps rows written by one test out of the next. CreateSuite's
    // error text becomes the failure message.
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_db->WriteSettingsFile();
        // The program file name is placed inside the suite folder and is set back to empty in
        // cleanup.
        TCvSystemInfo::SetProgramFileName(QDir(m_db->Folder()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        // Tables of the fleet, configuration and dispatch databases that the module opens, for as
        // long as the schema sources of those databases do not create them.
        exec("FLEETMGMT", QStringLiteral("CREATE TABLE IF NOT EXISTS VEHICLE (UniqueKey %KEY% NOT NULL PRIMARY KEY, "
                                         "AssignNo %TEXT%, UNITNO %TEXT%)"));
        exec("CFG", QStringLiteral("CREATE TABLE IF NOT EXISTS CFGID (UniqueKey %KEY% NOT NULL PRIMARY KEY, "
                                   "DESCRIPTION %TEXT%)"));
        exec("CAD", QStringLiteral("CREATE TABLE IF NOT EXISTS CFG_ALRM (UniqueKey %KEY% NOT NULL PRIMARY KEY, "
                                   "ALARM_LOCATION %TEXT%)"));
        exec("CAD", QStringLiteral("CREATE TABLE IF NOT EXISTS CFG_GEO_VIEWS (UniqueKey %KEY% NOT NULL PRIMARY KEY, "
                                   "DESCRIPT %TEXT%)"));
    }
    void cleanup()
    {
        // Released first, the reverse of init, and the program file name is cleared after it.
        m_db.reset();
        TCvSystemInfo::SetProgramFileName(QString());
    }

    void employeesWithTheirDetails()
    {
        // Rows go in out of PERNO order and include one hidden row (HIDE 1) and one apparatus row
        // (ISAPPARATUS 1). The checks below can then show that the list is sorted and keeps both
        // kinds.
        insertEmployee("1003", "JONES, AMY", 0, 0);
        insertEmployee("1001", "O'BRIEN, PAT", 0, 0);
        insertEmployee("1002", "RETIRED, RAY", 1, 0);
        insertEmployee("E12", "ENGINE 12", 0, 1);
        // Two contacts belong to 1001 and one to 1002. The only vehicle is assigned to 1002, so
        // the first employee in the list has two contacts and no vehicle.
        exec("EMPMAST", QStringLiteral("INSERT INTO EMERGEN (UniqueKey, PERNO, NAME) VALUES ('m1', '1001', 'SPOUSE'), "
                                       "('m2', '1001', 'MOTHER'), ('m3', '1002', 'SON')"));
        exec("FLEETMGMT",
             QStringLiteral("INSERT INTO VEHICLE (UniqueKey, AssignNo, UNITNO) VALUES ('v1', '1002', 'C7')"));
        // Descriptions are inserted in the reverse of the order the ID card set is expected to
        // show.
        exec("CFG",
             QStringLiteral("INSERT INTO CFGID (UniqueKey, DESCRIPTION) VALUES ('i1', 'visitor'), ('i2', 'Deputy')"));

        // The module is only constructed and nothing calls Open, so every Active check below
        // reflects what construction itself opens.
        TdtmEMPMAST module;
        TCvDataSet* employees = module.tblEmpMast();
        // The list carries exactly these four columns. They are compared upper-cased so the back
        // end's letter case for field names does not matter.
        QCOMPARE(employees->FieldNames().join(QLatin1Char(',')).toUpper(),
                 QStringLiteral("PERNO,NAME,HIDE,ISAPPARATUS"));
        // 1001 comes first although it was inserted second. The hidden 1002 and the apparatus E12
        // stay in the list.
        QCOMPARE(column(employees, QStringLiteral("PERNO")),
                 (QStringList{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003"),
                              QStringLiteral("E12")}));
        // The first name holds an apostrophe, which must come back unchanged.
        QCOMPARE(column(employees, QStringLiteral("NAME")).first(), QStringLiteral("O'BRIEN, PAT"));
        // Every listed detail set is open after construction, and the name of any closed one
        // becomes the failure message.
        for (TCvDataSet* table : QList<TCvDataSet*>{module.tblEmergen(), module.tblPicture(), module.tblVehicle(),
                                                    module.tblIDCard(), module.tblCfgAlarm(), module.tblCFGGeoViews()})
            QVERIFY2(table->Active(), qPrintable(table->Name()));
        // The agency access set and the geo view cross-reference query are expected to stay closed
        // after construction.
        QVERIFY(!module.tblAgencyAccess()->Active());
        QVERIFY(!module.qryEmpMastGeoViewXRef()->Active());
        // Sorted by DESCRIPTION, so Deputy comes before visitor, the reverse of insertion.
        QCOMPARE(column(module.tblIDCard(), QStringLiteral("DESCRIPTION")),
                 (QStringList{QStringLiteral("Deputy"), QStringLiteral("visitor")}));

        // The details follow the employee.
        QCOMPARE(module.tblEmergen()->RecordCount(), 2);
        // Still on 1001, which has contacts but no vehicle.
        QCOMPARE(module.tblVehicle()->RecordCount(), 0);
        // Moving the employee cursor to 1002 refreshes both detail sets: one contact, SON, and the
        // vehicle C7 assigned to 1002.
        QVERIFY(employees->Locate(QStringLiteral("PERNO"), QStringLiteral("1002")));
        QCOMPARE(column(module.tblEmergen(), QStringLiteral("NAME")), QStringList{QStringLiteral("SON")});
        QCOMPARE(column(module.tblVehicle(), QStringLiteral("UNITNO")), QStringList{QStringLiteral("C7")});
        // HIDE was stored as 1 for 1002 and reads back as true.
        QVERIFY(employees->FieldByName(QStringLiteral("HIDE")).AsBoolean());

        // Appending fills UniqueKey with a 22-character key. Cancel then drops the row, so nothing
        // is written.
        module.tblPicture()->Append();
        QCOMPARE(module.tblPicture()->FieldByName(QStringLiteral("UniqueKey")).AsString().size(), 22);
        module.tblPicture()->Cancel();
    }

    // One row for each table the module needs, paired with the catalog that holds it.
    void missingTableFailsCreation_data()
    {
        QTest::addColumn<QString>("catalog");
        QTest::addColumn<QString>("table");
        QTest::newRow("employees") << "EMPMAST"
                                   << "EMPMAST";
        QTest::newRow("emergency contacts") << "EMPMAST"
                                            << "EMERGEN";
        QTest::newRow("vehicles") << "FLEETMGMT"
                                  << "VEHICLE";
        QTest::newRow("ID cards") << "CFG"
                                  << "CFGID";
        QTest::newRow("alarms") << "CAD"
                                << "CFG_ALRM";
        QTest::newRow("geo views") << "CAD"
                                   << "CFG_GEO_VIEWS";
    }
    void missingTableFailsCreation()
    {
        QFETCH(QString, catalog);
        QFETCH(QString, table);
        // Dropping one table is enough to make construction throw. init rebuilds the full suite
        // for the next row.
        exec(qPrintable(catalog), QStringLiteral("DROP TABLE ") + table);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TdtmEMPMAST());
    }
};

PR_TEST_GUILESS_MAIN(TestEMPMAST)
#include "tst_db_empmast.moc"
