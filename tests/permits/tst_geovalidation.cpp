/*
 * Tests how LoadGeoResultFromCrossStreet splits a fixed-width cross-street record into the global
 * GeoValidationResult slots, how GeoValidation::CrossStreets joins two cross streets, and how
 * TfrmGeoValidation's list mode writes that result on Enter, a double click or Esc. The helpers
 * build records by laying text at 1-based columns over blanks and fill the global
 * CrossStreetRecords alongside the list lines. preset marks every slot first, so a test can see
 * which slots the code under test wrote. cleanup clears the form, the records and
 * GeoValidationChosen after each test, so the next test starts from empty globals.
 */
#include "CvDBGrid.h"
#include "fmGeoValidation.h"
#include "GeoValidationValues.h"
#include "TestMain.h"

#include <QListWidget>
#include <QtTest>

// The geo validation result from cross-street records, and the form's list mode.
class TestGeoValidation : public QObject
{
    Q_OBJECT

    // A record with text placed at 1-based positions; the rest blanks up to length.
    static QString record(const QList<QPair<int, QString>>& fields, int length = GeoValidation::CrossStreetRecordLength)
    {
        // The text always starts at the full record length so any column can be written; left()
        // then cuts it. For example, length 81 keeps columns 1 to 81, so the area at 79 keeps only
        // "  7".
        QString text(GeoValidation::CrossStreetRecordLength, QLatin1Char(' '));
        // QPair is std::pair, so it unpacks into a start column and a value; replace takes a
        // 0-based index, hence first - 1.
        for (const auto& [first, value] : fields)
            text.replace(first - 1, value.size(), value);
        return text.left(length);
    }

    // The column layout of a record: street at 1, cross street at 31, city at 61, ten four-column
    // geo areas from 79 to 118, place name at 119, five 55-column directions from 174, state at
    // 449 and zip at 451, which ends at column 455.
    static QList<QPair<int, QString>> fullFields()
    {
        return {{1, QStringLiteral("MAIN ST")},
                {31, QStringLiteral("OAK AVE")},
                {61, QStringLiteral("SPRINGFIELD")},
                {79, QStringLiteral("  7 ")},
                {83, QStringLiteral("L1  ")},
                {87, QStringLiteral("L2")},
                {91, QStringLiteral("L3")},
                {95, QStringLiteral("F1")},
                {99, QStringLiteral("F2")},
                {103, QStringLiteral("F3")},
                {107, QStringLiteral("E1")},
                {111, QStringLiteral("E2")},
                {115, QStringLiteral("1234")},
                {119, QStringLiteral("CITY HALL")},
                {174, QStringLiteral("NORTH ON MAIN")},
                {229, QStringLiteral("D2")},
                {284, QStringLiteral("D3")},
                {339, QStringLiteral("D4")},
                {394, QStringLiteral("LAST DIRECTION")},
                {449, QStringLiteral("TX")},
                {451, QStringLiteral("75001")}};
    }

    // Writes the same mark into every result slot, so a slot still holding it was not written.
    static void preset(const QString& mark)
    {
        for (QString& value : GeoValidationResult)
            value = mark;
    }

    // Copies the result array into a QStringList so QCOMPARE can print both lists on failure.
    static QStringList result() { return QStringList(GeoValidationResult.begin(), GeoValidationResult.end()); }

    // Owns the form under test; showList also points the global frmGeoValidation at it.
    std::unique_ptr<TfrmGeoValidation> m_form;

