/*
 * Tests the permit lists and card printing against one database suite that is built once for the
 * whole class. initTestCase creates the suite, fixes the clock at 10:00 on 12 December 2026,
 * builds the permit and employee modules and the reports form, and stores a full XY configuration
 * row and employee 0042. Rows added by one test stay for the next, so each test numbers its
 * permits apart and some delete theirs through a scope guard. List tests show the form as the main
 * window would and press Print, while card tests call PrintPermitCard directly. Both read results
 * from the previewer's layouts, row counts and PDF text, and from the prompts.
 */
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvMSAccess.h"
#include "CvSqlDialect.h"
#include "CvSystemInfo.h"
#include "CvUniqueID.h"
#include "DateTyping.h"
#include "dmEMPMAST.h"
#include "dmPermits.h"
#include "fmPermitReports.h"
#include "PdfPreviewer.h"
#include "PermitCardPrinter.h"
#include "PermitCardRows.h"
#include "PermitHolderList.h"
#include "QueryPlan.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

namespace {
// Every permit and the configuration row belong to this agency unless a test passes another one.
const QString kAgency = QStringLiteral("XY");
// Midnight of the given day, in the database's own date form, ready to bind in inserts; day(2026,
// 6, 1) is the start of 1 June 2026.
QVariant day(int year, int month, int dayOfMonth)
{
    return TCvSqlDialect::ToDatabase(QDate(year, month, dayOfMonth).startOfDay());
}
} // namespace

