/*
 * Exercises the permit signature dialog against a real test database, with one permit and an OS
 * user "CLERK" of agency XY created fresh in each init. The pad is injected through the frame's
 * factory, and the modal dialog is driven by TModalDriver, whose Then callback runs while the
 * dialog is open. The helper stored() reads the committed column over a separate connection, so
 * the tests can tell a value held in the dataset's edit buffer from one that has been posted.
 * cleanup tears the fixtures down in the reverse order they were built, forms first and the
 * database last.
 */
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvMSAccess.h"
#include "CvUniqueID.h"
#include "dmPermits.h"
#include "faSignatureTopaz1By5.h"
#include "fmPermitMain.h"
#include "fmSignature.h"
#include "fmViewPermit.h"
#include "LoginTestData.h"
#include "ModalDriver.h"
#include "PermitModules.h"
#include "ScriptedPrompts.h"
#include "ScriptedSignaturePad.h"
#include "TestMain.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

// The signature dialog on a permit's "Signature" field: Accept leaves a JPEG in the field for the
// caller to post, anything else leaves the field as it was, and the details form signs and shows
// the signature again after it was closed.
class TestSignature : public QObject
{
    Q_OBJECT

    std::unique_ptr<TLoginTestData> m_data;
    // m_prompts records message boxes in place of showing them. m_pad is only a raw pointer: the
    // frame owns the pad, and the factory sets this pointer when it makes one.
    std::unique_ptr<TScriptedPrompts> m_prompts;
    std::unique_ptr<TfrmPermitMain> m_main;
    std::unique_ptr<TfrmViewPermit> m_view;
    TScriptedSignaturePad* m_pad = nullptr;

    // The permit inserted by init; every query and update in these tests looks it up by this
    // number.
    const QString kPermitNo = QStringLiteral("XY26PMT000001");

    // A fresh connection sees only posted rows, never the unposted edit buffer of the shared
    // dataset.
    QVariant stored()
    {
        TCvSQLDatabase conn;
        conn.SetConnectString(m_data->Database().ConnectionString(QStringLiteral("PERMITS")));
        return QueryScalar(&conn, QStringLiteral("SELECT Signature FROM PERMITS WHERE PERMITNO = :No"), {kPermitNo});
    }

    // Writes around the dataset, so a signature exists in the table before the permit is opened. A
    // null QVariant writes NULL.
    void storeSignature(const QVariant& value)
    {
        m_data->Exec(QStringLiteral("PERMITS"), QStringLiteral("UPDATE PERMITS SET Signature = ? WHERE PERMITNO = ?"),
                     {value, kPermitNo});
    }

    // The dialog and the details form both work on this same shared dataset, so it has to be
    // positioned on kPermitNo before either of them is used.
    TCvMSQuery* openPermit()
    {
        TCvMSQuery* permit = dtmPermits->qryViewPermit();
        ReopenDataSet(permit, QStringLiteral("PermitNo"), kPermitNo);
        return permit;
    }

    // Each pad made is connected and has no LCD, and the pointer to it is kept so the test can
    // sign on it.
    void useScriptedPad()
    {
        TfraSignatureTopaz1By5::SetPadFactory([this](qint16) {
            auto pad = std::make_unique<TScriptedSignaturePad>(true, false);
            m_pad = pad.get();
            return pad;
        });
    }

    // Stops the whole run with a message instead of letting a test dereference a null frame.
    static TfraSignatureTopaz1By5* frameOf(QWidget* dialog)
    {
        auto* frame = dialog->findChild<TfraSignatureTopaz1By5*>();
        if (!frame)
            qFatal("the dialog has no signature frame");
        return frame;
    }

    // Makes an 8 by 8 JPEG filled with one colour, so that different colours give different
    // signatures to store in advance.
    static QByteArray jpegOf(const QColor& colour)
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        return bytes;
    }

