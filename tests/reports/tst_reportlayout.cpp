/*
 * Builds report layouts in code, writes them to PDF files in a temporary folder with
 * WriteReportPdf, and reads the files back with TPdfReadBack to check page counts, page sizes in
 * millimetres, word positions and embedded images. card() gives a small one-band layout that the
 * slots copy and change, and jpeg() makes real picture bytes. initTestCase installs a fixed clock
 * so that printed times are known in advance, and cleanupTestCase removes it again.
 */
#include "CvClock.h"
#include "PdfReadBack.h"
#include "ReportLayout.h"
#include "ReportRecord.h"
#include "ReportRenderer.h"
#include "TestMain.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace ReportDecl;

// The layout engine drawn to PDF and read back: positions, page sizes, pagination with page
// headers and footers, growing memos, pictures and what it does with bad data.
class TestReportLayout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // This fixed time is what the list footer must print as '3/4/2026 2:05:06 PM'.
    TCvFixedClock m_clock{QDateTime(QDate(2026, 3, 4), QTime(14, 5, 6))};

    QString pdf(const QString& name) { return m_dir.filePath(name + QStringLiteral(".pdf")); }

    // Encodes a solid image as JPEG in memory, giving bytes that decode as a picture, unlike the
    // text blob in the second photo row.
    static QByteArray jpeg(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    }

    // A 90 by 50 page with a 2 mm margin and one detail band; DetailWithoutRows lets the band
    // print with no rows at all, which the landscape and memo slots depend on. Positions count
    // from the margin, so the label at x 10, y 5 lands near 12, 7 on the page.
    static TReportLayout card()
    {
        TReportLayout layout;
        layout.Name = QStringLiteral("card");
        layout.PageSize = QSizeF(90, 50);
        layout.Margin = 2;
        layout.DetailWithoutRows = true;
        TReportBand detail;
        detail.Height = 46;
        // 'Centre' is centred across 86, the width inside both margins, so its middle falls at 2 +
        // 43 = 45; 'Right' is right-aligned in a box 30 wide at x 40, so it ends at 2 + 40 + 30 =
        // 72.
        detail.Elements = {
            Label(QStringLiteral("Left"), 10, 5, Font(10)),
            Aligned(Label(QStringLiteral("Centre"), 0, 15, Font(10, true)), 86, Qt::AlignHCenter),
            Aligned(Label(QStringLiteral("Right"), 40, 25, Font(8)), 30, Qt::AlignRight),
            Field(QStringLiteral("Born"), 10, 35, Font(8), TReportFormat::Date),
            Field(QStringLiteral("Fee"), 50, 35, Font(8), TReportFormat::Money),
        };
        layout.Bands = {detail};
        return layout;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        TCvClock::SetInstance(&m_clock);
    }
    void cleanupTestCase() { TCvClock::SetInstance(nullptr); }

    void textsSitWhereTheLayoutPutsThem()
    {
        const TReportLayout layout = card();
        // The row's keys differ in case from the layout's ('born', 'FEE' against 'Born', 'Fee'),
        // and the test expects the fields to be found anyway.
        TReportMemorySource rows(
            {{{QStringLiteral("born"), QStringLiteral("1980-07-09T00:00:00.000")}, {QStringLiteral("FEE"), 12.5}}});
        QString error;
        QVERIFY2(WriteReportPdf(layout, rows, pdf(QStringLiteral("card")), &error), qPrintable(error));
        const TPdfReadBack read(pdf(QStringLiteral("card")));
        QCOMPARE(read.PageCount(), 1);
        QVERIFY(qAbs(read.PageSizeMm().width() - 90) < 0.5);
        QVERIFY(qAbs(read.PageSizeMm().height() - 50) < 0.5);

        const TPdfWord* left = read.Word(QStringLiteral("Left"));
        QVERIFY(left);
        QVERIFY2(qAbs(left->left - 12) < 1 && qAbs(left->top - 7) < 1, qPrintable(QString::number(left->top)));
        const TPdfWord* centre = read.Word(QStringLiteral("Centre"));
        QVERIFY(centre);
        QVERIFY(qAbs((centre->left + centre->right) / 2 - 45) < 1);
        const TPdfWord* right = read.Word(QStringLiteral("Right"));
        QVERIFY(right);
        QVERIFY(qAbs(right->right - 72) < 1);
        // Dates print as month/day/year without leading zeros, and money with a dollar sign and
        // two decimals.
        QVERIFY(read.Find(QStringLiteral("7/9/1980")));
        QVERIFY(read.Find(QStringLiteral("$12.50")));
    }

    void aLandscapePageKeepsItsWidthAndHeight()
    {
        TReportLayout layout = card();
        // The page is wider than it is tall, and the read-back size must not come out turned to
        // portrait.
        layout.PageSize = QSizeF(85.725, 53.975);
        QVERIFY(WriteReportPdf(layout, TReportMemorySource(), pdf(QStringLiteral("landscape"))));
        const TPdfReadBack read(pdf(QStringLiteral("landscape")));
        QVERIFY(qAbs(read.PageSizeMm().width() - 85.725) < 0.5);
        QVERIFY(qAbs(read.PageSizeMm().height() - 53.975) < 0.5);
        // Without rows the card still shows its fixed texts, and its fields stay empty.
        QVERIFY(read.Find(QStringLiteral("Left")));
        QVERIFY(!read.PageText(0).contains(QLatin1Char('$')));
    }

    void listsBreakPagesUnderTheirHeadersWithThePageCountKnown()
    {
        TReportLayout layout;
        layout.Name = QStringLiteral("list");
        layout.PageSize = QSizeF(215.9, 279.4);
        layout.Margin = 6.35;
        TReportBand header{TReportBandKind::PageHeader, 20, false, {}};
        header.Elements = {Label(QStringLiteral("HEADING"), 0, 0, Font(16, true)),
                           SystemText(TReportElementKind::PageDescription, 150, 0, Font(10))};
        TReportBand detail{TReportBandKind::Detail, 4, false, {Field(QStringLiteral("N"), 0, 0, Font(8))}};
        TReportBand footer{TReportBandKind::PageFooter,
                           6,
                           false,
                           {Label(QStringLiteral("Printed On:"), 0, 1, Font(8)),
                            SystemText(TReportElementKind::PrintDateTime, 20, 1, Font(8))}};
        layout.Bands = {header, detail, footer};

        TReportMemorySource rows;
        // 150 rows at 60 to a page give three pages, the last holding 30.
        for (int i = 0; i < 150; ++i)
            rows.Append({{QStringLiteral("N"), QStringLiteral("row%1").arg(i)}});
        QVERIFY(WriteReportPdf(layout, rows, pdf(QStringLiteral("list"))));
        const TPdfReadBack read(pdf(QStringLiteral("list")));
        // (279.4 - 12.7 - 20 - 6) / 4 = 60 rows to a page.
        QCOMPARE(read.PageCount(), 3);
        // Every page, the first included, must show 'Page n of 3', so the total is known by the
        // time the first header is drawn.
        for (int page = 0; page < 3; ++page) {
            QVERIFY(read.Find(QStringLiteral("HEADING"), page));
            QVERIFY(read.Find(QStringLiteral("Page %1 of 3").arg(page + 1), page));
            QVERIFY(read.Find(QStringLiteral("Printed On: 3/4/2026 2:05:06 PM"), page));
        }
        // row59 last on page one and row60 on page two pin the break at exactly 60 rows.
        QVERIFY(read.Find(QStringLiteral("row59"), 0));
        QVERIFY(read.Find(QStringLiteral("row60"), 1));
        const TPdfWord* footerWord = read.Word(QStringLiteral("Printed"), 2);
        // The footer sits at the bottom of the usable page: 279.4 less the 6.35 margin less the 6
        // mm band, plus the label's y of 1, puts the text near 268.05 mm.
        QVERIFY(footerWord && qAbs(footerWord->top - (279.4 - 6.35 - 6 + 1)) < 1);
    }

    void aGrowingMemoPushesTheTextBelowItDown()
    {
        TReportLayout layout = card();
        layout.PageSize = QSizeF(90, 120);
        // The memo is laid out 5 tall and stretches to fit sixty words; 'below' starts at y 12, 2
        // mm under the memo's laid-out bottom, and ShiftBelow names the memo so it moves down as
        // the memo grows.
        TReportElement memo = Memo(QStringLiteral("memo"), 5, 5, 60, 5, Font(8));
        memo.Stretch = true;
        memo.Text = QString(QStringLiteral("word ")).repeated(60);
        TReportElement below = Memo(QStringLiteral("below"), 5, 12, 60, 5, Font(8, true));
        below.Text = QStringLiteral("BELOW");
        below.ShiftBelow = QStringLiteral("memo");
        layout.Bands.first().Elements = {memo, below};
        QVERIFY(WriteReportPdf(layout, TReportMemorySource(), pdf(QStringLiteral("memo"))));
        const TPdfReadBack read(pdf(QStringLiteral("memo")));
        double lastWordBottom = 0;
        for (const TPdfWord& word : read.Words())
            if (word.text == QLatin1String("word"))
                lastWordBottom = std::max(lastWordBottom, word.bottom);
        const TPdfWord* belowWord = read.Word(QStringLiteral("BELOW"));
        QVERIFY(belowWord);
        // The last word ends past 17 mm, below where the unstretched memo would end on the page,
        // so the memo did grow.
        QVERIFY(lastWordBottom > 2 + 5 + 10);
        // The distance between the two memos stays as laid out (2 mm).
        QVERIFY2(belowWord->top > lastWordBottom && belowWord->top - lastWordBottom < 3,
                 qPrintable(QStringLiteral("%1 %2").arg(belowWord->top).arg(lastWordBottom)));
    }

    void picturesPrintAndABlobThatIsNoPictureIsLeftOut()
    {
        TReportLayout layout = card();
        TReportElement photo = Image(QStringLiteral("Photo"), QStringLiteral("photo"), 5, 5, 30, 24);
        photo.Fit = TImageFit::Proportional;
        layout.Bands.first().Elements.append(photo);
        // Two rows give two cards on two pages; the second has a blob that is no picture and a
        // Born that is no date, and the report must still print.
        TReportMemorySource rows(
            {{{QStringLiteral("Photo"), jpeg(120, 160)}, {QStringLiteral("Born"), {}}, {QStringLiteral("Fee"), {}}},
             {{QStringLiteral("Photo"), QByteArray("not a picture")},
              {QStringLiteral("Born"), QStringLiteral("garbage")},
              {QStringLiteral("Fee"), {}}}});
        QVERIFY(WriteReportPdf(layout, rows, pdf(QStringLiteral("photo"))));
        const TPdfReadBack read(pdf(QStringLiteral("photo")));
        QCOMPARE(read.PageCount(), 2);
        const QStringList images = read.Images();
        // Only the first row's picture is embedded; the bad blob is left out without failing the
        // report.
        QCOMPARE(images.size(), 1);
        QVERIFY(images.first().startsWith(QLatin1String("1 ")));
        // A date that is none prints as stored rather than as nothing.
        QVERIFY(read.Find(QStringLiteral("garbage"), 1));
    }

    // The row has Born but no Fee, so writing fails with the missing column named and leaves no
    // PDF; a path in a folder that does not exist also fails, with some text in error.
    void aMissingFieldOrAnUnwritableFileFailsWithItsReason()
    {
        QString error;
        QVERIFY(!WriteReportPdf(card(), TReportMemorySource({{{QStringLiteral("Born"), {}}}}),
                                pdf(QStringLiteral("missing")), &error));
        QCOMPARE(error, QStringLiteral("Field 'Fee' not found"));
        QVERIFY(!QFile::exists(pdf(QStringLiteral("missing"))));
        QVERIFY(!WriteReportPdf(card(), TReportMemorySource(), QStringLiteral("/nonexistent/folder/x.pdf"), &error));
        QVERIFY(!error.isEmpty());
    }
};

PR_TEST_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
