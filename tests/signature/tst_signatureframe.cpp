/*
 * Tests the signature frame over a scripted pad. makeFrame installs a factory that records each
 * pad it builds in m_pad; the frame's constructor calls that factory, so the pad exists and has
 * recorded its setup calls before a test runs. Most tests compare the exact list of recorded pad
 * calls, or just the calls made after a given index, with the expected sequence. Prompts are
 * captured by m_prompts, and answers to questions are queued before the action that asks them.
 */
#include "CvExceptions.h"
#include "faSignatureTopaz1By5.h"
#include "ScriptedPrompts.h"
#include "ScriptedSignaturePad.h"
#include "TestMain.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {
// Turns string literals into a QStringList for the expected call lists.
QStringList list(std::initializer_list<const char*> items)
{
    QStringList texts;
    for (const char* item : items)
        texts.append(QLatin1String(item));
    return texts;
}
} // namespace

// The signature frame over a scripted pad: its status table, what it asks of the pad and its LCD,
// the 20-point rule, a pad that goes away, and a host selecting frames.
class TestSignatureFrame : public QObject
{
    Q_OBJECT

    std::unique_ptr<TScriptedPrompts> m_prompts;
    // Set during the frame's constructor and owned by the frame, so it is valid only while that
    // frame exists.
    TScriptedSignaturePad* m_pad = nullptr;

    // The factory has to be in place before construction, because the constructor asks it for the
    // pad. The 1 passed here is the port that later shows up as ComPort() and "TabletComPort=1".
    std::unique_ptr<TfraSignatureTopaz1By5> makeFrame(bool connected = true, bool lcd = true)
    {
        TfraSignatureTopaz1By5::SetPadFactory([this, connected, lcd](qint16) {
            auto pad = std::make_unique<TScriptedSignaturePad>(connected, lcd);
            m_pad = pad.get();
            return pad;
        });
        return std::make_unique<TfraSignatureTopaz1By5>(nullptr, 1);
    }

    // The calls made from now on.
    QStringList callsAfter(qsizetype from) const { return m_pad->calls.mid(from); }

private slots:
    void init() { m_prompts = std::make_unique<TScriptedPrompts>(); }
    // Clears the factory so that no lambda capturing this test is left behind.
    void cleanup()
    {
        TfraSignatureTopaz1By5::SetPadFactory({});
        m_prompts.reset();
    }