private slots:
    // Access for all agencies is turned off, so the user's agency XY has to match the XY prefix of
    // kPermitNo. The user gets the permit rights plus "FA" on EXPIRED. The permit expires a year
    // after today, so it is not expired. The modules are created last because they need the user
    // to exist.
    void init()
    {
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_data = std::make_unique<TLoginTestData>();
        QVERIFY2(m_data->Create(QStringLiteral("[UserAccess]\nUseWindowsAuthentication=1\nAllowAllAgencyAccess=0\n")),
                 qPrintable(m_data->Error()));
        QHash<QString, QString> all = TLoginTestData::PermitRights();
        all.insert(QStringLiteral("EXPIRED"), QStringLiteral("FA"));
        m_data->AddOsUser(QStringLiteral("CLERK"), QStringLiteral("1001"), QStringLiteral("XY"), all);
        m_data->Exec(QStringLiteral("PERMITS"),
                     QStringLiteral("INSERT INTO PERMITS (UNIQUEKEY, PERMITNO, PERMITTYPE, PERMITSTATUS, FNAME, LNAME, "
                                    "EXPIREDATE, NoExpiration) VALUES (?, ?, 'AD', 1, 'Pat', 'LEE', ?, 0)"),
                     {NewUniqueKey(), kPermitNo, QDateTime(TCvClock::Instance().Today().addYears(1), QTime(0, 0))});
        TPermitModules::Create(QStringLiteral("CLERK"));
    }
    // The views are reset before the modules because they use dtmPermits. The factory is cleared
    // so that no lambda capturing this test outlives it.
    void cleanup()
    {
        m_view.reset();
        m_main.reset();
        TfraSignatureTopaz1By5::SetPadFactory({});
        TPermitModules::Destroy();
        m_data.reset();
        m_prompts.reset();
    }

    // Runs once with the dataset browsing and once with it already in edit and holding an unposted
    // change.
    void acceptLeavesAJpegInTheFieldUnposted_data()
    {
        QTest::addColumn<bool>("editing");
        QTest::newRow("browsing") << false;
        QTest::newRow("already editing") << true;
    }
    void acceptLeavesAJpegInTheFieldUnposted()
    {
        QFETCH(bool, editing);
        useScriptedPad();
        TCvMSQuery* permit = openPermit();
        if (editing) {
            permit->Edit();
            permit->FieldByName(QStringLiteral("Phone")).SetValue(QStringLiteral("555-0100"));
        }
        TModalDriver driver;
        driver.Then([this](QWidget* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Permit Signature"));
            QCOMPARE(frameOf(dialog)->SignatureStatus(), mtEditing); // capturing from the start
            // 21 points is one more than the 20 the frame refuses.
            m_pad->Sign(21);
            frameOf(dialog)->btnAccept()->click();
        });
        TfrmSignature::EditSignature(permit, QStringLiteral("Signature"));
        QVERIFY(driver.unexpected.isEmpty());
        // Accept puts the dataset into edit, or leaves it there, with the JPEG in the field but
        // not posted.
        QCOMPARE(permit->State(), TDataSetState::dsEdit);
        const QByteArray jpeg = permit->FieldByName(QStringLiteral("Signature")).Value().toByteArray();
        // A JPEG begins with the start-of-image marker FF D8 followed by FF.
        QVERIFY(jpeg.startsWith("\xFF\xD8\xFF"));
        // The stored JPEG is 345 by 89, which is not the 422 by 74 bitmap that the frame itself
        // produces.
        QCOMPARE(QImage::fromData(jpeg, "JPG").size(), QSize(345, 89));
        QVERIFY(stored().isNull()); // not posted
        // The earlier Phone change survives, so the dialog neither cancels nor posts the pending
        // edit.
        if (editing)
            QCOMPARE(permit->FieldByName(QStringLiteral("Phone")).AsString(), QStringLiteral("555-0100"));
        permit->Post();
        // Posting writes exactly the bytes that were in the field.
        QCOMPARE(stored().toByteArray(), jpeg);
    }

    // way selects how the dialog ends: 0 Cancel, 1 Esc, 2 close, 3 an accept refused for too few
    // points, 4 the pad lost. The bytes in row 2 are 15 long because they include the NUL and the
    // 0x01, so a value that is not a picture must also come back unchanged.
    void anythingButAcceptLeavesTheField_data()
    {
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<int>("way");
        QTest::newRow("empty, Cancel") << QVariant() << 0;
        QTest::newRow("a signature, Esc") << QVariant(jpegOf(Qt::darkBlue)) << 1;
        QTest::newRow("no picture, closed") << QVariant(QByteArray("not a picture\0\x01", 15)) << 2;
        QTest::newRow("a signature, too few points") << QVariant(jpegOf(Qt::black)) << 3;
        QTest::newRow("a signature, pad lost") << QVariant(jpegOf(Qt::black)) << 4;
    }
    void anythingButAcceptLeavesTheField()
    {
        QFETCH(QVariant, before);
        QFETCH(int, way);
        storeSignature(before);
        useScriptedPad();
        TCvMSQuery* permit = openPermit();
        const QVariant read = permit->FieldByName(QStringLiteral("Signature")).Value();
        TModalDriver driver;
        driver.Then([this, way](QWidget* dialog) {
            // 20 points stays under the accept threshold for way 3; every other way signs enough
            // to be accepted.
            m_pad->Sign(way == 3 ? 20 : 40);
            switch (way) {
            case 0:
                dialog->findChild<QPushButton*>(QStringLiteral("pbCancel"))->click();
                break;
            case 1:
                QTest::keyClick(dialog, Qt::Key_Escape);
                break;
            case 2:
                dialog->close();
                break;
            case 3:
                QVERIFY(!frameOf(dialog)->btnAccept()->isEnabled());
                QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lblSignatureHint"))->text(),
                         QStringLiteral("The signature is too short to accept. Sign again."));
                frameOf(dialog)->btnAccept()->click();
                // A refused Accept keeps the dialog open, so the test has to close it itself.
                QVERIFY(dialog->isVisible());
                dialog->close();
                break;
            case 4:
                QVERIFY(frameOf(dialog)->btnAccept()->isEnabled());
                QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("lblSignatureHint"))->text(), QString());
                // Losing the pad turns Accept off at once and shows "Not Connected", even with a
                // signature long enough to accept.
                m_pad->Disconnect();
                QVERIFY(!frameOf(dialog)->btnAccept()->isEnabled());
                QCOMPARE(frameOf(dialog)->lblConnectionStatus()->text(), QStringLiteral("Not Connected"));
                dialog->close();
                break;
            }
        });
        TfrmSignature::EditSignature(permit, QStringLiteral("Signature"));
        QVERIFY(driver.Done());
        // No edit was started, so the dataset is still browsing.
        QCOMPARE(permit->State(), TDataSetState::dsBrowse);
        const TField& field = permit->FieldByName(QStringLiteral("Signature"));
        QCOMPARE(field.IsNull(), before.isNull());
        QCOMPARE(field.Value().toByteArray(), read.toByteArray());
        // The table still holds the value written before the test, so nothing was posted.
        QCOMPARE(stored().toByteArray(), before.toByteArray());
    }

    // When the pad cannot be made, no dialog is shown. A single prompt ends with the factory's
    // message, and the dataset is not put into edit.
    void aPadThatCannotBeMadeShowsNoDialog()
    {
        TfraSignatureTopaz1By5::SetPadFactory(
            [](qint16) -> std::unique_ptr<TCvSignaturePad> { throw Exception(QStringLiteral("no pad driver")); });
        TCvMSQuery* permit = openPermit();
        TModalDriver driver;
        TfrmSignature::EditSignature(permit, QStringLiteral("Signature"));
        QCOMPARE(driver.Shown(), 0);
        QCOMPARE(m_prompts->Texts().size(), 1);
        QVERIFY(m_prompts->Texts().first().endsWith(QStringLiteral("Error: no pad driver")));
        QCOMPARE(permit->State(), TDataSetState::dsBrowse);
    }

    // The clerk signs with the mouse on the on-screen pad from the details form, closes the permit
    // and opens it again.
    void detailsFormSignsAndShowsTheSignatureAgain()
    {
        // No pad factory is installed here. The permit is opened before the form is made so that
        // the form binds to the positioned record.
        m_main = std::make_unique<TfrmPermitMain>();
        openPermit();
        m_view = std::make_unique<TfrmViewPermit>(m_main.get());
        m_view->show();
        auto* button = m_view->findChild<QPushButton*>(QStringLiteral("btnSignature"));
        auto* image = m_view->findChild<QLabel*>(QStringLiteral("imgSignature"));
        QVERIFY(button->isEnabled());
        QVERIFY(image->pixmap().isNull());

        TModalDriver driver;
        driver.Then([](QWidget* dialog) {
            // The stroke is pressed at x 30, then moved 27 times from x 40 to 300 in steps of 10,
            // then released. y is 60 minus x mod 40, so it zigzags through 60, 50, 40 and 30.
            QWidget* pad = frameOf(dialog)->pnlSignature()->findChild<QWidget*>(QStringLiteral("SignatureComponent"));
            QVERIFY(pad);
            QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(30, 60));
            for (int x = 40; x <= 300; x += 10) {
                QMouseEvent move(QEvent::MouseMove, QPointF(x, 60 - (x % 40)), pad->mapToGlobal(QPointF(x, 60)),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(pad, &move);
            }
            QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(300, 60));
            frameOf(dialog)->btnAccept()->click();
        });
        // After Accept the image is shown on the form, but the column stays NULL until the form
        // posts.
        button->click();
        QVERIFY(driver.unexpected.isEmpty());
        QVERIFY(!image->pixmap().isNull());
        QVERIFY(stored().isNull());

        // Closing the form posts the record, and the column then holds a JPEG.
        m_view->findChild<QPushButton*>(QStringLiteral("bbClose"))->click();
        QVERIFY(stored().toByteArray().startsWith("\xFF\xD8\xFF"));
        m_view.reset();

        // A new form on a reopened dataset shows the image read back from the database.
        openPermit();
        m_view = std::make_unique<TfrmViewPermit>(m_main.get());
        m_view->show();
        QVERIFY(!m_view->findChild<QLabel*>(QStringLiteral("imgSignature"))->pixmap().isNull());
    }

    void aPermitHeldElsewhereIsRefusedBeforeSigning()
    {
        m_main = std::make_unique<TfrmPermitMain>();
        openPermit();
        m_view = std::make_unique<TfrmViewPermit>(m_main.get());
        m_view->show();
        // The other workstation holds the same row in edit, so this form's lock request fails.
        TOtherWorkstation other(m_data->Database(), QStringLiteral("SELECT * FROM PERMITS WHERE PERMITNO = :No"),
                                {{QStringLiteral("No"), kPermitNo}});
        other.Query().Edit();
        TModalDriver driver;
        // The lock is refused before any dialog opens. One message is shown and the dataset stays
        // browsing.
        m_view->findChild<QPushButton*>(QStringLiteral("btnSignature"))->click();
        QCOMPARE(driver.Shown(), 0);
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY(m_prompts->Texts().first().startsWith(QLatin1String("The requested lock could not be granted.")));
        QCOMPARE(dtmPermits->qryViewPermit()->State(), TDataSetState::dsBrowse);
        // Releases the other workstation's edit before the test ends.
        other.Query().Cancel();
    }
};

PR_TEST_MAIN(TestSignature)
#include "tst_db_signature.moc"
