/*
 * Checks TCvDataSetModel and TCvDBGrid over a TCvMSQuery of a 100-row GridTest table. The model
 * exposes the data set's fields as item-model columns, with titles, widths and a cell-colour
 * callback. The grid follows and moves the data set's current record. The tests cover value
 * display, the item-model contract while rows are added, deleted and re-read, cursor sync between
 * grid row and RecNo, screen position across a requery, title wrapping, and a fixed left column
 * kept in a child table view. init opens the query before each test, and cleanup releases query,
 * connection and database in reverse order of dependence.
 */
#include "CvDataSetModel.h"
#include "CvDBGrid.h"
#include "CvDBLib.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QtTest>

// A grid over a data set, offscreen, on both back ends.
class TestGrid : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TCvSQLDatabase> m_conn;
    // Query opened in init, ordered by UniqueKey, so row n holds key k followed by n in three
    // zero-padded digits.
    std::unique_ptr<TCvMSQuery> m_query;

private slots:
    void init()
    {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_conn = std::make_unique<TCvSQLDatabase>();
        m_conn->SetConnectString(m_db->ConnectionString(QStringLiteral("PERMITS")));
        m_conn->ExecSQL(TCvSqlDialect(TTestDatabase::Backend())
                            .ExpandTypes(QStringLiteral("CREATE TABLE GridTest (UniqueKey %KEY% NOT NULL PRIMARY KEY, "
                                                        "Name %TEXT%, Status %INT%, Issued %DATETIME%)")));
        // Keys k000..k099 are zero-padded so their text order matches i, and Status = i % 6 gives
        // row 1 Status 1 and row 2 Status 2.
        for (int i = 0; i < 100; ++i)
            m_conn->ExecSQL(QStringLiteral("INSERT INTO GridTest VALUES (?, ?, ?, ?)"),
                            {QStringLiteral("k%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Name %1").arg(i),
                             i % 6, QDateTime(QDate(2026, 12, 9), QTime(0, 0))});
        m_query = std::make_unique<TCvMSQuery>();
        m_query->SetConnection(m_conn.get());
        m_query->SetSQLText(QStringLiteral("SELECT * FROM GridTest ORDER BY UniqueKey"));
        m_query->Open();
    }
    void cleanup()
    {
        m_query.reset();
        m_conn.reset();
        m_db.reset();
    }

    void modelShowsColumnsAsPeopleReadThem()
    {
        TCvDataSetModel model(m_query.get());
        // Each entry gives a field name, a title and a width. The field name matches regardless of
        // case, as "NAME" for Name shows.
        model.SetColumns({{QStringLiteral("Status"), QStringLiteral(" "), 2},
                          {QStringLiteral("NAME"), QStringLiteral("Last"), 20},
                          {QStringLiteral("Issued"), QStringLiteral("Issue Date"), 12}});
        // The callback receives a row and a field name and returns a colour or an invalid QVariant
        // for no colour. Here only Status 1 is green, so row 1 is coloured and row 2 is not.
        model.SetCellColorEvent([&](int row, const QString& field) -> QVariant {
            if (field != QLatin1String("Status"))
                return QVariant();
            return m_query->CellValue(row, m_query->FieldByName(QStringLiteral("Status")).Index()).toInt() == 1
                       ? QVariant(QColor(Qt::green))
                       : QVariant();
        });
        QCOMPARE(model.rowCount(), 100);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Issue Date"));
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("Name 1"));
        // The date column shows as month/day/year text with no time part.
        QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("12/9/2026"));
        QCOMPARE(model.index(1, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::green));
        QVERIFY(!model.index(2, 0).data(Qt::BackgroundRole).isValid());
        m_query->Close();
        QCOMPARE(model.rowCount(), 0);
    }

    // Views rely on the item-model contract (counts, indexes, the signals around every change) while
    // the data set under a shown grid opens, gains, loses and re-reads rows.
    void modelKeepsTheItemModelContract()
    {
        // In QtTest mode the tester fails the test on any breach of the item-model contract during
        // the changes below.
        TCvDataSetModel model(m_query.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        TCvDBGrid grid;
        grid.resize(400, 300);
        grid.SetDataSetModel(&model);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Scrolling to the bottom keeps the appended and deleted rows in the visible part of the
        // grid while the model signals change.
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());

        m_query->Append();
        m_query->FieldByName(QStringLiteral("UniqueKey")).SetAsString(QStringLiteral("k100"));
        m_query->FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Name 100"));
        m_query->Post();
        QCOMPARE(model.rowCount(), 101);
        m_query->Append();
        m_query->Cancel();
        QCOMPARE(model.rowCount(), 101);
        QVERIFY(m_query->Locate(QStringLiteral("UniqueKey"), QStringLiteral("k010")));
        m_query->Delete();
        QCOMPARE(model.rowCount(), 100);
        QCOMPARE(model.index(10, 0).data().toString(), QStringLiteral("k011"));

        // Deleting "k050" and above also removes k100, since it sorts after k050 as text. That
        // takes 51 rows of the 100, so the refresh leaves 49.
        m_conn->ExecSQL(QStringLiteral("DELETE FROM GridTest WHERE UniqueKey >= 'k050'"));
        m_query->Refresh();
        QCOMPARE(model.rowCount(), 49);
        m_query->Close();
        QCOMPARE(model.rowCount(), 0);
        m_query->Open();
        QCOMPARE(model.rowCount(), 49);
        // Lets pending paint events run against the shrunken model.
        QTest::qWait(0); // the grid paints what is left
    }

    // Grid rows count from 0 and RecNo from 1. RecNo 40 shows as row 39, and choosing row 10 gives
    // RecNo 11.
    void gridAndDataSetMoveTogether()
    {
        TCvDataSetModel model(m_query.get());
        TCvDBGrid grid;
        grid.resize(400, 300);
        grid.SetDataSetModel(&model);
        grid.show();
        m_query->SetRecNo(40);
        QCOMPARE(grid.currentIndex().row(), 39);
        grid.setCurrentIndex(model.index(10, 0));
        QCOMPARE(m_query->RecNo(), 11);
    }

    // A grid attached to a data set already standing on a row keeps that row when it takes the focus.
    void takingTheFocusKeepsTheDataSetsRow()
    {
        // The record is chosen before the model and grid exist, so the grid must take its row from
        // the data set.
        m_query->SetRecNo(40);
        TCvDataSetModel model(m_query.get());
        TCvDBGrid grid;
        grid.resize(400, 300);
        grid.SetDataSetModel(&model);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.activateWindow();
        grid.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(grid.hasFocus());
        QCOMPARE(m_query->RecNo(), 40);
        QCOMPARE(grid.currentIndex().row(), 39);
    }

    // RecNo 50 is k049, placed at screen row 3. Once k049 is deleted, the requery lands on the
    // following key k050 and keeps it on screen row 3. Standing on the last row, the requery stays
    // on k099.
    void requeryKeepsThePlaceOnScreen()
    {
        TCvDataSetModel model(m_query.get());
        TCvDBGrid grid;
        grid.resize(400, 300);
        grid.SetDataSetModel(&model);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        m_query->SetRecNo(50);
        grid.ShowCurrentAtScreenRow(3);
        QCOMPARE(grid.ActiveRowOnScreen(), 3);
        m_conn->ExecSQL(QStringLiteral("DELETE FROM GridTest WHERE UniqueKey = 'k049'")); // someone else deletes it
        RequeryGridKeepPosition(m_query.get(), &grid, QString());
        QCOMPARE(m_query->FieldByName(QStringLiteral("UniqueKey")).AsString(), QStringLiteral("k050"));
        QCOMPARE(grid.ActiveRowOnScreen(), 3);
        m_query->Last();
        RequeryGridKeepPosition(m_query.get(), &grid, QString());
        QCOMPARE(m_query->FieldByName(QStringLiteral("UniqueKey")).AsString(), QStringLiteral("k099"));
    }

    // Width 4 is narrower than "Collection", so the grid widens column 0 to fit its longest title
    // word. Wrapping the rest of the title needs a two-line header.
    void titlesAreReadInOneLineOrTwo()
    {
        TCvDataSetModel model(m_query.get());
        model.SetColumns({{QStringLiteral("NAME"), QStringLiteral("Collection Location"), 4},
                          {QStringLiteral("Issued"), QStringLiteral("Issue Date"), 30}});
        TCvDBGrid grid;
        grid.SetDataSetModel(&model);
        const QFontMetrics titles(grid.horizontalHeader()->font());
        // Each word of a title fits its column; a title that wraps has a second line.
        QVERIFY(grid.columnWidth(0) >= titles.horizontalAdvance(QStringLiteral("Collection")));
        QVERIFY(grid.columnWidth(1) >= titles.horizontalAdvance(QStringLiteral("Issue Date")));
        QVERIFY(grid.horizontalHeader()->height() >= 2 * titles.height());
    }

    // Columns 1..3 at 200 pixels each overflow the 300-pixel grid, so it scrolls sideways.
    // SetFixedColumns(1) shows column 0 in a child QTableView named "fixedColumns".
    void fixedColumnStaysInViewAndActsAsTheGrid()
    {
        TCvDataSetModel model(m_query.get());
        model.SetColumns({{QStringLiteral("Status"), QStringLiteral(" "), 2},
                          {QStringLiteral("NAME"), QStringLiteral("Last"), 40},
                          {QStringLiteral("Issued"), QStringLiteral("Issue Date"), 40},
                          {QStringLiteral("UniqueKey"), QStringLiteral("Key"), 40}});
        TCvDBGrid grid;
        grid.resize(300, 200);
        grid.SetDataSetModel(&model);
        for (int column = 0; column < model.columnCount(); ++column)
            grid.setColumnWidth(column, column == 0 ? 24 : 200);
        // Sections must be clickable for QHeaderView to emit the sectionClicked signal checked
        // below.
        grid.horizontalHeader()->setSectionsClickable(true);
        grid.SetFixedColumns(1);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        auto* fixed = grid.findChild<QTableView*>(QStringLiteral("fixedColumns"));
        QVERIFY(fixed && fixed->isVisible());
        QCOMPARE(fixed->width(), grid.columnWidth(0));

        // Scrolled to the far right, the first column still shows the current row's cell.
        grid.setCurrentIndex(model.index(0, 3));
        QVERIFY(grid.horizontalScrollBar()->value() > 0);
        // RecNo 60 is row 59. The fixed view must scroll with the grid vertically for that cell to
        // lie within its viewport.
        m_query->SetRecNo(60);
        QCOMPARE(fixed->verticalScrollBar()->value(), grid.verticalScrollBar()->value());
        const QRect cell = fixed->visualRect(model.index(59, 0));
        QVERIFY(fixed->viewport()->rect().contains(cell));

        // A click on the fixed cell moves the data set; one on its title is the grid's title click.
        const int sideways = grid.horizontalScrollBar()->value();
        // Row 62 clicked in the fixed view gives RecNo 63 without moving the grid's horizontal
        // scroll.
        QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {}, fixed->visualRect(model.index(62, 0)).center());
        QCOMPARE(m_query->RecNo(), 63);
        QCOMPARE(grid.horizontalScrollBar()->value(), sideways);
        QSignalSpy titleClicks(grid.horizontalHeader(), &QHeaderView::sectionClicked);
        QHeaderView* fixedTitles = fixed->horizontalHeader();
        QTest::mouseClick(fixedTitles->viewport(), Qt::LeftButton, {},
                          QPoint(fixedTitles->sectionViewportPosition(0) + 5, fixedTitles->height() / 2));
        QCOMPARE(titleClicks.count(), 1);
        QCOMPARE(titleClicks.at(0).at(0).toInt(), 0);

        // Widths follow the grid's column.
        grid.setColumnWidth(0, 60);
        QCOMPARE(fixed->width(), 60);
    }
};

// Uses the test main without the GUI-less form, since these tests create and show widgets.
PR_TEST_MAIN(TestGrid)
#include "tst_db_grid.moc"
