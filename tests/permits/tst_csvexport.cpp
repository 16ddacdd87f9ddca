#include "CvCsvExport.h"
#include "TestMain.h"

#include <QtTest>

// Each value of the main window's export as its field of the file: what a spreadsheet would run
// as a formula is kept as text whatever the value's type; numbers, dates and Booleans stay what
// they are.
class TestCsvExport : public QObject
{
    Q_OBJECT

private slots:
    void valuesAsFields_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("text") << QVariant(QStringLiteral("LEE")) << "\"LEE\"";
        QTest::newRow("formula") << QVariant(QStringLiteral("=1+1")) << "\"'=1+1\"";
        QTest::newRow("carriage return first") << QVariant(QStringLiteral("\r=1+1")) << "\"'\r=1+1\"";
        QTest::newRow("line feed first") << QVariant(QStringLiteral("\n=1+1")) << "\"'\n=1+1\"";
        QTest::newRow("tab first") << QVariant(QStringLiteral("\t=1")) << "\"'\t=1\"";
        // An import that trims blanks would read these as formulas.
        QTest::newRow("blank first") << QVariant(QStringLiteral(" =1+1")) << "\"' =1+1\"";
        QTest::newRow("ideographic blank first")
            << QVariant(QString::fromUtf8("\u3000＝1")) << QString::fromUtf8("\"'\u3000＝1\"");
        QTest::newRow("blank before a name") << QVariant(QStringLiteral(" LEE")) << "\" LEE\"";
        // Inside the field's quotes a double quote is the value's own, doubled.
        QTest::newRow("quoted formula") << QVariant(QStringLiteral("\"=1+1\"")) << "\"\"\"=1+1\"\"\"";
        QTest::newRow("unclosed quote") << QVariant(QStringLiteral("\"=1+1")) << "\"\"\"=1+1\"";
        QTest::newRow("fullwidth equals") << QVariant(QString::fromUtf8("＝1+1")) << QString::fromUtf8("\"'＝1+1\"");
        QTest::newRow("fullwidth plus") << QVariant(QString::fromUtf8("＋1")) << QString::fromUtf8("\"'＋1\"");
        QTest::newRow("fullwidth minus") << QVariant(QString::fromUtf8("－1")) << QString::fromUtf8("\"'－1\"");
        QTest::newRow("fullwidth at") << QVariant(QString::fromUtf8("＠SUM(1)")) << QString::fromUtf8("\"'＠SUM(1)\"");
        QTest::newRow("byte array") << QVariant(QByteArray("=2+2")) << "\"'=2+2\"";
        QTest::newRow("character") << QVariant(QChar(u'@')) << "\"'@\"";
        QTest::newRow("negative number") << QVariant(-2) << "-2";
        QTest::newRow("negative decimal") << QVariant(-2.5) << "-2.5";
        QTest::newRow("zero") << QVariant(0LL) << "";
        QTest::newRow("date") << QVariant(QDate(2026, 1, 5)) << "1/5/2026";
        QTest::newRow("Boolean") << QVariant(false) << "False";
        QTest::newRow("NULL") << QVariant(QMetaType::fromType<QString>()) << "";
    }
    void valuesAsFields()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, field);
        QCOMPARE(TCvCsvExporter::FormatValue(value), field);
    }
};

PR_TEST_GUILESS_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
