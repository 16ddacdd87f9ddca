/*
 * Exercises the renewal and reprint panels of the permit details form, opened through
 * TDetailsFormFixture. init sets a fixed clock of 9 December 2026 10:30 and makes two users: CLERK
 * with full permit rights and LIMITED with LA on taxicab. It then adds two approved permits
 * expiring 31 December 2026, one taxicab and one adult entertainment, each with its detail row.
 * Dialogs are modal, so a TModalDriver callback queued with Then acts on each dialog when it
 * opens. TScriptedPrompts answers questions from a queue filled before the click that asks them
 * and records every text shown.
 */
#include "CvClock.h"
#include "CvDBGrid.h"
#include "CvDBLib.h"
#include "CvMSAccess.h"
#include "DateTyping.h"
#include "DetailsFormFixture.h"
#include "dmPermits.h"
#include "faReprints.h"
#include "fmPermitMain.h"
#include "fmRecordView.h"
#include "fmViewPermit.h"
#include "LoginTestData.h"
#include "ModalDriver.h"
#include "PermitRenewalButtons.h"
#include "PermitRenewals.h"
#include "ScriptedPrompts.h"
#include "TestMain.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Renewals of taxicab and adult-entertainment permits and reprints of any permit, on the
// permit details form offscreen.
class TestRenewals : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    // Answers questions in queue order and records each text shown.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TDetailsFormFixture> m_details;
    // Owned here so tests can move the time with SetNow. TCvClock only points at it.
    std::unique_ptr<TCvFixedClock> m_clock;

    // Single value from the PERMITS database, with positional values bound in order.
    QVariant scalar(const QString& sql, const QVariantList& values = {})
    {
        return m_data->Scalar(QStringLiteral("PERMITS"), sql, values);
    }
    // Reads a permit's expiry and keeps only its date part.
    QDate expiry(const QString& permitNo)
    {
        return TField::ToDateTime(
                   scalar(QStringLiteral("SELECT EXPIREDATE FROM PERMITS WHERE PERMITNO = :No"), {permitNo}))
            .date();
    }

    // Writes an approved permit with an expiry of 31 December 2026, plus its detail row under the
    // same key. The detail goes to TAXICABS for type TC and to ADULTENT for any other type.
    void addPermit(const QString& number, const QString& type)
    {
        const QString key = NewUniqueKey();
        m_data->Exec(
            QStringLiteral("PERMITS"),
            QStringLiteral(
                "INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, NoExpiration, EXPIREDATE) "
                "VALUES (?, ?, ?, 1, 0, ?)"),
            {key, number, type, QDateTime(QDate(2026, 12, 31), QTime())});
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO %1 (UNIQUEKEY, PermitNo, PermitKey) VALUES (?, ?, ?)")
                         .arg(type == QLatin1String("TC") ? QStringLiteral("TAXICABS") : QStringLiteral("ADULTENT")),
                     {NewUniqueKey(), number, key});
    }

    // Both panels hold buttons with the same names, so the button is looked up inside the named
    // panel.
    QPushButton* renewalButton(const char* panel, const char* name)
    {
        return m_details->Child<QPushButton>(name, m_details->Child<QWidget>(panel));
    }

    // A failed QVERIFY here returns only from setDate, and the caller goes on.
    static void setDate(QWidget* dialog, const char* name, const QDate& date)
    {
        auto* edit = dialog->findChild<TCvDateEdit*>(QLatin1String(name));
        QVERIFY(edit);
        TypeDate(edit, date);
    }

