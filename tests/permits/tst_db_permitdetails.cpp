/*
 * Drives the permit details form offscreen through TDetailsFormFixture, against a database that
 * init fills for each test. init adds three users with different rights and employees, including
 * one hidden and one apparatus. It also adds payment types and a style, two agency configurations
 * with their locations, colours, name and business index entries, one permit of each type, one
 * linked permit, and one permit of another agency. Tests open a permit for a user and work the
 * controls. They then check the form, the dtmPermits datasets, and the columns read straight back
 * with SQL. pickWith replaces both index pickers with a recorder returning a chosen number, and
 * cleanup puts the real pickers back before the fixture and data go.
 */
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvSqlConnector.h"
#include "CvSqlDialect.h"
#include "CvUniqueID.h"
#include "DateTyping.h"
#include "DetailsFormFixture.h"
#include "dmPermits.h"
#include "fmPermitMain.h"
#include "fmViewPermit.h"
#include "LoginTestData.h"
#include "ModalDriver.h"
#include "PermitFee.h"
#include "PermitIndexPickers.h"
#include "PermitStatusRules.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <functional>

// The permit details form's fields offscreen: the type panels, the lists and their filters, the
// fee and payment-type rules, the links to the name and business indexes, and what is saved when
// the form closes.
class TestPermitDetails : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    // Queued answers and recorded texts of every message the form raises.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    // Opens, closes and reopens the details form for a user and permit number, and finds its
    // controls.
    std::unique_ptr<TDetailsFormFixture> m_details;
    // Key of the CHECK payment type, the one that asks for a check number.
    QString m_checkKey;
    // Key of the CASH payment type; choosing CASH by typing must store this key.
    QString m_cashKey;
    // One entry per picker call: the current number, the user, the program and "unload" or empty,
    // joined with '|'. For example, "|CLERK|Permits|" is a link with no current number.
    QStringList m_pickerCalls;

    // Inserts a permit with status 0 and an expiry, plus any extra columns, and returns its key.
    // The column list and an equal count of "?" placeholders are built together. For example, two
    // extra columns give seven names and seven placeholders.
    QString addPermit(const QString& number, const QString& type, const QVariantMap& columns = {})
    {
        const QString key = NewUniqueKey();
        QStringList names{QStringLiteral("UNIQUEKEY"), QStringLiteral("PERMITNO"), QStringLiteral("PERMITTYPE"),
                          QStringLiteral("PERMITSTATUS"), QStringLiteral("NoExpiration")};
        // Values in the same order as names, so extra columns line up with their placeholders.
        QVariantList values{key, number, type, 0, 0};
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            names.append(it.key());
            values.append(it.value());
        }
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO PERMITS (%1) VALUES (%2)")
                         .arg(names.join(QStringLiteral(", ")),
                              QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                     values);
        // Adding a permit writes its detail row at once, except for a weapon purchase.
        const QHash<QString, QString> tables{{QStringLiteral("AD"), QStringLiteral("ADULTENT")},
                                             {QStringLiteral("BI"), QStringLiteral("BICYCLES")},
                                             {QStringLiteral("CH"), QStringLiteral("CONCEALED")},
                                             {QStringLiteral("TC"), QStringLiteral("TAXICABS")}};
        // WP is not in the table map, so a weapon purchase starts with no WEAPONS row; the
        // business link test counts the row the link creates.
        if (tables.contains(type))
            m_data->Exec(QStringLiteral("PERMITS"),
                         QStringLiteral("INSERT INTO %1 (UNIQUEKEY, PermitNo, PermitKey) VALUES (?, ?, ?)")
                             .arg(tables.value(type)),
                         {NewUniqueKey(), number, key});
        // Callers that need the key only to tie rows together use this return value.
        return key;
    }

    // Reads one column of the row in table whose PERMITNO matches, straight from the database. The
    // table and column names are spliced into the SQL; the number is bound as a parameter.
    QVariant stored(const QString& table, const QString& permitNo, const QString& column)
    {
        return m_data->Scalar(QStringLiteral("PERMITS"),
                              QStringLiteral("SELECT %1 FROM %2 WHERE PERMITNO = :No").arg(column, table), {permitNo});
    }

    // Chooses the entry showing text, as a click in the dropped-down list does.
    static void choose(QComboBox* combo, const QString& text)
    {
        // A missing entry fails with its text; QVERIFY2 in a helper returns only from the helper.
        const int index = combo->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's
        // click would raise it.
        emit combo->activated(index);
    }

    // Lists every entry, including the leading blank one the lists carry.
    static QStringList entries(QComboBox* combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
        return texts;
    }

    // Types into the fee box and leaves it.
    void enterFee(const QString& text)
    {
        // The fee box is an editable combo; its line edit is typed into, and leaving the box runs
        // the fee check.
        auto* fee = m_details->Child<QComboBox>("dbcbFee");
        fee->setFocus();
        fee->lineEdit()->selectAll();
        // keyClicks with empty text would type nothing, so Backspace deletes the selection
        // instead, emptying the box.
        if (text.isEmpty())
            QTest::keyClick(fee->lineEdit(), Qt::Key_Backspace);
        else
            QTest::keyClicks(fee->lineEdit(), text);
        // Moving the focus to another field is the leave that triggers the check.
        m_details->Child<QLineEdit>("dbeStateNo")->setFocus();
    }

    // Replaces both pickers with one that records each call and returns number, whatever it is
    // asked. An empty, blank or unknown number is how the tests stand in for a cancel or a bad
    // pick.
    void pickWith(const QString& number)
    {
        m_pickerCalls.clear();
        // The lambda captures number by value, since it is called long after pickWith returns.
        const TPermitIndexPickers::TPicker picker = [this, number](const QString& current, const QString& user,
                                                                   const QString& program, bool unload) {
            m_pickerCalls.append(
                QStringList{current, user, program, unload ? QStringLiteral("unload") : QString()}.join(
                    QLatin1Char('|')));
            return number;
        };
        // Names() and Businesses() hand back the stored pickers by reference, so assigning
        // replaces them until cleanup calls Reset.
        TPermitIndexPickers::Names() = picker;
        TPermitIndexPickers::Businesses() = picker;
    }

