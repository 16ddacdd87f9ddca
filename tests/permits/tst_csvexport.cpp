#include "CvCsvExport.h"
#include "TestMain.h"

#include <QtTest>

// Each value of the main window's export as its field of the file: what a spreadsheet would run
// as a formula is kept as text whatever the value's type; numbers, dates and Booleans stay what
// they are, and a text is written as a date only when the whole of it is one.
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
        // Past a line end, a reader whose separator is not the comma no longer holds the quotes.
        QTest::newRow("carriage return first") << QVariant(QStringLiteral("\r=1+1")) << "\"'\r'=1+1\"";
        QTest::newRow("line feed first") << QVariant(QStringLiteral("\n=1+1")) << "\"'\n'=1+1\"";
        QTest::newRow("line break inside") << QVariant(QStringLiteral("A\r\n=3+3")) << "\"A\r\n'=3+3\"";
        // A reader that splits at tabs or semicolons reads what follows one bare.
        QTest::newRow("tab first") << QVariant(QStringLiteral("\t=1")) << "\"'\t'=1\"";
        QTest::newRow("tab inside") << QVariant(QStringLiteral("x\t=1")) << "\"x\t'=1\"";
        QTest::newRow("tab before a name") << QVariant(QStringLiteral("x\tLEE")) << "\"x\tLEE\"";
        QTest::newRow("semicolon") << QVariant(QStringLiteral("x;=8+8")) << "\"x;'=8+8\"";
        // An import that trims blanks would read these as formulas.
        QTest::newRow("blank first") << QVariant(QStringLiteral(" =1+1")) << "\"' =1+1\"";
        QTest::newRow("ideographic blank first")
            << QVariant(QString::fromUtf8("\u3000＝1")) << QString::fromUtf8("\"'\u3000＝1\"");
        QTest::newRow("blank before a name") << QVariant(QStringLiteral(" LEE")) << "\" LEE\"";
        // An import may drop control and format characters, a spreadsheet's HTML import does.
        QTest::newRow("start of heading first") << QVariant(QStringLiteral("\x01=4+4")) << "\"'\x01=4+4\"";
        QTest::newRow("unit separator first") << QVariant(QStringLiteral("\x1f=5+5")) << "\"'\x1f=5+5\"";
        QTest::newRow("zero-width space first")
            << QVariant(QString::fromUtf8("\u200b=1")) << QString::fromUtf8("\"'\u200b=1\"");
        QTest::newRow("tag character first")
            << QVariant(QString::fromUtf8("\U000E0001=1")) << QString::fromUtf8("\"'\U000E0001=1\"");
        QTest::newRow("control before a name") << QVariant(QStringLiteral("\x01LEE")) << "\"\x01LEE\"";
        // Quoted, the comma is the value's own.
        QTest::newRow("comma") << QVariant(QStringLiteral("x,=6+6")) << "\"x,=6+6\"";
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
        // SQLite hands date-times back as ISO text: a text that is one whole is a date.
        QTest::newRow("ISO date text") << QVariant(QStringLiteral("2026-01-05")) << "1/5/2026";
        QTest::newRow("ISO date-time text")
            << QVariant(QStringLiteral("2026-01-05T14:30:00.000")) << "1/5/2026 2:30:00 PM";
        QTest::newRow("text beginning like a date")
            << QVariant(QStringLiteral("2026-01-05 paid cash")) << "\"2026-01-05 paid cash\"";
        QTest::newRow("date and a line break") << QVariant(QStringLiteral("2026-01-05\n")) << "\"2026-01-05\n\"";
        QTest::newRow("date-time and more")
            << QVariant(QStringLiteral("2026-01-05 14:30 desk 2")) << "\"2026-01-05 14:30 desk 2\"";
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