    // Lines at or past CrossStreetRecordCount get a list item but no record, which the "enter past
    // the 50 records" row relies on.
    QListWidget* showList(int lines)
    {
        m_form = std::make_unique<TfrmGeoValidation>();
        frmGeoValidation = m_form.get();
        QListWidget* list = m_form->LstBxXSTREETS();
        for (int i = 0; i < lines; ++i) {
            if (i < CrossStreetRecordCount)
                CrossStreetRecords[i] =
                    record({{1, QStringLiteral("STREET %1").arg(i)}, {31, QStringLiteral("CROSS %1").arg(i)}});
            list->addItem(QStringLiteral("STREET %1 / CROSS %1").arg(i));
        }
        // The form starts with the list hidden and disabled, as the form test checks, so it must
        // be shown and enabled before keys or clicks reach it.
        list->setVisible(true);
        list->setEnabled(true);
        m_form->show();
        list->setFocus();
        return list;
    }

private slots:
    // Runs after each test function and each data row; the records and the chosen flag are globals
    // that would otherwise carry into the next test.
    void cleanup()
    {
        m_form.reset();
        CrossStreetRecords.fill(QString());
        GeoValidationChosen = false;
    }

    // Slots 0, 1 and 4 take a single blank, 2 and 3 the streets, 5 the place name, 6 to 15 the
    // areas as four untrimmed columns ("L2" reads "L2  "), 16 to 18 city, state and zip, and 19 to
    // 23 the directions. Slots 24 and 25 keep their mark.
    void fullRecord()
    {
        preset(QStringLiteral("kept"));
        const QString rec = record(fullFields());
        QCOMPARE(rec.size(), 455);
        LoadGeoResultFromCrossStreet(true, rec);
        const QStringList expected{QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("MAIN ST"),
                                   QStringLiteral("OAK AVE"), QStringLiteral(" "), QStringLiteral("CITY HALL"),
                                   // geo areas: four characters each, as they stand
                                   QStringLiteral("  7 "), QStringLiteral("L1  "), QStringLiteral("L2  "),
                                   QStringLiteral("L3  "), QStringLiteral("F1  "), QStringLiteral("F2  "),
                                   QStringLiteral("F3  "), QStringLiteral("E1  "), QStringLiteral("E2  "),
                                   QStringLiteral("1234"), QStringLiteral("SPRINGFIELD"), QStringLiteral("TX"),
                                   QStringLiteral("75001"), QStringLiteral("NORTH ON MAIN"), QStringLiteral("D2"),
                                   QStringLiteral("D3"), QStringLiteral("D4"), QStringLiteral("LAST DIRECTION"),
                                   // the map coordinates are not in the record
                                   QStringLiteral("kept"), QStringLiteral("kept")};
        QCOMPARE(result(), expected);
    }

    // Fields that run into each other stay apart, and a record cut short leaves the fields it
    // lacks (or the part it lacks) empty.
    void shortRecords_data()
    {
        // Each row loads the full record cut to "length" columns and reads one result slot,
        // "value", by its index.
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("street whole at 30") << 30 << 2 << "MAIN ST";
        QTest::newRow("cross street missing") << 30 << 3 << "";
        // Columns 61 to 66 hold only "SPRING" of "SPRINGFIELD".
        QTest::newRow("city cut") << 66 << 16 << "SPRING";
        QTest::newRow("area cut") << 81 << 6 << "  7";
        QTest::newRow("area missing") << 81 << 7 << "";
        QTest::newRow("place name present") << 173 << 5 << "CITY HALL";
        QTest::newRow("state without zip") << 450 << 17 << "TX";
        QTest::newRow("zip missing") << 450 << 18 << "";
        // Columns 451 to 453 hold "750"; the last two zip digits are cut.
        QTest::newRow("zip cut") << 453 << 18 << "750";
        QTest::newRow("empty record") << 0 << 2 << "";
    }
    void shortRecords()
    {
        QFETCH(int, length);
        QFETCH(int, value);
        QFETCH(QString, expected);
        LoadGeoResultFromCrossStreet(true, record(fullFields(), length));
        QCOMPARE(GeoValidationResult[value], expected);
    }

