#include "CvApplication.h"
#include "CvClock.h"
#include "CvDataSetModel.h"
#include "CvDBGrid.h"
#include "CvGridSortLib.h"
#include "dmAccess.h"
#include "dmEMPMAST.h"
#include "dmMastCfg.h"
#include "dmMNI.h"
#include "dmPermits.h"
#include "fmPermitMain.h"
#include "LoginTestData.h"
#include "PermitCodes.h"
#include "PermitModules.h"
#include "ScriptedPrompts.h"

#include <QHeaderView>
#include <QtTest>

// The main window offscreen: start-up checks, the type filter, the list and its colours, commands.
class TestPermitMain : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TfrmPermitMain> m_form;

    void addPermit(const QString& number, const QString& type, const QVariant& status,
                   const QVariant& expires = QVariant(), const QVariant& noExpiration = 0)
    {
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral(
                "INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, LNAME, EXPIREDATE, "
                "NoExpiration) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {NewUniqueKey(), number, type, status, QString(QStringLiteral("Name ") + number), expires,
             noExpiration});
    }

    // A user who logs in through the operating-system name, with the given levels.
    void addUser(const QString& name, const QString& perNo, const QHash<QString, QString>& levels)
    {
        m_data->AddOsUser(name, perNo, QStringLiteral("XY"), levels);
    }

    void start(const QString& user)
    {
        TPermitModules::Create(user);
        m_form = std::make_unique<TfrmPermitMain>();
    }

