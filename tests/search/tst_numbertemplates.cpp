/*
 * Checks how permit numbers are built and tidied, with the year taken from a fixed clock that
 * initTestCase installs as the global clock instance. BuildNumberTemplate joins the agency, the
 * two-digit year and the tag. PrefillNumberEdit either fills an edit with that template or selects
 * the sequence already in it. ClearZeroNumberEdit pads a typed sequence to six characters, or
 * empties the edit when no real sequence follows the template. Tests that move the clock put it
 * back before they return, because the later tests expect the year 26.
 */
#include "CvClock.h"
#include "CvSearchLib.h"
#include "TestMain.h"

#include <QLineEdit>
#include <QTest>

// Number edits prefilled on entry and tidied on exit. Without a configuration module the agency
// reads as XXXX; the agency of a real installation is checked with the search frame.
class TestNumberTemplates : public QObject
{
    Q_OBJECT

    TCvFixedClock m_clock{QDateTime(QDate(2026, 12, 9), QTime(14, 30))};

private slots:
    // The clock has to be installed before any template is built, or the year would come from the
    // real date instead of the fixed 2026.
    void initTestCase() { TCvClock::SetInstance(&m_clock); }
    // Clears the global instance so it no longer points at this object's member clock once the
    // tests end.
    void cleanupTestCase() { TCvClock::SetInstance(nullptr); }

    void templateIsAgencyYearAndTag()
    {
        // The spaces around " pmt " are trimmed and the tag is uppercased, so 2026 gives the
        // template "XXXX26PMT".
        QCOMPARE(BuildNumberTemplate(QStringLiteral(" pmt ")), QStringLiteral("XXXX26PMT"));
        // In 2005 the year comes out as "05", so a year below 10 is padded to two digits.
        m_clock.SetNow(QDateTime(QDate(2005, 1, 1), QTime(0, 0)));
        QCOMPARE(BuildNumberTemplate(QStringLiteral("MNI")), QStringLiteral("XXXX05MNI"));
        // Sets the date back to the one in the member initializer so the tests after this one
        // still see 26.
        m_clock.SetNow(QDateTime(QDate(2026, 12, 9), QTime(14, 30)));
    }

    void enteringAnEmptyEditPrefillsIt()
    {
        QLineEdit edit;
        // An empty edit is filled with the nine-character template, and the cursor is left at
        // position 9 so typing goes straight into the sequence.
        PrefillNumberEdit(&edit, QStringLiteral("PMT"));
        QCOMPARE(edit.text(), QStringLiteral("XXXX26PMT"));
        QVERIFY(!edit.hasSelectedText());
        QCOMPARE(edit.cursorPosition(), 9);
    }

    void enteringAnEditWithASequenceSelectsIt()
    {
        QLineEdit edit(QStringLiteral("ABC26PMT000123"));
        // The text after the tag, "000123", is selected so that typing replaces only the sequence.
        PrefillNumberEdit(&edit, QStringLiteral("PMT"));
        QCOMPARE(edit.text(), QStringLiteral("ABC26PMT000123"));
        QCOMPARE(edit.selectedText(), QStringLiteral("000123"));
    }

    void enteringAnEditWithOtherTextKeepsIt()
    {
        QLineEdit edit(QStringLiteral("12345"));
        // A selection made earlier over "12" is dropped and the cursor moves to the end, position
        // 5, when the text is not a number with this tag.
        edit.setSelection(0, 2);
        PrefillNumberEdit(&edit, QStringLiteral("PMT"));
        QCOMPARE(edit.text(), QStringLiteral("12345"));
        QVERIFY(!edit.hasSelectedText());
        QCOMPARE(edit.cursorPosition(), 5);
    }

    // In these rows the sequence is padded on the left to six characters: "12" becomes "000012"
    // and "a1" becomes "A00001". A sequence of zero, or a template with nothing after it, empties
    // the edit. A whole number typed after the template replaces it, even one from another year. A
    // number of another type is left exactly as typed.
    void leavingTidiesTheNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        QTest::newRow("template only") << "ABC26PMT"
                                       << "";
        QTest::newRow("zero sequence") << "ABC26PMT0"
                                       << "";
        QTest::newRow("short sequence") << "abc26pmt12"
                                        << "ABC26PMT000012";
        QTest::newRow("full number") << "ABC26PMT000123"
                                     << "ABC26PMT000123";
        QTest::newRow("letters before the digits") << "ABC26PMTa1"
                                                   << "ABC26PMTA00001";
        QTest::newRow("whole number behind the template") << "ABC26PMTabc26pmt000123"
                                                          << "ABC26PMT000123";
        QTest::newRow("short number of another year behind the template") << "ABC26PMT ABC25PMT12 "
                                                                          << "ABC25PMT000012";
        QTest::newRow("template typed twice") << "ABC26PMTABC26PMT"
                                              << "";
        QTest::newRow("another type behind the template") << "ABC26PMTABC26MNI1"
                                                          << "ABC26PMTABC26MNI1";
        QTest::newRow("no number") << "12345"
                                   << "12345";
        QTest::newRow("empty") << ""
                               << "";
    }
    void leavingTidiesTheNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, left);
        QLineEdit edit(typed);
        // Called directly, with no focus events, so each row tests only the tidying step.
        ClearZeroNumberEdit(&edit);
        QCOMPARE(edit.text(), left);
    }
};

PR_TEST_MAIN(TestNumberTemplates)
#include "tst_numbertemplates.moc"
