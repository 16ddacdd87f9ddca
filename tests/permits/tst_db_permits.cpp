/*
 * Exercises the permit data module against a freshly built test database suite. It checks which
 * datasets open at creation, how new rows get keys and permit links, the expiry status rule, the
 * cascading delete and its refusal under a row lock, the main list's filter, search and row cap,
 * and the lookup queries. Each slot runs between init, which builds the database, writes the
 * settings file, sets the program path and pins the workstation clock before constructing the
 * module, and cleanup, which undoes these. Helpers write and count rows through the module's own
 * connection, so assertions read stored rows rather than dataset state.
 */
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvSystemInfo.h"
#include "CvUniqueID.h"
#include "dmPermits.h"
#include "QueryPlan.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QDir>
#include <QtTest>

#include <memory>

// The permit data module on both back ends: its lists, the expiry rule and deleting a permit.
class TestDbPermits : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TdtmPermits> m_dm;
    // Installed as the global TCvClock instance in init; it must outlive the module, so cleanup
    // clears the instance before destroying the clock.
    std::unique_ptr<TCvFixedClock> m_clock;

    // The tables a permit's delete reaches, each with the column that ties a row to the permit.
    struct TPermitTable
    {
        QString Name;
        // Spelled as the table declares it; rowsOf pastes it into the SQL text unquoted, while the
        // link value itself is bound.
        QString LinkColumn;
        bool ByKey; // linked by the permit's UNIQUEKEY rather than its number
    };
    // Only these tables are checked as emptied by DeletePermit; Reprints and PERMITS_USR are left
    // out because deletePermit expects their rows to survive.
    static QList<TPermitTable> deletedTables()
    {
        return {{QStringLiteral("PERMITS"), QStringLiteral("PERMITNO"), false},
                {QStringLiteral("ADULTENT"), QStringLiteral("PermitNo"), false},
                {QStringLiteral("BICYCLES"), QStringLiteral("PermitNo"), false},
                {QStringLiteral("CONCEALED"), QStringLiteral("PermitNo"), false},
                {QStringLiteral("TAXICABS"), QStringLiteral("PermitNo"), false},
                {QStringLiteral("WEAPONS"), QStringLiteral("PermitNo"), false},
                {QStringLiteral("RENEWALS"), QStringLiteral("PERMITNO"), false},
                {QStringLiteral("Permit_Notes"), QStringLiteral("PermitNo"), false},
                {QStringLiteral("Permit_Attachments"), QStringLiteral("AttachedToFKey"), true}};
    }

    // The module's own permits connection, so helper inserts, counts and the InTransaction checks
    // see the same connection DeletePermit works on.
    TCvSQLDatabase* db() const { return m_dm->dbPermits(); }

    // Opens a second, caller-owned connection to one catalog of the suite: PERMITS to act as
    // another workstation, EMPMAST to reach the employee table.
    std::unique_ptr<TCvSQLDatabase> connect(const QString& catalog)
    {
        auto conn = std::make_unique<TCvSQLDatabase>();
        conn->SetConnectString(m_db->ConnectionString(catalog));
        conn->Connect();
        return conn;
    }

    // Also reads single integer columns, as statusOf does with PERMITSTATUS.
    int count(const QString& sql, const QVariantList& params = {}) { return QueryScalar(db(), sql, params).toInt(); }

    // Chooses the permit key or number by ByKey and binds it as a parameter, so a number with a
    // quote such as XY26PMT'0001 needs no escaping.
    int rowsOf(const TPermitTable& table, const QString& permitNo, const QString& permitKey)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :Link").arg(table.Name, table.LinkColumn),
                     {table.ByKey ? permitKey : permitNo});
    }

    // Inserts a permit with first name JOHN and fee 25 and returns its new UNIQUEKEY; the expiry
    // date passes through toDateTime and the dialect's conversion, and noExpiration is bound as
    // given, so a null QVariant stores a null flag.
    QString addPermit(const QString& permitNo, const QString& type, int status, const QVariant& expireDate = QVariant(),
                      const QVariant& noExpiration = 0, const QString& lastName = QStringLiteral("DOE"))
    {
        const QString key = NewUniqueKey();
        db()->ExecSQL(
            QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, EXPIREDATE, "
                           "NoExpiration, LNAME, FNAME, Fee) VALUES (?, ?, ?, ?, ?, ?, ?, 'JOHN', 25)"),
            {key, permitNo, type, status, TCvSqlDialect::ToDatabase(expireDate.toDateTime()), noExpiration, lastName});
        return key;
    }

    // A permit with a row in every table that hangs on it; returns each table's row key.
    QMap<QString, QString> addPermitWithEverything(const QString& permitNo, const QString& user)
    {
        QMap<QString, QString> keys;
        const QString permitKey = addPermit(permitNo, QStringLiteral("AD"), 1);
        keys.insert(QStringLiteral("PERMITS"), permitKey);
        // Prepends a fresh key so it fills the first placeholder, which is UNIQUEKEY in every
        // statement below, and records it under the table name so a test can address that exact
        // row.
        const auto add = [&](const QString& table, const QString& sql, QVariantList values) {
            const QString key = NewUniqueKey();
            values.prepend(key);
            db()->ExecSQL(sql, values);
            keys.insert(table, key);
        };
        // The five detail tables share the columns used here, so one template serves them, each
        // tied by both number and key.
        for (const char* table : {"ADULTENT", "BICYCLES", "CONCEALED", "TAXICABS", "WEAPONS"})
            add(QLatin1String(table),
                QStringLiteral("INSERT INTO %1 (UNIQUEKEY, PermitNo, PermitKey) VALUES (?, ?, ?)")
                    .arg(QLatin1String(table)),
                {permitNo, permitKey});
        add(QStringLiteral("RENEWALS"),
            QStringLiteral(
                "INSERT INTO RENEWALS (UNIQUEKEY, PERMITNO, PERMITKEY, PERMITTYPE, STATUS) VALUES (?, ?, ?, 'AD', 1)"),
            {permitNo, permitKey});
        // Notes are linked by permit number only.
        add(QStringLiteral("Permit_Notes"),
            QStringLiteral(
                "INSERT INTO Permit_Notes (UniqueKey, PermitNo, Comments) VALUES (?, ?, 'Seen at the counter')"),
            {permitNo});
        // Attachments hang on the permit's key through AttachedToFKey, matching the ByKey entry in
        // deletedTables.
        add(QStringLiteral("Permit_Attachments"),
            QStringLiteral(
                "INSERT INTO Permit_Attachments (UniqueKey, AttachedToFKey, FileName) VALUES (?, ?, 'photo.jpg')"),
            {permitKey});
        // Tied by key but absent from deletedTables: deletePermit checks this row survives the
        // delete.
        add(QStringLiteral("Reprints"),
            QStringLiteral("INSERT INTO Reprints (UniqueKey, PermitKey, Fee) VALUES (?, ?, 5)"), {permitKey});
        // Not linked to the permit at all; deletePermit gives each permit a different user so both
        // rows can be counted afterwards.
        add(QStringLiteral("PERMITS_USR"),
            QStringLiteral(
                "INSERT INTO PERMITS_USR (UNIQUEKEY, USERNAME, PERMITTYPE, LNAME) VALUES (?, ?, 'AD', 'DOE')"),
            {user});
        return keys;
    }

    int statusOf(const QString& permitNo)
    {
        return count(QStringLiteral("SELECT PERMITSTATUS FROM PERMITS WHERE PERMITNO = :No"), {permitNo});
    }

    // The list as the main window and the search frame leave it.
    void openList(const QString& typeFilter, const QString& condition)
    {
        // Closes first so the new macro value and condition are applied when the query reopens.
        TCvMSQuery* list = m_dm->qryPermits();
        list->Close();
        list->MacroByName(QStringLiteral("PermitFilter")).Value = typeFilter;
        const qsizetype where = list->SQL().indexOf(QStringLiteral("WHERE"));
        QVERIFY(where > 0);
        list->SQL()[where + 1] = condition;
        list->Open();
    }

    QStringList column(TCvDataSet* dataSet, const QString& field)
    {
        QStringList values;
        // Leaves the dataset at Eof, so callers that read a field afterwards move back with First
        // or Locate.
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            values.append(dataSet->FieldByName(field).AsString());
        return values;
    }