private slots:
    void init()
    {
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        QVERIFY2(m_data->Create(
                     QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=1\n")),
                 qPrintable(m_data->Error()));
        QHash<QString, QString> all = TLoginTestData::PermitRights();
        all.insert(QStringLiteral("DELETE"), QStringLiteral("FA"));
        addUser(QStringLiteral("CLERK"), QStringLiteral("1001"), all);
        addUser(QStringLiteral("ADTC"), QStringLiteral("1002"),
                {{QStringLiteral("RUN"), QStringLiteral("FA")},
                 {QStringLiteral("DELETE"), QStringLiteral("FA")},
                 {QStringLiteral("ADULTENTERTAIN"), QStringLiteral("FA")},
                 {QStringLiteral("TAXICAB"), QStringLiteral("LA")},
                 {QStringLiteral("BICYCLES"), QStringLiteral("  ")}});
        addUser(QStringLiteral("VIEWER"), QStringLiteral("1003"),
                {{QStringLiteral("RUN"), QStringLiteral("FA")},
                 {QStringLiteral("DELETE"), QStringLiteral("FA")},
                 {QStringLiteral("ADULTENTERTAIN"), QStringLiteral("LA")},
                 {QStringLiteral("BICYCLES"), QStringLiteral("LA")},
                 {QStringLiteral("CONCEALEDGUN"), QStringLiteral("LA")},
                 {QStringLiteral("TAXICAB"), QStringLiteral("LA")},
                 {QStringLiteral("WEAPONPURCHASE"), QStringLiteral("LA")}});
        addUser(QStringLiteral("NOTYPES"), QStringLiteral("1004"),
                {{QStringLiteral("RUN"), QStringLiteral("LA")}});
        addUser(QStringLiteral("NORUN"), QStringLiteral("1005"),
                {{QStringLiteral("ADULTENTERTAIN"), QStringLiteral("FA")}});
        addUser(QStringLiteral("NOLINK"), QString(), {});
        const QDate today = TCvClock::Instance().Today();
        int n = 0;
        for (const TPermitType& type : TPermitCodes::Types())
            for (int status = 0; status <= 5; ++status)
                addPermit(QStringLiteral("XY26PMT%1").arg(++n, 6, 10, QLatin1Char('0')), type.Code, status,
                          QDateTime(today.addYears(1), QTime(0, 0)));
        addPermit(QStringLiteral("XY26PMT900001"), QStringLiteral("AD"), 1,
                  QDateTime(today.addDays(-1), QTime(0, 0)));
        addPermit(QStringLiteral("O'NEIL-1"), QStringLiteral("AD"), QVariant(), QVariant(), QVariant());
    }
    void cleanup()
    {
        m_form.reset();
        TPermitModules::Destroy();
        m_data.reset();
        m_prompts.reset();
    }

    void typeFilterKeepsToTheUsersTypes()
    {
        start(QStringLiteral("ADTC"));
        QVERIFY(m_form->Started());
        QCOMPARE(m_form->BuildPermitTypeFilter(),
                 QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$','AD','TC') "));
        QCOMPARE(dtmPermits->xsBicycleAccess, QStringLiteral("XX")); // a blank level reads as none
        TCvMSQuery* permits = dtmPermits->qryPermits();
        QCOMPARE(permits->RecordCount(), 6 + 6 + 2);
        for (permits->First(); !permits->Eof(); permits->Next()) {
            const QString type = permits->FieldByName(QStringLiteral("PermitCode")).AsString();
            QVERIFY2(type == QLatin1String("AD") || type == QLatin1String("TC"), qPrintable(type));
        }
        QVERIFY(m_form->actAddPermit->isEnabled());
        QVERIFY(m_form->actDeletePermit->isEnabled());
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void captionStatusBarAndColours()
    {
        start(QStringLiteral("CLERK"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Valdrin -      [SORT: NAME]"));
        QCOMPARE(m_form->xsAccess, QStringLiteral("FA"));
        QCOMPARE(m_form->xsUserPerNo, QStringLiteral("1001"));
        TCvMSQuery* permits = dtmPermits->qryPermits();
        const int status = permits->FieldByName(QStringLiteral("PERMITSTATUS")).Index();
        QHash<int, QColor> seen;
        for (int row = 0; row < permits->RecordCount(); ++row) {
            const QVariant value = permits->CellValue(row, status);
            seen.insert(value.isNull() ? -1 : value.toInt(),
                        m_form->StatusCellColor(row, QStringLiteral("State")).value<QColor>());
            QVERIFY(!m_form->StatusCellColor(row, QStringLiteral("LNAME")).isValid());
        }
        QCOMPARE(seen.value(0), QColor(255, 255, 0));
        QCOMPARE(seen.value(1), QColor(0, 128, 0));
        QCOMPARE(seen.value(2), QColor(0, 0, 255));
        QCOMPARE(seen.value(3), QColor(255, 0, 0));
        QCOMPARE(seen.value(4), QColor(255, 128, 0));
        QCOMPARE(seen.value(5), QColor(192, 192, 192));
        QCOMPARE(seen.value(-1), QColor(192, 192, 192));
    }

    void titleClicksSortTheListAndNameTheSort()
    {
        start(QStringLiteral("CLERK"));
        TCvMSQuery* permits = dtmPermits->qryPermits();
        QCOMPARE(permits->OrderBy(), QStringLiteral("LNAME,FNAME,MNAME,TITLE,PERMITNO"));
        auto* grid = m_form->findChild<TCvDBGrid*>(QStringLiteral("gridPermits"));
        QVERIFY(grid);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        const auto clickTitle = [grid](const QString& field) {
            const TCvDataSetModel* model = grid->DataSetModel();
            int column = 0;
            while (column < model->columnCount() && model->ColumnField(column) != field)
                ++column;
            QHeaderView* titles = grid->horizontalHeader();
            grid->scrollTo(model->index(0, column));
            QTest::mouseClick(
                titles->viewport(), Qt::LeftButton, {},
                QPoint(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                       titles->height() / 2));
        };

        clickTitle(QStringLiteral("PERMITNO"));
        clickTitle(QStringLiteral("PERMITNO"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Valdrin -      [SORT: PERMIT NUMBER]"));
        QCOMPARE(m_form->GridSorter()->SortExpression(),
                 QStringLiteral("PERMITNO DESC,LNAME DESC,FNAME DESC,MNAME DESC,TITLE DESC"));
        permits->First();
        QCOMPARE(permits->FieldByName(QStringLiteral("PermitNo")).AsString(),
                 QStringLiteral("XY26PMT900001"));

        // The status cell's column sorts by the status name.
        clickTitle(QStringLiteral("State"));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Valdrin -      [SORT: PERMIT STATUS]"));
        QCOMPARE(m_form->xsSortOption, QStringLiteral("Permit Status"));
        QCOMPARE(permits->OrderBy(), QStringLiteral("STATUSNAME,LNAME,FNAME,MNAME,TITLE,PERMITNO"));
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void openingAnExpiredPermitMarksIt()
    {
        start(QStringLiteral("CLERK"));
        TCvMSQuery* permits = dtmPermits->qryPermits();
        QVERIFY(permits->Locate(QStringLiteral("PermitNo"), QStringLiteral("XY26PMT900001")));
        QVERIFY(!m_form->ShowPermitDetails);
        bool shown = false;
        m_form->ShowPermitDetails = [&](const QString&) {
            shown = true;
            QCOMPARE(dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("PERMITSTATUS")).AsInteger(), 4);
        };
        m_form->actViewPermit->trigger();
        QVERIFY(shown);
        QCOMPARE(permits->FieldByName(QStringLiteral("PermitNo")).AsString(),
                 QStringLiteral("XY26PMT900001"));
        QCOMPARE(m_form->StatusCellColor(permits->RecNo() - 1, QStringLiteral("State")).value<QColor>(),
                 QColor(255, 128, 0));
        QVERIFY(!dtmPermits->qryViewPermit()->Active());
    }

    void viewerSeesAllAndChangesNothing()
    {
        start(QStringLiteral("VIEWER"));
        QCOMPARE(dtmPermits->qryPermits()->RecordCount(), 32);
        QVERIFY(m_form->actViewPermit->isEnabled());
        QVERIFY(!m_form->actAddPermit->isEnabled());
        QVERIFY(!m_form->actDeletePermit->isEnabled());
    }

    void noTypeRightsGivesAnEmptyList()
    {
        start(QStringLiteral("NOTYPES"));
        QVERIFY(m_form->Started());
        QCOMPARE(m_form->BuildPermitTypeFilter(), QStringLiteral(" AND PERMIT.PERMITTYPE IN ('$$') "));
        QCOMPARE(dtmPermits->qryPermits()->RecordCount(), 0);
        QVERIFY(!m_form->actViewPermit->isEnabled());
        QVERIFY(!m_form->actAddPermit->isEnabled());
        QVERIFY(!m_form->actDeletePermit->isEnabled());
    }

    void refusedUsers_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("message");
        QTest::newRow("no employee link") << "NOLINK"
                                          << "Your loginname is not linked to an employee record.  The link "
                                             "must be made to access this program.";
        QTest::newRow("no run right")
            << "NORUN"
            << "Insufficient Rights to Access this Module... Contact your System Administrator.";
    }
    void refusedUsers()
    {
        QFETCH(QString, user);
        QFETCH(QString, message);
        start(user);
        QVERIFY(!m_form->Started());
        QVERIFY(TCvApplication::Terminated());
        QCOMPARE(m_prompts->Texts(), QStringList{message});
    }

    void closingAsksFirst()
    {
        start(QStringLiteral("CLERK"));
        m_form->show();
        m_prompts->QueueAnswer(mrNo);
        QVERIFY(!m_form->close());
        m_prompts->QueueAnswer(mrYes);
        QVERIFY(m_form->close());
        QCOMPARE(m_prompts->Texts().last(), QStringLiteral("Are you sure you want to exit?"));
    }
};

QTEST_MAIN(TestPermitMain)
#include "tst_db_permitmain.moc"
