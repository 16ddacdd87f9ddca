#include "PermitFee.h"

#include <QtTest>

// Fees are read, checked and shown as decimals, never through binary floating point.
class TestPermitFee : public QObject
{
    Q_OBJECT

private slots:
    // A typed fee is taken as the decimal it is, or refused: never cut to cents behind the clerk.
    void typedFees_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::addColumn<QString>("shown");
        QTest::newRow("cents") << "0.29"
                               << "0.29"
                               << "0.29";
        QTest::newRow("whole") << "25"
                               << "25"
                               << "25.00";
        QTest::newRow("blanks and dollar sign") << " $ 150.5 "
                                                << "150.5"
                                                << "150.50";
        QTest::newRow("leading point") << ".5"
                                       << "0.5"
                                       << "0.50";
        QTest::newRow("zeros past the cents") << "12.3400"
                                              << "12.34"
                                              << "12.34";
        QTest::newRow("zero") << "0"
                              << "0"
                              << "0.00";
        QTest::newRow("large") << "123456789012345.67"
                               << "123456789012345.67"
                               << "123456789012345.67";
        QTest::newRow("three decimals") << "12.345" << QString() << QString();
        QTest::newRow("many decimals") << "7.98999999999" << QString() << QString();
        QTest::newRow("negative") << "-12.34" << QString() << QString();
        QTest::newRow("negative below a cent") << "-0.001" << QString() << QString();
    }
    void typedFees()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        const std::optional<QString> fee = TPermitFee::ParseEntry(typed);
        QCOMPARE(fee.value_or(QString()), stored);
        if (fee)
            QCOMPARE(TPermitFee::DisplayText(*fee), shown);
        // Nor can a refused fee be typed into the fee edits.
        if (!fee)
            QVERIFY(!QRegularExpression(QRegularExpression::anchoredPattern(TPermitFee::EntryPattern().pattern()))
                         .match(typed)
                         .hasMatch());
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
