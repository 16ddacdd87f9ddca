/*
 * Tests the master name module against a new suite for each test. init creates the suite, fixes
 * the clock and opens direct MNI and ARREST connections. It then fills people, addresses, jobs,
 * aliases, arrests and arrest-type descriptions, builds the access module, sets dtmAccess to it
 * and only then builds TdtmMNI. Tests add rows or settings straight through those connections, or
 * switch the user through logIn, and then compare the module's data sets, return values and prompt
 * messages with fixed expectations. CalcAge and the log and phone dates follow the fixed clock.
 * The juvenile rule is called directly as SQL on both of the module's connections, and cleanup
 * undoes init in reverse order.
 */
#include "CalcFieldsQuery.h"
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvSystemInfo.h"
#include "dmAccess.h"
#include "dmMNI.h"
#include "JuvenileFunction.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QDir>
#include <QtTest>

// The master name module on both back ends: the person data sets, the juvenile rule, warrant
// flags, protected persons, the printable text, log rows and phone numbers.
class TestMNI : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // Direct connections used to seed and inspect rows, apart from the module's own connections
    // returned by dbMNI and dbArrest.
    std::unique_ptr<TCvSQLDatabase> m_mni;
    std::unique_ptr<TCvSQLDatabase> m_arrest;
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // Installed as the clock instance in init. Its day and time appear in the expected CalcAge,
    // log rows and phone rows.
    std::unique_ptr<TCvFixedClock> m_clock;
    std::unique_ptr<TdtmAccess> m_access;
    std::unique_ptr<TdtmMNI> m_module;

    // Connects at once and hands the connection to the caller, who owns it from then on.
    std::unique_ptr<TCvSQLDatabase> connect(const char* catalog)
    {
        auto conn = std::make_unique<TCvSQLDatabase>();
        conn->SetConnectString(m_db->ConnectionString(QLatin1String(catalog)));
        conn->Connect();
        return conn;
    }

    // Converts through the dialect so the same date binds correctly on either back end.
    static QVariant date(int y, int m, int d) { return TCvSqlDialect::ToDatabase(QDate(y, m, d)); }

    // Column names in brackets are rendered for the back end ([FROM] and the like).
    static void insert(TCvSQLDatabase* db, const QString& table, const QVariantMap& values)
    {
        // A QVariantMap returns keys() and values() in the same sorted key order, so column names
        // and bound values line up one to one. The key is spliced into the text and the values
        // bind to the ? marks.
        QStringList names = values.keys();
        QStringList marks(names.size(), QStringLiteral("?"));
        db->ExecSQL(QStringLiteral("INSERT INTO %1 (UNIQUEKEY, %2) VALUES ('%3', %4)")
                        .arg(table, names.join(QStringLiteral(", ")), NewKey(), marks.join(QStringLiteral(", "))),
                    values.values());
    }
    static QString NewKey()
    {
        // The counter is static, so keys stay unique across every test in the process even though
        // each test gets a new suite. The first call gives key000001 and the next key000002.
        static int next = 0;
        return QStringLiteral("key%1").arg(++next, 6, 10, QLatin1Char('0'));
    }

    void insertPerson(const QString& mniNo, const QVariantMap& columns)
    {
        QVariantMap values = columns;
        // The MNI number is stored in ECSOID and replaces any ECSOID passed in columns.
        values.insert(QStringLiteral("ECSOID"), mniNo);
        insert(m_mni.get(), QStringLiteral("MNI"), values);
    }

    QString insertPhone(const QString& mniNo, const QString& phone)
    {
        const QString key = NewKey();
        // Returns the new key so address and occupation rows can point at this phone through
        // FKPHONENUM.
        m_mni->ExecSQL(QStringLiteral("INSERT INTO MNI_PHONE (UNIQUEKEY, MNINO, PHONE, [DATE]) VALUES (?, ?, ?, ?)"),
                       {key, mniNo, phone, date(2020, 1, 1)});
        return key;
    }

    // show code, role code, occurred, reported, arrest type, warrant state
    void insertArrest(const QString& arrestNo, const QString& mniNo, const QVariant& dateOfBirth, const char* showCode,
                      const char* code, const QDate& occurred, const QDate& reported, const char* type,
                      const char* warrantState)
    {
        // The arrest row and the person's role row share the arrest number, type and warrant
        // state. Every arrest has the same reporting officer.
        insert(m_arrest.get(), QStringLiteral("ARREST"),
               {{QStringLiteral("ARRESTNO"), arrestNo},
                {QStringLiteral("ARRESTTYPE"), QLatin1String(type)},
                {QStringLiteral("WARSTATUS"), QLatin1String(warrantState)},
                {QStringLiteral("OCCUR_DATE"), TCvSqlDialect::ToDatabase(occurred)},
                {QStringLiteral("REPORTDATE"), TCvSqlDialect::ToDatabase(reported)},
                {QStringLiteral("REPOFFNAME"), QStringLiteral("DEPUTY DOG")}});
        insert(m_arrest.get(), QStringLiteral("ARR_PER"),
               {{QStringLiteral("ARRESTNO"), arrestNo},
                {QStringLiteral("ECSOID"), mniNo},
                {QStringLiteral("DOB"), dateOfBirth},
                {QStringLiteral("SHOWCODE"), QLatin1String(showCode)},
                {QStringLiteral("CODE"), QLatin1String(code)},
                {QStringLiteral("ARRESTTYPE"), QLatin1String(type)},
                {QStringLiteral("WARSTATUS"), QLatin1String(warrantState)}});
    }

    // SMITH, born 16 March 1980, is the full person; O'NEIL has nothing but a name; M200 is a
    // protected person; M102 has names longer than the log's columns.
    void fillPeople()
    {
        // M100 starts with WarAct 1 stored. The warrant tests recompute the flags from his
        // arrests.
        insertPerson(QStringLiteral("M100"), {{QStringLiteral("LNAME"), QStringLiteral("SMITH")},
                                              {QStringLiteral("FNAME"), QStringLiteral("JOHN")},
                                              {QStringLiteral("MNAME"), QStringLiteral("A")},
                                              {QStringLiteral("TITLE"), QStringLiteral("JR")},
                                              {QStringLiteral("DOB"), date(1980, 3, 16)},
                                              {QStringLiteral("RACE"), QStringLiteral("W")},
                                              {QStringLiteral("SEX"), QStringLiteral("M")},
                                              {QStringLiteral("B_CITY"), QStringLiteral("Springfield")},
                                              {QStringLiteral("B_STATE"), QStringLiteral("TX")},
                                              {QStringLiteral("CITIZEN_OF"), QStringLiteral("USA")},
                                              {QStringLiteral("WarAct"), 1}});
        // M101 has only a last and first name, so every detail set and printed section for him is
        // empty.
        insertPerson(QStringLiteral("M101"), {{QStringLiteral("LNAME"), QStringLiteral("O'NEIL")},
                                              {QStringLiteral("FNAME"), QStringLiteral("Mary")}});
        insertPerson(QStringLiteral("M102"),
                     {{QStringLiteral("LNAME"), QStringLiteral("WOLFESCHLEGELSTEINHAUSENBERGER")},
                      {QStringLiteral("FNAME"), QStringLiteral("Hubert Blaine Wolfe")},
                      {QStringLiteral("RACE"), QStringLiteral("WH")}});
        // M200 carries both protection flags, I_LEO and I_STATEATT.
        insertPerson(QStringLiteral("M200"), {{QStringLiteral("LNAME"), QStringLiteral("BADGE")},
                                              {QStringLiteral("I_LEO"), 1},
                                              {QStringLiteral("I_STATEATT"), 1}});

        // Two phones: the home number is linked to the current address and the work number to the
        // occupation.
        const QString homePhone = insertPhone(QStringLiteral("M100"), QStringLiteral("(555) 010-1000"));
        const QString workPhone = insertPhone(QStringLiteral("M100"), QStringLiteral("(555) 010-2000"));
        // Every address belongs to M100 in TX. The entered value may be a date or a date-time, and
        // the phone may be null.
        const auto address = [this](const char* number, const QVariant& quad, const char* street, const QVariant& apt,
                                    const char* city, const char* zip, const QVariant& entered, int current,
                                    const QVariant& phone) {
            insert(m_mni.get(), QStringLiteral("MNI_ADD"),
                   {{QStringLiteral("ECSOID"), QStringLiteral("M100")},
                    {QStringLiteral("HOUSENU"), QLatin1String(number)},
                    {QStringLiteral("QUAD"), quad},
                    {QStringLiteral("STREET"), QLatin1String(street)},
                    {QStringLiteral("HOUSESU"), apt},
                    {QStringLiteral("CITY"), QLatin1String(city)},
                    {QStringLiteral("STATE"), QStringLiteral("TX")},
                    {QStringLiteral("ZIP"), QLatin1String(zip)},
                    {QStringLiteral("[DATE]"), entered},
                    {QStringLiteral("CURRENTADD"), current},
                    {QStringLiteral("FKPHONENUM"), phone}});
        };
        // Three addresses. ELM is old and not current, MAIN ST is current, and OAK AVE is the
        // newest by entry. OAK AVE has no quad, has an apartment and carries an afternoon time.
        // The expected order is the current address first, then newest first.
        address("7", QStringLiteral("S"), "ELM", QVariant(), "PLANO", "75023", date(2019, 5, 1), 0, QVariant());
        address("100", QStringLiteral("N"), "MAIN ST", QVariant(), "SPRINGFIELD", "75001", date(2021, 2, 10), 1,
                homePhone);
        address("22", QVariant(), "OAK AVE", QStringLiteral("4B"), "DALLAS", "75201",
                TCvSqlDialect::ToDatabase(QDateTime(QDate(2024, 1, 1), QTime(13, 45))), 0, QVariant());
        insert(m_mni.get(), QStringLiteral("MNI_OCCU"),
               {{QStringLiteral("ECSOID"), QStringLiteral("M100")},
                {QStringLiteral("BUSINESS"), QStringLiteral("ACME WIDGETS")},
                {QStringLiteral("TITLE"), QStringLiteral("WELDER")},
                {QStringLiteral("HOUSENU"), QStringLiteral("500")},
                {QStringLiteral("QUAD"), QStringLiteral("E")},
                {QStringLiteral("STREET"), QStringLiteral("INDUSTRIAL BLVD")},
                {QStringLiteral("HOUSESU"), QStringLiteral("12")},
                {QStringLiteral("CITY"), QStringLiteral("SPRINGFIELD")},
                {QStringLiteral("STATE"), QStringLiteral("TX")},
                {QStringLiteral("ZIP"), QStringLiteral("75002")},
                {QStringLiteral("[BEGIN]"), date(2022, 6, 1)},
                {QStringLiteral("[DATE]"), date(2022, 7, 1)},
                {QStringLiteral("FKPHONENUM"), workPhone}});
        insert(m_mni.get(), QStringLiteral("MNI_AKA"),
               {{QStringLiteral("ECSOID"), QStringLiteral("M100")},
                {QStringLiteral("LNAME"), QStringLiteral("SMYTHE")},
                {QStringLiteral("FNAME"), QStringLiteral("JON")},
                {QStringLiteral("DOB"), date(1980, 3, 16)},
                {QStringLiteral("[DATE]"), date(2020, 4, 1)}});
        insert(m_mni.get(), QStringLiteral("MNI_SNAM"),
               {{QStringLiteral("ECSOID"), QStringLiteral("M100")},
                {QStringLiteral("STREETNAME"), QStringLiteral("JOHNNY S")},
                {QStringLiteral("[DATE]"), date(2020, 4, 1)}});

        // SMITH's first arrest and his other warrant date from when he was 15, under the general
        // juvenile age of 18; the active warrant is an adult's.
        const QVariant smithBorn = date(1980, 3, 16);
        // Show codes differ per arrest (A, S, O) while the role code stays A. AR2 falls at age 39,
        // so it is the only adult entry.
        insertArrest(QStringLiteral("AR1"), QStringLiteral("M100"), smithBorn, "A", "A", QDate(1995, 6, 1),
                     QDate(1995, 6, 2), "A", "");
        insertArrest(QStringLiteral("AR2"), QStringLiteral("M100"), smithBorn, "S", "A", QDate(2020, 1, 1),
                     QDate(2020, 1, 2), "W", "AC");
        insertArrest(QStringLiteral("AR3"), QStringLiteral("M100"), smithBorn, "O", "A", QDate(1996, 1, 1),
                     QDate(1996, 1, 5), "W", "IN");
        // Group 1 describes arrest types and group 2 warrant states. The arrest set's lookup
        // fields read these descriptions.
        for (const auto& [group, type, state, shortText, longText] :
             {std::tuple{1, "A", "", "Arrest", "Physical arrest"}, std::tuple{1, "W", "", "Warrant", "Warrant"},
              std::tuple{2, "", "AC", "Act", "Active"}, std::tuple{2, "", "IN", "Inact", "Inactive"}})
            insert(m_arrest.get(), QStringLiteral("CfgArrType"),
                   {{QStringLiteral("GroupID"), group},
                    {QStringLiteral("ArrestType"), QLatin1String(type)},
                    {QStringLiteral("WarStatus"), QLatin1String(state)},
                    {QStringLiteral("ShortDescription"), QLatin1String(shortText)},
                    {QStringLiteral("LongDescription"), QLatin1String(longText)}});
    }

    // Reads one column of one person straight from the table, bypassing the module's data sets.
    QVariant flag(const char* column, const char* mniNo)
    {
        return QueryScalar(m_mni.get(),
                           QStringLiteral("SELECT %1 FROM MNI WHERE ECSOID = :MniNo").arg(QLatin1String(column)),
                           {QLatin1String(mniNo)});
    }

    QStringList column(TCvDataSet* dataSet, const QString& name)
    {
        QStringList values;
        // Walks from First to Eof, so the cursor is left past the last row. An empty set gives an
        // empty list.
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            values.append(dataSet->FieldByName(name).AsString());
        return values;
    }

    // The server access module with a user who holds (or lacks) the juvenile right.
    void logIn(const QString& userName, bool juvenileRight)
    {
        // The personnel number is a fresh key, so two users logged in during one test never share
        // access rows.
        const QString perNo = NewKey();
        TCvSQLDatabase empmast;
        empmast.SetConnectString(m_db->ConnectionString(QStringLiteral("EMPMAST")));
        empmast.ExecSQL(QStringLiteral("INSERT INTO Users (UniqueKey, UserName, PerNo) VALUES (?, ?, ?)"),
                        {NewKey(), userName, perNo});
        if (juvenileRight) {
            TCvSQLDatabase access;
            access.SetConnectString(m_db->ConnectionString(QStringLiteral("USERACCESS")));
            // The right is one AccessV4 row granting section VIEWJUV at level FA for that
            // personnel number. A user without the right has no such row.
            access.ExecSQL(QStringLiteral("INSERT INTO AccessV4 (UniqueKey, SUITE, MODULE, SECTION, LEVEL, PERNO) "
                                          "VALUES (?, 'KESMO', 'ALL_APPS', 'VIEWJUV', 'FA', ?)"),
                           {NewKey(), perNo});
        }
        // The open arrest list in afterLoginHandlerIsRepeatable changes at this call, before any
        // after-login event is run.
        m_access->SetUserName(userName, true);
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_db->WriteSettingsFile();
        TCvSystemInfo::SetProgramFileName(QDir(m_db->Folder()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        m_prompts = std::make_unique<TScriptedPrompts>();
        // The fixed clock stands one day before M100's 46th birthday, so his CalcAge is 45. The
        // log and phone rows record this day and time.
        m_clock = std::make_unique<TCvFixedClock>(QDateTime(QDate(2026, 3, 15), QTime(10, 30)));
        TCvClock::SetInstance(m_clock.get());
        m_mni = connect("MNI");
        m_arrest = connect("ARREST");
        fillPeople();
        m_access = std::make_unique<TdtmAccess>();
        // dtmAccess is set before TdtmMNI is built. cleanup clears it only after the module is
        // gone.
        dtmAccess = m_access.get();
        m_module = std::make_unique<TdtmMNI>();
    }
    void cleanup()
    {
        m_module.reset();
        dtmAccess = nullptr;
        m_access.reset();
        m_arrest.reset();
        m_mni.reset();
        // The instance is cleared before the clock object is replaced in the next init.
        TCvClock::SetInstance(nullptr);
        m_prompts.reset();
        m_db.reset();
        TCvSystemInfo::SetProgramFileName(QString());
    }

    void juvenileRule_data()
    {
        QTest::addColumn<QDate>("born");
        QTest::addColumn<QDate>("asOf");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("settings"); // id=age pairs of the group JuvenileAges
        QTest::addColumn<int>("expected");
        // Born mid-year, so each row can fall exactly on a birthday or one day before it.
        const QDate born(2008, 6, 15);
        // The rule is "younger than the limit": a day before the 18th birthday gives 1 and the
        // birthday itself gives 0.
        QTest::newRow("day before 18th birthday") << born << QDate(2026, 6, 14) << "General"
                                                  << "" << 1;
        QTest::newRow("18th birthday") << born << QDate(2026, 6, 15) << "General"
                                       << "" << 0;
        // Age zero on the as-of date still counts as juvenile, while a missing birth date never
        // does.
        QTest::newRow("born on as-of date") << QDate(2026, 6, 15) << QDate(2026, 6, 15) << "General"
                                            << "" << 1;
        QTest::newRow("no date of birth") << QDate() << QDate(2010, 1, 1) << "General"
                                          << "" << 0;
        // With no as-of date the GetDate() argument is used, and a person born a few years earlier
        // is under 18.
        QTest::newRow("no as-of date: current date") << QDate(2020, 1, 1) << QDate() << "General"
                                                     << "" << 1;
        // With S=16 the S role is exactly 16 on the as-of date, so 0. A day earlier, written in
        // lower case s, it gives 1, so the role code is matched regardless of case.
        QTest::newRow("role age applies") << born << QDate(2024, 6, 15) << "S"
                                          << "S=16;General=21" << 0;
        QTest::newRow("role age, lower case") << born << QDate(2024, 6, 14) << "s"
                                              << "S=16;General=21" << 1;
        // Role A has no entry, so General=21 applies: the person is 19 and still juvenile.
        QTest::newRow("other role: general age") << born << QDate(2028, 6, 14) << "A"
                                                 << "S=16;General=21" << 1;
        // S=sixteen cannot be read and no General entry exists, so the limit is 18. On the 18th
        // birthday the result is 0.
        QTest::newRow("unreadable age: default 18") << born << QDate(2026, 6, 15) << "S"
                                                    << "S=sixteen" << 0;
        // For a leap-day birth in a non-leap year, the 18th birthday counts as reached on 28
        // February, so the result is 0.
        QTest::newRow("29 February born") << QDate(2008, 2, 29) << QDate(2026, 2, 28) << "General"
                                          << "" << 0;
    }
    void juvenileRule()
    {
        QFETCH(QDate, born);
        QFETCH(QDate, asOf);
        QFETCH(QString, code);
        QFETCH(QString, settings);
        QFETCH(int, expected);
        TCvSQLDatabase cfg;
        cfg.SetConnectString(m_db->ConnectionString(QStringLiteral("CFG")));
        // Each id=age pair becomes a SHAREDINI row in group JuvenileAges. An empty settings string
        // adds none, and the bare General rule applies.
        for (const QString& pair : settings.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            cfg.ExecSQL(QStringLiteral("INSERT INTO SHAREDINI (UniqueKey, VariableGroup, VariableId, VariableValue) "
                                       "VALUES (?, 'JuvenileAges', ?, ?)"),
                        {NewKey(), pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1)});
        // The rule as the person and arrest queries call it, on both of their connections.
        for (TCvSQLDatabase* db : {m_module->dbMNI(), m_module->dbArrest()}) {
            // Installed on each connection before the query that calls it.
            TJuvenileFunction::Install(db);
            // Invalid dates are passed as null. GetDate() fills the third argument, and the role
            // code the fourth.
            const QVariant result =
                QueryScalar(db, QStringLiteral("SELECT CFG.dbo.fncv_IsJuvenile2(:Born, :AsOf, GetDate(), :Code)"),
                            {born.isValid() ? TCvSqlDialect::ToDatabase(born) : QVariant(),
                             asOf.isValid() ? TCvSqlDialect::ToDatabase(asOf) : QVariant(), code});
            // Both connections must give the same answer for the row.
            QCOMPARE(result.toInt(), expected);
        }
    }

    void personDataSetsShowOnePerson()
    {
        // Opens every person data set for one MNI number.
        m_module->OpenAllDetailDataSets(QStringLiteral("M100"));
        TCvDataSet* person = m_module->tblMNI();
        QCOMPARE(person->RecordCount(), 1);
        // Name is built as LNAME TITLE, FNAME MNAME.
        QCOMPARE(person->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("SMITH JR, JOHN A"));
        QCOMPARE(person->FieldByName(QStringLiteral("CalcAge")).AsInteger(), 45); // a day before his birthday
        QCOMPARE(person->FieldByName(QStringLiteral("Juv")).AsBoolean(), false);
        // Current address first, then the rest newest entry first. Only the address that points at
        // a phone shows a number.
        QCOMPARE(column(m_module->tblMNI_ADD(), QStringLiteral("STREET")),
                 (QStringList{QStringLiteral("MAIN ST"), QStringLiteral("OAK AVE"), QStringLiteral("ELM")}));
        QCOMPARE(column(m_module->tblMNI_ADD(), QStringLiteral("PHONE")),
                 (QStringList{QStringLiteral("(555) 010-1000"), QString(), QString()}));
        QCOMPARE(column(m_module->tblMNI_OCCU(), QStringLiteral("PHONE")),
                 QStringList{QStringLiteral("(555) 010-2000")});
        QCOMPARE(column(m_module->tblMNI_AKA(), QStringLiteral("LNAME")), QStringList{QStringLiteral("SMYTHE")});
        QCOMPARE(column(m_module->tblMNI_SNAM(), QStringLiteral("STREETNAME")),
                 QStringList{QStringLiteral("JOHNNY S")});
        // Without the juvenile right only the adult warrant is listed, with its descriptions.
        TCvDataSet* arrests = m_module->tblArrPerLookup();
        QCOMPARE(column(arrests, QStringLiteral("ARRESTNO")), QStringList{QStringLiteral("AR2")});
        arrests->First();
        // The descriptions come back upper case from the configured Warrant and Active. The type
        // uses the short description and the status the long one.
        QCOMPARE(arrests->FieldByName(QStringLiteral("ArrTypeShortLookup")).AsString(), QStringLiteral("WARRANT"));
        QCOMPARE(arrests->FieldByName(QStringLiteral("WarStatusLookup")).AsString(), QStringLiteral("ACTIVE"));

        m_module->OpenAllDetailDataSets(QStringLiteral("M101"));
        // A blank title and middle name keep their separating spaces, and a missing birth date
        // gives a null age.
        QCOMPARE(person->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("O'NEIL , Mary "));
        QVERIFY(person->FieldByName(QStringLiteral("CalcAge")).IsNull());
        // M101 has no addresses, so the detail set follows the newly opened person and is empty.
        QVERIFY(m_module->tblMNI_ADD()->IsEmpty());

        m_module->CloseAllDetailDataSets();
        // After closing, none of the person data sets stays open.
        for (TCvDataSet* dataSet : m_module->PersonDataSets())
            QVERIFY(!dataSet->Active());
    }

    void mniNumberMatchesByPattern_data()
    {
        QTest::addColumn<QString>("mniNo");
        QTest::addColumn<int>("persons");
        QTest::newRow("exact") << "M101" << 1;
        // The number is a LIKE pattern: M1% and M10_ match M100, M101 and M102. Letter case is
        // ignored, and M9 with no wildcard matches nothing.
        QTest::newRow("percent") << "M1%" << 3;
        QTest::newRow("underscore") << "M10_" << 3;
        QTest::newRow("other case") << "m200" << 1;
        QTest::newRow("none") << "M9" << 0;
    }
    void mniNumberMatchesByPattern()
    {
        QFETCH(QString, mniNo);
        QFETCH(int, persons);
        m_module->OpenAllDetailDataSets(mniNo);
        QCOMPARE(m_module->tblMNI()->RecordCount(), persons);
    }

    void juvenilePersonIsMarked()
    {
        // This birth date is taken 15 years back from the real current date, not from the fixed
        // clock.
        insertPerson(QStringLiteral("J1"),
                     {{QStringLiteral("DOB"), TCvSqlDialect::ToDatabase(QDate::currentDate().addYears(-15))}});
        // Only the person set is reopened, on J1.
        ReopenDataSet(m_module->tblMNI(), QStringLiteral("MniNo"), QStringLiteral("J1"));
        QVERIFY(m_module->tblMNI()->FieldByName(QStringLiteral("Juv")).AsBoolean());
    }

    void warrantFlags_data()
    {
        QTest::addColumn<bool>("juvenileRight");
        QTest::addColumn<QVariantList>("expected"); // Arrest, WarAct, WarOth
        // Without the right, the juvenile arrest AR1 and the juvenile inactive warrant AR3 are
        // skipped, leaving only the active adult warrant: 0, 1, 0. With the right all three flags
        // are set.
        QTest::newRow("without juvenile right") << false << QVariantList{0, 1, 0};
        QTest::newRow("with juvenile right") << true << QVariantList{1, 1, 1};
    }
    void warrantFlags()
    {
        QFETCH(bool, juvenileRight);
        QFETCH(QVariantList, expected);
        logIn(QStringLiteral("CLERK"), juvenileRight);
        QVERIFY(m_module->UpdateMNIWantedFlags(QStringLiteral("M100"), true, true));
        QCOMPARE((QVariantList{flag("Arrest", "M100").toInt(), flag("WarAct", "M100").toInt(),
                               flag("WarOth", "M100").toInt()}),
                 expected);
        // The person data set shows the new flags and stands on the person.
        QCOMPARE(m_module->tblMNI()->FieldByName(QStringLiteral("WarOth")).AsInteger(), expected[2].toInt());
        QCOMPARE(m_module->tblMNI()->FieldByName(QStringLiteral("ECSOID")).AsString(), QStringLiteral("M100"));
        // A successful update raises no prompt.
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void warrantFlagsClearWithoutArrests()
    {
        // All three flags are set first, so clearing them shows that M101, who has no arrests, is
        // recomputed to zero.
        m_mni->ExecSQL(QStringLiteral("UPDATE MNI SET Arrest = 1, WarAct = 1, WarOth = 1 WHERE ECSOID = 'M101'"));
        QVERIFY(m_module->UpdateMNIWantedFlags(QStringLiteral("M101"), false, true));
        QCOMPARE(flag("WarAct", "M101").toInt(), 0);
        QCOMPARE(flag("Arrest", "M101").toInt(), 0);
        // An unknown MNI number makes the update return false.
        QVERIFY(!m_module->UpdateMNIWantedFlags(QStringLiteral("NOBODY"), true, true));
    }

    void warrantFlagsNeverTakeAnotherPersonsArrests()
    {
        // The module stands on M100 while M101 is updated. M100's active warrant must not reach
        // M101, and the person set ends on M101.
        m_module->OpenAllDetailDataSets(QStringLiteral("M100"));
        QVERIFY(m_module->UpdateMNIWantedFlags(QStringLiteral("M101"), false, false));
        QCOMPARE(flag("WarAct", "M101").toInt(), 0);
        QCOMPARE(m_module->tblMNI()->FieldByName(QStringLiteral("ECSOID")).AsString(), QStringLiteral("M101"));
    }

    void warrantFlagErrors_data()
    {
        QTest::addColumn<bool>("showError");
        QTest::newRow("shown") << true;
        QTest::newRow("silent") << false;
    }
    void warrantFlagErrors()
    {
        QFETCH(bool, showError);
        // Arrest 1 and WarAct 0 are the opposite of what M100's arrests give without the juvenile
        // right, so each column shows whether it was written.
        m_mni->ExecSQL(QStringLiteral("UPDATE MNI SET Arrest = 1, WarAct = 0 WHERE ECSOID = 'M100'"));
        m_module->OpenAllDetailDataSets(QStringLiteral("M100"));
        // With WarOth gone, the update that writes it fails after the other two have run.
        m_mni->ExecSQL(QStringLiteral("ALTER TABLE MNI DROP COLUMN WarOth"));
        QVERIFY(!m_module->UpdateMNIWantedFlags(QStringLiteral("M100"), false, showError));
        // The flags set before the failing one stay set.
        QCOMPARE(flag("Arrest", "M100").toInt(), 0);
        QCOMPARE(flag("WarAct", "M100").toInt(), 1);
        // showError decides whether the failure reaches the user as one error prompt or stays
        // silent. The result is false either way.
        QCOMPARE(m_prompts->messages.size(), showError ? 1 : 0);
        if (showError) {
            QVERIFY(m_prompts->messages[0].text.startsWith(QStringLiteral("Cannot update MNI Warrant status.\r\n")));
            QCOMPARE(m_prompts->messages[0].type, TMsgDlgType::mtError);
        }
    }

    void afterLoginHandlerIsRepeatable()
    {
        // With the right granted and the after-login events run, the list shows all three arrests,
        // latest report first.
        logIn(QStringLiteral("JUVENILE_OFFICER"), true);
        m_access->DoAfterLoginEvents(); // as a login by operating-system user name does
        m_module->OpenAllDetailDataSets(QStringLiteral("M100"));
        QCOMPARE(column(m_module->tblArrPerLookup(), QStringLiteral("ARRESTNO")),
                 (QStringList{QStringLiteral("AR2"), QStringLiteral("AR3"), QStringLiteral("AR1")}));
        // The next user lacks the right; the open list follows.
        logIn(QStringLiteral("CLERK"), false);
        QCOMPARE(column(m_module->tblArrPerLookup(), QStringLiteral("ARRESTNO")), QStringList{QStringLiteral("AR2")});
        // Running the handler a second time leaves the single row in place.
        m_access->DoAfterLoginEvents();
        QCOMPARE(m_module->tblArrPerLookup()->RecordCount(), 1);
    }

    void checkLeoStatus_data()
    {
        QTest::addColumn<int>("leo");
        QTest::addColumn<int>("stateAttorney");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("reason");
        // When both flags are set, both reasons are joined by CRLF.
        const QString leo = QStringLiteral("(Law Enforcement Official, Former, Spouse, or Child of LEO)");
        const QString attorney = QStringLiteral("(State Attorney or Judge)");
        QTest::newRow("neither") << 0 << 0 << false << QString();
        QTest::newRow("officer") << 1 << 0 << true << leo;
        QTest::newRow("attorney") << 0 << 1 << true << attorney;
        QTest::newRow("both") << 1 << 1 << true << leo + QStringLiteral("\r\n") + attorney;
    }
    void checkLeoStatus()
    {
        QFETCH(int, leo);
        QFETCH(int, stateAttorney);
        QFETCH(bool, expected);
        QFETCH(QString, reason);
        m_mni->ExecSQL(QStringLiteral("UPDATE MNI SET I_LEO = ?, I_STATEATT = ? WHERE ECSOID = 'M101'"),
                       {leo, stateAttorney});
        ReopenDataSet(m_module->tblMNI(), QStringLiteral("MniNo"), QStringLiteral("M101"));
        // Pre-filled so that the "neither" row proves the reason is cleared to empty rather than
        // left alone.
        QString result = QStringLiteral("stale");
        QCOMPARE(TdtmMNI::CheckLeoStatus(m_module->tblMNI(), result), expected);
        QCOMPARE(result, reason);
    }

    void printInfo_data()
    {
        QTest::addColumn<QString>("mniNo");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("staticAddress");
        QTest::addColumn<QString>("expected");
        // Detail lines are indented five spaces, and a missing quad shows as a double space. The
        // time follows the date only when the entry has one, as OAK AVE does.
        const QString smith =
            QStringLiteral("Birth Location: City: Springfield State: TX Citizenship: USA \n"
                           "Addresses (Current/Last Known is Listed First)\n"
                           "     100 N MAIN ST SPRINGFIELD TX 75001 Phone: (555) 010-1000 Entered: 2/10/2021\n"
                           "     22  OAK AVE Apt/Lot: 4B DALLAS TX 75201 Entered: 1/1/2024 1:45:00 PM\n"
                           "     7 S ELM PLANO TX 75023 Entered: 5/1/2019\n"
                           "Occupations (Current/Last Known is Listed First)\n"
                           "     Business: ACME WIDGETS, Job Title: WELDER, Phone: (555) 010-2000 Entered: 7/1/2022\n"
                           "\t     500 E INDUSTRIAL BLVD Suite: 12 SPRINGFIELD TX 75002\n");
        const QString none = QStringLiteral("     * none found in MNI *\n");
        // Type 1 adds the aliases and street names; type 0 stops after the occupations.
        QTest::newRow("with aliases")
            << "M100" << 1 << QString()
            << smith + QStringLiteral("Aliases (Last, First Middle Title DOB)\n     SMYTHE, JON   3/16/1980\n"
                                      "Street Names\n     JOHNNY S\n");
        QTest::newRow("without aliases") << "M100" << 0 << QString() << smith;
        // Each empty section prints the "none found" line.
        QTest::newRow("nothing recorded")
            << "M101" << 1 << QString()
            << QStringLiteral("Birth Location: \nAddresses (Current/Last Known is Listed First)\n") + none +
                   QStringLiteral("Occupations (Current/Last Known is Listed First)\n") + none +
                   QStringLiteral("Aliases (Last, First Middle Title DOB)\n") + none +
                   QStringLiteral("Street Names\n") + none;
        // A static address replaces the address list with a single Address block.
        QTest::newRow("static address")
            << "M101" << 0 << "12 ELM ST"
            << QStringLiteral(
                   "Birth Location: \nAddress\n12 ELM ST\nOccupations (Current/Last Known is Listed First)\n") +
                   none;
        // With no person, only the static address, if one is given, comes before the not-found
        // text.
        QTest::newRow("no person") << "NOBODY" << 1 << QString() << "* No Details found in MNI.";
        QTest::newRow("no person, static address") << "NOBODY" << 1 << "12 ELM ST"
                                                   << "Address\n12 ELM ST\n* No Details found in MNI.";
        // A protected person gives only the reasons and "Information Private.", even when a static
        // address is passed.
        QTest::newRow("protected person")
            << "M200" << 1 << "12 ELM ST"
            << "(Law Enforcement Official, Former, Spouse, or Child of LEO)\r\n(State Attorney or Judge)\r\n"
               "Information Private.";
    }
    void printInfo()
    {
        QFETCH(QString, mniNo);
        QFETCH(int, type);
        QFETCH(QString, staticAddress);
        QFETCH(QString, expected);
        QCOMPARE(m_module->GetMniPrintInfo(mniNo, type, staticAddress), expected);
    }

    void logRecords()
    {
        // This user lacks the juvenile right, and the name is longer than the log's user column.
        logIn(QStringLiteral("JUVENILE_OFFICER"), false);
        m_module->OpenAllDetailDataSets(QStringLiteral("M102"));
        // 120 characters, which LOG_ACTION cuts to 100.
        m_module->WriteLogRecord(QString(120, QLatin1Char('x')));
        m_module->OpenAllDetailDataSets(QStringLiteral("M100"));
        m_module->WriteLogRecord(QStringLiteral("Linked to permit XY26PMT000001"));

        std::unique_ptr<TCvMSQuery> log(m_mni->CreateDataSet());
        // Ordered by LNAME, M100's row comes first.
        log->SetSQLText(QStringLiteral("SELECT * FROM MNI_LOG ORDER BY LNAME"));
        log->Open();
        QCOMPARE(log->RecordCount(), 2);
        QCOMPARE(log->FieldByName(QStringLiteral("LNAME")).AsString(), QStringLiteral("SMITH"));
        // The user name is cut to 10 characters.
        QCOMPARE(log->FieldByName(QStringLiteral("USERNAME")).AsString(), QStringLiteral("JUVENILE_O"));
        // DATE holds the fixed clock's day at midnight and TIME its time of day.
        QCOMPARE(log->FieldByName(QStringLiteral("DATE")).AsDateTime(), QDateTime(QDate(2026, 3, 15), QTime(0, 0)));
        QCOMPARE(log->FieldByName(QStringLiteral("TIME")).AsDateTime().time(), QTime(10, 30));
        QCOMPARE(log->FieldByName(QStringLiteral("DOB")).AsDateTime().date(), QDate(1980, 3, 16));
        QCOMPARE(log->FieldByName(QStringLiteral("LOG_ACTION")).AsString(),
                 QStringLiteral("Linked to permit XY26PMT000001"));
        log->Next();
        // Over-long values are cut: LNAME to 25 characters, FNAME to 15 and RACE to 1.
        QCOMPARE(log->FieldByName(QStringLiteral("LNAME")).AsString(), QStringLiteral("WOLFESCHLEGELSTEINHAUSENB"));
        QCOMPARE(log->FieldByName(QStringLiteral("FNAME")).AsString(), QStringLiteral("Hubert Blaine W"));
        QCOMPARE(log->FieldByName(QStringLiteral("RACE")).AsString(), QStringLiteral("W"));
        QCOMPARE(log->FieldByName(QStringLiteral("LOG_ACTION")).AsString().size(), 100);
        // M102 has no middle name, and it stays null rather than empty.
        QVERIFY(log->FieldByName(QStringLiteral("MNAME")).IsNull());

        // The log's date of birth text.
        ReopenDataSet(m_module->tblMni_Log(), QStringLiteral("MniNo"), QStringLiteral("M10%"));
        QCOMPARE(m_module->tblMni_Log()->RecordCount(), 2);
        // The DOB text reads M/d/yyyy, while M102's null DOB gives an empty string.
        QCOMPARE(m_module->tblMni_LogDOBGetText(), QStringLiteral("3/16/1980"));
        m_module->tblMni_Log()->Last();
        QCOMPARE(m_module->tblMni_LogDOBGetText(), QString());

        // No person, no row; a closed log is an error.
        ReopenDataSet(m_module->tblMNI(), QStringLiteral("MniNo"), QStringLiteral("NOBODY"));
        // With the person set empty nothing is written, so the count stays 2.
        m_module->WriteLogRecord(QStringLiteral("nothing"));
        QCOMPARE(QueryScalar(m_mni.get(), QStringLiteral("SELECT COUNT(*) FROM MNI_LOG")).toInt(), 2);
        ReopenDataSet(m_module->tblMNI(), QStringLiteral("MniNo"), QStringLiteral("M100"));
        // Writing with the log set closed throws EDatabaseError.
        m_module->tblMni_Log()->Close();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, m_module->WriteLogRecord(QStringLiteral("closed")));
    }

    void addPhone_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<bool>("stored");
        // The quote in the number checks that it is bound as a value. The from and to values carry
        // times that the stored row drops.
        QTest::newRow("with dates") << "(555) 010-3000 ext 'B'" << QDateTime(QDate(2025, 1, 2), QTime(9, 15))
                                    << QDateTime(QDate(2025, 12, 31), QTime(0, 0)) << true;
        QTest::newRow("without dates") << " 555-0101 " << QDateTime() << QDateTime() << true;
        // Blank or empty numbers store nothing and return an empty key.
        QTest::newRow("blank") << "   " << QDateTime() << QDateTime() << false;
        QTest::newRow("empty") << "" << QDateTime() << QDateTime() << false;
    }
    void addPhone()
    {
        QFETCH(QString, phone);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(bool, stored);
        const int before = QueryScalar(m_mni.get(), QStringLiteral("SELECT COUNT(*) FROM MNI_PHONE")).toInt();
        const QString key = m_module->AddPhone(QStringLiteral("M101"), phone, 2, from, to);
        QCOMPARE(QueryScalar(m_mni.get(), QStringLiteral("SELECT COUNT(*) FROM MNI_PHONE")).toInt(),
                 before + (stored ? 1 : 0));
        if (!stored) {
            QVERIFY(key.isEmpty());
            return;
        }
        // A stored phone gets a 22-character key, which is then used to read the row back.
        QCOMPARE(key.size(), 22);
        std::unique_ptr<TCvMSQuery> row(m_mni->CreateDataSet());
        row->SetSQLText(QStringLiteral("SELECT * FROM MNI_PHONE WHERE UNIQUEKEY = :Key"));
        row->ParamByName(QStringLiteral("Key")).Value = key;
        row->Open();
        QCOMPARE(row->FieldByName(QStringLiteral("MNINO")).AsString(), QStringLiteral("M101"));
        // Compared trimmed on both sides, so padding added or removed when storing does not
        // matter.
        QCOMPARE(row->FieldByName(QStringLiteral("PHONE")).Value().toString().trimmed(), phone.trimmed());
        QCOMPARE(row->FieldByName(QStringLiteral("PHONETYPE")).AsInteger(), 2);
        QCOMPARE(row->FieldByName(QStringLiteral("PRIMARYNUMBER")).AsInteger(), 0);
        // from and to keep only the day, and missing dates stay null.
        QCOMPARE(row->FieldByName(QStringLiteral("from")).AsDateTime(),
                 from.isValid() ? from.date().startOfDay() : QDateTime());
        QCOMPARE(row->FieldByName(QStringLiteral("to")).AsDateTime(),
                 to.isValid() ? to.date().startOfDay() : QDateTime());
        // DATE is the fixed clock's day.
        QCOMPARE(row->FieldByName(QStringLiteral("DATE")).AsDateTime(), QDateTime(QDate(2026, 3, 15), QTime(0, 0)));
    }

    void businesses()
    {
        TCvSQLDatabase mbi;
        mbi.SetConnectString(m_db->ConnectionString(QStringLiteral("MBI")));
        // Businesses are inserted out of name order.
        insert(&mbi, QStringLiteral("MBI"),
               {{QStringLiteral("ECSOBID"), QStringLiteral("B2")},
                {QStringLiteral("BUSINESS"), QStringLiteral("zeta cabs")}});
        insert(&mbi, QStringLiteral("MBI"),
               {{QStringLiteral("ECSOBID"), QStringLiteral("B1")},
                {QStringLiteral("BUSINESS"), QStringLiteral("Joe's Bar")}});
        insert(
            &mbi, QStringLiteral("MBI"),
            {{QStringLiteral("ECSOBID"), QStringLiteral("B3")}, {QStringLiteral("BUSINESS"), QStringLiteral("ACME")}});
        // The lookup lists every business sorted by name.
        m_module->dsMbiLookup()->Open();
        QCOMPARE(column(m_module->dsMbiLookup(), QStringLiteral("BUSINESS")),
                 (QStringList{QStringLiteral("ACME"), QStringLiteral("Joe's Bar"), QStringLiteral("zeta cabs")}));
        // The MBI number is matched regardless of case: b1 finds B1.
        ReopenDataSet(m_module->tblMBI(), QStringLiteral("MbiNo"), QStringLiteral("b1"));
        QCOMPARE(column(m_module->tblMBI(), QStringLiteral("BUSINESS")), QStringList{QStringLiteral("Joe's Bar")});
        // A new row of a data set gets its key.
        m_module->tblMBI()->Append();
        QCOMPARE(m_module->tblMBI()->FieldByName(QStringLiteral("UNIQUEKEY")).AsString().size(), 22);
        m_module->tblMBI()->Cancel();
    }
};

PR_TEST_GUILESS_MAIN(TestMNI)
#include "tst_db_mni.moc"
