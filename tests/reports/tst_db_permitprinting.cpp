#include "CvClock.h"
#include "CvDBLib.h"
#include "CvMSAccess.h"
#include "CvUniqueID.h"
#include "DateTyping.h"
#include "dmPermits.h"
#include "fmPermitMain.h"
#include "fmPermitReports.h"
#include "fmViewPermit.h"
#include "LoginTestData.h"
#include "ModalDriver.h"
#include "PdfPreviewer.h"
#include "PermitModules.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

// Printing from the permit windows: the details form's Print button (the card of the permit's
// type, with what the clerk typed posted first; none for a denied or revoked permit) and the main
// window's Reports menu (each list's dialog set up for it).
class TestPermitPrinting : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TPdfPreviewer> m_previewer;
    std::unique_ptr<TfrmPermitMain> m_main;
    std::unique_ptr<TfrmViewPermit> m_view;

    void addPermit(const QString& number, const QString& type, int status)
    {
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, FNAME, LNAME, "
                                    "NoExpiration) VALUES (?, ?, ?, ?, 'PAT', 'LEE', 0)"),
                     {NewUniqueKey(), number, type, status});
    }

    void open(const QString& permitNo)
    {
        TPermitModules::Create(QStringLiteral("CLERK"));
        m_main = std::make_unique<TfrmPermitMain>();
        QVERIFY(m_main->Started());
        ReopenDataSet(dtmPermits->qryViewPermit(), QStringLiteral("PermitNo"), permitNo);
        m_view = std::make_unique<TfrmViewPermit>(m_main.get());
        m_view->show();
    }
    QToolButton* print() const { return m_view->findChild<QToolButton*>(QStringLiteral("bbPrint")); }

private slots:
    void init()
    {
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_previewer = std::make_unique<TPdfPreviewer>();
        m_data = std::make_unique<TLoginTestData>();
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\n")),
                 qPrintable(m_data->Error()));
        m_data->AddOsUser(QStringLiteral("CLERK"), QStringLiteral("1001"), QStringLiteral("XY"),
                          TLoginTestData::PermitRights());
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY, RPTAGENCY_ABBREV, ADHDR, "
                                    "TCRPTSIZE) VALUES (?, 'Demo County Sheriff', 'XY', 'Adult Entertainer', '4x6')"),
                     {NewUniqueKey()});
        addPermit(QStringLiteral("XY26PMT000001"), QStringLiteral("AD"), 1);
        addPermit(QStringLiteral("XY26PMT000002"), QStringLiteral("TC"), 2);
        addPermit(QStringLiteral("AB26PMT000003"), QStringLiteral("WP"), 0);
    }
    void cleanup()
    {
        m_view.reset();
        m_main.reset();
        TPermitModules::Destroy();
        m_previewer.reset();
        m_prompts.reset();
        m_data.reset();
    }

    void printShowsTheCardWithWhatWasTyped()
    {
        open(QStringLiteral("XY26PMT000001"));
        QVERIFY(print()->isEnabled());
        TCvMSQuery* permit = dtmPermits->qryViewPermit();
        permit->Edit();
        permit->FieldByName(QStringLiteral("LNAME")).SetAsString(QStringLiteral("LEE-NEWMAN"));
        QTest::mouseClick(print(), Qt::LeftButton, {}, QPoint(5, print()->height() / 2));
        QCOMPARE(m_previewer->layouts, QStringList{QStringLiteral("rptADPermit")});
        QCOMPARE(permit->State(), TDataSetState::dsBrowse);
        const auto pdf = m_previewer->Last();
        QVERIFY(pdf->Find(QStringLiteral("LEE-NEWMAN, PAT")));
        QVERIFY(pdf->Find(QStringLiteral("Adult Entertainer")));
        // Without a photograph the card says so.
        QVERIFY(pdf->Find(QStringLiteral("not available")));

        // The menu's item prints the same card.
        m_view->actCardPermit->trigger();
        QCOMPARE(m_previewer->layouts.size(), 2);
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void aDeniedPermitCannotBePrinted()
    {
        open(QStringLiteral("XY26PMT000002"));
        QVERIFY(!print()->isEnabled());
    }

    void theReportsMenuOpensEachListsDialog()
    {
        TPermitModules::Create(QStringLiteral("CLERK"));
        m_main = std::make_unique<TfrmPermitMain>();
        QVERIFY(m_main->Started());
        TModalDriver driver;
        driver.Then([](QWidget* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Reports"));
            QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lblDateRange"))->text(),
                     QStringLiteral("Expiration Date Range"));
            QVERIFY(dialog->findChild<TCvDateEdit*>(QStringLiteral("dtBegin"))->isVisible());
            QVERIFY(!dialog->findChild<QComboBox*>(QStringLiteral("wwDBtblAllPermits"))->isVisible());
            dialog->findChild<QPushButton*>(QStringLiteral("bbPrint"))->click();
            dialog->findChild<QPushButton*>(QStringLiteral("bbCancel"))->click();
        });
        QVERIFY(m_main->PermitsbyExpirationDate1->isEnabled());
        m_main->PermitsbyExpirationDate1->trigger();
        QCOMPARE(m_previewer->layouts, QStringList{QStringLiteral("rptByExpDate")});

        QVERIFY(driver.Done());
        QVERIFY(driver.unexpected.isEmpty());

        // The same form again: a driver of its own sees it as a new showing.
        TModalDriver second;
        second.Then([](QWidget* dialog) {
            QVERIFY(dialog->findChild<QComboBox*>(QStringLiteral("wwDBtblAllPermits"))->isVisible());
            QVERIFY(!dialog->findChild<TCvDateEdit*>(QStringLiteral("dtBegin"))->isVisible());
            QVERIFY(dialog->findChild<QComboBox*>(QStringLiteral("wwDBtblAllPermits"))
                        ->findText(QStringLiteral("LEE, PAT")) >= 0);
            dialog->findChild<QPushButton*>(QStringLiteral("bbCancel"))->click();
        });
        m_main->P1->trigger();
        QVERIFY(second.Done());
        QVERIFY(second.unexpected.isEmpty());
    }

    void anAgencyWithoutConfigurationIsTold()
    {
        open(QStringLiteral("AB26PMT000003"));
        QVERIFY(print()->isEnabled());
        QTest::mouseClick(print(), Qt::LeftButton, {}, QPoint(5, print()->height() / 2));
        QVERIFY(m_previewer->layouts.isEmpty());
        QCOMPARE(m_prompts->Texts(),
                 QStringList{QStringLiteral("No permit configuration has been set up for this agency [AB]! \r\n"
                                            "Please set up configuration before printing.")});
    }
};

PR_TEST_MAIN(TestPermitPrinting)
#include "tst_db_permitprinting.moc"