    // Accepted shows glyph 0 and enables Edit and Clear. Not Accepted shows glyph 1 and enables
    // only Edit. Editing shows glyph 2 and enables Accept and Clear.
    void statusShowsGlyphTextAndButtons_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("glyph");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("clear");
        QTest::newRow("accepted") << int(mtAccepted) << 0 << QStringLiteral("Accepted") << true << false << true;
        QTest::newRow("not accepted") << int(mtNotAccepted) << 1 << QStringLiteral("Not Accepted") << true << false
                                      << false;
        QTest::newRow("editing") << int(mtEditing) << 2 << QStringLiteral("Editing") << false << true << true;
    }
    void statusShowsGlyphTextAndButtons()
    {
        QFETCH(int, status);
        QFETCH(int, glyph);
        QFETCH(QString, text);
        QFETCH(bool, edit);
        QFETCH(bool, accept);
        QFETCH(bool, clear);
        const auto frame = makeFrame();
        // From each other status, so that no button keeps what the one before enabled.
        for (int before : {mtAccepted, mtNotAccepted, mtEditing}) {
            frame->SetSignatureStatus(TSignatureStatus(before));
            frame->SetSignatureStatus(TSignatureStatus(status));
            QCOMPARE(frame->StatusGlyph(), glyph);
            QCOMPARE(frame->lblSignatureStatus()->text(), text);
            QCOMPARE(frame->btnEdit()->isEnabled(), edit);
            QCOMPARE(frame->btnAccept()->isEnabled(), accept);
            QCOMPARE(frame->btnClear()->isEnabled(), clear);
        }
    }

    void createdFrameIsBlankAndUnselected()
    {
        const auto frame = makeFrame();
        // With no caption the label is a space, an empty name and " signature:". A caption goes
        // between the leading space and " signature:".
        QCOMPARE(frame->lblCaptureName()->text(), QStringLiteral("  signature:"));
        frame->SetCaptureLabelCaption(QStringLiteral("Permit Applicant"));
        QCOMPARE(frame->lblCaptureName()->text(), QStringLiteral(" Permit Applicant signature:"));
        QCOMPARE(frame->SignatureStatus(), mtNotAccepted);
        QCOMPARE(frame->ComPort(), qint16(1));
        QCOMPARE(frame->FrameSelected(), false);
        // A frame that is not selected has a border of width 1; selecting it widens the border to
        // 5.
        QCOMPARE(qobject_cast<QFrame*>(frame->RzBorderSelected())->lineWidth(), 1);
    }

    // The scripted LCD reports 240 by 64. The tablet X span of 2400 − 400 = 2000 equals the
    // logical X size. The Y span is 1050 − 350 = 700 with an LCD and 950 − 350 = 600 without one.
    // The LCD row ends with a refresh, the plain row with ClearTablet, and both write
    // LCDCaptureMode=2.
    void setUpFollowsThePad_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("lcd");
        QTest::addColumn<QStringList>("tail"); // the calls after the common image settings
        QTest::newRow("with LCD") << true << true
                                  << list({"LCDSetTabletMap(0,240,64,100,0,1900,700)", "TabletXStart=400",
                                           "TabletXStop=2400", "TabletYStart=350", "TabletYStop=1050",
                                           "TabletLogicalXSize=2000", "TabletLogicalYSize=700",
                                           "LCDRefresh(0,0,0,240,64)", "LCDCaptureMode=2"});
        QTest::newRow("plain") << true << false
                               << list({"TabletXStart=400", "TabletXStop=2400", "TabletYStart=350", "TabletYStop=950",
                                        "TabletLogicalXSize=2000", "TabletLogicalYSize=600", "ClearTablet()",
                                        "LCDCaptureMode=2"});
    }
    void setUpFollowsThePad()
    {
        QFETCH(bool, lcd);
        QFETCH(QStringList, tail);
        QFETCH(bool, connected);
        const auto frame = makeFrame(connected, lcd);
        QCOMPARE(frame->LCDDevice(), lcd);
        QVERIFY(frame->SignaturePadActive());
        QCOMPARE(frame->lblConnectionStatus()->text(), QStringLiteral("Connected"));
        QCOMPARE(frame->ConnectionGlyph(), int(TfraSignatureBase::glConnected));
        // Every connected pad gets the port, a connection query and a size query, followed by the
        // image settings.
        const QStringList head =
            list({"TabletComPort=1", "TabletConnectQuery()", "GetLCDSize()", "DisplayAnnotateSize=200",
                  "DisplayTimeStampSize=200", "DisplayAnnotate=1", "DisplayTimeStamp=1", "SaveSigInfo=1",
                  "ImageFileFormat=1", "ImageXSize=422", "ImageYSize=74", "ImagePenWidth=14", "ImageTimeStamp=1",
                  "JustifyY=125", "JustifyX=225"});
        // The whole recorded list is compared, so the order of the calls matters as well as their
        // values.
        QCOMPARE(m_pad->calls, head + tail);
    }

    void editAcceptAndClearDriveTheLCD()
    {
        const auto frame = makeFrame(true, true);
        // These two bitmaps are redrawn after every Edit, Accept and Clear.
        const QStringList pictures =
            list({"LCDWriteBitmap(0,2,0,20,240,44,240,45)", "LCDWriteBitmap(0,2,0,0,140,20,143,21)"});
        qsizetype from = m_pad->calls.size();
        frame->btnEdit()->click();
        // Edit clears the tablet, turns capture on with TabletState=1, and sets the same rectangle
        // both as the LCD window and as signature window 1.
        QCOMPARE(callsAfter(from), pictures + list({"ClearTablet()", "TabletState=1", "LCDSetWindow(0,22,240,40)",
                                                    "SetSigWindow(1,0,22,240,40)"}));
        QCOMPARE(frame->SignatureStatus(), mtEditing);
        m_pad->Sign(21);
        from = m_pad->calls.size();
        frame->btnAccept()->click();
        // Accept turns capture off, then refreshes the LCD and redraws the bitmaps.
        QCOMPARE(callsAfter(from), list({"TabletState=0", "LCDRefresh(0,0,0,240,64)"}) + pictures);
        QCOMPARE(frame->SignatureStatus(), mtAccepted);
        from = m_pad->calls.size();
        frame->btnClear()->click();
        // Clear also empties the tablet and signature window 1, so the point count drops back to
        // 0.
        QCOMPARE(callsAfter(from),
                 list({"TabletState=0", "ClearTablet()", "ClearSigWindow(1)", "LCDRefresh(0,0,0,240,64)"}) + pictures);
        QCOMPARE(frame->SignatureStatus(), mtNotAccepted);
        QCOMPARE(frame->NumberOfTablePoints(), 0);
    }

    void plainPadGetsNoLCDCalls()
    {
        const auto frame = makeFrame(true, false);
        frame->btnEdit()->click();
        m_pad->Sign(30);
        frame->btnAccept()->click();
        frame->btnEdit()->click();
        frame->btnClear()->click();
        // Without an LCD the only calls of this kind are one SetSigWindow per Edit click, two in
        // all. Their rectangle starts at y 0 rather than 22.
        QCOMPARE(m_pad->LCDCalls(), list({"SetSigWindow(1,0,0,240,40)", "SetSigWindow(1,0,0,240,40)"}));
        QVERIFY(!m_pad->calls.contains(QStringLiteral("LCDCaptureMode=1")));
    }

    void withoutAPadNothingIsAskedOfIt()
    {
        // A pad that does not answer gets the port and the connection query and nothing more.
        const auto frame = makeFrame(false, true);
        QCOMPARE(m_pad->calls, list({"TabletComPort=1", "TabletConnectQuery()"}));
        QCOMPARE(frame->lblConnectionStatus()->text(), QStringLiteral("Not Connected"));
        QCOMPARE(frame->ConnectionGlyph(), int(TfraSignatureBase::glNotConnected));
        frame->btnEdit()->click();
        m_pad->Sign(40);
        // Ink from a pad that is not connected is not counted.
        QCOMPARE(frame->NumberOfTablePoints(), 0);
        frame->btnAccept()->click();
        QCOMPARE(m_prompts->Texts(), QStringList{QStringLiteral("Please enter a signature to accept.")});
        QVERIFY(!frame->SignatureBMPStream());
        // Still the same two calls, so Accept asked nothing of the pad.
        QCOMPARE(m_pad->calls.size(), 2);
    }

    // A signature needs more than 20 points: 20 is refused and 21 is accepted. A refused Accept
    // prompts and leaves the frame editing.
    void moreThanTwentyPointsMakeASignature_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("one point") << 1 << false;
        QTest::newRow("20") << 20 << false;
        QTest::newRow("21") << 21 << true;
    }
    void moreThanTwentyPointsMakeASignature()
    {
        QFETCH(int, points);
        QFETCH(bool, accepted);
        const auto frame = makeFrame();
        frame->btnEdit()->click();
        m_pad->Sign(points);
        frame->btnAccept()->click();
        QCOMPARE(frame->SignatureStatus(), accepted ? mtAccepted : mtEditing);
        QCOMPARE(m_prompts->Texts(),
                 accepted ? QStringList() : QStringList{QStringLiteral("Please enter a signature to accept.")});
        QBuffer* stream = frame->SignatureBMPStream();
        QCOMPARE(stream != nullptr, accepted);
        if (!accepted)
            return;
        // The stream is rewound, so a reader starts at the "BM" bitmap header.
        QCOMPARE(stream->pos(), qint64(0));
        QVERIFY(stream->data().startsWith("BM"));
        QImage image;
        QVERIFY(image.loadFromData(stream->data(), "BMP"));
        QCOMPARE(image.size(), QSize(422, 74)); // the frame's own image size
        QVERIFY(m_pad->calls.contains(QStringLiteral("AutoTimeStamp()")));
        QVERIFY(m_pad->calls.contains(QStringLiteral("JustifyMode=4")));
        // The bitmap buffer is closed as the very last call to the pad.
        QCOMPARE(m_pad->calls.last(), QStringLiteral("BitMapBufferClose()"));
    }

    void padLostWhileSigningKeepsNothing()
    {
        const auto frame = makeFrame();
        frame->btnEdit()->click();
        m_pad->Sign(15);
        // Disconnecting drops the status to Not Accepted at once. The 15 points already drawn are
        // kept and the 30 drawn afterwards are ignored.
        m_pad->Disconnect();
        QCOMPARE(frame->lblConnectionStatus()->text(), QStringLiteral("Not Connected"));
        QCOMPARE(frame->SignatureStatus(), mtNotAccepted);
        m_pad->Sign(30);
        QCOMPARE(frame->NumberOfTablePoints(), 15);
        // Accept still keeps nothing: the status stays Not Accepted and no stream is made.
        frame->btnAccept()->click();
        QCOMPARE(frame->SignatureStatus(), mtNotAccepted);
        QVERIFY(!frame->SignatureBMPStream());
    }

    // Deselecting a frame with 25 points asks whether to keep the signature, and Yes accepts it
    // while No drops it. With only 5 points nothing is asked and the signature is not accepted.
    void leavingAnEditingFrame_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("status");
        QTest::newRow("signed, kept") << 25 << int(mrYes) << true << int(mtAccepted);
        QTest::newRow("signed, dropped") << 25 << int(mrNo) << true << int(mtNotAccepted);
        QTest::newRow("not signed") << 5 << int(mrYes) << false << int(mtNotAccepted);
    }
    void leavingAnEditingFrame()
    {
        QFETCH(bool, asked);
        QFETCH(int, points);
        QFETCH(int, answer);
        QFETCH(int, status);
        const auto frame = makeFrame();
        frame->SetCaptureLabelCaption(QStringLiteral("Officer"));
        QList<QObject*> selected;
        // The frame reports itself through the UpdateSelected hook when it is entered, and widens
        // its border to 5.
        frame->UpdateSelected = [&selected](QObject* sender) { selected.append(sender); };
        frame->OnEnter();
        QCOMPARE(selected, QList<QObject*>{frame.get()});
        QCOMPARE(qobject_cast<QFrame*>(frame->RzBorderSelected())->lineWidth(), 5);
        frame->btnEdit()->click();
        m_pad->Sign(points);
        // The answer is queued first because the question is asked inside SetFrameSelected(false).
        // The question uses the caption "Officer".
        if (asked)
            m_prompts->QueueAnswer(answer);
        frame->SetFrameSelected(false);
        QCOMPARE(m_prompts->Texts(),
                 asked ? QStringList{QStringLiteral("Do you want to accept the Officer signature?")} : QStringList());
        QCOMPARE(int(frame->SignatureStatus()), status);
        QCOMPARE(qobject_cast<QFrame*>(frame->RzBorderSelected())->lineWidth(), 1);
        QVERIFY(m_prompts->unexpected.isEmpty());
    }

    // Values from −32768 to 32767 are accepted. 32768 and −32769 throw ERangeError, and the failed
    // set leaves the old value of −32768 in place.
    void settingsRefuseValuesBeyondSixteenBits()
    {
        const auto frame = makeFrame();
        frame->SetPenWidth(-32768);
        frame->SetXSize(32767);
        QCOMPARE(frame->XSize(), 32767);
        QVERIFY_THROWS_EXCEPTION(ERangeError, frame->SetPenWidth(32768));
        QVERIFY_THROWS_EXCEPTION(ERangeError, frame->SetTabletYStop(-32769));
        QCOMPARE(frame->PenWidth(), -32768);
    }

    void padThatCannotBeMadeIsReportedWithTheFramePrefix()
    {
        // The factory's message is wrapped in the frame's own text, and the constructor throws, so
        // no frame is left behind.
        TfraSignatureTopaz1By5::SetPadFactory(
            [](qint16) -> std::unique_ptr<TCvSignaturePad> { throw Exception(QStringLiteral("no pad driver")); });
        try {
            TfraSignatureTopaz1By5 frame(nullptr, 1);
            QFAIL("the frame was made");
        } catch (const Exception& error) {
            QCOMPARE(error.Message(), QStringLiteral("There was an unknown error creating the signature.  Please \r\n"
                                                     "contact your system administrator.  Error: no pad driver"));
        }
    }

    // Without ExportedFile the result is empty. With a file set, the frame passes the path as
    // AutoKeyData and ends with EncryptionMode=2. The text before the first colon changes when the
    // file changes.
    void bindingInformationNeedsAnExportedFile()
    {
        const auto frame = makeFrame();
        frame->btnEdit()->click();
        m_pad->Sign(25);
        QCOMPARE(frame->BindingInformation(), QString());
        QTemporaryFile file;
        QVERIFY(file.open());
        frame->ExportedFile = file.fileName();
        const QString bound = frame->BindingInformation();
        QVERIFY(m_pad->calls.contains(QStringLiteral("AutoKeyData=") + file.fileName()));
        QCOMPARE(m_pad->calls.last(), QStringLiteral("EncryptionMode=2"));
        // The ink behind a seal of key and ink: another file gives another seal.
        QVERIFY(bound.contains(QLatin1Char(':')));
        QTemporaryFile other;
        QVERIFY(other.open());
        frame->ExportedFile = other.fileName();
        QVERIFY(frame->BindingInformation().section(QLatin1Char(':'), 0, 0) != bound.section(QLatin1Char(':'), 0, 0));
    }
};

PR_TEST_MAIN(TestSignatureFrame)
#include "tst_signatureframe.moc"