private slots:
    // The module is built last because its constructor opens datasets, which needs the database,
    // settings file, program path and fixed clock already in place.
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_db->WriteSettingsFile();
        TCvSystemInfo::SetProgramFileName(QDir(m_db->Folder()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        m_clock = std::make_unique<TCvFixedClock>(QDateTime(QDate(2026, 3, 15), QTime(9, 30)));
        TCvClock::SetInstance(m_clock.get());
        m_dm = std::make_unique<TdtmPermits>();
    }

    void cleanup()
    {
        // The module goes first so its datasets and connection close before row locks are released
        // and the database is removed.
        m_dm.reset();
        ReleaseRowLockList();
        m_db.reset();
        TCvClock::SetInstance(nullptr);
        m_clock.reset();
        TCvSystemInfo::SetProgramFileName(QString());
    }

    void creationOpensTheOpenPermitEmpty()
    {
        // With no permit number given, the viewed permit and the detail dataset of each of the
        // five type codes open but hold no rows.
        QVERIFY(m_dm->qryViewPermit()->Active());
        QVERIFY(m_dm->qryViewPermit()->IsEmpty());
        for (const char* type : {"AD", "BI", "CH", "TC", "WP"}) {
            QVERIFY(m_dm->DetailDataSet(QLatin1String(type))->Active());
            QVERIFY(m_dm->DetailDataSet(QLatin1String(type))->IsEmpty());
        }
        QVERIFY(m_dm->tblAdultRenewals()->Active());
        QVERIFY(m_dm->qryReprints()->Active());
        // The names come back in status code order 0 to 4, the codes the other tests use, such as
        // 2 for Denied and 4 for Expired.
        QCOMPARE(column(m_dm->tblStatus(), QStringLiteral("STATUSNAME")),
                 QStringList({QStringLiteral("Processing"), QStringLiteral("Approved"), QStringLiteral("Denied"),
                              QStringLiteral("Revoked"), QStringLiteral("Expired")}));
        QVERIFY(m_dm->tblCFGAGNCY()->Active());
        QVERIFY(m_dm->tblGeoArea()->Active());
        // The main window opens the lists once it knows the user's types.
        QVERIFY(!m_dm->qryPermits()->Active());
        QVERIFY(!m_dm->tblPermitTypes()->Active());
        // Nothing that grows with the register is read before a window needs it.
        QVERIFY(!m_dm->tblAllPermits()->Active());
        QVERIFY(!m_dm->qryFees()->Active());
    }

    void newRowsGetAKeyAndTheirPermitLink()
    {
        m_dm->tblConfig()->Insert();
        // tblConfig fills a 22-character key on Insert while tblPermitStyle leaves its UniqueKey
        // null, so key filling is set per dataset.
        QCOMPARE(m_dm->tblConfig()->FieldByName(QStringLiteral("UNIQUEKEY")).AsString().size(), 22);
        m_dm->tblConfig()->Cancel();
        m_dm->tblPermitStyle()->Insert();
        QVERIFY(m_dm->tblPermitStyle()->FieldByName(QStringLiteral("UniqueKey")).IsNull());
        m_dm->tblPermitStyle()->Cancel();

        // A weapon permit gets its detail row when its empty detail is first edited.
        const QString permitKey = addPermit(QStringLiteral("XY26PMT000001"), QStringLiteral("WP"), 0);
        // Selecting a permit in qryViewPermit is what the detail datasets follow.
        ReopenDataSet(m_dm->qryViewPermit(), QStringLiteral("PermitNo"), QStringLiteral("XY26PMT000001"));
        TCvMSQuery* weapons = m_dm->tblWeapons();
        QVERIFY(weapons->IsEmpty());
        // Editing an empty detail turns into an insert with its key filled; the count below shows
        // Post also wrote the viewed permit's number and key.
        weapons->Edit();
        QCOMPARE(weapons->State(), TDataSetState::dsInsert);
        QCOMPARE(weapons->FieldByName(QStringLiteral("UNIQUEKEY")).AsString().size(), 22);
        weapons->FieldByName(QStringLiteral("EmployerName")).SetValue(QStringLiteral("ACME ARMS"));
        weapons->Post();
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM WEAPONS WHERE PermitNo = 'XY26PMT000001' AND PermitKey = :K "
                                 "AND EmployerName = 'ACME ARMS'"),
                  {permitKey}),
            1);

        // Renewals follow the type's detail row, show only their type, and name their status.
        ReopenDataSet(m_dm->qryViewPermit(), QStringLiteral("PermitNo"), QString());
        const QString adKey = addPermit(QStringLiteral("XY26PMT000002"), QStringLiteral("AD"), 1);
        db()->ExecSQL(
            QStringLiteral("INSERT INTO ADULTENT (UNIQUEKEY, PermitNo, PermitKey) VALUES (?, 'XY26PMT000002', ?)"),
            {NewUniqueKey(), adKey});
        // A TC renewal on an AD permit: the renewals dataset must not show it, which is why it is
        // still empty below.
        db()->ExecSQL(QStringLiteral("INSERT INTO RENEWALS (UNIQUEKEY, PERMITNO, PERMITKEY, PERMITTYPE, STATUS) "
                                     "VALUES (?, 'XY26PMT000002', ?, 'TC', 1)"),
                      {NewUniqueKey(), adKey});
        ReopenDataSet(m_dm->qryViewPermit(), QStringLiteral("PermitNo"), QStringLiteral("XY26PMT000002"));
        TCvMSQuery* renewals = m_dm->tblAdultRenewals();
        QVERIFY(renewals->IsEmpty());
        // Append copies number, key and the permit's own type AD from the viewed permit.
        renewals->Append();
        QCOMPARE(renewals->FieldByName(QStringLiteral("PERMITNO")).AsString(), QStringLiteral("XY26PMT000002"));
        QCOMPARE(renewals->FieldByName(QStringLiteral("PERMITKEY")).AsString(), adKey);
        QCOMPARE(renewals->FieldByName(QStringLiteral("PERMITTYPE")).AsString(), QStringLiteral("AD"));
        // Status 2 must read back as Denied both right after Post and after a reopen from the
        // database.
        renewals->FieldByName(QStringLiteral("STATUS")).SetValue(2);
        renewals->Post();
        QCOMPARE(renewals->FieldByName(QStringLiteral("RENEWALSTATUS")).AsString(), QStringLiteral("Denied"));
        renewals->Close();
        renewals->Open();
        QCOMPARE(renewals->RecordCount(), 1);
        QCOMPARE(renewals->FieldByName(QStringLiteral("RENEWALSTATUS")).AsString(), QStringLiteral("Denied"));
    }

    // Cases: an approved permit whose expiry date falls before today turns 4 whatever its time,
    // one expiring today or later stays 1, a flag of 1 or null or a missing date keeps 1, and
    // statuses other than approved keep their value.
    void expiryRule_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QVariant>("expireDate");
        QTest::addColumn<QVariant>("noExpiration");
        QTest::addColumn<int>("expected");
        // The database server's today: the test's fixed workstation clock (March 2026) must not count.
        const QDate today = QDate::currentDate();
        // Midnight of the day before; the late-yesterday row checks that 23:59:59 still counts as
        // past.
        const QVariant yesterday = QDateTime(today.addDays(-1), QTime(0, 0));
        const QVariant null;
        QTest::newRow("approved, expired yesterday") << 1 << yesterday << QVariant(0) << 4;
        QTest::newRow("approved, expired late yesterday")
            << 1 << QVariant(QDateTime(today.addDays(-1), QTime(23, 59, 59))) << QVariant(0) << 4;
        QTest::newRow("approved, expired a year ago")
            << 1 << QVariant(QDateTime(today.addYears(-1), QTime(0, 0))) << QVariant(0) << 4;
        QTest::newRow("approved, expires today") << 1 << QVariant(QDateTime(today, QTime(0, 0))) << QVariant(0) << 1;
        QTest::newRow("approved, expires tomorrow")
            << 1 << QVariant(QDateTime(today.addDays(1), QTime(0, 0))) << QVariant(0) << 1;
        QTest::newRow("no expiration") << 1 << yesterday << QVariant(1) << 1;
        QTest::newRow("no expiration flag null") << 1 << yesterday << null << 1;
        QTest::newRow("no expiry date") << 1 << null << QVariant(0) << 1;
        QTest::newRow("processing") << 0 << yesterday << QVariant(0) << 0;
        QTest::newRow("denied") << 2 << yesterday << QVariant(0) << 2;
        QTest::newRow("revoked") << 3 << yesterday << QVariant(0) << 3;
        QTest::newRow("already expired") << 4 << yesterday << QVariant(0) << 4;
    }

    void expiryRule()
    {
        QFETCH(int, status);
        QFETCH(QVariant, expireDate);
        QFETCH(QVariant, noExpiration);
        QFETCH(int, expected);
        addPermit(QStringLiteral("XY26PMT000001"), QStringLiteral("CH"), status, expireDate, noExpiration);
        // Another permit just as due stays as it is: only the given number is judged.
        addPermit(QStringLiteral("XY26PMT000002"), QStringLiteral("CH"), 1,
                  QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)), 0);
        // Judged by number alone; the second, equally due permit must stay at 1.
        m_dm->UpdatePermitStatus(QStringLiteral("XY26PMT000001"));
        QCOMPARE(statusOf(QStringLiteral("XY26PMT000001")), expected);
        QCOMPARE(statusOf(QStringLiteral("XY26PMT000002")), 1);
    }

    void deletePermit_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("given");
        QTest::newRow("plain") << QStringLiteral("XY26PMT000001") << QStringLiteral("XY26PMT000001");
        // The quote checks the number reaches the SQL without breaking it; the lower-case case
        // expects the delete to match the stored number regardless of letter case.
        QTest::newRow("quote in the number") << QStringLiteral("XY26PMT'0001") << QStringLiteral("XY26PMT'0001");
        QTest::newRow("other letter case") << QStringLiteral("XY26PMT000001") << QStringLiteral("xy26pmt000001");
    }

    void deletePermit()
    {
        QFETCH(QString, stored);
        QFETCH(QString, given);
        // Two permits carry a row in every linked table, so the check can show that only the given
        // one's rows go.
        const QString key = addPermitWithEverything(stored, QStringLiteral("CLERK1")).value(QStringLiteral("PERMITS"));
        const QString otherKey = addPermitWithEverything(QStringLiteral("XY26PMT000002"), QStringLiteral("CLERK2"))
                                     .value(QStringLiteral("PERMITS"));

        m_dm->DeletePermit(given);

        for (const TPermitTable& table : deletedTables()) {
            QVERIFY2(rowsOf(table, stored, key) == 0, qPrintable(table.Name));
            QVERIFY2(rowsOf(table, QStringLiteral("XY26PMT000002"), otherKey) == 1, qPrintable(table.Name));
        }
        // The deleted permit's Reprints row and both PERMITS_USR rows remain, and no transaction
        // is left open.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM Reprints WHERE PermitKey = :K"), {key}), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS_USR")), 2);
        QVERIFY(!db()->InTransaction());
    }

    void deleteRefusedWhileARowIsEdited_data()
    {
        QTest::addColumn<QString>("table");
        // The edited row sits in the table deleted first, in a detail table, or in the table
        // deleted last.
        QTest::newRow("attachment, deleted first") << QStringLiteral("Permit_Attachments");
        QTest::newRow("bicycle detail") << QStringLiteral("BICYCLES");
        QTest::newRow("the permit, deleted last") << QStringLiteral("PERMITS");
    }

    void deleteRefusedWhileARowIsEdited()
    {
        QFETCH(QString, table);
        const QMap<QString, QString> keys =
            addPermitWithEverything(QStringLiteral("XY26PMT000001"), QStringLiteral("CLERK1"));
        // A separate connection stands in for another workstation holding the row.
        auto otherWorkstation = connect(QStringLiteral("PERMITS"));
        TCvMSQuery editor;
        editor.SetConnection(otherWorkstation.get());
        // Every table in the data has a UniqueKey column, and the map from addPermitWithEverything
        // gives that row's key.
        editor.SetSQLText(QStringLiteral("SELECT * FROM %1 WHERE UniqueKey = :Key").arg(table));
        editor.ParamByName(QStringLiteral("Key")).Value = keys.value(table);
        editor.Open();
        editor.Edit();

        // The delete must fail with a lock error and leave every linked row in place, even when
        // the lock sits on the last table, so nothing before it stays deleted.
        QVERIFY_THROWS_EXCEPTION(ECvDBLockError, m_dm->DeletePermit(QStringLiteral("XY26PMT000001")));
        for (const TPermitTable& each : deletedTables())
            QVERIFY2(rowsOf(each, QStringLiteral("XY26PMT000001"), keys.value(QStringLiteral("PERMITS"))) == 1,
                     qPrintable(each.Name));
        QVERIFY(!db()->InTransaction());

        // Nothing of the failed delete is left held: once the editor lets go, it goes through.
        editor.Cancel();
        m_dm->DeletePermit(QStringLiteral("XY26PMT000001"));
        // The only permit in the table is gone once the lock is released.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PERMITS")), 0);
    }

    void listWithTypeFilterSearchAndRowCap()
    {
        // Name casing and quotes are chosen for the search below: o'brien is lower case, and
        // O'NEIL and SMITH fall outside it by type or name.
        addPermit(QStringLiteral("XY26PMT000001"), QStringLiteral("AD"), 1, QVariant(), 0, QStringLiteral("O'BRIEN"));
        addPermit(QStringLiteral("XY26PMT000002"), QStringLiteral("TC"), 0, QVariant(), 0, QStringLiteral("o'brien"));
        addPermit(QStringLiteral("XY26PMT000003"), QStringLiteral("WP"), 1, QVariant(), 0, QStringLiteral("O'NEIL"));
        addPermit(QStringLiteral("XY26PMT000004"), QStringLiteral("BI"), 2, QVariant(), 0, QStringLiteral("SMITH"));
        addPermit(QStringLiteral("XY26PMT000005"), QStringLiteral("AD"), 4, QVariant(), 0, QStringLiteral("SMITH"));
        TCvMSQuery* list = m_dm->qryPermits();
        // Ordering by number fixes the order of the expected lists.
        list->SetOrderBy(QStringLiteral("PERMITNO"));

        // The doubled quote is SQL's escape for one apostrophe; O'NEIL matches the name but not
        // the AD/TC filter, and the lower-case o'brien must still come back.
        openList(QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$','AD','TC') "),
                 QStringLiteral("PERMIT.LNAME LIKE 'O''%'"));
        QCOMPARE(column(list, QStringLiteral("PERMITNO")),
                 QStringList({QStringLiteral("XY26PMT000001"), QStringLiteral("XY26PMT000002")}));
        list->First();
        // PermitCode holds the stored code while PermitType holds the description from the type
        // table.
        QCOMPARE(list->FieldByName(QStringLiteral("PermitCode")).AsString(), QStringLiteral("AD"));
        QCOMPARE(list->FieldByName(QStringLiteral("PermitType")).AsString(),
                 QStringLiteral("ADULT ENTERTAINMENT PERMIT"));
        QCOMPARE(list->FieldByName(QStringLiteral("STATUSNAME")).AsString(), QStringLiteral("Approved"));

        // With no real type in the filter the list is empty even though the condition matches
        // everything.
        openList(QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$') "), QStringLiteral("1 = 1"));
        QVERIFY(list->IsEmpty());

        // The search frame writes its cap into line 0.
        list->Close();
        // With TOP 2 and descending order only the two highest numbers come back, across all
        // allowed types.
        list->SQL()[0] = QStringLiteral("SELECT TOP 2 ");
        list->SetOrderBy(QStringLiteral("PERMITNO DESC"));
        openList(QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$','AD','BI','CH','TC','WP') "), QStringLiteral("1 = 1"));
        QCOMPARE(column(list, QStringLiteral("PERMITNO")),
                 QStringList({QStringLiteral("XY26PMT000005"), QStringLiteral("XY26PMT000004")}));
    }

    void addingThroughTheListWritesTheTypeCode()
    {
        TCvMSQuery* list = m_dm->qryPermits();
        openList(QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$','AD','BI','CH','TC','WP') "), QStringLiteral("1 = 1"));
        list->Append();
        list->FieldByName(QStringLiteral("PermitNo")).SetValue(QStringLiteral("XY26PMT000009"));
        // Setting PermitCode is what the stored PERMITTYPE column receives, as the queries below
        // confirm.
        list->FieldByName(QStringLiteral("PermitCode")).SetValue(QStringLiteral("BI"));
        list->FieldByName(QStringLiteral("PermitStatus")).SetValue(0);
        list->Post();
        const QString typeOf = QStringLiteral("SELECT PERMITTYPE FROM PERMITS WHERE PERMITNO = 'XY26PMT000009'");
        QCOMPARE(QueryScalar(db(), typeOf).toString(), QStringLiteral("BI"));
        QCOMPARE(list->FieldByName(QStringLiteral("UNIQUEKEY")).AsString().size(), 22);

        list->Close();
        // The appended permit is the only row in PERMITS, so after reopening the cursor sits on
        // it.
        list->Open();
        list->Edit();
        QCOMPARE(list->FieldByName(QStringLiteral("PermitCode")).AsString(), QStringLiteral("BI"));
        QCOMPARE(list->FieldByName(QStringLiteral("PermitType")).AsString(), QStringLiteral("BICYCLE REGISTRATION"));
        list->FieldByName(QStringLiteral("PermitCode")).SetValue(QStringLiteral("CH"));
        list->Post();
        QCOMPARE(QueryScalar(db(), typeOf).toString(), QStringLiteral("CH"));
    }

    void lookupListsOpen()
    {
        // EMPMAST lives in its own catalog, so employees are inserted through a separate
        // connection.
        auto empmast = connect(QStringLiteral("EMPMAST"));
        empmast->ExecSQL(
            QStringLiteral("INSERT INTO EMPMAST (UniqueKey, PERNO, NAME, LNAME) VALUES (?, 'P100', 'ROE, ANN', 'ROE')"),
            {NewUniqueKey()});
        // An employee who entered no permit is no choice.
        empmast->ExecSQL(
            QStringLiteral("INSERT INTO EMPMAST (UniqueKey, PERNO, NAME, LNAME) VALUES (?, 'P200', 'DOE, JO', 'DOE')"),
            {NewUniqueKey()});
        const QString key = addPermit(QStringLiteral("XY26PMT000001"), QStringLiteral("TC"), 1);
        addPermit(QStringLiteral("XY26PMT000002"), QStringLiteral("AD"), 4);
        // Clerk is stored as p100 yet must match employee P100; the fee of 12.5 gives qryFees a
        // second distinct value beside the default 25.
        db()->ExecSQL(QStringLiteral("UPDATE PERMITS SET CLERK = 'p100', Fee = 12.5 WHERE PERMITNO = 'XY26PMT000001'"));
        // A 300-character comment, so ShortComments below can be checked as the first 200.
        db()->ExecSQL(
            QStringLiteral(
                "INSERT INTO Permit_Notes (UniqueKey, PermitNo, Comments, ModifiedBy) VALUES (?, ?, ?, 'P100')"),
            {NewUniqueKey(), QStringLiteral("XY26PMT000001"), QString(300, QLatin1Char('n'))});
        // Locations hang on this config row's key through FK_Agency.
        const QString configKey = NewUniqueKey();
        db()->ExecSQL(QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY_ABBREV) VALUES (?, 'XY')"),
                      {configKey});
        db()->ExecSQL(
            QStringLiteral(
                "INSERT INTO Permit_Locations (UniqueKey, FK_Agency, Location, Include) VALUES (?, ?, 'MAIN DESK', 1)"),
            {NewUniqueKey(), configKey});
        db()->ExecSQL(
            QStringLiteral("INSERT INTO Reprints (UniqueKey, PermitKey, Clerk, ReprintDate) VALUES (?, ?, 'P100', ?)"),
            {NewUniqueKey(), key, TCvSqlDialect::ToDatabase(QDateTime(QDate(2026, 3, 1), QTime(10, 0)))});
        const QString typeFilter = QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$','AD','TC') ");

        TCvMSQuery* report = m_dm->qryReportPermits();
        report->MacroByName(QStringLiteral("PermitFilter")).Value = typeFilter;
        report->Open();
        // The all-types choice comes first, then the filtered types that have permits.
        QCOMPARE(column(report, QStringLiteral("Description")),
                 QStringList({QStringLiteral("<ALL PERMIT TYPES>"), QStringLiteral("ADULT ENTERTAINMENT PERMIT"),
                              QStringLiteral("TAXICAB DRIVER PERMIT")}));
        // A type without a row of its own in PermitTypes is still present; a permit without a type is not.
        addPermit(QStringLiteral("XY26PMT000003"), QStringLiteral("QQ"), 1);
        db()->ExecSQL(QStringLiteral("UPDATE PERMITS SET PERMITTYPE = NULL WHERE PERMITNO = 'XY26PMT000003'"));
        addPermit(QStringLiteral("XY26PMT000004"), QStringLiteral("QQ"), 1);
        report->Close();
        report->MacroByName(QStringLiteral("PermitFilter")).Value =
            QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$','QQ','TC') ");
        report->Open();
        QCOMPARE(column(report, QStringLiteral("PermitType")),
                 QStringList({QString(), QStringLiteral("QQ"), QStringLiteral("TC")}));
        // Removes the two QQ permits so later counts, such as the export's 2, see only the first
        // two permits.
        db()->ExecSQL(QStringLiteral("DELETE FROM PERMITS WHERE PERMITNO IN ('XY26PMT000003', 'XY26PMT000004')"));

        TCvMSQuery* used = m_dm->qryUsedPermits();
        used->MacroByName(QStringLiteral("PermitFilter")).Value =
            QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$','TC') ");
        used->Open();
        // AD is used too but is outside this filter, so only the taxicab type is listed.
        QCOMPARE(column(used, QStringLiteral("Description")), QStringList{QStringLiteral("TAXICAB DRIVER PERMIT")});

        m_dm->qryUsedStatus()->Close();
        m_dm->qryUsedStatus()->Open();
        QCOMPARE(column(m_dm->qryUsedStatus(), QStringLiteral("Description")),
                 QStringList({QStringLiteral("Approved"), QStringLiteral("Expired")}));
        m_dm->qryUsedClerks()->Close();
        m_dm->qryUsedClerks()->Open();
        // P200 entered no permit and the lower-case p100 clerk still resolves to ROE, ANN.
        QCOMPARE(column(m_dm->qryUsedClerks(), QStringLiteral("NAME")), QStringList{QStringLiteral("ROE, ANN")});
        m_dm->qryFees()->Close();
        m_dm->qryFees()->Open();
        QCOMPARE(m_dm->qryFees()->RecordCount(), 3); // the empty choice, 12.50 and 25
        m_dm->qryFees()->First();
        QVERIFY(m_dm->qryFees()->FieldByName(QStringLiteral("Fee")).IsNull());

        // The lower-case number still finds the note stored under the upper-case one.
        ReopenDataSet(m_dm->qryNotes(), QStringLiteral("PermitNo"), QStringLiteral("xy26pmt000001"));
        QCOMPARE(m_dm->qryNotes()->FieldByName(QStringLiteral("ShortComments")).AsString(),
                 QString(200, QLatin1Char('n')));
        QCOMPARE(m_dm->qryNotes()->FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("ROE, ANN"));

        m_dm->qryCollectionLocations()->Open();
        QCOMPARE(m_dm->qryCollectionLocations()->FieldByName(QStringLiteral("Agency")).AsString(),
                 QStringLiteral("XY"));
        ReopenDataSet(m_dm->qryLocations(), QStringLiteral("AgencyKey"), configKey);
        QCOMPARE(column(m_dm->qryLocations(), QStringLiteral("Location")), QStringList{QStringLiteral("MAIN DESK")});

        // Viewing permit 1 drives both reprint datasets to its single reprint row.
        ReopenDataSet(m_dm->qryViewPermit(), QStringLiteral("PermitNo"), QStringLiteral("XY26PMT000001"));
        QCOMPARE(m_dm->qryReprints()->RecordCount(), 1);
        QCOMPARE(m_dm->qryReprints()->FieldByName(QStringLiteral("ClerkName")).AsString(), QStringLiteral("ROE, ANN"));
        QCOMPARE(m_dm->tblEditReprints()->RecordCount(), 1);

        m_dm->qryExport()->Open();
        QCOMPARE(m_dm->qryExport()->RecordCount(), 2);
    }

    // The search bar's used types for a clerk who may see some types only: the type list is tested
    // on the type rows, so the permits of a type the clerk may not see are never read (inside the
    // EXISTS SQLite walked each of them before giving the type up).
    void theUsedTypesTestTheClerksTypesOnTheTypeRows()
    {
        // Builds 2000 permits cycling through AD, BI, lower-case ch and WP, 500 each, so a plan
        // that walked the permits would show the cost.
        db()->ExecSQL(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
                                     "INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS) "
                                     "SELECT 'USED' || i, 'USED' || i, CASE i % 4 WHEN 0 THEN 'AD' WHEN 1 THEN 'BI' "
                                     "WHEN 2 THEN 'ch' ELSE 'WP' END, 1 FROM n"));
        // Gives the planner statistics so the chosen plan reflects the data.
        db()->ExecSQL(QStringLiteral("ANALYZE PERMITS"));
        TCvMSQuery* used = m_dm->qryUsedPermits();
        used->MacroByName(QStringLiteral("PermitFilter")).Value =
            QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$','CH','TC','WP') ");
        used->Open();
        // The lower-case ch rows still appear as CH, TC is absent because it has no permits, and
        // AD and BI are outside the clerk's types.
        QCOMPARE(column(used, QStringLiteral("PermitType")), QStringList({QStringLiteral("CH"), QStringLiteral("WP")}));

        // The expected steps differ by back end; both require the type list tested on the type
        // rows' CODE and permits reached through the PERMITS_TYPE index, and the last check
        // forbids testing the list against permittype.
        const QString plan = QueryPlan(db()->Db(), used->FinalSQL(), {}).join(QLatin1Char('\n'));
        const QStringList expected =
            db()->Dialect().IsPostgreSQL()
                ? QStringList{QStringLiteral("(code = ANY"), QStringLiteral("using permits_type on permits")}
                : QStringList{QStringLiteral("SEARCH PermitTypes USING INDEX"), QStringLiteral("(CODE=?)"),
                              QStringLiteral("PERMITS_TYPE (PERMITTYPE=?)")};
        for (const QString& step : expected)
            QVERIFY2(plan.contains(step), qPrintable(plan));
        QVERIFY2(!plan.contains(QStringLiteral("permittype = ANY"), Qt::CaseInsensitive), qPrintable(plan));
    }

    void permitTypesAvailableOnly()
    {
        // Marks one of the five types unavailable.
        db()->ExecSQL(QStringLiteral("UPDATE PERMITTYPES SET AVAILABLE = 0 WHERE CODE = 'CH'"));
        TCvMSQuery* types = m_dm->tblPermitTypes();
        types->Open();
        QCOMPARE(types->RecordCount(), 5);
        // Positions on TC before filtering to show that the current row survives the switch.
        types->Locate(QStringLiteral("CODE"), QStringLiteral("TC"));
        m_dm->SetPermitTypesAvailableOnly(true);
        QCOMPARE(column(types, QStringLiteral("CODE")),
                 QStringList({QStringLiteral("AD"), QStringLiteral("BI"), QStringLiteral("TC"), QStringLiteral("WP")}));
        // Repositions on TC because column left the dataset at Eof.
        types->Locate(QStringLiteral("CODE"), QStringLiteral("TC"));
        m_dm->SetPermitTypesAvailableOnly(false);
        QCOMPARE(types->RecordCount(), 5);
        // Turning the filter off brings back all five types and keeps TC as the current row.
        QCOMPARE(types->FieldByName(QStringLiteral("CODE")).AsString(), QStringLiteral("TC"));
    }
};

// The class is declared in this .cpp with Q_OBJECT, which is why the generated moc file is
// included below.
PR_TEST_GUILESS_MAIN(TestDbPermits)
#include "tst_db_permits.moc"
