/*
 * Tests every permit card and form layout by filling it, writing it to PDF in a temporary folder
 * and reading the PDF back. render is the shared path: it takes the layout by name, builds a
 * one-row memory source, calls FillCard with fixed lookups, writes the PDF and opens a
 * TPdfReadBack on it. verifyTexts and verifyCaptionsStandApart compare the filled layout's
 * geometry with the PDF and with font metrics. front and signatureScan draw raster images for
 * pixel comparisons. The other slots change single fields of the full print or config row and
 * check what appears or disappears.
 */
#include "PdfReadBack.h"
#include "PermitCardLayouts.h"
#include "PermitCardRows.h"
#include "ReportRecord.h"
#include "ReportRenderer.h"
#include "TestMain.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

// Every permit card and form filled by its hook, drawn to PDF and read back: the page, the page
// count, each text where the layout puts it, the pictures, and the cases that change what shows.
class TestPermitCards : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Keeps the filled layout together with its PDF, so checks can compare each element's place
    // with where its text printed.
    struct Rendered
    {
        TReportLayout layout;
        std::unique_ptr<TPdfReadBack> pdf;
    };

    Rendered render(const QString& name, const QVariantMap& print, const QVariantMap& config = FullConfigRow())
    {
        // FillCard changes result.layout in place, so the layout returned is the filled one, not
        // the bare layout from ByName.
        Rendered result{PermitCardLayouts::ByName(name), nullptr};
        const TReportMemorySource rows({print});
        // Status code 1 reads "Approved" and any other code reads empty; the name lookup always
        // answers "DOE, JANE".
        const TPermitCardLookups lookups{[](int code) { return code == 1 ? QStringLiteral("Approved") : QString(); },
                                         [](const QString&) { return QStringLiteral("DOE, JANE"); }};
        PermitCardLayouts::FillCard(result.layout, TReportSourceRecord(rows, 0), TReportMapRecord(config), lookups);
        // Files are named after the layout, so rendering the same layout again overwrites the
        // earlier PDF.
        const QString path = m_dir.filePath(name + QStringLiteral(".pdf"));
        QString error;
        // A failed write is only logged here; the assertions on the read-back are what fail the
        // test.
        if (!WriteReportPdf(result.layout, rows, path, &error))
            qWarning("%s", qPrintable(error));
        result.pdf = std::make_unique<TPdfReadBack>(path);
        return result;
    }

    // Each visible text of the layout, checked at its place: left-aligned texts by their left
    // and top edges, centred ones by their middle.
    static void verifyTexts(const TReportLayout& layout, const TPdfReadBack& pdf, const QVariantMap& print)
    {
        // DataText values are formatted with the renderer's own FormatValue, so the expected text
        // matches what was printed.
        const TReportMapRecord record(print);
        double headerHeight = 0;
        if (const TReportBand* header = layout.Band(TReportBandKind::PageHeader))
            headerHeight = header->Height;
        int checked = 0;
        for (const TReportBand& band : layout.Bands) {
            // The Summary band is looked for on the second page (index 1) and every other band on
            // the first, as on the two-page CH card.
            const int page = band.Kind == TReportBandKind::Summary ? 1 : 0;
            // Only the Detail band sits below the page header. For example, with a 2 mm margin and
            // a 10 mm header, a detail element at 5 mm is expected at 17 mm.
            const double bandTop = layout.Margin + (band.Kind == TReportBandKind::Detail ? headerHeight : 0);
            for (const TReportElement& element : band.Elements) {
                // Wrapped texts break across lines and would not match as one string, so they are
                // skipped like hidden ones.
                if (!element.Visible || element.WordWrap)
                    continue;
                QString text;
                if (element.Kind == TReportElementKind::Label)
                    text = element.Text;
                else if (element.Kind == TReportElementKind::DataText)
                    text = TReportRenderer::FormatValue(record.Value(element.Field), element.Format);
                // Collapses runs of whitespace so the text compares with the words read back from
                // the PDF.
                text = text.simplified();
                if (text.isEmpty())
                    continue;
                const double top = bandTop + element.Rect.top();
                // Right-aligned texts are counted but their position is not checked.
                if (element.Alignment & Qt::AlignHCenter) {
                    const double middle = layout.Margin + element.Rect.left() + element.Rect.width() / 2;
                    QVERIFY2(centredAt(pdf, text, page, middle, top), qPrintable(pdf.WhereIs(text, page)));
                } else if (!(element.Alignment & Qt::AlignRight)) {
                    QVERIFY2(
                        pdf.HasTextAt(text, page, layout.Margin + element.Rect.left(), top),
                        qPrintable(
                            pdf.WhereIs(text, page) +
                            QStringLiteral(", expected (%1, %2)").arg(layout.Margin + element.Rect.left()).arg(top)));
                }
                ++checked;
            }
        }
        // Requires more than five texts to be checked, so a layout whose elements were all skipped
        // cannot pass.
        QVERIFY(checked > 5);
    }

    // Where a text printed by `element` ends, in millimetres from the band's left edge.
    static double rightEdge(const TReportElement& element, const QString& text)
    {
        // Measures on a 1200-dpi image so the advance is in device dots. That is 1200 / 25.4 ≈
        // 47.24 dots per mm, so an advance of 472 dots adds about 10 mm to the element's left
        // edge.
        QFont font(element.Font.Family);
        font.setPointSizeF(element.Font.Points);
        font.setBold(element.Font.Bold);
        QImage device(1, 1, QImage::Format_RGB32);
        const double dotsPerMm = 1200 / 25.4;
        device.setDotsPerMeterX(qRound(dotsPerMm * 1000));
        device.setDotsPerMeterY(qRound(dotsPerMm * 1000));
        return element.Rect.left() + QFontMetricsF(font, &device).horizontalAdvance(text) / dotsPerMm;
    }

    // No caption runs into the text printed after it on its line ("Address:12 N MAIN ST"): the
    // text begins at least a third of a blank of the caption's font past the caption's end.
    static void verifyCaptionsStandApart(const TReportLayout& layout)
    {
        QStringList touching;
        for (const TReportBand& band : layout.Bands)
            for (const TReportElement& caption : band.Elements) {
                // Only visible, non-empty, left-aligned labels count as captions; centred or
                // right-aligned ones end elsewhere.
                if (caption.Kind != TReportElementKind::Label || caption.Text.isEmpty() || !caption.Visible ||
                    (caption.Alignment & (Qt::AlignHCenter | Qt::AlignRight)))
                    continue;
                const double end = rightEdge(caption, caption.Text);
                // The width of a blank is the advance of the caption plus a space, minus the
                // caption alone. A 1.2 mm blank gives a minimum gap of 0.4 mm.
                const double thirdOfABlank = (rightEdge(caption, caption.Text + QLatin1Char(' ')) - end) / 3;
                // A neighbour counts when it is visible, exactly left-aligned, its top is within 1
                // mm of the caption's, and it starts right of the caption's left but before the
                // end plus the gap.
                for (const TReportElement& next : band.Elements)
                    if (&next != &caption && next.Visible && next.Alignment == Qt::AlignLeft &&
                        qAbs(next.Rect.top() - caption.Rect.top()) < 1 && next.Rect.left() > caption.Rect.left() &&
                        next.Rect.left() < end + thirdOfABlank)
                        touching << QStringLiteral("\"%1\" ends at %2 mm, %3 begins at %4 mm")
                                        .arg(caption.Text)
                                        .arg(end, 0, 'f', 2)
                                        .arg(next.Name.isEmpty() ? next.Field + next.Text : next.Name)
                                        .arg(next.Rect.left());
            }
        // All touching pairs are reported together rather than stopping at the first one.
        QVERIFY2(touching.isEmpty(), qPrintable(touching.join(QStringLiteral("; "))));
    }

    // The card's front drawn at 600 dots per inch.
    static QImage front(const QString& name, const QVariantMap& print, const QVariantMap& config)
    {
        TReportLayout layout = PermitCardLayouts::ByName(name);
        const TReportMemorySource rows({print});
        // Filled without lookups, unlike render; only the front's pixels are compared.
        PermitCardLayouts::FillCard(layout, TReportSourceRecord(rows, 0), TReportMapRecord(config));
        const TReportRenderer renderer(layout, rows);
        // At 600 dpi there are about 23.62 dots per mm. The CH card's 85.725 mm width is 3.375
        // inches, which gives 2025 pixels.
        const double dotsPerMm = 600 / 25.4;
        QImage image(qRound(layout.PageSize.width() * dotsPerMm), qRound(layout.PageSize.height() * dotsPerMm),
                     QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
        image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
        // A white fill makes unpainted areas compare as paper between the two renders.
        image.fill(Qt::white);
        QPainter painter(&image);
        // Only page 0, the front, is drawn.
        renderer.PaintPage(painter, 0);
        return image;
    }

    // A scan of a signature: white paper with a stroke of ink across its lower quarter.
    static QByteArray signatureScan(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The pen is a twelfth of the image height thick, and the stroke runs from 10 % to 90 % of
        // the width at 85 % to 80 % of the height, leaving the upper area blank.
        painter.setPen(QPen(Qt::black, height / 12.0));
        painter.drawLine(QPointF(width * 0.1, height * 0.85), QPointF(width * 0.9, height * 0.8));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // JPEG-encoded bytes, so the layout decodes them just as it would a stored scan, including
        // JPEG's off-white paper.
        image.save(&buffer, "JPEG");
        return bytes;
    }

    static bool centredAt(const TPdfReadBack& pdf, const QString& text, int page, double middle, double top)
    {
        // The text's middle lies half its printed width from where it starts.
        const QFontMetricsF metrics(QFont(QStringLiteral("Arial"), 40));
        for (const QPointF& at : pdf.Positions(text, page)) {
            // Skips occurrences more than 1 mm off the expected top.
            if (qAbs(at.y() - top) > 1)
                continue;
            for (const TPdfWord& word : pdf.Words()) {
                // Finds the word on the same line that contains the text's starting x; the 0.01 mm
                // allows for rounding at the word's left edge.
                if (word.page != page || qAbs(word.top - top) > 1 || word.left > at.x() + 0.01 || word.right < at.x())
                    continue;
                // The printed width of the text, from the share of its word that it takes.
                const double whole = metrics.horizontalAdvance(word.text);
                // Scales the word's printed width by the text's share of the word's advance. If
                // the text is half of a word 20 mm wide, it is 10 mm wide, and its middle is 5 mm
                // past its start.
                const double width = (word.right - word.left) * metrics.horizontalAdvance(text) / whole;
                // Accepts a middle within 1 mm of the expected one.
                if (qAbs(at.x() + width / 2 - middle) < 1)
                    return true;
            }
        }
        return false;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void everyCard_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QStringList>("texts");
        // Sizes are in millimetres; 95.25 × 57.15 is 3.75 × 2.25 inches. Pages and pictures are
        // compared exactly here, unlike in the demo database test.
        QTest::newRow("AD") << "rptADPermit" << QSizeF(95.25, 57.15) << 1 << 1
                            << QStringList{QStringLiteral("SMITH JR, JOHN A"), QStringLiteral("MNI Number: M100"),
                                           QStringLiteral("Photo on file")};
        QTest::newRow("BI") << "rptBIPermit" << QSizeF(101.6, 152.4) << 1 << 0
                            << QStringList{QStringLiteral("12 N MAIN ST 4B"), QStringLiteral("SPRINGFIELD, TX 75001"),
                                           QStringLiteral("J. Doe"), QStringLiteral("Expiration:")};
        QTest::newRow("TC small") << "rptTCSmallPermit" << QSizeF(88.9, 50.8) << 1 << 1
                                  << QStringList{QStringLiteral("SMITH JR, JOHN A"), QStringLiteral("Driver")};
        QTest::newRow("TC large") << "rptTCLargePermit" << QSizeF(152.4, 101.6) << 1 << 1
                                  << QStringList{QStringLiteral("12 N MAIN ST 4B"),
                                                 QStringLiteral("SPRINGFIELD, TX 75001"),
                                                 QStringLiteral("Carry at all times")};
        QTest::newRow("CH") << "rptCHPermit" << QSizeF(85.725, 53.975) << 2 << 4
                            << QStringList{QStringLiteral("CONCEALED HANDGUN LICENSE"),
                                           QStringLiteral("DEMO COUNTY SHERIFF"), QStringLiteral("SMITH JR, JOHN A"),
                                           QStringLiteral("NOT VALID WITHOUT PHOTO ID"), QStringLiteral("Expires")};
        QTest::newRow("WP") << "rptWPPermit" << QSizeF(215.9, 279.4) << 1 << 0
                            << QStringList{QStringLiteral("Approved"), QStringLiteral("DOE, JANE"),
                                           QStringLiteral("Hunting"), QStringLiteral("[B-77]"),
                                           QStringLiteral("No remarks.")};
        QTest::newRow("CW") << "rptCWPermit" << QSizeF(215.9, 279.4) << 1 << 0
                            << QStringList{QStringLiteral("Carry Weapon Permit"), QStringLiteral("Approved"),
                                           QStringLiteral("DOE, JANE")};
    }
    void everyCard()
    {
        QFETCH(QString, name);
        QFETCH(QSizeF, page);
        const QVariantMap print = FullPrintRow();
        const Rendered card = render(name, print);
        const TPdfReadBack& pdf = *card.pdf;
        // Each side of the page may be off by less than half a millimetre.
        QVERIFY2(qAbs(pdf.PageSizeMm().width() - page.width()) < 0.5,
                 qPrintable(QString::number(pdf.PageSizeMm().width())));
        QVERIFY(qAbs(pdf.PageSizeMm().height() - page.height()) < 0.5);
        QTEST(pdf.PageCount(), "pages");
        QTEST(int(pdf.Images().size()), "pictures");
        verifyTexts(card.layout, pdf, print);
        verifyCaptionsStandApart(card.layout);
        QFETCH(QStringList, texts);
        for (const QString& text : texts) {
            // Expected texts may appear on either page, since CH prints on two.
            const bool found = pdf.Find(text, 0) || pdf.Find(text, 1);
            QVERIFY2(found, qPrintable(text + QStringLiteral(" missing from ") + pdf.PageText(0)));
        }
        // No placeholder where there is a photo.
        QVERIFY(!pdf.Find(QStringLiteral("not available")));
    }

    void theConcealedHandgunCardWithoutPhotoOrExpiry()
    {
        QVariantMap print = FullPrintRow();
        // With the photo null and NoExpiration set, the placeholder and the "No Expiration Date"
        // wording must print at their places.
        print.insert(QStringLiteral("Image01"), QVariant());
        print.insert(QStringLiteral("NoExpiration"), 1);
        print.insert(QStringLiteral("LName"), QVariant());
        print.insert(QStringLiteral("Title"), QVariant());
        print.insert(QStringLiteral("City"), QVariant());
        print.insert(QStringLiteral("State"), QVariant());
        const Rendered card = render(QStringLiteral("rptCHPermit"), print);
        const TPdfReadBack& pdf = *card.pdf;
        // With LName null the name line starts with "JOHN A", and with City and State null the
        // address line starts with "75001", both at 28.6 mm.
        QVERIFY(pdf.HasTextAt(QStringLiteral("Image"), 0, 9.0, 20.9));
        QVERIFY(pdf.HasTextAt(QStringLiteral("not available"), 0, 4.8, 27.8));
        QVERIFY(pdf.HasTextAt(QStringLiteral("Expires (No Expiration Date)"), 0, 28.6, 37.6));
        QVERIFY(!pdf.Find(QStringLiteral("2/3/2027")));
        QVERIFY(pdf.HasTextAt(QStringLiteral("JOHN A"), 0, 28.6, 11.6));
        QVERIFY(pdf.HasTextAt(QStringLiteral("75001"), 0, 28.6, 19.6));
        // One picture fewer than the four of the full CH card, since no photo is drawn.
        QCOMPARE(pdf.Images().size(), 3);
        QCOMPARE(pdf.PageCount(), 2);
    }

    // The signatures overlap the red expiry line; their white paper must not hide it: the line
    // prints as it does on a card without signatures.
    void signaturesLeaveTheExpiryLineReadable_data()
    {
        QTest::addColumn<int>("noExpiration");
        QTest::newRow("expiry date") << 0;
        QTest::newRow("no expiration date") << 1;
    }
    void signaturesLeaveTheExpiryLineReadable()
    {
        QFETCH(int, noExpiration);
        QVariantMap print = FullPrintRow();
        // A fixed expiry date makes the line's text the same in both renders.
        print.insert(QStringLiteral("ExpireDate"), QStringLiteral("2031-12-13T00:00:00.000"));
        print.insert(QStringLiteral("NoExpiration"), noExpiration);
        QVariantMap config = FullConfigRow();
        // The first render has neither signature, so it shows the expiry line as it prints without
        // them.
        print.insert(QStringLiteral("Signature"), QVariant());
        config.insert(QStringLiteral("Signature"), QVariant());
        const QImage withoutSignatures = front(QStringLiteral("rptCHPermit"), print, config);
        // The holder's and the officer's scans differ in size, so each is scaled into its own
        // place.
        print.insert(QStringLiteral("Signature"), signatureScan(420, 103));
        config.insert(QStringLiteral("Signature"), signatureScan(304, 85));
        const QImage withSignatures = front(QStringLiteral("rptCHPermit"), print, config);

        // The line "Expires" and its date, from 28.6 mm on, one 9-point line high from 37.6 mm.
        const double dotsPerMm = 600 / 25.4;
        // At 23.62 dots per mm the strip is about 676, 888, 1299 × 85 pixels.
        const QRect line(qRound(28.6 * dotsPerMm), qRound(37.6 * dotsPerMm), qRound(55 * dotsPerMm),
                         qRound(3.6 * dotsPerMm));
        int red = 0, changed = 0;
        for (int y = line.top(); y <= line.bottom(); ++y)
            for (int x = line.left(); x <= line.right(); ++x) {
                const QColor before = withoutSignatures.pixelColor(x, y), after = withSignatures.pixelColor(x, y);
                // Red pixels are counted only in the render without signatures.
                red += before.red() > 200 && before.green() < 100 ? 1 : 0;
                // JPEG leaves the paper a shade off white here and there.
                changed += qAbs(before.red() - after.red()) > 24 || qAbs(before.green() - after.green()) > 24 ||
                                   qAbs(before.blue() - after.blue()) > 24
                               ? 1
                               : 0;
            }
        // More than 2000 red pixels proves the line really prints inside the strip, so zero
        // changed pixels means something.
        QVERIFY2(red > 2000, qPrintable(QString::number(red)));
        QVERIFY2(changed == 0, qPrintable(QStringLiteral("%1 of the line's pixels changed").arg(changed)));
        // The signatures themselves print.
        const QRect officer(qRound(52.7 * dotsPerMm), qRound(39.7 * dotsPerMm), qRound(30.4 * dotsPerMm),
                            qRound(8.5 * dotsPerMm));
        // The officer's signature area must differ from the unsigned render, so the check above
        // cannot pass just because no signature was drawn.
        QVERIFY(withoutSignatures.copy(officer) != withSignatures.copy(officer));
    }

    void aBicycleWithoutExpiryHasNoExpirationLabel()
    {
        QVariantMap print = FullPrintRow();
        // Without an expiry date the "Expiration:" caption disappears, but "Issue Date:" stays.
        print.insert(QStringLiteral("ExpireDate"), QVariant());
        const Rendered card = render(QStringLiteral("rptBIPermit"), print);
        QVERIFY(!card.pdf->Find(QStringLiteral("Expiration:")));
        QVERIFY(card.pdf->Find(QStringLiteral("Issue Date:")));
    }

    void aWeaponPurchaseReasonInLowerCasePrintsNone()
    {
        QVariantMap print = FullPrintRow();
        // Only the upper-case code maps to "Hunting"; with PERMITSTATUS null, "Approved" must not
        // print either.
        print.insert(QStringLiteral("REASONAPPLYING"), QStringLiteral("h"));
        print.insert(QStringLiteral("PERMITSTATUS"), QVariant());
        const Rendered card = render(QStringLiteral("rptWPPermit"), print);
        QVERIFY(!card.pdf->Find(QStringLiteral("Hunting")));
        QVERIFY(!card.pdf->Find(QStringLiteral("Approved")));
    }

    void aPermitWithEveryOptionalFieldNullStillPrints()
    {
        QVariantMap print = FullPrintRow();
        // Keys are kept and only their values are nulled, so every field is present but empty.
        for (auto it = print.begin(); it != print.end(); ++it)
            it.value() = QVariant();
        QVariantMap config = FullConfigRow();
        for (auto it = config.begin(); it != config.end(); ++it)
            it.value() = QVariant();
        for (const char* name : {"rptADPermit", "rptBIPermit", "rptTCSmallPermit", "rptTCLargePermit", "rptCHPermit",
                                 "rptWPPermit", "rptCWPermit"}) {
            const Rendered card = render(QLatin1String(name), print, config);
            // The only demand is that each layout still renders at least one page without failing.
            QVERIFY2(card.pdf->PageCount() >= 1, name);
        }
    }

    void theLargeTaxicabCardTakesItsPicturesFromFiles()
    {
        const QString background = m_dir.filePath(QStringLiteral("background.png"));
        // Saved to a real file, because this card loads its pictures from paths.
        QImage(300, 340, QImage::Format_RGB32).save(background);
        QVariantMap config = FullConfigRow();
        // The background path is padded with blanks, and it must still load; the same file serves
        // as the signature.
        config.insert(QStringLiteral("TCBackground"), QString(QStringLiteral(" ") + background + QStringLiteral(" ")));
        config.insert(QStringLiteral("TCSignature"), background);
        const Rendered card = render(QStringLiteral("rptTCLargePermit"), FullPrintRow(), config);
        // Three pictures, including the background and signature just supplied.
        QCOMPARE(card.pdf->Images().size(), 3);

        // A signature path that does not exist must make FillCard throw an EReportError naming the
        // file, instead of printing without it.
        config.insert(QStringLiteral("TCSignature"), m_dir.filePath(QStringLiteral("missing.png")));
        TReportLayout layout = PermitCardLayouts::TCLargePermit();
        try {
            PermitCardLayouts::FillCard(layout, TReportMapRecord(FullPrintRow()), TReportMapRecord(config));
            QFAIL("a missing signature file was accepted");
        } catch (const EReportError& e) {
            QVERIFY(e.Message().contains(QLatin1String("missing.png")));
        }
    }
};

PR_TEST_MAIN(TestPermitCards)
#include "tst_permitcards.moc"
