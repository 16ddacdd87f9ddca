/*
 * Drives the permit windows as a clerk would, over a login database built afresh for each test,
 * and checks what reaches the PDF previewer and the scripted prompts. init creates the database
 * with one XY configuration row and five permits of different types, statuses and agencies. Each
 * test then opens one permit in the details form, or starts the main window, and presses Print or
 * a menu item. Configuration is changed through the test's own connection after the form is open,
 * so a card that shows the change proves it was read when Print was pressed. cleanup tears down
 * the form and modules before the fixtures they use.
 */
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvMSAccess.h"
#include "CvUniqueID.h"
#include "DateTyping.h"
#include "DetailsFormFixture.h"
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

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

// Printing from the permit windows: the details form's Print button (the card of the permit's
// type, with what the clerk typed posted first; none for a denied or revoked permit; the agency's
// configuration as it stands, whoever saved it since the program started) and the main window's
// Reports menu (each list's dialog set up for it).
class TestPermitPrinting : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    // The tests read messages and Texts() here to learn which prompts the clerk was shown; an
    // empty list means none was raised.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // layouts holds the names of the reports printed, in order, and Last() reads back the newest
    // PDF for its text, pages and pictures.
    std::unique_ptr<TPdfPreviewer> m_previewer;
    // Starts the main window, opens permits in the details form and finds the form's child widgets
    // by object name.
    std::unique_ptr<TDetailsFormFixture> m_details;

    // Inserts a bare permit held by PAT LEE with NoExpiration 0; only the number, type and status
    // vary. The AB-numbered permit is the one whose refusal names agency [AB].
    void addPermit(const QString& number, const QString& type, int status)
    {
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, FNAME, LNAME, "
                                    "NoExpiration) VALUES (?, ?, ?, ?, 'PAT', 'LEE', 0)"),
                     {NewUniqueKey(), number, type, status});
    }

    // Shows the permit in the details form logged in as CLERK, then checks that the main window
    // really started.
    void open(const QString& permitNo)
    {
        m_details->Show(QStringLiteral("CLERK"), permitNo);
        QVERIFY(m_details->Main()->Started());
    }
    QToolButton* print() const { return m_details->Child<QToolButton>("bbPrint"); }
    // Presses five pixels in from the left edge, halfway down, so the click lands on the button
    // face rather than on a menu arrow at the right.
    void clickPrint() const { QTest::mouseClick(print(), Qt::LeftButton, {}, QPoint(5, print()->height() / 2)); }
    // What another workstation saves: the test's own connection.
    void configure(const QString& column, const QVariant& value)
    {
        // The column name is pasted into the SQL while the value is bound, so column must be a
        // real PERMITCONFIG column; configure("CHHDR", ...) rewrites XY's handgun header.
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("UPDATE PERMITCONFIG SET %1 = ? WHERE RPTAGENCY_ABBREV = 'XY'").arg(column),
                     {value});
    }