private slots:
    void init()
    {
        // The fixture is created first and reset first in cleanup, so forms close while the
        // database still exists.
        m_details = std::make_unique<TDetailsFormFixture>();
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        // Windows authentication, with access limited to each user's own agency; the error text is
        // shown if creation fails.
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=0\n")),
                 qPrintable(m_data->Error()));
        // CLERK has every base right and may delete name links.
        QHash<QString, QString> rights = TLoginTestData::PermitRights();
        rights.insert(QStringLiteral("DeleteMNILink"), QStringLiteral("FA"));
        m_data->AddOsUser(QStringLiteral("CLERK"), QStringLiteral("1001"), QStringLiteral("XY"), rights);
        // The same hash is reused: NODEL differs from CLERK only in not being allowed to delete
        // name links.
        rights.insert(QStringLiteral("DeleteMNILink"), QStringLiteral("XX"));
        m_data->AddOsUser(QStringLiteral("NODEL"), QStringLiteral("1002"), QStringLiteral("XY"), rights);
        // LIMITED may delete links but has adult entertainment and taxicab at LA, which opens
        // those permits view-only.
        rights.insert(QStringLiteral("DeleteMNILink"), QStringLiteral("FA"));
        rights.insert(QStringLiteral("ADULTENTERTAIN"), QStringLiteral("LA"));
        rights.insert(QStringLiteral("TAXICAB"), QStringLiteral("LA"));
        m_data->AddOsUser(QStringLiteral("LIMITED"), QStringLiteral("1003"), QStringLiteral("XY"), rights);

        // Employees: one hidden and one apparatus beside the users'.
        for (const auto& [perNo, name, hide, apparatus] :
             {std::tuple{"2001", "HIDDEN, HAL", 1, 0}, std::tuple{"2002", "ENGINE 12", 0, 1}})
            m_data->Exec(QStringLiteral("EMPMAST"),
                         QStringLiteral(
                             "INSERT INTO EMPMAST (UniqueKey, PERNO, NAME, HIDE, ISAPPARATUS) VALUES (?, ?, ?, ?, ?)"),
                         {NewUniqueKey(), QLatin1String(perNo), QLatin1String(name), hide, apparatus});

        // Three payment types: CHECK asks for a check number, CASH does not, and VOUCHER is not
        // included. The lists therefore offer blank, CASH and CHECK.
        m_checkKey = NewUniqueKey();
        m_cashKey = NewUniqueKey();
        for (const auto& [key, description, check, include] :
             {std::tuple{m_checkKey, "CHECK", 1, 1}, std::tuple{m_cashKey, "CASH", 0, 1},
              std::tuple{NewUniqueKey(), "VOUCHER", 1, 0}})
            m_data->Exec(
                QStringLiteral("PERMITS"),
                QStringLiteral("INSERT INTO Permit_PaymentType (UniqueKey, Description, UseCheckNumber, Include) "
                               "VALUES (?, ?, ?, ?)"),
                {key, QLatin1String(description), check, include});
        // The one permit style the style list offers before another workstation adds one.
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral("INSERT INTO PermitPaymentStyle (UniqueKey, Description) VALUES (?, 'WALLET CARD')"),
            {NewUniqueKey()});
        // XY is the users' agency and ZZ another one.
        const QString xyConfig = NewUniqueKey();
        const QString zzConfig = NewUniqueKey();
        for (const auto& [key, abbrev] : {std::pair{xyConfig, "XY"}, std::pair{zzConfig, "ZZ"}})
            m_data->Exec(QStringLiteral("PERMITS"),
                         QStringLiteral("INSERT INTO PERMITCONFIG (UNIQUEKEY, RPTAGENCY_ABBREV) VALUES (?, ?)"),
                         {key, QLatin1String(abbrev)});
        // XY has one included location, one excluded, and one with a NULL Include; ZZ has one of
        // its own. Only FRONT DESK is offered to an XY permit while the box has focus.
        for (const auto& [config, location, include] :
             {std::tuple{xyConfig, "FRONT DESK", QVariant(1)}, std::tuple{xyConfig, "OLD ANNEX", QVariant(0)},
              std::tuple{xyConfig, "NEVER TICKED", QVariant()}, std::tuple{zzConfig, "ELSEWHERE", QVariant(1)}})
            m_data->Exec(
                QStringLiteral("PERMITS"),
                QStringLiteral(
                    "INSERT INTO Permit_Locations (UniqueKey, FK_Agency, Location, Include) VALUES (?, ?, ?, ?)"),
                {NewUniqueKey(), config, QLatin1String(location), include});
        // Vehicle colours live in the CFG catalogue; the bicycle frame colour list reads them.
        for (const auto& [code, colour] : {std::pair{"BLK", "BLACK"}, std::pair{"RED", "RED"}})
            m_data->Exec(QStringLiteral("CFG"),
                         QStringLiteral("INSERT INTO VEHCLR (UniqueKey, CODE, DESCRIPT) VALUES (?, ?, ?)"),
                         {NewUniqueKey(), QLatin1String(code), QLatin1String(colour)});

        // A person with an address and an active warrant, one without either, and a business.
        m_data->Exec(
            QStringLiteral("MNI"),
            QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, MNAME, TITLE) VALUES (?, ?, ?, ?, ?, ?)"),
            {NewUniqueKey(), QStringLiteral("M100"), QStringLiteral("  ROSS "), QStringLiteral("BETTY "),
             QStringLiteral("ANN"), QStringLiteral("JR ")});
        m_data->Exec(QStringLiteral("MNI"),
                     QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME) VALUES (?, ?, ?, ?)"),
                     {NewUniqueKey(), QStringLiteral("M200"), QStringLiteral("NOMAD"), QStringLiteral("NED")});
        // The phone row is tied to M100 and to the address row through FKPHONENUM; the trailing
        // space is trimmed when linking.
        const QString phoneKey = NewUniqueKey();
        m_data->Exec(QStringLiteral("MNI"),
                     QStringLiteral("INSERT INTO MNI_PHONE (UNIQUEKEY, MNINO, PHONE) VALUES (?, 'M100', ?)"),
                     {phoneKey, QStringLiteral("555-0199 ")});
        // The current address, with padded house number, direction and street, and the coordinates
        // 32.5 and -96.25 that linking copies.
        m_data->Exec(
            QStringLiteral("MNI"),
            QStringLiteral("INSERT INTO MNI_ADD (UNIQUEKEY, ECSOID, HOUSENU, QUAD, STREET, HOUSESU, CITY, STATE, ZIP, "
                           "COUNTY, FKPHONENUM, LATITUDE, LONGITUDE, CURRENTADD) "
                           "VALUES (?, 'M100', ' 12', 'N ', 'ELM ST ', '4B', 'SPRINGFIELD', 'TX', '75001', 'DEMO', ?, "
                           "32.5, -96.25, 1)"),
            {NewUniqueKey(), phoneKey});
        // With this arrest row, M100 shows the active-wants label.
        m_data->Exec(
            QStringLiteral("ARREST"),
            QStringLiteral("INSERT INTO ARR_PER (UNIQUEKEY, ARRESTNO, ECSOID, SHOWCODE) VALUES (?, 'A1', 'M100', 'S')"),
            {NewUniqueKey()});
        // With this arrest row of another code, M200 shows no label.
        m_data->Exec(
            QStringLiteral("ARREST"),
            QStringLiteral("INSERT INTO ARR_PER (UNIQUEKEY, ARRESTNO, ECSOID, SHOWCODE) VALUES (?, 'A2', 'M200', 'O')"),
            {NewUniqueKey()});
        // The business every business link picks.
        m_data->Exec(QStringLiteral("MBI"),
                     QStringLiteral("INSERT INTO MBI (UNIQUEKEY, ECSOBID, BUSINESS) VALUES (?, ?, ?)"),
                     {NewUniqueKey(), QStringLiteral("B001"), QStringLiteral("YELLOW CAB CO.")});

        // One plain permit per type, numbered XY26PMT0000 plus the type code, for example
        // XY26PMT0000TC.
        for (const char* type : {"AD", "BI", "CH", "TC", "WP"})
            addPermit(QStringLiteral("XY26PMT0000") + QLatin1String(type), QLatin1String(type));
        // An adult entertainment permit already linked to M100. It also stores CHECK as its
        // payment type, check number 1234, fee 0.29, and the hidden employee 2001 as clerk.
        addPermit(QStringLiteral("XY26PMT000LNK"), QStringLiteral("AD"),
                  {{QStringLiteral("MNINO"), QStringLiteral("M100")},
                   {QStringLiteral("LNAME"), QStringLiteral("ROSS")},
                   {QStringLiteral("FNAME"), QStringLiteral("BETTY")},
                   {QStringLiteral("City"), QStringLiteral("SPRINGFIELD")},
                   {QStringLiteral("Latitude"), 32.5},
                   {QStringLiteral("PaymentType"), m_checkKey},
                   {QStringLiteral("CheckNumber"), QStringLiteral("1234")},
                   {QStringLiteral("Fee"), 0.29},
                   {QStringLiteral("CLERK"), QStringLiteral("2001")}});
        // A permit numbered for another agency; CLERK gets none of the name actions on it.
        addPermit(QStringLiteral("QQ26PMT000001"), QStringLiteral("CH"));
    }

    void cleanup()
    {
        // The real pickers are restored first, so no form can call a lambda holding this object
        // after the test ends.
        TPermitIndexPickers::Reset();
        // The fixture closes its forms before the database they read is released.
        m_details.reset();
        m_data.reset();
        m_prompts.reset();
    }

    // The fee box on leaving: an amount is stored as typed; one below zero, past cents or no amount
    // at all is refused with a message and stays, with the focus, to be mended (the form does not
    // close over it), and the stored fee stays.
    void feeIsCheckedWhenLeft_data()
    {
        QTest::addColumn<QString>("permitNo");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("fee");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("refused");
        // The CH permit has no fee stored.
        const QString noFee = QStringLiteral("XY26PMT0000CH");
        const QString cents = QStringLiteral("XY26PMT000LNK"); // 0.29
        // The text the linked permit's 0.29 is compared as.
        const QVariant stays = QVariant(QStringLiteral("0.29"));
        // "12.34" and "$25" are accepted and stored as 12.34 and 25, leaving the row edited.
        // "0.290" equals the stored fee, so nothing is edited. Emptying a stored fee edits it to
        // null. The four refused inputs leave 0.29.
        QTest::newRow("cents") << noFee << "12.34" << QVariant(QStringLiteral("12.34")) << true << false;
        QTest::newRow("whole, dollar sign") << noFee << "$25" << QVariant(QStringLiteral("25")) << true << false;
        QTest::newRow("the stored fee again") << cents << "0.290" << stays << false << false;
        QTest::newRow("empty stays empty") << noFee << "" << QVariant() << false << false;
        QTest::newRow("emptied") << cents << "" << QVariant() << true << false;
        QTest::newRow("three decimals") << cents << "12.345" << stays << false << true;
        QTest::newRow("negative") << cents << "-12.34" << stays << false << true;
        QTest::newRow("negative, three decimals") << cents << "-12.345" << stays << false << true;
        QTest::newRow("no amount") << cents << "TEN" << stays << false << true;
    }
    // Types into the fee box and leaves it, then checks the message, the edit state and the box
    // text. It closes the form, mending first when refused, and compares the stored fee.
    void feeIsCheckedWhenLeft()
    {
        QFETCH(QString, permitNo);
        QFETCH(QString, typed);
        QFETCH(QVariant, fee);
        QFETCH(bool, edited);
        QFETCH(bool, refused);
        m_details->Open(QStringLiteral("CLERK"), permitNo);
        enterFee(typed);
        // A refusal quotes the typed text; any other input raises no message.
        QCOMPARE(m_prompts->Texts(),
                 refused
                     ? QStringList{QStringLiteral("'%1' is not a valid fee. Enter an amount such as 25.00.").arg(typed)}
                     : QStringList());
        QCOMPARE(dtmPermits->qryViewPermit()->State() == TDataSetState::dsEdit, edited);
        auto* box = m_details->Child<QComboBox>("dbcbFee");
        // FromValue turns a stored or expected value into fee text and DisplayText formats it for
        // the box, so the box is compared with what the form would show.
        const std::optional<QString> shown = TPermitFee::FromValue(fee);
        const QString storedText = shown ? TPermitFee::DisplayText(*shown) : QString();
        // A refused fee keeps its text and the focus, and also stops the form closing: the close
        // raises the message a second time.
        if (refused) {
            QCOMPARE(box->currentText(), typed);
            QVERIFY(box->hasFocus());
            QVERIFY(!m_details->Form()->close());
            QCOMPARE(m_prompts->Texts().size(), 2);
            QCOMPARE(box->currentText(), typed);
            // Putting the shown fee back mends the box so the close below goes through.
            box->setEditText(storedText); // mended
        } else {
            QCOMPARE(box->currentText(), storedText);
        }
        QVERIFY(m_details->Form()->close());
        const std::optional<QString> saved =
            TPermitFee::FromValue(stored(QStringLiteral("PERMITS"), permitNo, QStringLiteral("Fee")));
        // An empty or null fee compares as an invalid QVariant on both sides.
        QCOMPARE(saved ? QVariant(*saved) : QVariant(), fee);
    }

    // The other amount boxes refuse a negative amount as the fee box does: the minus is kept, leaving
    // the box or saving is refused with the message, and nothing is stored until it is mended.
    void aNegativeAmountIsRefused_data()
    {
        QTest::addColumn<QString>("permitNo");
        // An empty panel means the amount is in the reprint dialog opened by btnCreateReprint.
        QTest::addColumn<QString>("panel"); // none: the reprint dialog
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("reprint fee") << "XY26PMT0000CH"
                                     << ""
                                     << "edtFee"
                                     << "Reprints"
                                     << "Fee";
        QTest::newRow("taxicab application fee") << "XY26PMT0000TC"
                                                 << "pnlTaxiCabs"
                                                 << "dbeApplyFee"
                                                 << "TAXICABS"
                                                 << "ApplyFee";
        QTest::newRow("bicycle registration fee") << "XY26PMT0000BI"
                                                  << "pnlBicyclePermit"
                                                  << "dbeRegisterFee"
                                                  << "BICYCLES"
                                                  << "RegisterFee";
    }
    // Checks the three other amount boxes against "-3": refused on leaving, and refused on saving
    // with a second message, with nothing stored. Then "3" is accepted, shown as "3.00", and
    // saved.
    void aNegativeAmountIsRefused()
    {
        QFETCH(QString, permitNo);
        QFETCH(QString, panel);
        QFETCH(QString, box);
        QFETCH(QString, table);
        QFETCH(QString, column);
        m_details->Open(QStringLiteral("CLERK"), permitNo);
        // The same text as the fee box's refusal, quoting the "-3" typed.
        const QString refusal = QStringLiteral("'-3' is not a valid fee. Enter an amount such as 25.00.");
        // Types the amount and leaves the box; a refused one keeps its text and the focus.
        const auto enter = [](QLineEdit* amount, QWidget* next, const QString& typed) {
            amount->setFocus();
            QTRY_VERIFY(amount->hasFocus());
            amount->selectAll();
            QTest::keyClicks(amount, typed);
            QCOMPARE(amount->text(), typed);
            next->setFocus();
        };
        // Saving is refused too, and nothing is stored, until the amount is mended.
        const auto refusedThenMended = [&](QLineEdit* amount, QWidget* next, const std::function<bool()>& save,
                                           const std::function<bool()>& nothingStored) {
            enter(amount, next, QStringLiteral("-3"));
            QCOMPARE(m_prompts->Texts(), QStringList{refusal});
            QVERIFY(amount->hasFocus());
            QCOMPARE(amount->text(), QStringLiteral("-3"));
            QVERIFY(!save());
            QCOMPARE(m_prompts->Texts(), QStringList({refusal, refusal}));
            QVERIFY(nothingStored());
            enter(amount, next, QStringLiteral("3"));
            // The accepted amount is reformatted with cents when the box is left.
            QCOMPARE(amount->text(), QStringLiteral("3.00"));
            QVERIFY(save());
        };
        if (panel.isEmpty()) {
            // MAX over an empty Reprints table is NULL, which stands for nothing stored yet.
            const auto reprintFee = [this] {
                return m_data->Scalar(QStringLiteral("PERMITS"), QStringLiteral("SELECT MAX(Fee) FROM Reprints"));
            };
            // The whole exchange runs inside the dialog's modal loop, started by the click below.
            TModalDriver driver;
            driver.Then([&](QWidget* dialog) {
                // Focus moves, and the box is left, only in the active window.
                dialog->activateWindow();
                // The window must be active before the focus moves that leaving the box depends
                // on.
                QVERIFY(QTest::qWaitForWindowActive(dialog));
                auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btnOK"));
                refusedThenMended(
                    dialog->findChild<QLineEdit*>(box), dialog->findChild<QLineEdit*>(QStringLiteral("edtCheckNumber")),
                    [&] {
                        // Saving in the dialog is OK; it went through only if the dialog closed.
                        ok->click();
                        return !dialog->isVisible();
                    },
                    [&] { return reprintFee().isNull(); });
            });
            m_details->Child<QPushButton>("btnCreateReprint")->click();
            QVERIFY(driver.Done());
            // The mended reprint was stored with fee 3.
            QCOMPARE(reprintFee().toDouble(), 3.0);
            // The reprint case is done; the panel path below is for the detail tables.
            return;
        }
        // The amount box is looked up inside its panel.
        auto* amount = m_details->Child<QLineEdit>(qPrintable(box), m_details->Child<QWidget>(qPrintable(panel)));
        // Here saving is closing the form, and the check reads the detail table's column.
        refusedThenMended(
            amount, m_details->Child<QLineEdit>("dbeStateNo"), [this] { return m_details->Form()->close(); },
            [&] { return stored(table, permitNo, column).isNull(); });
        // After the mended close, the detail row holds 3.
        QCOMPARE(stored(table, permitNo, column).toDouble(), 3.0);
    }

    // The click that leaves a refused fee is not carried out, as with a refused date, also while
    // the message box runs the event loop as a real one does.
    void aClickThatLeavesARefusedFeeIsNotCarriedOut()
    {
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000LNK"));
        // The scripted message box runs the event loop for 50 ms, as a real one would, so the
        // pending click could be delivered while the message is up.
        m_prompts->modalMilliseconds = 50;
        auto* fee = m_details->Child<QComboBox>("dbcbFee");
        fee->setFocus();
        fee->lineEdit()->selectAll();
        QTest::keyClicks(fee->lineEdit(), QStringLiteral("TEN"));
        // mouseClick sends press and release, and the press moves the focus out of the fee box
        // first; that leave is what raises the refusal.
        QTest::mouseClick(m_details->Child<QPushButton>("bbClose"), Qt::LeftButton);
        QCOMPARE(m_prompts->Texts(),
                 QStringList{QStringLiteral("'TEN' is not a valid fee. Enter an amount such as 25.00.")});
        // The close click was dropped: the form stays open with the fee box focused and the text
        // kept.
        QVERIFY(m_details->Form()->isVisible());
        QVERIFY(fee->hasFocus());
        QCOMPARE(fee->currentText(), QStringLiteral("TEN"));
        // The stored fee put back lets the close succeed.
        fee->setEditText(QStringLiteral("0.29"));
        QVERIFY(m_details->Form()->close());
    }

    // Opening the list fills it with the blank entry and the fees stored on permits. Only the
    // linked permit has one, 0.29.
    void theFeeListOffersTheFeesInUse()
    {
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000LNK"));
        m_details->Child<QComboBox>("dbcbFee")->showPopup();
        QCOMPARE(entries(m_details->Child<QComboBox>("dbcbFee")), (QStringList{QString(), QStringLiteral("0.29")}));
        m_details->Child<QComboBox>("dbcbFee")->hidePopup();
    }

    // The check number box follows the chosen payment type's check flag. Choosing a type without
    // it hides the box and its label and clears the stored number, and choosing CHECK again shows
    // it empty.
    void checkNumberFollowsThePaymentType()
    {
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000LNK"));
        auto* checkNo = m_details->Child<QLineEdit>("dbeCheckNumber");
        auto* payment = m_details->Child<QComboBox>("dbcbPaymentType");
        QVERIFY(checkNo->isVisible());
        QCOMPARE(checkNo->text(), QStringLiteral("1234"));
        // VOUCHER is not offered because it is not included.
        QCOMPARE(entries(payment), (QStringList{QString(), QStringLiteral("CASH"), QStringLiteral("CHECK")}));

        choose(payment, QStringLiteral("CASH"));
        QVERIFY(!checkNo->isVisible());
        QVERIFY(!m_details->Child<QLabel>("lblCheckNumber")->isVisible());
        QVERIFY(dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("CheckNumber")).IsNull());
        choose(payment, QStringLiteral("CHECK"));
        QVERIFY(checkNo->isVisible());
        QCOMPARE(checkNo->text(), QString());

        // Typing a payment type's name chooses it; Delete empties the choice.
        payment->setFocus();
        payment->lineEdit()->selectAll();
        QTest::keyClicks(payment->lineEdit(), QStringLiteral("cash"));
        m_details->Child<QLineEdit>("dbeStateNo")->setFocus();
        QCOMPARE(dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("PaymentType")).AsString(), m_cashKey);
        payment->setFocus();
        payment->lineEdit()->selectAll();
        // Delete with the text selected clears the payment type to null.
        QTest::keyClick(payment->lineEdit(), Qt::Key_Delete);
        QVERIFY(dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("PaymentType")).IsNull());
        QVERIFY(m_details->Form()->close());
        // Closing posts the cleared check number.
        QVERIFY(
            stored(QStringLiteral("PERMITS"), QStringLiteral("XY26PMT000LNK"), QStringLiteral("CheckNumber")).isNull());
    }

    // For LIMITED the adult entertainment permit is view-only. The check number is hidden, but the
    // stored 1234 survives the close.
    void aViewOnlyPermitOnlyHidesTheCheckNumber()
    {
        m_details->Open(QStringLiteral("LIMITED"), QStringLiteral("XY26PMT000LNK"));
        QVERIFY(m_details->Form()->ViewOnlyAccess());
        QVERIFY(!m_details->Child<QLineEdit>("dbeCheckNumber")->isVisible());
        QVERIFY(m_details->Form()->close());
        QCOMPARE(stored(QStringLiteral("PERMITS"), QStringLiteral("XY26PMT000LNK"), QStringLiteral("CheckNumber"))
                     .toString(),
                 QStringLiteral("1234"));
    }

    // The two types LIMITED holds at LA, each with its own panel.
    void aViewOnlyPermitHasNoWritePath_data()
    {
        QTest::addColumn<QString>("permitNo");
        QTest::addColumn<QString>("panel");
        QTest::newRow("adult entertainment") << "XY26PMT0000AD"
                                             << "pnlAdultEnt";
        QTest::newRow("taxicab") << "XY26PMT0000TC"
                                 << "pnlTaxiCabs";
    }
    // On a view-only permit, the expiry box, the business link and unlink buttons, and the name
    // link action are disabled, and every line edit in the type's panel is disabled or read-only.
    // Viewing the business stays enabled.
    void aViewOnlyPermitHasNoWritePath()
    {
        QFETCH(QString, permitNo);
        QFETCH(QString, panel);
        // A picker is installed so that any call would be recorded; the list must stay empty.
        pickWith(QStringLiteral("B001"));
        m_details->Open(QStringLiteral("LIMITED"), permitNo);
        QVERIFY(m_details->Form()->ViewOnlyAccess());
        QWidget* page = m_details->Child<QWidget>(qPrintable(panel));
        QVERIFY(!m_details->Child<QCheckBox>("cbNoExpiration")->isEnabled());
        QVERIFY(!m_details->Child<QPushButton>("btnLinkMBI", page)->isEnabled());
        QVERIFY(!m_details->Child<QPushButton>("btnDeleteMBILink", page)->isEnabled());
        QVERIFY(m_details->Child<QPushButton>("btnViewMBI", page)->isEnabled());
        QVERIFY(!m_details->Form()->actLinkMNI->isEnabled());
        for (QLineEdit* edit : page->findChildren<QLineEdit*>())
            QVERIFY2(!edit->isEnabled() || edit->isReadOnly(), qPrintable(edit->objectName()));
        // Even a click that reaches a control writes nothing.
        m_details->Child<QPushButton>("btnLinkMBI", page)->click();
        m_details->Child<QPushButton>("btnDeleteMBILink", page)->click();
        // permitNo.right(2) is the type code, for example "AD", which picks the detail dataset; it
        // stays in browse.
        QCOMPARE(dtmPermits->DetailDataSet(permitNo.right(2))->State(), TDataSetState::dsBrowse);
        QVERIFY(m_pickerCalls.isEmpty());
    }

    // Linking a person fills the permit's name, address, phone, county and coordinates in edit
    // mode. The row is not posted until the form closes.
    void linkingAPersonFillsThePermitWithoutPostingIt()
    {
        // The padded number shows the picked value is trimmed before the lookup.
        pickWith(QStringLiteral(" M100 "));
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000AD"));
        QVERIFY(!m_details->Child<QLabel>("lblActiveWants")->isVisibleTo(m_details->Form()));
        QVERIFY(m_details->Form()->actLinkMNI->isEnabled());
        m_details->Form()->actLinkMNI->trigger();
        // The link call passes no current number, the user, and the program "Permits".
        QCOMPARE(m_pickerCalls, QStringList{QStringLiteral("|CLERK|Permits|")});

        const TCvMSQuery* permit = dtmPermits->qryViewPermit();
        QCOMPARE(permit->State(), TDataSetState::dsEdit);
        const QList<QPair<QString, QVariant>> expected{{QStringLiteral("MNINo"), QStringLiteral("M100")},
                                                       {QStringLiteral("LName"), QStringLiteral("ROSS")},
                                                       {QStringLiteral("FName"), QStringLiteral("BETTY")},
                                                       {QStringLiteral("MName"), QStringLiteral("ANN")},
                                                       {QStringLiteral("Title"), QStringLiteral("JR")},
                                                       {QStringLiteral("StreetNum"), QStringLiteral("12")},
                                                       {QStringLiteral("StreetDir"), QStringLiteral("N")},
                                                       {QStringLiteral("Street"), QStringLiteral("ELM ST")},
                                                       {QStringLiteral("AptLot"), QStringLiteral("4B")},
                                                       {QStringLiteral("City"), QStringLiteral("SPRINGFIELD")},
                                                       {QStringLiteral("State"), QStringLiteral("TX")},
                                                       {QStringLiteral("Zip"), QStringLiteral("75001")},
                                                       {QStringLiteral("Phone"), QStringLiteral("555-0199")},
                                                       {QStringLiteral("County"), QStringLiteral("DEMO")}};
        // Each field is compared as text with the trimmed index values.
        for (const auto& [field, value] : expected)
            QCOMPARE(permit->FieldByName(field).Value().toString(), value.toString());
        QCOMPARE(permit->FieldByName(QStringLiteral("Latitude")).AsFloat(), 32.5);
        QCOMPARE(permit->FieldByName(QStringLiteral("Longitude")).AsFloat(), -96.25);
        QCOMPARE(m_details->Child<QLineEdit>("dbeLName")->text(), QStringLiteral("ROSS"));
        // Nothing is in the database yet: linking only edits the row.
        QVERIFY(stored(QStringLiteral("PERMITS"), QStringLiteral("XY26PMT0000AD"), QStringLiteral("MNINO")).isNull());
        // The title takes the linked first and last names.
        QCOMPARE(m_details->Form()->windowTitle(), QStringLiteral("Permit Details - BETTY ROSS"));
        // M100's arrest row makes the wants label appear.
        QVERIFY(m_details->Child<QLabel>("lblActiveWants")->isVisibleTo(m_details->Form()));
        // Once linked, Link turns off and View and Delete turn on.
        QVERIFY(!m_details->Form()->actLinkMNI->isEnabled());
        QVERIFY(m_details->Form()->actViewMNI->isEnabled());
        QVERIFY(m_details->Form()->atDeleteMNILink->isEnabled());

        // Viewing passes the linked number as the current one.
        m_details->Form()->actViewMNI->trigger();
        QCOMPARE(m_pickerCalls.last(), QStringLiteral("M100|CLERK|Permits|"));
        QVERIFY(m_details->Form()->close());
        // Closing the form posts the link.
        QCOMPARE(stored(QStringLiteral("PERMITS"), QStringLiteral("XY26PMT0000AD"), QStringLiteral("MNINO")).toString(),
                 QStringLiteral("M100"));
    }

    // M200 has no address row, so the address fields and coordinates stay null while the name is
    // filled.
    void aPersonWithoutAddressLeavesCoordinatesNull()
    {
        pickWith(QStringLiteral("M200"));
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000AD"));
        m_details->Form()->actLinkMNI->trigger();
        const TCvMSQuery* permit = dtmPermits->qryViewPermit();
        QCOMPARE(permit->FieldByName(QStringLiteral("LName")).AsString(), QStringLiteral("NOMAD"));
        for (const char* field : {"Street", "City", "Longitude", "Latitude"})
            QVERIFY2(permit->FieldByName(QLatin1String(field)).IsNull(), field);
        // Another warrant than an active one gives no warning.
        QVERIFY(!m_details->Child<QLabel>("lblActiveWants")->isVisibleTo(m_details->Form()));
    }

    // A cancelled pick, a blank one, and a number no longer in the index.
    void aPickerGivingNothingUsableChangesNothing_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::newRow("cancelled") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("no longer in the index") << "M999";
    }
    // The same picker serves names and businesses, so the one bad answer is tried on both links.
    // Neither dataset leaves browse, no business number is set, and no message appears.
    void aPickerGivingNothingUsableChangesNothing()
    {
        QFETCH(QString, picked);
        pickWith(picked);
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000AD"));
        m_details->Form()->actLinkMNI->trigger();
        QCOMPARE(dtmPermits->qryViewPermit()->State(), TDataSetState::dsBrowse);
        m_details->Child<QPushButton>("btnLinkMBI", m_details->Child<QWidget>("pnlAdultEnt"))->click();
        QCOMPARE(dtmPermits->tblAdultEnt()->State(), TDataSetState::dsBrowse);
        QVERIFY(dtmPermits->tblAdultEnt()->FieldByName(QStringLiteral("MBINo")).IsNull());
        QVERIFY(m_prompts->messages.isEmpty());
    }

    // Unlinking asks first. No leaves the permit untouched; Yes puts it in edit and clears every
    // copied field. It also hides the wants label, turns Link back on and View and Delete off, and
    // restores the plain title.
    void deletingThePersonLinkAsksAndClearsTheFields()
    {
        pickWith(QStringLiteral("M100"));
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000LNK"));
        QVERIFY(m_details->Child<QLabel>("lblActiveWants")->isVisibleTo(m_details->Form()));
        m_prompts->QueueAnswer(mrNo);
        m_details->Form()->atDeleteMNILink->trigger();
        // The question is the last message recorded.
        QCOMPARE(m_prompts->messages.last().text, QStringLiteral("Delete MNI Link?"));
        QCOMPARE(dtmPermits->qryViewPermit()->State(), TDataSetState::dsBrowse);

        m_prompts->QueueAnswer(mrYes);
        m_details->Form()->atDeleteMNILink->trigger();
        const TCvMSQuery* permit = dtmPermits->qryViewPermit();
        QCOMPARE(permit->State(), TDataSetState::dsEdit);
        for (const char* field : {"MNINo", "LName", "FName", "MName", "Title", "StreetNum", "StreetDir", "Street",
                                  "AptLot", "City", "State", "Zip", "Phone", "County", "Longitude", "Latitude"})
            QVERIFY2(permit->FieldByName(QLatin1String(field)).IsNull(), field);
        QVERIFY(!m_details->Child<QLabel>("lblActiveWants")->isVisibleTo(m_details->Form()));
        QVERIFY(m_details->Form()->actLinkMNI->isEnabled());
        QVERIFY(!m_details->Form()->atDeleteMNILink->isEnabled());
        QVERIFY(!m_details->Form()->actViewMNI->isEnabled());
        QCOMPARE(m_details->Form()->windowTitle(), QStringLiteral("Permit Details"));
    }

    // Which name actions are enabled, by user and permit. Link is on only for an unlinked permit
    // the user may edit. View is on for any linked permit of the user's agency. Delete also needs
    // the unlink right and an editable permit. The other agency's permit gets none.
    void rightsDecideTheNameActions_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("permitNo");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("view");
        QTest::addColumn<bool>("remove");
        QTest::newRow("full, unlinked") << "CLERK"
                                        << "XY26PMT0000AD" << true << false << false;
        QTest::newRow("full, linked") << "CLERK"
                                      << "XY26PMT000LNK" << false << true << true;
        QTest::newRow("no unlink right") << "NODEL"
                                         << "XY26PMT000LNK" << false << true << false;
        QTest::newRow("type view only") << "LIMITED"
                                        << "XY26PMT000LNK" << false << true << false;
        QTest::newRow("type view only, unlinked") << "LIMITED"
                                                  << "XY26PMT0000AD" << false << false << false;
        QTest::newRow("another agency's permit") << "CLERK"
                                                 << "QQ26PMT000001" << false << false << false;
    }
    void rightsDecideTheNameActions()
    {
        QFETCH(QString, user);
        QFETCH(QString, permitNo);
        QFETCH(bool, link);
        QFETCH(bool, view);
        QFETCH(bool, remove);
        // An empty picker keeps any accidental call harmless.
        pickWith(QString());
        m_details->Open(user, permitNo);
        QCOMPARE(m_details->Form()->actLinkMNI->isEnabled(), link);
        QCOMPARE(m_details->Form()->actViewMNI->isEnabled(), view);
        QCOMPARE(m_details->Form()->atDeleteMNILink->isEnabled(), remove);
        // The delete button follows the delete action.
        QCOMPARE(m_details->Child<QPushButton>("btnDeleteMNILink")->isEnabled(), remove);
    }

    // The business number and name columns for each type. Bicycles store the business as where the
    // bicycle was purchased.
    void businessLinkPerType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("numberField");
        QTest::addColumn<QString>("nameField");
        QTest::newRow("AD") << "AD"
                            << "pnlAdultEnt"
                            << "ADULTENT"
                            << "MBINo"
                            << "EmployerName";
        QTest::newRow("BI") << "BI"
                            << "pnlBicyclePermit"
                            << "BICYCLES"
                            << "PURCHASEDFROM"
                            << "PURCHASEDFROMNAME";
        QTest::newRow("TC") << "TC"
                            << "pnlTaxiCabs"
                            << "TAXICABS"
                            << "MBINo"
                            << "EmployerName";
        QTest::newRow("WP, no detail row yet") << "WP"
                                               << "pnlWeaponsPermit"
                                               << "WEAPONS"
                                               << "MBINo"
                                               << "EmployerName";
    }
    // Viewing with no link gives a message and no picker call. Linking B001 posts the number and
    // name to the type's detail table at once, and viewing then passes B001. Unlinking after Yes
    // clears both columns but keeps the row.
    void businessLinkPerType()
    {
        QFETCH(QString, type);
        QFETCH(QString, panel);
        QFETCH(QString, table);
        QFETCH(QString, numberField);
        QFETCH(QString, nameField);
        // For example, type "BI" gives XY26PMT0000BI.
        const QString permitNo = QStringLiteral("XY26PMT0000") + type;
        pickWith(QStringLiteral("B001"));
        m_details->Open(QStringLiteral("CLERK"), permitNo);
        QWidget* page = m_details->Child<QWidget>(qPrintable(panel));

        m_details->Child<QPushButton>("btnViewMBI", page)->click();
        QCOMPARE(m_prompts->Texts(), QStringList{QStringLiteral("No Link to MBI.  Please add a link.")});
        QVERIFY(m_pickerCalls.isEmpty());

        m_details->Child<QPushButton>("btnLinkMBI", page)->click();
        QCOMPARE(m_pickerCalls, QStringList{QStringLiteral("|CLERK|Permits|")});
        QCOMPARE(stored(table, permitNo, numberField).toString(), QStringLiteral("B001"));
        QCOMPARE(stored(table, permitNo, nameField).toString(), QStringLiteral("YELLOW CAB CO."));
        // Unlike the person link, the business link leaves the detail dataset in browse, already
        // posted.
        QCOMPARE(dtmPermits->DetailDataSet(type)->State(), TDataSetState::dsBrowse);
        m_details->Child<QPushButton>("btnViewMBI", page)->click();
        QCOMPARE(m_pickerCalls.last(), QStringLiteral("B001|CLERK|Permits|"));

        m_prompts->QueueAnswer(mrYes);
        m_details->Child<QPushButton>("btnDeleteMBILink", page)->click();
        QCOMPARE(m_prompts->messages.last().text, QStringLiteral("Delete MBI Link?"));
        QVERIFY(stored(table, permitNo, numberField).isNull());
        QVERIFY(stored(table, permitNo, nameField).isNull());
        // One detail row: for WP the link created it, and for the other types the one addPermit
        // wrote is still there after unlinking.
        QCOMPARE(m_data
                     ->Scalar(QStringLiteral("PERMITS"),
                              QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PermitNo = :No").arg(table), {permitNo})
                     .toInt(),
                 1);
    }

    // The clerk list shows all employees while unfocused, so stored ones can be named. While
    // focused it drops the hidden employee and the apparatus, and after leaving it shows them
    // again. Delete clears a chosen approval. The bicycle issuing officer list is unfocused and
    // still includes the apparatus.
    void employeeListsOfferOnlyActiveEmployeesWhileFocused()
    {
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT000LNK"));
        auto* clerk = m_details->Child<QComboBox>("dbcbClerk");
        // The stored clerk 2001 is the hidden employee, yet it is still named.
        QCOMPARE(clerk->currentText(), QStringLiteral("HIDDEN, HAL")); // a stored hidden clerk still shows
        QVERIFY(entries(clerk).contains(QStringLiteral("ENGINE 12")));
        clerk->setFocus();
        // Taking the focus drops ENGINE 12 from the entries but keeps the hidden current clerk
        // shown.
        QVERIFY(!entries(clerk).contains(QStringLiteral("ENGINE 12")));
        QCOMPARE(clerk->currentText(), QStringLiteral("HIDDEN, HAL"));
        // CLERK's own entry; the stored value checked at the end is its personnel number, 1001.
        choose(clerk, QStringLiteral("CLERK, PAT"));
        m_details->Child<QLineEdit>("dbeStateNo")->setFocus();
        QVERIFY(entries(clerk).contains(QStringLiteral("HIDDEN, HAL")));

        auto* approval = m_details->Child<QComboBox>("dbcbApproval");
        approval->setFocus();
        choose(approval, QStringLiteral("NODEL, PAT"));
        QTest::keyClick(approval, Qt::Key_Delete);
        QVERIFY(dtmPermits->qryViewPermit()->FieldByName(QStringLiteral("Approval")).IsNull());

        auto* officer = m_details->Child<QComboBox>("dbcbIssueOfficer", m_details->Child<QWidget>("pnlBicyclePermit"));
        QVERIFY(entries(officer).contains(QStringLiteral("ENGINE 12")));
        QVERIFY(m_details->Form()->close());
        QCOMPARE(stored(QStringLiteral("PERMITS"), QStringLiteral("XY26PMT000LNK"), QStringLiteral("CLERK")).toString(),
                 QStringLiteral("1001"));
    }

    // A configured XY agency offers its included location; with the XY configuration deleted, only
    // the blank entry is offered.
    void collectionLocationsAreTheAgencysIncludedOnes_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("configured agency") << true << QStringList{QString(), QStringLiteral("FRONT DESK")};
        QTest::newRow("agency without configuration") << false << QStringList{QString()};
    }
    void collectionLocationsAreTheAgencysIncludedOnes()
    {
        QFETCH(bool, configured);
        QFETCH(QStringList, offered);
        if (!configured)
            m_data->Exec(QStringLiteral("PERMITS"),
                         QStringLiteral("DELETE FROM PERMITCONFIG WHERE RPTAGENCY_ABBREV = 'XY'"));
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000CH"));
        auto* location = m_details->Child<QComboBox>("dbcbLocation");
        // Unfocused, the list holds five entries, enough to name any stored location.
        QCOMPARE(location->count(), 5);
        location->setFocus();
        // Focused, the list narrows to the agency's included locations: OLD ANNEX, NEVER TICKED
        // and ZZ's ELSEWHERE are left out.
        QCOMPARE(entries(location), offered);
    }

    // The configuration lists are read as they stand when a details form opens: a row another
    // workstation added meanwhile is offered (and named where the permit stores it), one it switched
    // off is no longer offered.
    void lookupsAreReadAsTheyStandWhenTheFormOpens_data()
    {
        QTest::addColumn<QString>("permit");
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QStringList>("statements"); // "CATALOG:SQL", run by the other workstation
        QTest::addColumn<QStringList>("before");     // offered while focused
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("shown"); // the permit now names the new row
        // A quoted literal key, spliced straight into the SQL of each row.
        const QString newKey = QStringLiteral("'NEWROW0000000000000001'");
        // Each row adds a lookup entry and, where the list has an Include flag, switches an old
        // one off. It then points the permit at the new entry, all from another connection.
        QTest::newRow("collection location")
            << "XY26PMT0000CH"
            << "dbcbLocation"
            << QStringList{QStringLiteral(
                               "PERMITS:INSERT INTO Permit_Locations (UniqueKey, FK_Agency, Location, Include) "
                               "SELECT %1, UNIQUEKEY, 'SOUTH DESK', 1 FROM PERMITCONFIG "
                               "WHERE RPTAGENCY_ABBREV = 'XY'")
                               .arg(newKey),
                           QStringLiteral(
                               "PERMITS:UPDATE Permit_Locations SET Include = 0 WHERE Location = 'FRONT DESK'"),
                           QStringLiteral("PERMITS:UPDATE PERMITS SET SubStation = %1 WHERE PERMITNO = 'XY26PMT0000CH'")
                               .arg(newKey)}
            << QStringList{QString(), QStringLiteral("FRONT DESK")}
            << QStringList{QString(), QStringLiteral("SOUTH DESK")} << "SOUTH DESK";
        QTest::newRow("payment type")
            << "XY26PMT0000CH"
            << "dbcbPaymentType"
            << QStringList{QStringLiteral(
                               "PERMITS:INSERT INTO Permit_PaymentType (UniqueKey, Description, UseCheckNumber, "
                               "Include) VALUES (%1, 'MONEY ORDER', 0, 1)")
                               .arg(newKey),
                           QStringLiteral(
                               "PERMITS:UPDATE Permit_PaymentType SET Include = 0 WHERE Description = 'CASH'"),
                           QStringLiteral(
                               "PERMITS:UPDATE PERMITS SET PaymentType = %1 WHERE PERMITNO = 'XY26PMT0000CH'")
                               .arg(newKey)}
            << QStringList{QString(), QStringLiteral("CASH"), QStringLiteral("CHECK")}
            << QStringList{QString(), QStringLiteral("CHECK"), QStringLiteral("MONEY ORDER")} << "MONEY ORDER";
        QTest::newRow("permit style")
            << "XY26PMT0000CH"
            << "dbcbPermitStyle"
            << QStringList{QStringLiteral("PERMITS:INSERT INTO PermitPaymentStyle (UniqueKey, Description) "
                                          "VALUES (%1, 'PLASTIC CARD')")
                               .arg(newKey),
                           QStringLiteral(
                               "PERMITS:UPDATE PERMITS SET PermitStyle = %1 WHERE PERMITNO = 'XY26PMT0000CH'")
                               .arg(newKey)}
            << QStringList{QString(), QStringLiteral("WALLET CARD")}
            << QStringList{QString(), QStringLiteral("WALLET CARD"), QStringLiteral("PLASTIC CARD")} << "PLASTIC CARD";
        QTest::newRow("bicycle colour")
            << "XY26PMT0000BI"
            << "dbcbFrameColor"
            << QStringList{QStringLiteral(
                               "CFG:INSERT INTO VEHCLR (UniqueKey, CODE, DESCRIPT) VALUES (%1, 'GRN', 'GREEN')")
                               .arg(newKey),
                           QStringLiteral("PERMITS:UPDATE BICYCLES SET FrameColor = 'GRN' WHERE PermitNo = "
                                          "'XY26PMT0000BI'")}
            << QStringList{QString(), QStringLiteral("BLACK"), QStringLiteral("RED")}
            << QStringList{QString(), QStringLiteral("BLACK"), QStringLiteral("GREEN"), QStringLiteral("RED")}
            << "GREEN";
    }
    void lookupsAreReadAsTheyStandWhenTheFormOpens()
    {
        QFETCH(QString, permit);
        QFETCH(QString, combo);
        QFETCH(QStringList, statements);
        const QByteArray name = combo.toLatin1();
        // Lists the entries while the box has focus, since that is when the lists are filtered.
        const auto offered = [&] {
            auto* box = m_details->Child<QComboBox>(name.constData());
            box->setFocus();
            return entries(box);
        };
        m_details->Open(QStringLiteral("CLERK"), permit);
        QTEST(offered(), "before");
        // The form is closed and released before the other connection changes the rows.
        QVERIFY(m_details->Form()->close());
        m_details->Release();

        // Another workstation: connections of its own.
        for (const QString& statement : statements) {
            // A fresh connection per statement, with a unique name; the guard closes it even when
            // the QVERIFY below returns early.
            const QString other = TCvSqlConnector::UniqueConnectionName(QStringLiteral("other-workstation"));
            const auto closeOther = qScopeGuard([&] { TCvSqlConnector::Close(other); });
            QSqlDatabase db = TCvSqlConnector::Open(
                m_data->Database().ConnectionString(statement.section(QLatin1Char(':'), 0, 0)), other);
            QSqlQuery query(db);
            QVERIFY2(query.exec(TCvSqlDialect::For(db).Translate(statement.section(QLatin1Char(':'), 1))),
                     qPrintable(query.lastError().text()));
        }

        // Reopening reads the lists anew: the permit names the new entry, and the focused list
        // shows the additions and drops the switched-off row.
        m_details->Open(QStringLiteral("CLERK"), permit);
        QTEST(m_details->Child<QComboBox>(name.constData())->currentText(), "shown");
        QTEST(offered(), "after");
        QVERIFY(m_details->Form()->close());
    }

    // Typing in the adult entertainment panel puts its detail table in edit. Moving within the
    // panel keeps it there, and leaving the panel posts the row.
    void leavingATypePanelPostsItsRow()
    {
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000AD"));
        auto* stageName = m_details->Child<QLineEdit>("dbeStageName");
        stageName->setFocus();
        QTest::keyClicks(stageName, QStringLiteral("star"));
        QCOMPARE(dtmPermits->tblAdultEnt()->State(), TDataSetState::dsEdit);
        m_details->Child<QLineEdit>("dbeCaseNo")->setFocus(); // still inside the panel
        QCOMPARE(dtmPermits->tblAdultEnt()->State(), TDataSetState::dsEdit);
        m_details->Child<QLineEdit>("dbeStateNo")->setFocus();
        // The stored "STAR" shows the typed "star" was upper-cased on the way in.
        QCOMPARE(dtmPermits->tblAdultEnt()->State(), TDataSetState::dsBrowse);
        QCOMPARE(
            stored(QStringLiteral("ADULTENT"), QStringLiteral("XY26PMT0000AD"), QStringLiteral("StageName")).toString(),
            QStringLiteral("STAR"));
    }

    // With the detail row held by another connection, typing into the panel raises the lock
    // message. The keystroke is undone, the table stays in browse, and the form stays open.
    void aRefusedDetailLockKeepsTheFormOpen()
    {
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000AD"));
        // The other connection selects the same ADULTENT row and puts it in edit, taking its lock.
        TOtherWorkstation other(m_data->Database(), QStringLiteral("SELECT * FROM ADULTENT WHERE PermitNo = :No"),
                                {{QStringLiteral("No"), QStringLiteral("XY26PMT0000AD")}});
        other.Query().Edit();
        auto* caseNo = m_details->Child<QLineEdit>("dbeCaseNo");
        caseNo->setFocus();
        QTest::keyClicks(caseNo, QStringLiteral("7"));
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY(m_prompts->Texts().first().startsWith(QLatin1String("The requested lock could not be granted.")));
        QCOMPARE(caseNo->text(), QString());
        QCOMPARE(dtmPermits->tblAdultEnt()->State(), TDataSetState::dsBrowse);
        QVERIFY(m_details->Form()->isVisible());
        other.Query().Cancel();
    }

    void escapeClosesTheStatusListThenTheFormSavingEveryDetail()
    {
        // The third argument opens the form with the status list dropped down.
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000TC"), true);
        auto* status = m_details->Child<QComboBox>("dbcbPermitStatus");
        QTRY_VERIFY(status->view()->isVisible());
        // keyClicks sends the keys straight to the chauffeur box, though the status list is still
        // open.
        auto* chauffeur = m_details->Child<QLineEdit>("dbeStateChauffeurNo");
        QTest::keyClicks(chauffeur, QStringLiteral("D123"));
        QVERIFY(!chauffeur->hasFocus()); // nothing moved the focus out of the panel
        // The first Escape closes only the dropped-down list.
        QTest::keyClick(m_details->Form(), Qt::Key_Escape);
        QVERIFY(m_details->Form()->isVisible());
        QVERIFY(!status->view()->isVisible());
        // The second Escape closes the form and posts the taxicab row, so the typed number is
        // stored.
        QTest::keyClick(m_details->Form(), Qt::Key_Escape);
        QVERIFY(!m_details->Form()->isVisible());
        QCOMPARE(stored(QStringLiteral("TAXICABS"), QStringLiteral("XY26PMT0000TC"), QStringLiteral("StateChauffeurNo"))
                     .toString(),
                 QStringLiteral("D123"));
    }

    // Every control of the top panel and of the type's panel, given a value through the control,
    // shows it again once the permit was closed and opened anew.
    void aWholePermitOfEachTypeIsKept_data()
    {
        // One row per type with the panel holding its controls.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("panel");
        QTest::newRow("AD") << "AD"
                            << "pnlAdultEnt";
        QTest::newRow("BI") << "BI"
                            << "pnlBicyclePermit";
        QTest::newRow("CH") << "CH"
                            << "pnlConcealed";
        QTest::newRow("TC") << "TC"
                            << "pnlTaxiCabs";
        QTest::newRow("WP") << "WP"
                            << "pnlWeaponsPermit";
    }
    // Links M100, picks CHECK and a 45.5 fee, and then fills every usable control of the top panel
    // and the type's panel. It records what each shows, closes and reopens, and requires each
    // control to show the same again.
    void aWholePermitOfEachTypeIsKept()
    {
        QFETCH(QString, type);
        QFETCH(QString, panel);
        const QString permitNo = QStringLiteral("XY26PMT0000") + type;
        pickWith(QStringLiteral("M100"));
        m_details->Open(QStringLiteral("CLERK"), permitNo);
        m_details->Form()->actLinkMNI->trigger();
        choose(m_details->Child<QComboBox>("dbcbPaymentType"), QStringLiteral("CHECK"));
        enterFee(QStringLiteral("45.5"));

        QMap<QString, QString> shown;
        const QList<QWidget*> areas{m_details->Child<QWidget>("pnlMain"), m_details->Child<QWidget>(qPrintable(panel))};
        const QDate date(2026, 3, 4);
        for (QWidget* area : areas) {
            // Skips line edits that are read-only, disabled or hidden, those inside combos, and
            // date edits, which get their own step.
            for (QLineEdit* edit : area->findChildren<QLineEdit*>()) {
                if (edit->isReadOnly() || !edit->isEnabled() || !edit->isVisibleTo(area) ||
                    qobject_cast<QComboBox*>(edit->parentWidget()) || qobject_cast<TCvDateEdit*>(edit))
                    continue;
                edit->setFocus();
                // Edits with a validator take the amount "12.5"; the others take "v" plus their
                // object name, which makes each text distinct.
                QTest::keyClicks(edit,
                                 edit->validator() ? QStringLiteral("12.5") : QStringLiteral("v") + edit->objectName());
            }
            // Each fixed list with more than the blank entry takes its last entry.
            for (QComboBox* combo : area->findChildren<QComboBox*>())
                if (!combo->isEditable() && combo->isEnabled() && combo->count() > 1)
                    choose(combo, combo->itemText(combo->count() - 1));
            // Each editable date takes 2026-03-04 through typing.
            for (TCvDateEdit* edit : area->findChildren<TCvDateEdit*>())
                if (edit->isEnabled() && !edit->isReadOnly())
                    TypeDate(edit, date);
            // Each enabled box is toggled from its starting state.
            for (QCheckBox* box : area->findChildren<QCheckBox*>())
                if (box->isEnabled())
                    box->click();
        }
        // Left as a clerk leaves the last field typed in.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        // Records every control's text, keyed as "panel/objectName", including the controls that
        // were skipped above.
        for (QWidget* area : areas) {
            const QString prefix = area->objectName() + QLatin1Char('/');
            for (QLineEdit* edit : area->findChildren<QLineEdit*>())
                if (!qobject_cast<TCvDateEdit*>(edit) && !qobject_cast<QComboBox*>(edit->parentWidget()))
                    shown.insert(prefix + edit->objectName(), edit->text());
            for (QComboBox* combo : area->findChildren<QComboBox*>())
                shown.insert(prefix + combo->objectName(), combo->currentText());
            for (TCvDateEdit* edit : area->findChildren<TCvDateEdit*>())
                shown.insert(prefix + edit->objectName(), edit->Date().toString(Qt::ISODate));
            for (QCheckBox* box : area->findChildren<QCheckBox*>())
                shown.insert(prefix + box->objectName(), box->isChecked() ? QStringLiteral("checked") : QString());
        }
        // The 45.5 typed in the fee box shows as 45.50.
        QCOMPARE(shown.value(QStringLiteral("pnlMain/dbcbFee")), QStringLiteral("45.50"));
        // Amounts of the type's panel show their cents.
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            if (!it.key().startsWith(QLatin1String("pnlMain/")) &&
                (it.key().endsWith(QLatin1String("Fee")) || it.key().endsWith(QLatin1String("AmountPaid"))))
                QCOMPARE(it.value(), QStringLiteral("12.50"));
        // The city keeps the linked person's SPRINGFIELD.
        QCOMPARE(shown.value(QStringLiteral("pnlMain/dbeCity")), QStringLiteral("SPRINGFIELD"));
        // The last status (Expired) with "No Expiration" ticked is pointed out, and kept.
        QCOMPARE(m_prompts->Texts(), QStringList{TPermitStatusRules::ExpirationConflictText});

        // Closing saves everything; reopening reads it back from the database.
        m_details->CloseAndReopen(QStringLiteral("CLERK"), permitNo);
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            const QStringList path = it.key().split(QLatin1Char('/'));
            // The recorded key is split back into panel and object name to find the same control
            // again.
            QWidget* widget = m_details->Child<QWidget>(qPrintable(path.first()))->findChild<QWidget*>(path.last());
            QString now;
            if (auto* dateEdit = qobject_cast<TCvDateEdit*>(widget))
                now = dateEdit->Date().toString(Qt::ISODate);
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                now = edit->text();
            else if (auto* combo = qobject_cast<QComboBox*>(widget))
                now = combo->currentText();
            else if (auto* box = qobject_cast<QCheckBox*>(widget))
                now = box->isChecked() ? QStringLiteral("checked") : QString();
            // A mismatch names the control and shows both texts.
            QVERIFY2(now == it.value(),
                     qPrintable(it.key() + QStringLiteral(": ") + now + QStringLiteral(" <> ") + it.value()));
        }
        // Reopening adds no message: the one conflict text from filling in is still the only one.
        QCOMPARE(m_prompts->Texts(), QStringList{TPermitStatusRules::ExpirationConflictText});
    }
};

// PR_TEST_MAIN builds the program's main for this class. The moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp file.
PR_TEST_MAIN(TestPermitDetails)
#include "tst_db_permitdetails.moc"