    // Each cross street is trimmed; two non-empty ones are joined by " / ", a blank one is
    // dropped, and if both are blank the result is a single blank. For example, 20 A's + " / " +
    // 18 B's is 41 characters, and the result is cut to 40, so one B is lost.
    void crossStreets_data()
    {
        QTest::addColumn<QString>("cross1");
        QTest::addColumn<QString>("cross2");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << " OAK AVE "
                              << " ELM ST "
                              << "OAK AVE / ELM ST";
        QTest::newRow("first only") << "OAK AVE"
                                    << "   "
                                    << "OAK AVE";
        QTest::newRow("second only") << ""
                                     << "  ELM ST "
                                     << "ELM ST";
        QTest::newRow("neither") << " "
                                 << ""
                                 << " ";
        QTest::newRow("41 characters cut to 40")
            << QString(20, QLatin1Char('A')) << QString(18, QLatin1Char('B'))
            << QString(20, QLatin1Char('A')) + QStringLiteral(" / ") + QString(17, QLatin1Char('B'));
        QTest::newRow("40 characters kept") << QString(40, QLatin1Char('C')) << "" << QString(40, QLatin1Char('C'));
    }
    void crossStreets()
    {
        QFETCH(QString, cross1);
        QFETCH(QString, cross2);
        QFETCH(QString, expected);
        QCOMPARE(GeoValidation::CrossStreets(cross1, cross2), expected);
    }

    // The form starts without a close button or system menu, with both the list and the street
    // grid hidden and disabled. The list uses the fixed-width Courier New font, so record columns
    // line up.
    void form()
    {
        m_form = std::make_unique<TfrmGeoValidation>();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("ADDRESS / PLACE GEO VALIDATION"));
        QVERIFY(!(m_form->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(m_form->windowFlags() & Qt::WindowSystemMenuHint));
        QVERIFY(m_form->LstBxXSTREETS()->isHidden() && !m_form->LstBxXSTREETS()->isEnabled());
        QVERIFY(m_form->DBGridSTREET()->isHidden() && !m_form->DBGridSTREET()->isEnabled());
        QCOMPARE(m_form->LstBxXSTREETS()->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(m_form->LstBxXSTREETS()->cursor().shape(), Qt::PointingHandCursor);
    }

    // Enter and a double click take the selected line's record; Esc blanks the result.
    void listChoice_data()
    {
        // "line" is the current row before the action, and -1 leaves no row selected. "street" is
        // the expected slot 2: Esc blanks it to " ", while a refused Enter leaves the "kept" mark.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("street");
        QTest::newRow("enter") << "enter" << 2 << true << "STREET 2";
        QTest::newRow("double click") << "double click" << 1 << true << "STREET 1";
        QTest::newRow("escape") << "escape" << 2 << false << " ";
        QTest::newRow("enter without a line") << "enter" << -1 << false << "kept";
        QTest::newRow("enter past the 50 records") << "enter" << 50 << false << "kept";
    }
    void listChoice()
    {
        QFETCH(QString, action);
        QFETCH(int, line);
        QFETCH(bool, chosen);
        QFETCH(QString, street);
        // 52 lines with records only for the first ones, so rows 50 and 51 have text but no record
        // behind them.
        QListWidget* list = showList(52);
        // Marked after showList, so only the action under test can change a slot.
        preset(QStringLiteral("kept"));
        if (line >= 0)
            list->setCurrentRow(line);
        // QTest::mouseDClick sends the double-click event alone, so a click comes first, as with a
        // real mouse.
        if (action == QLatin1String("double click")) {
            const QRect rect = list->visualItemRect(list->item(line));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        } else {
            QTest::keyClick(list, action == QLatin1String("enter") ? Qt::Key_Return : Qt::Key_Escape);
        }
        QCOMPARE(GeoValidationChosen, chosen);
        QCOMPARE(GeoValidationResult[2], street);
        // The form closes, and so becomes invisible, only on Esc or a successful choice. A choice
        // ends as Accepted and Esc as Rejected.
        const bool closed = action == QLatin1String("escape") || chosen;
        QCOMPARE(m_form->isVisible(), !closed);
        if (closed)
            QCOMPARE(m_form->result(), chosen ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // The map coordinates are not in a record, so a choice leaves slot 24 as it was.
        if (chosen)
            QCOMPARE(GeoValidationResult[24], QStringLiteral("kept"));
    }
};

PR_TEST_MAIN(TestGeoValidation)
#include "tst_geovalidation.moc"