private slots:
    // Runs before every test, so each test starts from a new database holding the same five
    // permits, with no prompts or printouts left over.
    void init()
    {
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_previewer = std::make_unique<TPdfPreviewer>();
        m_data = std::make_unique<TLoginTestData>();
        m_details = std::make_unique<TDetailsFormFixture>();
        // The settings text turns on Windows authentication, which is why CLERK is added below as
        // an operating-system user of agency XY with permit rights.
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\n")),
                 qPrintable(m_data->Error()));
        m_data->AddOsUser(QStringLiteral("CLERK"), QStringLiteral("1001"), QStringLiteral("XY"),
                          TLoginTestData::PermitRights());
        // Only the agency names, the adult entertainer header and a 4x6 taxicab size are set;
        // every other configuration column starts null, so the picture row below counts only the
        // one image it adds.
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY, RPTAGENCY_ABBREV, ADHDR, "
                                    "TCRPTSIZE) VALUES (?, 'Demo County Sheriff', 'XY', 'Adult Entertainer', '4x6')"),
                     {NewUniqueKey()});
        // Permit 1 is an approved adult entertainer permit, 2 the denied taxicab permit, 3 belongs
        // to agency AB, which has no configuration, 4 is an approved handgun permit and 5 an
        // approved taxicab permit.
        addPermit(QStringLiteral("XY26PMT000001"), QStringLiteral("AD"), 1);
        addPermit(QStringLiteral("XY26PMT000002"), QStringLiteral("TC"), 2);
        addPermit(QStringLiteral("AB26PMT000003"), QStringLiteral("WP"), 0);
        addPermit(QStringLiteral("XY26PMT000004"), QStringLiteral("CH"), 1);
        addPermit(QStringLiteral("XY26PMT000005"), QStringLiteral("TC"), 1);
    }
    void cleanup()
    {
        // The form goes first, then the permit modules it reads, and the database last, so nothing
        // is destroyed while something else still uses it.
        m_details.reset();
        TPermitModules::Destroy();
        m_previewer.reset();
        m_prompts.reset();
        m_data.reset();
    }

    // The clerk's unposted edit of the last name must reach the card: Print posts the view query
    // first, which is why its state is back to browse and the card reads LEE-NEWMAN.
    void printShowsTheCardWithWhatWasTyped()
    {
        open(QStringLiteral("XY26PMT000001"));
        QVERIFY(print()->isEnabled());
        // dtmPermits is the module global that the details form shares, so this edits the very
        // record on screen.
        TCvMSQuery* permit = dtmPermits->qryViewPermit();
        permit->Edit();
        permit->FieldByName(QStringLiteral("LNAME")).SetAsString(QStringLiteral("LEE-NEWMAN"));
        clickPrint();
        QCOMPARE(m_previewer->layouts, QStringList{QStringLiteral("rptADPermit")});
        QCOMPARE(permit->State(), TDataSetState::dsBrowse);
        const auto pdf = m_previewer->Last();
        // The card prints the holder as LAST, FIRST.
        QVERIFY(pdf->Find(QStringLiteral("LEE-NEWMAN, PAT")));
        QVERIFY(pdf->Find(QStringLiteral("Adult Entertainer")));
        // Without a photograph the card says so.
        QVERIFY(pdf->Find(QStringLiteral("not available")));

        // The menu's item prints the same card.
        m_details->Form()->actCardPermit->trigger();
        // A second layout entry shows that the menu action printed again, and neither print raised
        // a prompt.
        QCOMPARE(m_previewer->layouts.size(), 2);
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // Status 2 is the denied case: Print is already disabled when the form appears, so there is
    // nothing to click.
    void aDeniedPermitCannotBePrinted()
    {
        open(QStringLiteral("XY26PMT000002"));
        QVERIFY(!print()->isEnabled());
    }

    // The dialog is modal, so its checks are queued on a driver before the menu item is triggered;
    // the callback runs while the dialog is showing, prints once and then cancels so that
    // trigger() can return.
    void theReportsMenuOpensEachListsDialog()
    {
        m_details->Start(QStringLiteral("CLERK"));
        TfrmPermitMain* main = m_details->Main();
        QVERIFY(main->Started());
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
        // Triggering the action shows the dialog and, through the callback, prints the expiration
        // list.
        QVERIFY(main->PermitsbyExpirationDate1->isEnabled());
        main->PermitsbyExpirationDate1->trigger();
        QCOMPARE(m_previewer->layouts, QStringList{QStringLiteral("rptByExpDate")});

        // Done and unexpected confirm that the queued callback ran and that no other dialog turned
        // up.
        QVERIFY(driver.Done());
        QVERIFY(driver.unexpected.isEmpty());

        // The same form again: a driver of its own sees it as a new showing.
        TModalDriver second;
        second.Then([](QWidget* dialog) {
            // The individual list swaps the date range for the holder combo, which must offer the
            // name that every permit here shares.
            QVERIFY(dialog->findChild<QComboBox*>(QStringLiteral("wwDBtblAllPermits"))->isVisible());
            QVERIFY(!dialog->findChild<TCvDateEdit*>(QStringLiteral("dtBegin"))->isVisible());
            QVERIFY(dialog->findChild<QComboBox*>(QStringLiteral("wwDBtblAllPermits"))
                        ->findText(QStringLiteral("LEE, PAT")) >= 0);
            dialog->findChild<QPushButton*>(QStringLiteral("bbCancel"))->click();
        });
        main->P1->trigger();
        QVERIFY(second.Done());
        QVERIFY(second.unexpected.isEmpty());
    }

    // Print stays enabled for this permit; the refusal comes only when it is pressed, as a prompt
    // naming agency AB, and nothing is printed.
    void anAgencyWithoutConfigurationIsTold()
    {
        open(QStringLiteral("AB26PMT000003"));
        QVERIFY(print()->isEnabled());
        clickPrint();
        QVERIFY(m_previewer->layouts.isEmpty());
        QCOMPARE(m_prompts->Texts(),
                 QStringList{QStringLiteral("No permit configuration has been set up for this agency [AB]! \r\n"
                                            "Please set up configuration before printing.")});
    }

    // A card prints the agency's configuration as it stands when Print is pressed: what an
    // administrator saved on another workstation after this program and its form opened.
    void theCardPrintsTheConfigurationSavedSince_data()
    {
        // Each row changes one configuration column after the form has opened and states what the
        // card must then show: a text, a layout or a number of pictures.
        QTest::addColumn<QString>("permitNo");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("text"); // printed on the card; empty: none looked for
        QTest::addColumn<int>("pictures");
        // A 40 by 30 JPEG logo built in memory for the image row.
        QImage logo(40, 30, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "JPG");
        // The header is typed in mixed case but looked for in capitals, since the card prints it
        // that way.
        QTest::newRow("header") << "XY26PMT000004"
                                << "CHHDR" << QVariant(QStringLiteral("Harbor County CH Permit")) << "rptCHPermit"
                                << "HARBOR COUNTY CH PERMIT" << 0;
        QTest::newRow("message") << "XY26PMT000004"
                                 << "CHMessage" << QVariant(QStringLiteral("Carry it concealed")) << "rptCHPermit"
                                 << "concealed" << 0;
        // The configuration set up in init has no pictures, so once AgencyImage is set the card
        // holds exactly one.
        QTest::newRow("image") << "XY26PMT000004"
                               << "AgencyImage" << QVariant(jpeg) << "rptCHPermit" << QString() << 1;
        // Permit 5 is a taxicab permit, and moving XY's size from 4x6 to 3.5x2 must switch it to
        // the small layout.
        QTest::newRow("size") << "XY26PMT000005"
                              << "TCRPTSIZE" << QVariant(QStringLiteral("3.5x2")) << "rptTCSmallPermit" << QString()
                              << 0;
    }
    void theCardPrintsTheConfigurationSavedSince()
    {
        QFETCH(QString, permitNo);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        // The form opens before the change is saved, so it cannot have loaded the new value up
        // front.
        open(permitNo);
        configure(column, value);
        clickPrint();
        // On failure, the prompts raised are joined with bars into the failure message.
        QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->Texts().join(QLatin1Char('|'))));
        QTEST(m_previewer->layouts.value(0), "layout");
        const auto pdf = m_previewer->Last();
        // An empty text needs no search; otherwise each page is searched until one holds it.
        bool printed = text.isEmpty();
        for (int page = 0; page < pdf->PageCount(); ++page) // the CH card's message is on its back
            printed = printed || pdf->Find(text, page);
        QVERIFY2(printed, qPrintable(text));
        QTEST(int(pdf->Images().size()), "pictures");
    }

    // An agency an administrator configures while a clerk's program runs (a new installation's
    // first Configuration): the clerk told there is none finds it in the next permit he opens, with
    // its active collection locations, and prints its card.
    void aConfigurationMadeSinceIsFound()
    {
        // With no configuration row at all, the first Print must refuse with the message naming
        // XY.
        m_data->Exec(QStringLiteral("PERMITS"), QStringLiteral("DELETE FROM PERMITCONFIG"));
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000004"));
        clickPrint();
        QCOMPARE(m_prompts->Texts(),
                 QStringList{QStringLiteral("No permit configuration has been set up for this agency [XY]! \r\n"
                                            "Please set up configuration before printing.")});

        const QString configKey = NewUniqueKey();
        // The new configuration carries a handgun header and two locations linked to its key
        // through FK_Agency, one included and one not.
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY, RPTAGENCY_ABBREV, CHHDR) "
                                    "VALUES (?, 'Harbor County', 'XY', 'Harbor County CH Permit')"),
                     {configKey});
        for (const auto& [location, include] : {std::pair{"HARBOR DESK", 1}, std::pair{"OLD DOCK", 0}})
            m_data->Exec(QStringLiteral("PERMITS"),
                         QStringLiteral("INSERT INTO Permit_Locations (UniqueKey, FK_Agency, Location, Include) "
                                        "VALUES (?, ?, ?, ?)"),
                         {NewUniqueKey(), configKey, QLatin1String(location), include});

        // A fresh form must find the configuration made since, where the first form found none.
        m_details->CloseAndReopen(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000004"));
        auto* location = m_details->Child<QComboBox>("dbcbLocation");
        location->setFocus();
        QStringList offered;
        for (int i = 0; i < location->count(); ++i)
            offered.append(location->itemText(i));
        // The combo offers an empty entry and the included location only; OLD DOCK, with Include
        // 0, is left out.
        QCOMPARE(offered, QStringList({QString(), QStringLiteral("HARBOR DESK")}));

        clickPrint();
        // Still the single earlier message: this Print raised none and printed the handgun card
        // with the new header.
        QCOMPARE(m_prompts->messages.size(), 1);
        QCOMPARE(m_previewer->layouts, QStringList{QStringLiteral("rptCHPermit")});
        QVERIFY(m_previewer->Last()->Find(QStringLiteral("HARBOR COUNTY CH PERMIT")));
    }

    // The configuration window closed by its close box leaves its edit pending: reading the
    // configuration again neither drops it nor fails on it, and the card posts and prints it.
    void aPendingConfigurationEditIsKept()
    {
        // The configuration table is edited in the module without posting, which is the state the
        // configuration window's close box leaves it in.
        m_details->Start(QStringLiteral("CLERK"));
        TCvMSTable* config = dtmPermits->tblConfig();
        QVERIFY(config->Locate(QStringLiteral("RPTAGENCY_ABBREV"), QStringLiteral("XY")));
        config->Edit();
        config->FieldByName(QStringLiteral("CHHDR")).SetAsString(QStringLiteral("Typed CH Header"));
        // Opening a permit reads the configuration again; the checks below show that the pending
        // edit and its typed value survive this.
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000004"));
        QCOMPARE(config->State(), TDataSetState::dsEdit);
        QCOMPARE(config->FieldByName(QStringLiteral("CHHDR")).AsString(), QStringLiteral("Typed CH Header"));

        // Print posts the pending edit: the card shows the typed header in capitals and the
        // database now holds it.
        clickPrint();
        QVERIFY(m_previewer->Last()->Find(QStringLiteral("TYPED CH HEADER")));
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("PERMITS"),
                              QStringLiteral("SELECT CHHDR FROM PERMITCONFIG WHERE RPTAGENCY_ABBREV = 'XY'"))
                     .toString(),
                 QStringLiteral("Typed CH Header"));
    }
};

PR_TEST_MAIN(TestPermitPrinting)
#include "tst_db_permitprinting.moc"
