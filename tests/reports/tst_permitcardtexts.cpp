/*
 * Checks the free functions of PermitCardTexts against rows built by row(), which first gives
 * every name and address column a null value and then applies the case's own values. Each data
 * slot lists a row's inputs beside the expected text of every variant (card, CH, list), and the
 * matching slot builds the row once and compares each variant against its column, so the cases
 * show where the variants part. Lookups are passed in as lambdas, which lets the test count or
 * forbid calls. The last slot builds its record without row() to see how a missing column is
 * reported.
 */
#include "PermitCardTexts.h"
#include "ReportRecord.h"
#include "TestMain.h"

#include <QtTest>

using namespace PermitCardTexts;

// The computed texts of the permit cards, each rule over the rows that tell its cases apart.
class TestPermitCardTexts : public QObject
{
    Q_OBJECT

    static TReportMapRecord row(const QVariantMap& values)
    {
        // Every card row has the name and address columns; the cases set what they test.
        TReportMapRecord record;
        // The null defaults are set first and the case's values second, so a key the case supplies
        // is set last.
        for (const char* name :
             {"LName", "FName", "MName", "Title", "StreetNum", "StreetDir", "Street", "AptLot", "City", "State", "Zip"})
            record.Set(QLatin1String(name), QVariant());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            record.Set(it.key(), it.value());
        return record;
    }

private slots:
    // The expected strings show that blanks around a name part are trimmed ('SMITH ' and ' JOHN'
    // print without them), while the blank after the first name stays even when the middle name is
    // null.
    void holderNames_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("ch");
        QTest::addColumn<QString>("list");
        const auto names = [](const QVariant& last, const QVariant& first, const QVariant& middle,
                              const QVariant& title) {
            return QVariantMap{{QStringLiteral("LName"), last},
                               {QStringLiteral("FName"), first},
                               {QStringLiteral("MName"), middle},
                               {QStringLiteral("Title"), title}};
        };
        // With a title, card and CH put it after the last name as 'SMITH JR', but the list form
        // leaves the title out.
        QTest::newRow("title") << names(QStringLiteral("SMITH "), QStringLiteral(" JOHN"), QStringLiteral("A"),
                                        QStringLiteral("JR"))
                               << "SMITH JR, JOHN A"
                               << "SMITH JR, JOHN A"
                               << "SMITH, JOHN A";
        QTest::newRow("no title") << names(QStringLiteral("SMITH"), QStringLiteral("JOHN"), QStringLiteral("A"), {})
                                  << "SMITH, JOHN A"
                                  << "SMITH, JOHN A"
                                  << "SMITH, JOHN A";
        // A title of one blank prints as no title, and the null middle name still leaves its
        // separating blank, so all three texts end in 'JOHN '.
        QTest::newRow("no middle name ends in a blank")
            << names(QStringLiteral("SMITH"), QStringLiteral("JOHN"), {}, QStringLiteral(" ")) << "SMITH, JOHN "
            << "SMITH, JOHN "
            << "SMITH, JOHN ";
        // Without a last name, card and list keep the leading comma while CH drops it; in the next
        // case a title alone makes CH keep the comma.
        QTest::newRow("no last name nor title")
            << names({}, QStringLiteral("JOHN"), QStringLiteral("A"), {}) << ", JOHN A"
            << "JOHN A"
            << ", JOHN A";
        // With the last name empty, the title prints behind a leading blank ahead of the comma on
        // card and CH; the list form, having no title, gives ', JOHN '.
        QTest::newRow("title alone keeps the comma on CH")
            << names({}, QStringLiteral("JOHN"), {}, QStringLiteral("SR")) << " SR, JOHN "
            << " SR, JOHN "
            << ", JOHN ";
        const QString fifty = QString(50, QLatin1Char('W'));
        // Fifty characters in each part come back whole, so none of the three texts cuts a part
        // short at that length.
        QTest::newRow("fifty characters each")
            << names(fifty, fifty, fifty, {}) << fifty + QStringLiteral(", ") + fifty + QLatin1Char(' ') + fifty
            << fifty + QStringLiteral(", ") + fifty + QLatin1Char(' ') + fifty
            << fifty + QStringLiteral(", ") + fifty + QLatin1Char(' ') + fifty;
    }
    // QTEST compares each function's result with the column of the same name in the current data
    // row.
    void holderNames()
    {
        QFETCH(QVariantMap, values);
        const TReportMapRecord record = row(values);
        QTEST(HolderName(record), "card");
        QTEST(HolderNameCH(record), "ch");
        QTEST(ListHolderName(record), "list");
    }

    // The street forms join number, direction, street and apartment with blanks, and the city
    // forms put two blanks before the ZIP except on CH, which uses one.
    void addressLines_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("streetCH");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("cityOptional");
        QTest::addColumn<QString>("cityCH");
        // The blank after '12 ' is trimmed, so the full street line has single blanks throughout.
        QTest::newRow("full") << QVariantMap{{QStringLiteral("StreetNum"), QStringLiteral("12 ")},
                                             {QStringLiteral("StreetDir"), QStringLiteral("N")},
                                             {QStringLiteral("Street"), QStringLiteral("MAIN ST")},
                                             {QStringLiteral("AptLot"), QStringLiteral("4B")},
                                             {QStringLiteral("City"), QStringLiteral("SPRINGFIELD")},
                                             {QStringLiteral("State"), QStringLiteral("TX")},
                                             {QStringLiteral("Zip"), QStringLiteral("75001")}}
                              << "12 N MAIN ST 4B"
                              << "12 N MAIN ST 4B"
                              << "SPRINGFIELD, TX  75001"
                              << "SPRINGFIELD, TX  75001"
                              << "SPRINGFIELD, TX 75001";
        // The missing direction leaves two blanks on the card street line but one on CH, while the
        // missing apartment leaves a trailing blank on both; the missing city keeps its comma
        // except on the city-optional line.
        QTest::newRow("no direction nor apartment")
            << QVariantMap{{QStringLiteral("StreetNum"), QStringLiteral("12")},
                           {QStringLiteral("Street"), QStringLiteral("MAIN ST")},
                           {QStringLiteral("State"), QStringLiteral("TX")},
                           {QStringLiteral("Zip"), QStringLiteral("75001")}}
            << "12  MAIN ST "
            << "12 MAIN ST "
            << ", TX  75001"
            << "TX  75001"
            << ", TX 75001";
        // With only a ZIP, CH drops the comma and every blank, while the other city forms keep ',
        // ' or '  ' ahead of it.
        QTest::newRow("neither city nor state: only the ZIP on CH")
            << QVariantMap{{QStringLiteral("Zip"), QStringLiteral("75001")}} << "   "
            << "  "
            << ",   75001"
            << "  75001"
            << "75001";
        // An empty row gives the bare separators on the card forms, three blanks on the street
        // line and two on CH, and an empty CH city line.
        QTest::newRow("nothing at all") << QVariantMap{} << "   "
                                        << "  "
                                        << ",   "
                                        << "  "
                                        << "";
    }
    void addressLines()
    {
        QFETCH(QVariantMap, values);
        const TReportMapRecord record = row(values);
        QTEST(StreetLine(record), "street");
        QTEST(StreetLineCH(record), "streetCH");
        QTEST(CityLine(record), "city");
        QTEST(CityLineCityOptional(record), "cityOptional");
        QTEST(CityLineCH(record), "cityCH");
    }

    // In these cases the label shows on the card whenever a date is present, and on CH the label
    // gains '(No Expiration Date)' and the date is hidden when NoExpiration is 1, with or without
    // a date.
    void expiryTexts_data()
    {
        QTest::addColumn<QVariant>("expireDate");
        QTest::addColumn<QVariant>("noExpiration");
        QTest::addColumn<bool>("biLabel");
        QTest::addColumn<QString>("chLabel");
        QTest::addColumn<bool>("chDate");
        QTest::newRow("dated") << QVariant(QStringLiteral("2027-01-31T00:00:00.000")) << QVariant(0) << true
                               << "Expires" << true;
        QTest::newRow("no expiration") << QVariant(QStringLiteral("2027-01-31T00:00:00.000")) << QVariant(1) << true
                                       << "Expires (No Expiration Date)" << false;
        // A null flag gives the same CH texts as a flag of 0.
        QTest::newRow("no date, flag null") << QVariant() << QVariant() << false << "Expires" << true;
        QTest::newRow("no date, never expires")
            << QVariant() << QVariant(1) << false << "Expires (No Expiration Date)" << false;
    }
    void expiryTexts()
    {
        QFETCH(QVariant, expireDate);
        QFETCH(QVariant, noExpiration);
        const TReportMapRecord record =
            row({{QStringLiteral("ExpireDate"), expireDate}, {QStringLiteral("NoExpiration"), noExpiration}});
        QTEST(ShowsExpirationLabel(record), "biLabel");
        QTEST(ExpiresLabelCH(record), "chLabel");
        QTEST(ShowsExpireDateCH(record), "chDate");
    }

    // Only the upper-case codes C, H, P and T have texts; a lower-case code, any other code and
    // null all give an empty string.
    void weaponPurchaseTexts_data()
    {
        QTest::addColumn<QVariant>("reason");
        QTest::addColumn<QString>("text");
        QTest::newRow("C") << QVariant(QStringLiteral("C")) << "Collection";
        QTest::newRow("H") << QVariant(QStringLiteral("H")) << "Hunting";
        QTest::newRow("P") << QVariant(QStringLiteral("P")) << "Protection";
        QTest::newRow("T") << QVariant(QStringLiteral("T")) << "Target Shooting";
        QTest::newRow("lower case h") << QVariant(QStringLiteral("h")) << "";
        QTest::newRow("other") << QVariant(QStringLiteral("X")) << "";
        QTest::newRow("null") << QVariant() << "";
    }
    void weaponPurchaseTexts()
    {
        QFETCH(QVariant, reason);
        QTEST(ReasonText(row({{QStringLiteral("REASONAPPLYING"), reason}})), "text");
    }

    // StatusName and ClerkName take their lookup as a callable, so the test can see whether it
    // runs at all.
    void lookupsAndSmallTexts()
    {
        const auto status = [](int code) { return code == 1 ? QStringLiteral("Approved") : QString(); };
        int calls = 0;
        // counted wraps status and counts its calls; the three StatusName calls below must leave
        // calls at 2, the codes 1 and 9 looked up and the null status not.
        const auto counted = [&](int code) {
            ++calls;
            return status(code);
        };
        QCOMPARE(StatusName(row({{QStringLiteral("PERMITSTATUS"), 1}}), counted), QStringLiteral("Approved"));
        QCOMPARE(StatusName(row({{QStringLiteral("PERMITSTATUS"), 9}}), counted), QString());
        // A null status is no code: nothing is looked up.
        QCOMPARE(StatusName(row({{QStringLiteral("PERMITSTATUS"), QVariant()}}), counted), QString());
        QCOMPARE(calls, 2);

        const auto clerk = [](const QString& perNo) {
            return perNo == QLatin1String("0042") ? QStringLiteral("DOE, JANE") : QString();
        };
        // The stored ' 0042 ' only matches the lookup's '0042' once its blanks are trimmed.
        QCOMPARE(ClerkName(row({{QStringLiteral("CLERK"), QStringLiteral(" 0042 ")}}), clerk),
                 QStringLiteral("DOE, JANE"));
        // A blank clerk must give an empty name without reaching the lookup; this lambda fails the
        // test if it is called.
        QCOMPARE(ClerkName(row({{QStringLiteral("CLERK"), QStringLiteral("  ")}}),
                           [](const QString&) -> QString {
                               QTest::qFail("a blank clerk is looked up", __FILE__, __LINE__);
                               return QString();
                           }),
                 QString());

        // MbiNo prints in brackets, and null gives an empty string rather than '[]'.
        QCOMPARE(BusinessNumber(row({{QStringLiteral("MbiNo"), QStringLiteral("B-77")}})), QStringLiteral("[B-77]"));
        QCOMPARE(BusinessNumber(row({{QStringLiteral("MbiNo"), QVariant()}})), QString());
        // The officer name is the first initial and a period, then the last name; with both parts
        // null the result is empty.
        QCOMPARE(OfficerName(row({{QStringLiteral("OffFirst"), QStringLiteral("Jane")},
                                  {QStringLiteral("OffLast"), QStringLiteral("Doe")}})),
                 QStringLiteral("J. Doe"));
        QCOMPARE(OfficerName(row({{QStringLiteral("OffFirst"), QVariant()}, {QStringLiteral("OffLast"), QVariant()}})),
                 QString());
        QCOMPARE(MniNumberText(row({{QStringLiteral("MniNo"), QStringLiteral("M123")}})),
                 QStringLiteral("MNI Number: M123"));
        QCOMPARE(DateRangeText(QStringLiteral("1/1/2026"), QStringLiteral("12/12/2026")),
                 QStringLiteral("Date Range: 1/1/2026 - 12/12/2026"));
        // Bytes that are no image and a null value both count as no picture.
        QVERIFY(!IsPicture(QByteArray("not a picture")));
        QVERIFY(!IsPicture(QVariant()));
    }

    // The record is built without row(), so it lacks Title, and HolderName must throw EReportError
    // naming that column instead of treating it as null.
    void aMissingColumnIsNamed()
    {
        TReportMapRecord record({{QStringLiteral("LName"), QStringLiteral("SMITH")},
                                 {QStringLiteral("FName"), QStringLiteral("JOHN")},
                                 {QStringLiteral("MName"), QVariant()}});
        try {
            HolderName(record);
            // QFAIL fails the test if HolderName returns without throwing.
            QFAIL("no error");
        } catch (const EReportError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Field 'Title' not found"));
        }
    }
};

PR_TEST_GUILESS_MAIN(TestPermitCardTexts)
#include "tst_permitcardtexts.moc"