private slots:
    void init()
    {
        m_details = std::make_unique<TDetailsFormFixture>();
        m_clock = std::make_unique<TCvFixedClock>(QDateTime(QDate(2026, 12, 9), QTime(10, 30)));
        TCvClock::SetInstance(m_clock.get());
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=0\n")),
                 qPrintable(m_data->Error()));
        m_data->AddOsUser(QStringLiteral("CLERK"), QStringLiteral("1001"), QStringLiteral("XY"),
                          TLoginTestData::PermitRights());
        QHash<QString, QString> limited = TLoginTestData::PermitRights();
        limited.insert(QStringLiteral("TAXICAB"), QStringLiteral("LA"));
        m_data->AddOsUser(QStringLiteral("LIMITED"), QStringLiteral("1003"), QStringLiteral("XY"), limited);
        addPermit(QStringLiteral("XY26PMT0000TC"), QStringLiteral("TC"));
        addPermit(QStringLiteral("XY26PMT0000AD"), QStringLiteral("AD"));
        // A CHECK payment type with check numbers enabled, which the reprint dialog's check number
        // relies on.
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO Permit_PaymentType (UniqueKey, Description, UseCheckNumber, Include) "
                                    "VALUES (?, 'CHECK', 1, 1)"),
                     {NewUniqueKey()});
    }

    void cleanup()
    {
        m_details.reset();
        m_data.reset();
        m_prompts.reset();
        TCvClock::SetInstance(nullptr);
    }

    void aSavedRenewalMovesTheExpiry_data()
    {
        QTest::addColumn<QString>("permitNo");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("caption");
        QTest::newRow("taxicab") << "XY26PMT0000TC"
                                 << "pnlTaxiCabs"
                                 << "TaxiCab Driver Permit Renewal";
        QTest::newRow("adult entertainment") << "XY26PMT0000AD"
                                             << "pnlAdultEnt"
                                             << "Adult Entertainment Permit Renewal";
    }
    // The callback fills the dialog as it opens. The name is typed in lower case and later read
    // back as ROSS, and the clerk is chosen by display text, which is stored as code 1001.
    void aSavedRenewalMovesTheExpiry()
    {
        QFETCH(QString, permitNo);
        QFETCH(QString, panel);
        QFETCH(QString, caption);
        m_details->Open(QStringLiteral("CLERK"), permitNo);
        TModalDriver driver;
        QString title;
        driver.Then([&](QWidget* dialog) {
            title = dialog->windowTitle();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("edtPREVIOUSNAME"));
            QTest::keyClicks(name, QStringLiteral("ross"));
            setDate(dialog, "edtEXPIREDATE", QDate(2027, 6, 30));
            auto* clerk = dialog->findChild<QComboBox*>(QStringLiteral("edtCLERK"));
            const int pat = clerk->findText(QStringLiteral("CLERK, PAT"));
            // Inside the callback a failed QVERIFY ends only the callback.
            QVERIFY(pat >= 0);
            clerk->setCurrentIndex(pat);
            emit clerk->activated(pat);
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        // Answers the add question, which is asked before the dialog opens.
        m_prompts->QueueAnswer(mrYes);
        renewalButton(qPrintable(panel), "btnAddRenewal")->click();
        // The grid names the clerk, as the reprints grid does.
        const QAbstractItemModel* renewals =
            m_details->Child<TCvDBGrid>(panel == QLatin1String("pnlTaxiCabs") ? "grdTaxiRenewals" : "grdAdultRenewals")
                ->model();
        QCOMPARE(renewals->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Clerk"));
        // Column 4 of the renewals grid shows the clerk's display name, not the stored code.
        QCOMPARE(renewals->index(0, 4).data().toString(), QStringLiteral("CLERK, PAT"));
        QCOMPARE(title, caption);
        QCOMPARE(m_prompts->Texts(), QStringList{TPermitRenewalButtons::AddQuestion});
        // Saved at once, before the form closes.
        QCOMPARE(expiry(permitNo), QDate(2027, 6, 30));
        QCOMPARE(scalar(QStringLiteral("SELECT PREVIOUSNAME FROM RENEWALS")).toString(), QStringLiteral("ROSS"));
        // The permit type stored with the renewal is the last two characters of these test
        // numbers: TC or AD.
        QCOMPARE(scalar(QStringLiteral("SELECT PERMITTYPE FROM RENEWALS")).toString(), permitNo.right(2));
        QCOMPARE(m_details->Child<TCvDateEdit>("dbdExpireDate")->Date(), QDate(2027, 6, 30));

        // Deleting it asks, and leaves the expiry where the renewal put it.
        m_prompts->QueueAnswer(mrYes);
        // Deleting the renewal removes its row but leaves the expiry at 30 June 2027.
        renewalButton(qPrintable(panel), "btnDeleteRenewal")->click();
        QCOMPARE(m_prompts->Texts().last(), TPermitRenewalButtons::DeleteQuestion);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM RENEWALS")).toInt(), 0);
        QCOMPARE(expiry(permitNo), QDate(2027, 6, 30));
        // Once messages is cleared, the only text shown by a delete with no renewals left is
        // NothingToDelete, and no question is asked.
        m_prompts->messages.clear();
        renewalButton(qPrintable(panel), "btnDeleteRenewal")->click();
        QCOMPARE(m_prompts->Texts(), QStringList{TPermitRenewalButtons::NothingToDelete});
    }

    void renewalsThatDoNotMoveTheExpiry_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("cancelled") << true;
        QTest::newRow("saved without an expiry date") << false;
    }
    void renewalsThatDoNotMoveTheExpiry()
    {
        QFETCH(bool, cancelled);
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000TC"));
        TModalDriver driver;
        driver.Then([&](QWidget* dialog) {
            if (cancelled) {
                // Escape first asks for confirmation; answering No keeps the dialog open. Cancel
                // with Yes then closes it and stores nothing.
                m_prompts->QueueAnswer(mrNo); // asked first: stays open
                QTest::keyClick(dialog, Qt::Key_Escape);
                QVERIFY(dialog->isVisible());
                m_prompts->QueueAnswer(mrYes);
                dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
            } else {
                // Only the apply date is filled in: a row is saved, but the expiry does not move.
                setDate(dialog, "edtAPPLYDATE", QDate(2026, 12, 1));
                dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            }
        });
        m_prompts->QueueAnswer(mrYes);
        renewalButton("pnlTaxiCabs", "btnAddRenewal")->click();
        QCOMPARE(driver.Shown(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM RENEWALS")).toInt(), cancelled ? 0 : 1);
        // The form must close, and even after closing the expiry is still 31 December 2026.
        QVERIFY(m_details->Form()->close());
        QCOMPARE(expiry(QStringLiteral("XY26PMT0000TC")), QDate(2026, 12, 31));
    }

    // OK on a renewal with nothing entered stores nothing and keeps the dialog for the clerk.
    void anEmptyRenewalIsRefusedAndTheDialogStays()
    {
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000AD"));
        TModalDriver driver;
        bool stayedOpen = false;
        // Starts at -1, so a value of 0 shows the callback ran the count while the dialog was
        // open.
        int storedWhileOpen = -1;
        driver.Then([&](QWidget* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("edtPREVIOUSNAME"));
            // A name of spaces alone counts as nothing entered, so Return gives the EmptyRenewal
            // message and keeps the dialog.
            QTest::keyClicks(name, QStringLiteral("   "));
            QTest::keyClick(name, Qt::Key_Return);
            stayedOpen = dialog->isVisible();
            storedWhileOpen = scalar(QStringLiteral("SELECT COUNT(*) FROM RENEWALS")).toInt();
            // Ctrl+A selects the spaces so ross replaces them, and OK then saves one row.
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(name, QStringLiteral("ross"));
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        m_prompts->QueueAnswer(mrYes);
        renewalButton("pnlAdultEnt", "btnAddRenewal")->click();
        QCOMPARE(driver.Shown(), 1);
        QVERIFY(stayedOpen);
        QCOMPARE(storedWhileOpen, 0);
        QCOMPARE(m_prompts->Texts(), (QStringList{TPermitRenewalButtons::AddQuestion, TPermitRenewals::EmptyRenewal}));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM RENEWALS")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT PREVIOUSNAME FROM RENEWALS")).toString(), QStringLiteral("ROSS"));
    }

    // Typed key by key in the renewal dialog: Enter with a date that is none keeps it open.
    void theRenewalDialogTakesTypedDates()
    {
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000TC"));
        TModalDriver driver;
        bool stayedOpen = false;
        driver.Then([&](QWidget* dialog) {
            auto* expiry = dialog->findChild<TCvDateEdit*>(QStringLiteral("edtEXPIREDATE"));
            expiry->setFocus();
            // 31 February is no date, so Return shows one invalid-date message and the dialog
            // stays open.
            QTest::keyClicks(expiry, QStringLiteral("2/31/2027"));
            QTest::keyClick(expiry, Qt::Key_Return);
            stayedOpen = dialog->isVisible();
            // The bad text is selected and retyped as 30 June 2027, which ends up as the permit's
            // expiry.
            QTest::keyClick(expiry, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(expiry, QStringLiteral("06/30/2027"));
            // OK by its mnemonic moves no focus: the typed date is taken all the same.
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        m_prompts->QueueAnswer(mrYes);
        renewalButton("pnlTaxiCabs", "btnAddRenewal")->click();
        QCOMPARE(driver.Shown(), 1);
        QVERIFY(stayedOpen);
        QCOMPARE(m_prompts->Texts().filter(QStringLiteral("'2/31/2027' is not a valid date.")).size(), 1);
        QCOMPARE(expiry(QStringLiteral("XY26PMT0000TC")), QDate(2027, 6, 30));
    }

    void reprintsAreCreatedEditedAndDeleted()
    {
        m_details->Open(QStringLiteral("CLERK"), QStringLiteral("XY26PMT0000TC"));
        TModalDriver driver;
        // Cancelled: no row.
        driver.Then([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        m_details->Child<QPushButton>("btnCreateReprint")->click();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Reprints")).toInt(), 0);

        QString clerk;
        driver.Then([&](QWidget* dialog) {
            QCOMPARE(dialog->windowTitle(), TfraReprints::DialogCaption);
            clerk = dialog->findChild<QComboBox*>(QStringLiteral("edtClerk"))->currentText();
            QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("edtCheckNumber")),
                             QStringLiteral("c-1234567890123456"));
            auto* fee = dialog->findChild<QLineEdit*>(QStringLiteral("edtFee"));
            QTest::keyClicks(fee, QStringLiteral("12.345"));
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        // Moved to 10:45 so both the reprint date and the modification stamp read that time.
        m_clock->SetNow(QDateTime(QDate(2026, 12, 9), QTime(10, 45)));
        m_details->Child<QPushButton>("btnCreateReprint")->click();
        QCOMPARE(driver.Shown(), 2);
        QCOMPARE(clerk, QStringLiteral("CLERK, PAT"));
        QCOMPARE(scalar(QStringLiteral("SELECT Clerk FROM Reprints")).toString(), QStringLiteral("1001"));
        // The check number is upper-cased and cut to 15 characters: the 18 typed become
        // C-1234567890123.
        QCOMPARE(scalar(QStringLiteral("SELECT CheckNumber FROM Reprints")).toString(),
                 QStringLiteral("C-1234567890123"));
        // 12.345 typed is stored as 12.34.
        QCOMPARE(scalar(QStringLiteral("SELECT Fee FROM Reprints")).toDouble(), 12.34);
        QCOMPARE(TField::ToDateTime(scalar(QStringLiteral("SELECT ReprintDate FROM Reprints"))),
                 QDateTime(QDate(2026, 12, 9), QTime(10, 45)));
        QCOMPARE(scalar(QStringLiteral("SELECT ModifiedBy FROM Reprints")).toString(), QStringLiteral("1001"));
        QCOMPARE(TField::ToDateTime(scalar(QStringLiteral("SELECT LastModified FROM Reprints"))),
                 QDateTime(QDate(2026, 12, 9), QTime(10, 45)));
        QCOMPARE(m_details->Child<TCvDBGrid>("grdReprints")->model()->rowCount(), 1);

        // A double-click edits; the save is stamped again.
        driver.Then([](QWidget* dialog) {
            auto* check = dialog->findChild<QLineEdit*>(QStringLiteral("edtCheckNumber"));
            check->selectAll();
            QTest::keyClicks(check, QStringLiteral("99"));
            auto* fee = dialog->findChild<QLineEdit*>(QStringLiteral("edtFee"));
            fee->selectAll();
            QTest::keyClicks(fee, QStringLiteral("5.00"));
            // Typed over the whole stamp, not section by section.
            auto* when = dialog->findChild<TCvDateEdit*>(QStringLiteral("edtReprintDate"));
            QVERIFY(when);
            QCOMPARE(when->text(), QStringLiteral("12/9/2026 10:45:00 AM"));
            when->setFocus();
            when->selectAll();
            // The whole stamp is selected and retyped, changing the reprint date to 5 January 2027
            // at 15:00.
            QTest::keyClicks(when, QStringLiteral("01/05/2027 3:00:00 PM"));
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        // The clock moves to the next day, so the edit's save is stamped 10 December while the
        // typed reprint date is kept.
        m_clock->SetNow(QDateTime(QDate(2026, 12, 10), QTime(8, 0)));
        auto* grid = m_details->Child<TCvDBGrid>("grdReprints");
        emit grid->doubleClicked(grid->model()->index(0, 0));
        QCOMPARE(scalar(QStringLiteral("SELECT CheckNumber FROM Reprints")).toString(), QStringLiteral("99"));
        QCOMPARE(TField::ToDateTime(scalar(QStringLiteral("SELECT ReprintDate FROM Reprints"))),
                 QDateTime(QDate(2027, 1, 5), QTime(15, 0)));
        QCOMPARE(TField::ToDateTime(scalar(QStringLiteral("SELECT LastModified FROM Reprints"))).date(),
                 QDate(2026, 12, 10));
        // Money reads with its cents.
        QCOMPARE(grid->model()->index(0, 3).data().toString(), QStringLiteral("5.00"));

        // No keeps the row. The question names the reprint by its date and time.
        m_prompts->QueueAnswer(mrNo);
        m_details->Child<QPushButton>("btnDeleteReprint")->click();
        QCOMPARE(m_prompts->Texts(), QStringList{QStringLiteral("Delete Reprint for 1/5/2027 3:00:00 PM ?")});
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Reprints")).toInt(), 1);
        m_prompts->QueueAnswer(mrYes);
        m_details->Child<QPushButton>("btnDeleteReprint")->click();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM Reprints")).toInt(), 0);
        QCOMPARE(grid->model()->rowCount(), 0);
    }

    void aViewOnlyPermitWritesNoRenewalOrReprint()
    {
        // The reprint is written directly in SQL, because this user cannot create one through the
        // form.
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO Reprints (UniqueKey, PermitKey, CheckNumber) "
                                    "SELECT ?, UNIQUEKEY, '1' FROM PERMITS WHERE PERMITNO = 'XY26PMT0000TC'"),
                     {NewUniqueKey()});
        m_details->Open(QStringLiteral("LIMITED"), QStringLiteral("XY26PMT0000TC"));
        // LIMITED's taxicab code opens the permit view-only, so every renewal and reprint button
        // is disabled.
        QVERIFY(m_details->Form()->ViewOnlyAccess());
        for (const char* name : {"btnAddRenewal", "btnDeleteRenewal"})
            QVERIFY(!renewalButton("pnlTaxiCabs", name)->isEnabled());
        for (const char* name : {"btnCreateReprint", "btnEditReprint", "btnDeleteReprint"})
            QVERIFY(!m_details->Child<QPushButton>(name)->isEnabled());
        TModalDriver driver;
        auto* grid = m_details->Child<TCvDBGrid>("grdReprints");
        QCOMPARE(grid->model()->rowCount(), 1);
        emit grid->doubleClicked(grid->model()->index(0, 0));
        // Gives any dialog opened by the double-click time to show before the count is checked.
        QTest::qWait(50);
        QCOMPARE(driver.Shown(), 0);
    }
};

PR_TEST_MAIN(TestRenewals)
#include "tst_db_renewals.moc"