// The permit lists and card printing over a database: the lists' rows, order, headings and
// rights, and each card's print query with its mugshot, configuration and size rules.
class TestDbPermitReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    // Fixes "now", so the date range defaults and the printed date fall on 12/12/2026.
    std::unique_ptr<TCvFixedClock> m_clock;
    std::unique_ptr<TdtmEMPMAST> m_emp;
    std::unique_ptr<TdtmPermits> m_dm;
    // One reports form serves the whole class; showFor closes and reshows it for each list.
    std::unique_ptr<TfrmPermitReports> m_form;
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TPdfPreviewer> m_previewer;

    // Runs SQL on the permits connection, binding the values to its placeholders in order.
    void exec(const QString& sql, const QVariantList& values) { m_dm->dbPermits()->ExecSQL(sql, values); }

    // Inserts a permit and returns its key. name holds the last, first and optional middle name; a
    // missing middle name or an empty mniNo is stored as NULL, while an empty middle string stays
    // empty, because value(2) of a two-item list is a null QString and QStringLiteral("") is not.
    // Every permit gets the same address and clerk 0042, the employee that initTestCase stores.
    QString addPermit(const QString& permitNo, const QString& type, const QVariant& status, const QStringList& name,
                      const QVariant& issue, const QVariant& expire, const QVariant& noExpiration = 0,
                      const QString& mniNo = QString())
    {
        const QString key = NewUniqueKey();
        exec(
            QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, ISSUEDATE, EXPIREDATE, "
                           "NoExpiration, LNAME, FNAME, MNAME, MNINO, StreetNum, Street, City, State, Zip, CLERK) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '12', 'MAIN ST', 'SPRINGFIELD', 'TX', '75001', "
                           "'0042')"),
            {key, permitNo, type, status, issue, expire, noExpiration, name.value(0), name.value(1),
             name.value(2).isNull() ? QVariant() : QVariant(name.value(2)),
             mniNo.isEmpty() ? QVariant() : QVariant(mniNo)});
        return key;
    }

    // Adds a person record keyed by mniNo, born 9 July 1980, with eye code BRO and a hair code
    // that defaults to BLK.
    void addPerson(const QString& mniNo, const QString& hair = QStringLiteral("BLK"))
    {
        exec(QStringLiteral(
                 "INSERT INTO mni.MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, DOB, RACE, SEX, HEIGHT, WEIGHT, EYES, "
                 "HAIR) VALUES (?, ?, 'SMITH', 'JOHN', ?, 'W', 'M', '511', '180', 'BRO', ?)"),
             {NewUniqueKey(), mniNo, day(1980, 7, 9), hair});
    }

    // Stores one mugshot of a person; the key is padded with zeros to 22 characters, so "MUGA"
    // becomes MUGA followed by 18 zeros. The cards take type F as the front view, and the tests
    // use S for the others.
    void addMugshot(const QString& key, const QString& mniNo, const QString& type, const QVariant& date,
                    const QVariant& time, const QByteArray& image)
    {
        exec(QStringLiteral("INSERT INTO mni.MNI_MUG (UNIQUEKEY, ECSOID, IMAGE_TYPE, DATE, TIME, IMAGE01) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {key.leftJustified(22, QLatin1Char('0')), mniNo, type, date, time, image});
    }

    // Changes XY's taxicab card size and refreshes the module's configuration table, so the next
    // card sees the new size.
    void setSize(const QVariant& size)
    {
        exec(QStringLiteral("UPDATE PERMITCONFIG SET TCRPTSIZE = ? WHERE RPTAGENCY_ABBREV = ?"), {size, kAgency});
        m_dm->tblConfig()->Refresh();
    }

    // Sets the access level of all five permit types at once; the tests use FA and LA as levels
    // that grant a type and XX as one that denies it.
    void setLevels(const QString& level)
    {
        for (QString* field : {&m_dm->xsAdultEntertainmentAccess, &m_dm->xsBicycleAccess, &m_dm->xsConcealedGunAccess,
                               &m_dm->xsTaxicabAccess, &m_dm->xsWeaponPurchaseAccess})
            *field = level;
    }

    // The dialog shown for one list, as the main window shows it.
    void showFor(bool individual, bool issue, bool expiry)
    {
        // Closing first makes the next show a fresh showing that reads the three flags, and
        // waiting for exposure lets the widgets report their visibility.
        m_form->close();
        m_form->xbIndividual = individual;
        m_form->xbIssueDate = issue;
        m_form->xbExpireDate = expiry;
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    QComboBox* types() { return m_form->findChild<QComboBox*>(QStringLiteral("dbcbPermitType")); }
    QComboBox* names() { return m_form->findChild<QComboBox*>(QStringLiteral("wwDBtblAllPermits")); }
    // Fails the test, naming the description, when the type combo does not offer it.
    void chooseType(const QString& description)
    {
        const int index = types()->findText(description);
        QVERIFY2(index >= 0, qPrintable(description));
        types()->setCurrentIndex(index);
    }
    void print() { m_form->findChild<QPushButton*>(QStringLiteral("bbPrint"))->click(); }

    // Builds a card request whose agency defaults to XY, so only the refusal test passes another
    // agency.
    TPermitCardRequest card(const QString& permitNo, const QString& key, const QString& type,
                            const QString& agency = kAgency)
    {
        return TPermitCardRequest{permitNo, key, agency, type};
    }

    // The words of one column under the list's titles, top to bottom.
    static QStringList column(const TPdfReadBack& pdf, double left, double tolerance = 1.0)
    {
        QList<TPdfWord> words;
        // A word counts when its left edge lies within tolerance of left and its top is below 40;
        // the expiration test's left of 6.35 + 105.6 is 111.95.
        for (const TPdfWord& word : pdf.Words())
            if (qAbs(word.left - left) < tolerance && word.top > 40)
                words.append(word);
        std::sort(words.begin(), words.end(), [](const TPdfWord& a, const TPdfWord& b) { return a.top < b.top; });
        QStringList texts;
        for (const TPdfWord& word : words)
            texts.append(word.text);
        return texts;
    }

private slots:
    // Runs once, and the database and modules built here serve every test.
    void initTestCase()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_db->WriteSettingsFile();
        TCvSystemInfo::SetProgramFileName(QDir(m_db->Folder()).filePath(QStringLiteral("CORVANE.APP/Permits")));
        m_clock = std::make_unique<TCvFixedClock>(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        // The fixed clock is installed globally and removed again in cleanupTestCase.
        TCvClock::SetInstance(m_clock.get());
        m_emp = std::make_unique<TdtmEMPMAST>();
        m_dm = std::make_unique<TdtmPermits>();
        // The global pointers to the module and the form are set for code that reaches them that
        // way, and they are cleared before the objects go.
        dtmPermits = m_dm.get();
        // Full rights for every type; init restores them before each test.
        setLevels(QStringLiteral("FA"));
        // The list query's PermitFilter macro is limited to these quoted type codes.
        m_dm->qryReportPermits()->MacroByName(QStringLiteral("PermitFilter")).Value =
            QStringLiteral(" AND Permit.PERMITTYPE IN ('$$','AD','BI','CH','TC','WP') ");

        // The configuration comes from FullConfigRow, with TCRPTSIZE fixed at 3.5x2 in the SQL
        // itself; sixteen values fill the sixteen placeholders across seventeen columns.
        const QVariantMap config = FullConfigRow();
        exec(QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY, RPTAGENCY_ABBREV, ADHDR, ADIMG, BIHDR, "
                            "CHHDR, CHMessage, CHBoldMessage, TCHDR, TCIMG, TCCOMMENTS, WPHDR, CWHDR, TCRPTSIZE, "
                            "AgencyImage, Signature) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '3.5x2', ?, ?)"),
             {NewUniqueKey(), config[QStringLiteral("RptAgency")], kAgency, config[QStringLiteral("ADHdr")],
              config[QStringLiteral("ADImg")], config[QStringLiteral("BIHdr")], config[QStringLiteral("CHHdr")],
              config[QStringLiteral("CHMessage")], config[QStringLiteral("CHBoldMessage")],
              config[QStringLiteral("TCHdr")], config[QStringLiteral("TCImg")], config[QStringLiteral("TCComments")],
              config[QStringLiteral("WPHdr")], config[QStringLiteral("CWHdr")], config[QStringLiteral("AgencyImage")],
              config[QStringLiteral("Signature")]});
        // Refreshed so the module sees a row it had not loaded; the employee table below is
        // refreshed for the same reason.
        m_dm->tblConfig()->Refresh();
        // Employee 0042 is the clerk that every permit names, so cards can print the clerk's name.
        exec(QStringLiteral("INSERT INTO empmast.EMPMAST (UniqueKey, PERNO, NAME) VALUES (?, '0042', 'DOE, JANE')"),
             {NewUniqueKey()});
        m_emp->tblEmpMast()->Refresh();

        // The form is handed its datasets and a TypeAccess callback that asks the module on every
        // call, so setLevels takes effect without rebuilding the form.
        TPermitReportSources sources;
        sources.qryReportPermits = m_dm->qryReportPermits();
        sources.tblAllPermits = m_dm->tblAllPermits();
        sources.qryPrintPermit = m_dm->qryPrintPermit();
        sources.tblConfig = m_dm->tblConfig();
        sources.tblStatus = m_dm->tblStatus();
        sources.tblEmpMast = m_emp->tblEmpMast();
        sources.TypeAccess = [this](const QString& code) { return m_dm->TypeAccess(code); };
        m_form = std::make_unique<TfrmPermitReports>(sources);
        frmPermitReports = m_form.get();
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_previewer = std::make_unique<TPdfPreviewer>();
    }

    // Objects go in reverse order of need: the previewer and prompts, the form, the modules, then
    // the row locks and the database, and last the clock and the program name.
    void cleanupTestCase()
    {
        m_previewer.reset();
        m_prompts.reset();
        frmPermitReports = nullptr;
        m_form.reset();
        dtmPermits = nullptr;
        m_dm.reset();
        m_emp.reset();
        ReleaseRowLockList();
        m_db.reset();
        TCvClock::SetInstance(nullptr);
        TCvSystemInfo::SetProgramFileName(QString());
    }

    // Clears what the last test left in the prompts and the previewer, and restores full rights.
    void init()
    {
        m_prompts->messages.clear();
        m_previewer->Clear();
        setLevels(QStringLiteral("FA"));
    }

    // Of eight permits, the list takes only those of status 1 or 4 with NoExpiration unticked and
    // an expiry from 1 January to the end of 12 December 2026: ANDERSON (1 June), BAKER (1 March)
    // and ADAMS, whose expiry at 16:30 on the end day still counts. Statuses 0, 2 and 3, the
    // ticked flag and the expiry on 31 December 2025 are left out.
    void theExpirationListHoldsApprovedAndExpiredPermitsWithAnExpiryInTheRange()
    {
        addPermit(QStringLiteral("XY26-0001"), QStringLiteral("CH"), 1,
                  {QStringLiteral("ANDERSON"), QStringLiteral("AMY"), QStringLiteral("B")}, {}, day(2026, 6, 1));
        addPermit(QStringLiteral("XY26-0002"), QStringLiteral("TC"), 4,
                  {QStringLiteral("BAKER"), QStringLiteral("BOB")}, {}, day(2026, 3, 1));
        addPermit(QStringLiteral("XY26-0003"), QStringLiteral("AD"), 0, {QStringLiteral("CLARK"), QStringLiteral("CY")},
                  {}, day(2026, 5, 1));
        addPermit(QStringLiteral("XY26-0004"), QStringLiteral("WP"), 2, {QStringLiteral("DAVIS"), QStringLiteral("DI")},
                  {}, day(2026, 5, 1));
        addPermit(QStringLiteral("XY26-0005"), QStringLiteral("WP"), 3, {QStringLiteral("EVANS"), QStringLiteral("EV")},
                  {}, day(2026, 5, 1));
        addPermit(QStringLiteral("XY26-0006"), QStringLiteral("CH"), 1,
                  {QStringLiteral("FOSTER"), QStringLiteral("FAY")}, {}, day(2026, 7, 1), 1);
        addPermit(QStringLiteral("XY26-0007"), QStringLiteral("BI"), 1,
                  {QStringLiteral("GREEN"), QStringLiteral("GUS")}, {}, day(2025, 12, 31));
        addPermit(QStringLiteral("XY26-0008"), QStringLiteral("BI"), 1, {QStringLiteral("ADAMS"), QStringLiteral("AL")},
                  {}, TCvSqlDialect::ToDatabase(QDateTime(QDate(2026, 12, 12), QTime(16, 30))));

        showFor(false, false, true);
        // The label is set the way the main window sets it for this list.
        m_form->lblDateRange()->setText(QStringLiteral("Expiration Date Range"));
        // The range defaults to 1 January of the clock's year through the clock's current day.
        QCOMPARE(m_form->findChild<TCvDateEdit*>(QStringLiteral("dtBegin"))->Date(), QDate(2026, 1, 1));
        QCOMPARE(m_form->findChild<TCvDateEdit*>(QStringLiteral("dtEnd"))->Date(), QDate(2026, 12, 12));
        QVERIFY(!names()->isVisible());
        chooseType(QStringLiteral("<ALL PERMIT TYPES>"));
        print();
        QCOMPARE(m_previewer->layouts, QStringList{QStringLiteral("rptByExpDate")});
        // rows records the row count of each printout: here one printout of three rows.
        QCOMPARE(m_previewer->rows, QList<int>{3});
        const auto pdf = m_previewer->Last();
        QVERIFY(pdf->Find(QStringLiteral("PERMITS BY EXPIRATION DATE")));
        QVERIFY(pdf->Find(QStringLiteral("Date Range: 1/1/2026 - 12/12/2026")));
        QVERIFY(pdf->Find(QStringLiteral("Page 1 of 1")));
        // One line each, ordered by name: the end day counts whole.
        QCOMPARE(column(*pdf, 6.35 + 105.6),
                 (QStringList{QStringLiteral("XY26-0008"), QStringLiteral("XY26-0001"), QStringLiteral("XY26-0002")}));
        // Names print as LAST, FIRST, and the permit type prints in words.
        QVERIFY(pdf->Find(QStringLiteral("BAKER, BOB")));
        QVERIFY(pdf->Find(QStringLiteral("CONCEALED HANDGUN")));
        QVERIFY(m_prompts->messages.isEmpty());
        // The table of all permits stays on the list's rows.
        QCOMPARE(m_dm->tblAllPermits()->RecordCount(), 3);
    }

    // A flag never set (NULL, shown unticked) is listed as 0 is; only a tick keeps a permit out.
    void theExpirationListLeavesOutOnlyTickedNoExpiration_data()
    {
        QTest::addColumn<QVariant>("noExpiration");
        QTest::addColumn<bool>("listed");
        QTest::newRow("never set") << QVariant() << true;
        QTest::newRow("unticked") << QVariant(0) << true;
        QTest::newRow("ticked") << QVariant(1) << false;
    }
    void theExpirationListLeavesOutOnlyTickedNoExpiration()
    {
        QFETCH(QVariant, noExpiration);
        QFETCH(bool, listed);
        // The guard deletes the FLAG permits however the test ends, since rows otherwise outlast a
        // test.
        const auto remove =
            qScopeGuard([this] { exec(QStringLiteral("DELETE FROM PERMITS WHERE PERMITNO LIKE 'FLAG%'"), {}); });
        // Approved and expired alike.
        for (const int status : {1, 4})
            addPermit(QStringLiteral("FLAG-%1").arg(status), QStringLiteral("CH"), status,
                      {QStringLiteral("FLAGHOLDER"), QStringLiteral("FAY")}, {}, day(2031, 6, 1), noExpiration);
        // Dates in 2031 keep the other tests' permits out of the range.
        showFor(false, false, true);
        chooseType(QStringLiteral("<ALL PERMIT TYPES>"));
        TypeDate(m_form->findChild<TCvDateEdit*>(QStringLiteral("dtBegin")), QDate(2031, 1, 1));
        TypeDate(m_form->findChild<TCvDateEdit*>(QStringLiteral("dtEnd")), QDate(2031, 12, 31));
        print();
        // Two rows, FLAG-1 and FLAG-4, when the flag lets them through, and none when it is
        // ticked.
        QCOMPARE(m_previewer->rows, QList<int>{listed ? 2 : 0});
        QCOMPARE(m_previewer->Last()->Find(QStringLiteral("FLAG-1")), listed);
        QCOMPARE(m_previewer->Last()->Find(QStringLiteral("FLAG-4")), listed);
    }

    // With all types chosen, the filter names the granted types after '$$': AD at FA and TC at LA
    // pass, and the three types at XX drop out.
    void theTypeFilterFollowsTheChoiceAndTheRights()
    {
        showFor(false, true, false);
        chooseType(QStringLiteral("<ALL PERMIT TYPES>"));
        setLevels(QStringLiteral("XX"));
        m_dm->xsAdultEntertainmentAccess = QStringLiteral("FA");
        m_dm->xsTaxicabAccess = QStringLiteral("LA");
        QCOMPARE(m_form->TypeFilter(), QStringLiteral("PERMITS.PERMITTYPE IN ('$$','AD','TC')"));

        // No right for the chosen type: said, and nothing is listed.
        chooseType(QStringLiteral("WEAPON PURCHASE PERMIT"));
        // A single chosen type is filtered on by itself whatever the rights; the rights are
        // checked at Print, which refuses with a message naming the type.
        QCOMPARE(m_form->TypeFilter(), QStringLiteral("PERMITS.PERMITTYPE = 'WP'"));
        print();
        QCOMPARE(m_prompts->Texts(),
                 QStringList{QStringLiteral("You Do Not Have Rights to View WEAPON PURCHASE PERMIT Information! "
                                            "Contact your System Administrator.")});
        QVERIFY(m_previewer->layouts.isEmpty());

        // Every type without rights: no message, and the list is empty.
        setLevels(QStringLiteral("XX"));
        chooseType(QStringLiteral("<ALL PERMIT TYPES>"));
        m_prompts->messages.clear();
        print();
        QVERIFY(m_prompts->messages.isEmpty());
        QCOMPARE(m_previewer->layouts, QStringList{QStringLiteral("rptByIssDate")});
        QCOMPARE(m_previewer->rows, QList<int>{0});
    }

    // The issue list printed over a range that holds no permit is still one page, carrying the
    // title, the range and the print date.
    void theIssueDateListOverAnEmptyRangePrintsItsHeadingsAlone()
    {
        addPermit(QStringLiteral("XY26-0101"), QStringLiteral("AD"), 1, {QStringLiteral("HILL"), QStringLiteral("HAL")},
                  day(2026, 4, 4), {});
        showFor(false, true, false);
        chooseType(QStringLiteral("<ALL PERMIT TYPES>"));
        TypeDate(m_form->findChild<TCvDateEdit*>(QStringLiteral("dtBegin")), QDate(2020, 1, 1));
        TypeDate(m_form->findChild<TCvDateEdit*>(QStringLiteral("dtEnd")), QDate(2020, 1, 31));
        print();
        QCOMPARE(m_previewer->rows, QList<int>{0});
        const auto pdf = m_previewer->Last();
        QCOMPARE(pdf->PageCount(), 1);
        QVERIFY(pdf->Find(QStringLiteral("PERMITS BY ISSUE DATE")));
        QVERIFY(pdf->Find(QStringLiteral("Date Range: 1/1/2020 - 1/31/2020")));
        QVERIFY(pdf->Find(QStringLiteral("Printed On:")));

        // Widening the range to take in HILL's issue date of 4 April 2026 gives one row.
        TypeDate(m_form->findChild<TCvDateEdit*>(QStringLiteral("dtEnd")), QDate(2026, 12, 31));
        print();
        QCOMPARE(m_previewer->rows.last(), 1);
    }

    // The date lists read one range of dates through an index, whatever the register's size: over
    // 2,000 permits of every type issued and expiring across ten years in the last century, a
    // month's range is sought in its date's index.
    void theDateListsSeekTheirRangeInAnIndex_data()
    {
        QTest::addColumn<bool>("byExpiry");
        QTest::addColumn<QString>("index");
        QTest::newRow("issue date") << false << QStringLiteral("PERMITS_ISSUEDATE");
        QTest::newRow("expiration date") << true << QStringLiteral("PERMITS_EXPIREDATE");
    }
    // Permit i, for i from 0 to 1999, is issued and expires on day 2i after 1 January 1990, with
    // its type and status both i mod 5. Fifteen such days fall in March 1995: the issue list takes
    // all 15, and the expiration list only those of status 1 or 4, which is six of them, since i
    // mod 5 cycles through 0 to 4 three times.
    void theDateListsSeekTheirRangeInAnIndex()
    {
        QFETCH(bool, byExpiry);
        QFETCH(QString, index);
        const bool postgres = m_dm->dbPermits()->Dialect().IsPostgreSQL();
        // The date expression differs by back end: PostgreSQL adds days to a timestamp, while
        // SQLite formats a string in the same ISO form as the other dates.
        const QString day = postgres ? QStringLiteral("TIMESTAMP '1990-01-01' + (i * 2) * INTERVAL '1 day'")
                                     : QStringLiteral("strftime('%Y-%m-%dT00:00:00.000', '1990-01-01', "
                                                      "'+' || (i * 2) || ' days')");
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
                            "INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, ISSUEDATE, "
                            "EXPIREDATE, NoExpiration) SELECT 'IDX' || i, 'IDX' || i, "
                            "CASE i % 5 WHEN 0 THEN 'AD' WHEN 1 THEN 'BI' WHEN 2 THEN 'CH' WHEN 3 THEN 'TC' "
                            "ELSE 'WP' END, i % 5, %1, %1, 0 FROM n")
                 .arg(day),
             {});
        const auto remove =
            qScopeGuard([this] { exec(QStringLiteral("DELETE FROM PERMITS WHERE PERMITNO LIKE 'IDX%'"), {}); });
        // Statistics are gathered so that the planner weighs the two thousand rows.
        exec(QStringLiteral("ANALYZE PERMITS"), {});
        showFor(false, !byExpiry, byExpiry);
        chooseType(QStringLiteral("<ALL PERMIT TYPES>"));
        TypeDate(m_form->findChild<TCvDateEdit*>(QStringLiteral("dtBegin")), QDate(1995, 3, 1));
        TypeDate(m_form->findChild<TCvDateEdit*>(QStringLiteral("dtEnd")), QDate(1995, 3, 31));
        print();
        QCOMPARE(m_previewer->rows.value(0), byExpiry ? 6 : 15); // every other day; approved or expired

        TCvMSQuery* list = m_dm->tblAllPermits();
        QStringList paramOrder;
        // FinalSQL gives the text the list ran and fills paramOrder with its placeholder names in
        // order, so the values can be bound by position for the plan query.
        const QString sql = list->FinalSQL(&paramOrder);
        QVariantList values;
        for (const QString& name : paramOrder)
            values << list->ParamByName(name).Value;
        const QStringList steps = QueryPlan(m_dm->dbPermits()->Db(), sql, values);
        const QString column = byExpiry ? QStringLiteral("EXPIREDATE") : QStringLiteral("ISSUEDATE");
        // The plan must show a range seek on the date column's index: PostgreSQL reports an index
        // condition on the lower-case column, and SQLite names the index and both bounds.
        const QString expected = postgres ? QStringLiteral("Index Cond: ((%1 >= ").arg(column.toLower())
                                          : QStringLiteral("USING INDEX %1 (%2>? AND %2<?)").arg(index, column);
        QVERIFY2(steps.join(QLatin1Char('\n')).contains(expected), qPrintable(steps.join(QLatin1Char('\n'))));
    }

    // Ctrl+A selects the date edit's text so that the typed 31 February replaces it; Print then
    // shows one invalid-date message, prints nothing and leaves the text as typed.
    void aTypedDateThatIsNoneStopsThePrint()
    {
        showFor(false, true, false);
        chooseType(QStringLiteral("<ALL PERMIT TYPES>"));
        auto* begin = m_form->findChild<TCvDateEdit*>(QStringLiteral("dtBegin"));
        begin->setFocus();
        QTest::keyClick(begin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(begin, QStringLiteral("2/31/2026"));
        print();
        QCOMPARE(m_prompts->Texts().filter(QStringLiteral("'2/31/2026' is not a valid date.")).size(), 1);
        QVERIFY(m_previewer->layouts.isEmpty());
        QCOMPARE(begin->text(), QStringLiteral("2/31/2026"));
    }

    // Three permits for QUINN QUE: one plain, one with a trailing blank in the last name and one
    // with middle name Z. With no name chosen, Print refuses; with QUINN, QUE chosen, the list
    // holds the first two but not the third, and both the combo and the table stay on that holder.
    void theIndividualListFindsAHolderWithoutMiddleNameAndShowsThemAgain()
    {
        addPermit(QStringLiteral("XY26-0201"), QStringLiteral("AD"), 1,
                  {QStringLiteral("QUINN"), QStringLiteral("QUE")}, day(2026, 2, 2), day(2027, 2, 2));
        addPermit(QStringLiteral("XY26-0202"), QStringLiteral("WP"), 0,
                  {QStringLiteral("QUINN "), QStringLiteral("QUE")}, day(2026, 2, 3), {});
        addPermit(QStringLiteral("XY26-0203"), QStringLiteral("WP"), 0,
                  {QStringLiteral("QUINN"), QStringLiteral("QUE"), QStringLiteral("Z")}, {}, {});
        showFor(true, false, false);
        QVERIFY(names()->isVisible());
        QVERIFY(!m_form->findChild<TCvDateEdit*>(QStringLiteral("dtBegin"))->isVisible());

        // Without a name chosen: said, and nothing printed.
        chooseType(QStringLiteral("<ALL PERMIT TYPES>"));
        print();
        QCOMPARE(m_prompts->Texts(), QStringList{QStringLiteral("Unable to print report - name must be selected.")});

        const int index = names()->findText(QStringLiteral("QUINN, QUE"));
        QVERIFY(index >= 0);
        names()->setCurrentIndex(index);
        print();
        QCOMPARE(m_previewer->layouts, QStringList{QStringLiteral("rptByPerson")});
        QCOMPARE(m_previewer->rows, QList<int>{2});
        const auto pdf = m_previewer->Last();
        QVERIFY(pdf->Find(QStringLiteral("INDIVIDUAL PERMITS")));
        QVERIFY(pdf->Find(QStringLiteral("QUINN, QUE")));
        // The print date, taken from the fixed clock.
        QVERIFY(pdf->Find(QStringLiteral("12/12/2026")));
        QVERIFY(pdf->Find(QStringLiteral("XY26-0201")) && pdf->Find(QStringLiteral("XY26-0202")));
        QVERIFY(!pdf->Find(QStringLiteral("XY26-0203")));
        QCOMPARE(names()->currentText(), QStringLiteral("QUINN, QUE"));
        QCOMPARE(m_dm->tblAllPermits()->FieldByName(QStringLiteral("LNAME")).AsString(), QStringLiteral("QUINN"));
    }

    // What the completer's list shows after the clerk typed `text` into the holder combo.
    QStringList typeHolder(const QString& text)
    {
        QLineEdit* edit = names()->lineEdit();
        edit->setFocus();
        edit->clear();
        for (const QChar c : text) // as typed, letters beyond ASCII included
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QStringList shown;
        // The completion model holds only the entries that match the typed text, in the order the
        // popup shows them.
        const QAbstractItemModel* matches = names()->completer()->completionModel();
        for (int row = 0; row < matches->rowCount(); ++row)
            shown << matches->index(row, 0).data().toString();
        return shown;
    }

    // Seven holders are stored, the fourth being TYPEDSMITH, JOHN again with blanks and an empty
    // middle name, so the TYPEDSMITH prefixes yield three entries. A blank after JOHN rules out
    // both JOHN alone and JOHNNY, % is taken as a letter and so matches nobody, and typedx matches
    // nobody either.
    void typingListsTheHoldersWhoseNameBeginsSo_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        const QStringList smith{QStringLiteral("TYPEDSMITH, JOHN"), QStringLiteral("TYPEDSMITH, JOHN A"),
                                QStringLiteral("TYPEDSMITH, JOHNNY")};
        QTest::newRow("last name begun, any case")
            << "typedsm" << smith + QStringList{QStringLiteral("TYPEDSMYTHE, BO")};
        QTest::newRow("whole last name") << "TYPEDSMITH" << smith;
        QTest::newRow("comma typed") << "TypedSmith," << smith;
        QTest::newRow("first name begun") << "typedsmith, john" << smith;
        QTest::newRow("first name whole") << "TYPEDSMITH, JOHN " << QStringList{QStringLiteral("TYPEDSMITH, JOHN A")};
        QTest::newRow("middle name") << "typedsmith, john a" << QStringList{QStringLiteral("TYPEDSMITH, JOHN A")};
        QTest::newRow("letters beyond ASCII") << "typedöl" << QStringList{QStringLiteral("TYPEDÖLUND, ÅSA")};
        QTest::newRow("a wildcard is a letter") << "typed%" << QStringList();
        QTest::newRow("nobody") << "typedx" << QStringList();
    }
    void typingListsTheHoldersWhoseNameBeginsSo()
    {
        // The permits are added on the first data row only, since all data rows share the
        // database.
        static bool added = false;
        if (!added) {
            added = true;
            // The permit numbers run from XY26-1101 to XY26-1107.
            int n = 0;
            for (const QStringList& name :
                 {QStringList{QStringLiteral("TYPEDSMITH"), QStringLiteral("JOHNNY")},
                  QStringList{QStringLiteral("TYPEDSMITH"), QStringLiteral("JOHN"), QStringLiteral("A")},
                  QStringList{QStringLiteral("TYPEDSMITH"), QStringLiteral("JOHN")},
                  // The same holder again: stored with blanks and an empty middle name.
                  QStringList{QStringLiteral("TypedSmith "), QStringLiteral(" john "), QStringLiteral("")},
                  QStringList{QStringLiteral("TYPEDSMYTHE"), QStringLiteral("BO")},
                  QStringList{QStringLiteral("TYPEDÖLUND"), QStringLiteral("ÅSA")},
                  QStringList{QStringLiteral("TYPEDOLSEN"), QStringLiteral("OLE")}})
                addPermit(QStringLiteral("XY26-11%1").arg(++n, 2, 10, QLatin1Char('0')), QStringLiteral("BI"), 1, name,
                          day(2026, 3, 3), {});
        }
        showFor(true, false, false);
        QFETCH(QString, typed);
        QTEST(typeHolder(typed), "shown");
    }

    // Two holders differ only by the middle name B. After typing chosen, ann, the popup lists the
    // plain one first; two Down presses land on the second row, and Return chooses CHOSEN, ANN B,
    // whose single permit prints.
    void aHolderChosenAsTypedIsTheOnePrinted()
    {
        addPermit(QStringLiteral("XY26-1201"), QStringLiteral("AD"), 1,
                  {QStringLiteral("CHOSEN"), QStringLiteral("ANN"), QStringLiteral("B")}, day(2026, 2, 2), {});
        addPermit(QStringLiteral("XY26-1202"), QStringLiteral("AD"), 1,
                  {QStringLiteral("CHOSEN"), QStringLiteral("ANN")}, day(2026, 2, 2), {});
        showFor(true, false, false);
        chooseType(QStringLiteral("<ALL PERMIT TYPES>"));
        QCOMPARE(typeHolder(QStringLiteral("chosen, ann")),
                 (QStringList{QStringLiteral("CHOSEN, ANN"), QStringLiteral("CHOSEN, ANN B")}));
        QAbstractItemView* popup = names()->completer()->popup();
        QVERIFY(popup->isVisible());
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(names()->currentText(), QStringLiteral("CHOSEN, ANN B"));
        print();
        QCOMPARE(m_previewer->rows, QList<int>{1});
        QVERIFY(m_previewer->Last()->Find(QStringLiteral("XY26-1201")));
        QCOMPARE(names()->currentText(), QStringLiteral("CHOSEN, ANN B"));

        // A whole name typed and confirmed chooses that holder.
        typeHolder(QStringLiteral("Chosen, Ann"));
        // Return in the line edit, with no row picked in the popup, confirms the whole name as
        // typed.
        QTest::keyClick(names()->lineEdit(), Qt::Key_Return);
        QCOMPARE(names()->currentText(), QStringLiteral("CHOSEN, ANN"));
        print();
        QCOMPARE(m_previewer->rows.last(), 1);
        QVERIFY(m_previewer->Last()->Find(QStringLiteral("XY26-1202")));
    }

    // Names that their columns hold alike (letter case, blanks around them) are one holder: one
    // entry in the list, printed with every permit stored under any of the names.
    void oneHolderWhateverTheLetterCasePrintsEveryPermit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("stored"); // "LAST|FIRST|MIDDLE", one permit each
        // Three spellings of one holder that differ in letter case only; the next row adds
        // trailing blanks, and the last uses letters beyond ASCII.
        QTest::newRow("letter case") << "caseholder"
                                     << QStringList{QStringLiteral("CASEHOLDER|LINDA|"),
                                                    QStringLiteral("CaseHolder|Linda|"),
                                                    QStringLiteral("caseholder|linda|")};
        QTest::newRow("letter case and blanks")
            << "blankholder"
            << QStringList{QStringLiteral("BLANKHOLDER|ANN|B"), QStringLiteral("BlankHolder |ann |b ")};
        QTest::newRow("letters beyond ASCII")
            << "ÅKEHOLDER" << QStringList{QStringLiteral("ÅKEHOLDER|ÉMILE|"), QStringLiteral("åkeholder|émile|")};
    }
    // Each stored spelling becomes a permit, plus one for ZOE under the same last name; the holder
    // list must show two entries and print every stored permit of the chosen holder.
    void oneHolderWhateverTheLetterCasePrintsEveryPermit()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, stored);
        // The counter spans the data rows so that permit numbers stay distinct from XY26-1401
        // onwards.
        static int n = 0;
        QStringList numbers;
        for (const QString& name : stored) {
            numbers << QStringLiteral("XY26-14%1").arg(++n, 2, 10, QLatin1Char('0'));
            const QStringList parts = name.split(QLatin1Char('|'));
            // Types alternate between AD and WP, so one holder's permits span both types.
            addPermit(numbers.last(), numbers.size() % 2 ? QStringLiteral("AD") : QStringLiteral("WP"), 1,
                      {parts.at(0), parts.at(1), parts.at(2).isEmpty() ? QString() : parts.at(2)}, day(2026, 4, 4), {});
        }
        // Another holder of the same last name is not the same person.
        const QString other = QStringLiteral("XY26-14%1").arg(++n, 2, 10, QLatin1Char('0'));
        addPermit(other, QStringLiteral("AD"), 1,
                  {stored.first().section(QLatin1Char('|'), 0, 0), QStringLiteral("ZOE")}, day(2026, 4, 4), {});
        showFor(true, false, false);
        chooseType(QStringLiteral("<ALL PERMIT TYPES>"));
        const QStringList shown = typeHolder(typed);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.filter(QStringLiteral(", ZOE")).size(), 1);
        // Which of the stored letter cases the entry shows is the back end's choice.
        const int person = shown.first().endsWith(QStringLiteral(", ZOE")) ? 1 : 0;
        QAbstractItemView* popup = names()->completer()->popup();
        // The first Down press selects row 0, so the presses number person + 1, reaching row 1
        // when ZOE is listed first.
        for (int row = 0; row <= person; ++row)
            QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(names()->currentText().toCaseFolded(), shown.at(person).toCaseFolded());
        print();
        QCOMPARE(m_previewer->rows, QList<int>{int(stored.size())});
        const auto pdf = m_previewer->Last();
        for (const QString& number : numbers)
            QVERIFY2(pdf->Find(number), qPrintable(number));
        QVERIFY(!pdf->Find(other));
    }

    // The holder list finds a person under whichever letter case the names are read in, letters
    // beyond ASCII included, and nobody whose names only run together alike.
    void theHolderListFindsAHolderWhateverTheLetterCase_data()
    {
        QTest::addColumn<QString>("stored"); // "LAST|FIRST|MIDDLE"
        QTest::addColumn<QString>("sought");
        QTest::addColumn<bool>("found");
        QTest::newRow("same letters") << "FOLDA|ANN|B"
                                      << "FOLDA|ANN|B" << true;
        QTest::newRow("capitals sought in small letters") << "FOLDB|ANN|B"
                                                          << "foldb|ann|b" << true;
        QTest::newRow("small letters sought in capitals") << "foldc|ann|"
                                                          << "FOLDC|Ann|" << true;
        QTest::newRow("letters beyond ASCII") << "ÅFOLDD|ÉMILE|Ø"
                                              << "åfoldd|émile|ø" << true;
        QTest::newRow("another middle name") << "FOLDE|ANN|B"
                                             << "folde|ann|c" << false;
        QTest::newRow("another accent") << "FOLDF|ÉMILE|"
                                        << "foldf|emile|" << false;
        QTest::newRow("names run together alike") << "FOLDG|ANN|"
                                                  << "FOLDGA|NN|" << false;
    }
    // Builds a holder list directly for the stored last name and checks that Find returns row 0
    // only when all three names match, apart from letter case. FOLDG ANN and FOLDGA NN run
    // together into the same letters but are different holders, and É against E counts as a
    // different letter.
    void theHolderListFindsAHolderWhateverTheLetterCase()
    {
        QFETCH(QString, stored);
        QFETCH(QString, sought);
        QFETCH(bool, found);
        // The counter is kept across rows, so every permit number is new.
        static int n = 0;
        const QStringList names = stored.split(QLatin1Char('|'));
        addPermit(QStringLiteral("XY26-16%1").arg(++n, 2, 10, QLatin1Char('0')), QStringLiteral("BI"), 1,
                  {names.at(0), names.at(1), names.at(2).isEmpty() ? QString() : names.at(2)}, day(2026, 3, 3), {});
        TPermitHolderList list;
        list.SetConnection(m_dm->dbPermits());
        // Only holders whose last name begins this way are listed: one here, since each row uses a
        // new last name.
        list.SetBeginning(names.at(0));
        QCOMPARE(list.rowCount(), 1);
        const QStringList parts = sought.split(QLatin1Char('|'));
        QCOMPARE(list.Find(TPermitHolder{parts.at(0), parts.at(1), parts.at(2)}), found ? 0 : -1);
    }

    // The first names F1001 to F1250 make 250 distinct SCROLLER holders, and the extra permit's
    // last name is a single blank.
    void theHolderListIsReadAsItIsScrolled()
    {
        // More holders than a page, and one without a last name, who is never listed.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
                            "INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, LNAME, FNAME) "
                            "SELECT 'SCROLL' || i, 'XY26-13' || i, 'BI', 1, 'SCROLLER', 'F' || (1000 + i) FROM n"),
             {});
        exec(QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, LNAME, FNAME) "
                            "VALUES ('SCROLLX', 'XY26-1399', 'BI', ' ', 'NOBODY')"),
             {});
        showFor(true, false, false);
        const QAbstractItemModel* holders = names()->model();
        // One page at first (less what it held twice).
        QVERIFY(holders->rowCount() > 90 && holders->rowCount() <= 100);
        // More rows remain to be fetched.
        QVERIFY(holders->canFetchMore(QModelIndex()));
        // Nothing is chosen until the clerk makes a choice.
        QCOMPARE(names()->currentIndex(), -1);
        QStringList all;
        names()->showPopup();
        QAbstractItemView* list = names()->view();
        // Scrolling the open popup to its bottom fetches the next page; twenty passes bound the
        // loop.
        for (int pass = 0; pass < 20 && holders->canFetchMore(QModelIndex()); ++pass) {
            list->scrollToBottom();
            QCoreApplication::processEvents();
        }
        names()->hidePopup();
        QVERIFY(!holders->canFetchMore(QModelIndex()));
        for (int row = 0; row < holders->rowCount(); ++row)
            all << holders->index(row, 0).data().toString();
        // More than 250, because holders from the other tests are listed as well.
        QVERIFY(holders->rowCount() > 250);
        QCOMPARE(all.filter(QStringLiteral("SCROLLER")).size(), 250);
        QVERIFY(!all.contains(QStringLiteral(", NOBODY")));
        QStringList sorted = all;
        // The expected order: last name ignoring case, then the whole entry ignoring case.
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            const int last =
                a.section(QLatin1Char(','), 0, 0).compare(b.section(QLatin1Char(','), 0, 0), Qt::CaseInsensitive);
            return last != 0 ? last < 0 : a.compare(b, Qt::CaseInsensitive) < 0;
        });
        QCOMPARE(all, sorted);
        // removeDuplicates returns how many entries it removed, so 0 means paging listed no holder
        // twice.
        QCOMPARE(all.removeDuplicates(), 0);

        // Typed: the completer's list is read on as it is scrolled, too.
        QCOMPARE(typeHolder(QStringLiteral("scroller")).size(), 100);
        const QAbstractItemModel* matches = names()->completer()->completionModel();
        QAbstractItemView* popup = names()->completer()->popup();
        // The first read held 100 matches; up to ten scrolls to the bottom must bring in all 250.
        for (int pass = 0; pass < 10 && matches->rowCount() < 250; ++pass) {
            popup->scrollToBottom();
            QCoreApplication::processEvents();
        }
        QCOMPARE(matches->rowCount(), 250);
        // The first names all have four digits, so string order matches number order and the last
        // entry is F1250.
        QCOMPARE(matches->index(249, 0).data().toString(), QStringLiteral("SCROLLER, F1250"));
    }

    // Four mugshots: a front view from 2024, two front views from 1 June 2025 at the same time,
    // and a side view from 2026. The card must skip the newer side view and take a 2025 front
    // view; of the tied pair it is expected to show MUGC's 110 by 140 picture.
    void anAdultEntertainmentCardTakesTheLatestFrontMugshot()
    {
        addPerson(QStringLiteral("M-AD1"));
        // All four mugshots share this time, so only their dates and keys differ.
        const QVariant time = TCvSqlDialect::ToDatabase(QDateTime(QDate(1899, 12, 30), QTime(9, 15)));
        addMugshot(QStringLiteral("MUGA"), QStringLiteral("M-AD1"), QStringLiteral("F"), day(2024, 1, 1), time,
                   TestJpeg(90, 120));
        addMugshot(QStringLiteral("MUGB"), QStringLiteral("M-AD1"), QStringLiteral("F"), day(2025, 6, 1), time,
                   TestJpeg(100, 130));
        addMugshot(QStringLiteral("MUGC"), QStringLiteral("M-AD1"), QStringLiteral("F"), day(2025, 6, 1), time,
                   TestJpeg(110, 140));
        addMugshot(QStringLiteral("MUGD"), QStringLiteral("M-AD1"), QStringLiteral("S"), day(2026, 1, 1), time,
                   TestJpeg(70, 70));
        const QString key = addPermit(QStringLiteral("XY26-0301"), QStringLiteral("AD"), 1,
                                      {QStringLiteral("SMITH"), QStringLiteral("JOHN")}, day(2026, 2, 3),
                                      day(2027, 2, 3), 0, QStringLiteral("M-AD1"));
        QVERIFY(PrintPermitCard(card(QStringLiteral("XY26-0301"), key, QStringLiteral("AD"))));
        QCOMPARE(m_previewer->layouts, QStringList{QStringLiteral("rptADPermit")});
        QCOMPARE(m_previewer->rows, QList<int>{1});
        const auto pdf = m_previewer->Last();
        QCOMPARE(pdf->PageCount(), 1);
        QCOMPARE(pdf->Images(), QStringList{QStringLiteral("1 110 140")});
        QVERIFY(!pdf->Find(QStringLiteral("not available")));
        // The name is checked at a set position on the first page, not merely anywhere in the PDF.
        QVERIFY(pdf->HasTextAt(QStringLiteral("SMITH, JOHN"), 0, 38.6, 22.0));
        QVERIFY(pdf->Find(QStringLiteral("Demo County Sheriff")));
        // The print query is closed again once the card has printed.
        QVERIFY(!m_dm->qryPrintPermit()->Active());
    }

    void cardsWithoutAPhotoShowThePlaceholder_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("front");
        QTest::addColumn<QString>("layout");
        QTest::newRow("AD, no front mugshot") << "AD" << QByteArray() << "rptADPermit";
        QTest::newRow("AD, front mugshot no picture") << "AD" << QByteArray("not a picture") << "rptADPermit";
        QTest::newRow("TC small, no front mugshot") << "TC" << QByteArray() << "rptTCSmallPermit";
        QTest::newRow("CH, no front mugshot") << "CH" << QByteArray() << "rptCHPermit";
    }
    // Each row gives the person a side view and either no front view or a front view whose bytes
    // are not a picture; the card must still print, showing the placeholder text.
    void cardsWithoutAPhotoShowThePlaceholder()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, front);
        // The counter is shared by the rows, so person and permit numbers stay distinct.
        static int n = 0;
        const QString mni = QStringLiteral("M-NP%1").arg(++n);
        const QString permitNo = QStringLiteral("XY26-04%1").arg(n, 2, 10, QLatin1Char('0'));
        addPerson(mni);
        const QVariant time = TCvSqlDialect::ToDatabase(QDateTime(QDate(1899, 12, 30), QTime(9, 15)));
        addMugshot(QStringLiteral("NPS%1").arg(n), mni, QStringLiteral("S"), day(2026, 1, 1), time, TestJpeg(70, 70));
        if (!front.isNull())
            addMugshot(QStringLiteral("NPF%1").arg(n), mni, QStringLiteral("F"), day(2026, 1, 1), time, front);
        const QString key = addPermit(permitNo, type, 1, {QStringLiteral("SMITH"), QStringLiteral("JOHN")},
                                      day(2026, 2, 3), day(2027, 2, 3), 0, mni);
        // The small size is set so that the TC row prints rptTCSmallPermit.
        setSize(QStringLiteral("3.5x2"));
        QVERIFY(PrintPermitCard(card(permitNo, key, type)));
        QFETCH(QString, layout);
        QCOMPARE(m_previewer->layouts, QStringList{layout});
        const auto pdf = m_previewer->Last();
        QVERIFY(pdf->Find(QStringLiteral("Image")));
        QVERIFY(pdf->Find(QStringLiteral("not available")));
        // Only the agency's pictures remain (the CH card's logo and signatures).
        QCOMPARE(pdf->Images().size(), type == QLatin1String("CH") ? 2 : 0);
    }

    void aCardWithoutConfigurationOrSizeIsRefused_data()
    {
        // ZZ has no configuration row, and a null or blank size is refused with the size message;
        // 5x7 prints nothing and says nothing, while 4x6 and 3.5x2 pick the large and small
        // layouts.
        QTest::addColumn<QString>("agency");
        QTest::addColumn<QVariant>("size");
        QTest::addColumn<QStringList>("layouts");
        QTest::addColumn<QStringList>("messages");
        const QString noConfig = QStringLiteral("No permit configuration has been set up for this agency [ZZ]! "
                                                "\r\nPlease set up configuration before printing.");
        const QString noSize = QStringLiteral("No Taxicab permit size has been set up for this agency [XY]! \r\nPlease "
                                              "set up size configuration before printing.");
        QTest::newRow("no configuration row")
            << "ZZ" << QVariant(QStringLiteral("3.5x2")) << QStringList() << QStringList{noConfig};
        QTest::newRow("size unset") << "XY" << QVariant() << QStringList() << QStringList{noSize};
        QTest::newRow("size blank") << "XY" << QVariant(QStringLiteral(" ")) << QStringList() << QStringList{noSize};
        QTest::newRow("size 5x7") << "XY" << QVariant(QStringLiteral("5x7")) << QStringList() << QStringList();
        QTest::newRow("size 4x6") << "XY" << QVariant(QStringLiteral("4x6"))
                                  << QStringList{QStringLiteral("rptTCLargePermit")} << QStringList();
        QTest::newRow("size 3.5x2") << "XY" << QVariant(QStringLiteral("3.5x2"))
                                    << QStringList{QStringLiteral("rptTCSmallPermit")} << QStringList();
    }
    void aCardWithoutConfigurationOrSizeIsRefused()
    {
        QFETCH(QString, agency);
        QFETCH(QVariant, size);
        QFETCH(QStringList, layouts);
        static int n = 0;
        const QString permitNo = QStringLiteral("XY26-05%1").arg(++n, 2, 10, QLatin1Char('0'));
        const QString key =
            addPermit(permitNo, QStringLiteral("TC"), 1, {QStringLiteral("SMITH"), QStringLiteral("JOHN")},
                      day(2026, 2, 3), day(2027, 2, 3));
        setSize(size);
        // PrintPermitCard returns true exactly when a layout was printed.
        QCOMPARE(PrintPermitCard(card(permitNo, key, QStringLiteral("TC"), agency)), !layouts.isEmpty());
        QCOMPARE(m_previewer->layouts, layouts);
        QTEST(m_prompts->Texts(), "messages");
        if (layouts == QStringList{QStringLiteral("rptTCLargePermit")}) {
            // The large card carries the address, even without a linked person or photo.
            const auto pdf = m_previewer->Last();
            QVERIFY(pdf->Find(QStringLiteral("12 MAIN ST")));
            QVERIFY(pdf->Find(QStringLiteral("SPRINGFIELD, TX 75001")));
        }
        // The size is put back to 3.5x2 for the tests that follow.
        setSize(QStringLiteral("3.5x2"));
    }

    // The person has hair code LONGHAIR, which has a description in the hair table, and eye code
    // BRO, described as BROWN. The card must run to two pages, use the no-expiration wording since
    // NoExpiration is 1, and carry the number and the bold message on its back page.
    void theConcealedHandgunCardPrintsFrontAndBack()
    {
        addPerson(QStringLiteral("M-CH1"), QStringLiteral("LONGHAIR"));
        exec(QStringLiteral(
                 "INSERT INTO cfg.CFGHAIR (UniqueKey, CODE, DESCRIPT) VALUES (?, 'LONGHAIR', 'SALT AND PEPPER')"),
             {NewUniqueKey()});
        exec(QStringLiteral("INSERT INTO cfg.CFGEYES (UniqueKey, CODE, DESCRIPT) VALUES (?, 'BRO', 'BROWN')"),
             {NewUniqueKey()});
        const QString key = addPermit(QStringLiteral("XY26-0601"), QStringLiteral("CH"), 1,
                                      {QStringLiteral("SMITH"), QStringLiteral("JOHN")}, day(2026, 2, 3),
                                      day(2027, 2, 3), 1, QStringLiteral("M-CH1"));
        QVERIFY(PrintPermitCard(card(QStringLiteral("XY26-0601"), key, QStringLiteral("CH"))));
        const auto pdf = m_previewer->Last();
        QCOMPARE(pdf->PageCount(), 2);
        QVERIFY(pdf->Find(QStringLiteral("Expires (No Expiration Date)")));
        QVERIFY(pdf->Find(QStringLiteral("LONGHAIR")));
        QVERIFY(pdf->Find(QStringLiteral("BROWN")));
        QVERIFY(pdf->Find(QStringLiteral("XY26-0601"), 1));
        QVERIFY(pdf->Find(QStringLiteral("NOT VALID WITHOUT PHOTO ID"), 1));
    }

    // The weapons row's Township is edited through the module's weapons dataset without posting;
    // printing must post it, leaving the dataset in browse state, and print NEWTOWN.
    void aWeaponEditNotYetPostedIsPrinted()
    {
        const QString key = addPermit(QStringLiteral("XY26-0701"), QStringLiteral("WP"), 1,
                                      {QStringLiteral("SMITH"), QStringLiteral("JOHN")}, day(2026, 2, 3), {});
        exec(QStringLiteral("INSERT INTO WEAPONS (UNIQUEKEY, PermitNo, PermitKey, ReasonApplying, Township) "
                            "VALUES (?, 'XY26-0701', ?, 'T', 'OLDTOWN')"),
             {NewUniqueKey(), key});
        // The view query is reopened for this permit so that the weapons dataset holds its row.
        TCvMSQuery* view = m_dm->qryViewPermit();
        view->Close();
        view->ParamByName(QStringLiteral("PermitNo")).SetAsString(QStringLiteral("XY26-0701"));
        view->Open();
        TCvMSQuery* weapons = m_dm->tblWeapons();
        QCOMPARE(weapons->RecordCount(), 1);
        weapons->Edit();
        weapons->FieldByName(QStringLiteral("Township")).SetAsString(QStringLiteral("NEWTOWN"));
        QVERIFY(PrintPermitCard(card(QStringLiteral("XY26-0701"), key, QStringLiteral("WP"))));
        QCOMPARE(weapons->State(), TDataSetState::dsBrowse);
        const auto pdf = m_previewer->Last();
        QVERIFY(pdf->Find(QStringLiteral("NEWTOWN")));
        // Reason T prints in words, status 1 as Approved, and clerk 0042 by name.
        QVERIFY(pdf->Find(QStringLiteral("Target Shooting")));
        QVERIFY(pdf->Find(QStringLiteral("Approved")));
        QVERIFY(pdf->Find(QStringLiteral("DOE, JANE")));
        // This card's preview opens without being maximised.
        QVERIFY(!m_previewer->options.last().Maximised);
        view->Close();
    }

    // The apostrophe would break SQL built by pasting in the number, so finding exactly one row
    // shows that the number was bound; with no expiry stored, no Expiration: label prints.
    void aPermitNumberWithAQuoteIsBoundNotPasted()
    {
        const QString number = QStringLiteral("XY'26-0801");
        const QString key = addPermit(number, QStringLiteral("BI"), 1,
                                      {QStringLiteral("O'NEIL"), QStringLiteral("PAT")}, day(2026, 2, 3), {});
        QVERIFY(PrintPermitCard(card(number, key, QStringLiteral("BI"))));
        QCOMPARE(m_previewer->rows, QList<int>{1});
        const auto pdf = m_previewer->Last();
        QVERIFY(pdf->Find(QStringLiteral("O'NEIL, PAT")));
        QVERIFY(!pdf->Find(QStringLiteral("Expiration:")));
    }
};

PR_TEST_MAIN(TestDbPermitReports)
#include "tst_db_permitreports.moc"
