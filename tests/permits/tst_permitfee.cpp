#include "PermitFee.h"

#include <QtTest>

// Fees are read, checked and shown as decimals, never through binary floating point.
class TestPermitFee : public QObject
{
    Q_OBJECT

private slots:
    // A typed fee is taken as the decimal it is, or refused: never cut to cents behind the clerk.
    // A fee past cents cannot even be typed into the amount edits; a negative one can, so that
    // leaving the edit refuses it with a word rather than its sign being dropped unseen.
    void typedFees_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("typeable"); // into an amount edit, key by key
        QTest::newRow("cents") << "0.29"
                               << "0.29"
                               << "0.29" << true;
        QTest::newRow("whole") << "25"
                               << "25"
                               << "25.00" << true;
        QTest::newRow("blanks and dollar sign") << " $ 150.5 "
                                                << "150.5"
                                                << "150.50" << false;
        QTest::newRow("leading point") << ".5"
                                       << "0.5"
                                       << "0.50" << true;
        QTest::newRow("zeros past the cents") << "12.3400"
                                              << "12.34"
                                              << "12.34" << false;
        QTest::newRow("zero") << "0"
                              << "0"
                              << "0.00" << true;
        QTest::newRow("large") << "123456789012345.67"
                               << "123456789012345.67"
                               << "123456789012345.67" << true;
        QTest::newRow("three decimals") << "12.345" << QString() << QString() << false;
        QTest::newRow("many decimals") << "7.98999999999" << QString() << QString() << false;
        QTest::newRow("negative") << "-12.34" << QString() << QString() << true;
        QTest::newRow("negative below a cent") << "-0.001" << QString() << QString() << false;
    }
    void typedFees()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(bool, typeable);
        const std::optional<QString> fee = TPermitFee::ParseEntry(typed);
        QCOMPARE(fee.value_or(QString()), stored);
        if (fee)
            QCOMPARE(TPermitFee::DisplayText(*fee), shown);
        QCOMPARE(QRegularExpression(QRegularExpression::anchoredPattern(TPermitFee::EntryPattern().pattern()))
                     .match(typed)
                     .hasMatch(),
                 typeable);
    }

    void textThatIsNoAmountIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("word") << "TEN";
        QTest::newRow("two points") << "1.2.3";
        QTest::newRow("sign alone") << "-";
        QTest::newRow("thousands separator") << "1,000";
    }
    void textThatIsNoAmountIsRefused()
    {
        QFETCH(QString, typed);
        QVERIFY(!TPermitFee::Parse(typed));
        QVERIFY(!TPermitFee::ParseEntry(typed));
    }

    // Back ends return amounts as doubles or decimal texts; both read as the decimal stored.
    void storedValuesReadAsTheirDecimal()
    {
        QCOMPARE(TPermitFee::FromValue(QVariant(0.29)), QStringLiteral("0.29"));
        QCOMPARE(TPermitFee::FromValue(QVariant(12.34)), QStringLiteral("12.34"));
        QCOMPARE(TPermitFee::FromValue(QVariant(QStringLiteral("12.3400"))), QStringLiteral("12.34"));
        QCOMPARE(TPermitFee::FromValue(QVariant(25)), QStringLiteral("25"));
        QVERIFY(!TPermitFee::FromValue(QVariant()));
        QVERIFY(TPermitFee::SameAmount(QStringLiteral("12.5"), QStringLiteral("12.50")));
        QVERIFY(!TPermitFee::SameAmount(QStringLiteral("12.5"), QStringLiteral("-12.5")));
    }
};

QTEST_APPLESS_MAIN(TestPermitFee)
#include "tst_permitfee.moc"
