/*
 * Drives the grid sorter against a five-row SortTest table read through a query and shown in an
 * offscreen grid whose model maps seven columns, and checks both the ORDER BY text it builds and
 * the rows read back. Each test gets a fresh database, connection, query, model, grid and sorter
 * from init, each built on a raw pointer to the one before, and cleanup tears them down in
 * reverse. Three counters tell which steps ran: BeforeSort counts title clicks, AfterSort counts
 * completed sorts, and the query's AfterOpen counts reopenings. Rows are read by index from the
 * query, so the order seen is the order the server returned.
 */
#include "CvDataSetModel.h"
#include "CvDBGrid.h"
#include "CvGridSortLib.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "ScriptedPrompts.h"
#include "TestDatabase.h"
#include "TestMain.h"

#include <QHeaderView>
#include <QtTest>

// The grid sorter over a real query in an offscreen grid, on both back ends.
class TestGridSorter : public QObject
{
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TCvSQLDatabase> m_conn;
    std::unique_ptr<TCvMSQuery> m_query;
    std::unique_ptr<TCvDataSetModel> m_model;
    std::unique_ptr<TCvDBGrid> m_grid;
    std::unique_ptr<TCvGridSorter> m_sorter;
    std::unique_ptr<TScriptedPrompts> m_prompts;
    int m_beforeSorts = 0;
    int m_afterSorts = 0;
    int m_opens = 0;

    // Reads the key column by row index through CellValue rather than by stepping the cursor,
    // giving the keys in the order the query now holds them.
    QStringList keysInOrder() const
    {
        QStringList keys;
        const int key = m_query->FieldByName(QStringLiteral("UniqueKey")).Index();
        for (int row = 0; row < m_query->RecordCount(); ++row)
            keys.append(m_query->CellValue(row, key).toString());
        return keys;
    }

    // Splits on single blanks, so "k3 k2" gives {k3, k2}; a doubled blank would give an empty
    // entry.
    static QStringList keys(const char* blankSeparated)
    {
        return QString::fromLatin1(blankSeparated).split(QLatin1Char(' '));
    }

    // FieldByName reads the query's current record, unlike keysInOrder, which reads by row index.
    QString currentKey() const { return m_query->FieldByName(QStringLiteral("UniqueKey")).AsString(); }

    // Compares field names exactly and returns -1 when no model column maps the field.
    int columnOf(const QString& field) const
    {
        for (int column = 0; column < m_model->columnCount(); ++column)
            if (m_model->ColumnField(column) == field)
                return column;
        return -1;
    }

    // Aims at the middle of the column's header section, from its viewport position plus half its
    // width, so the click goes through the header as a user's would.
    void clickTitle(const QString& field)
    {
        QHeaderView* titles = m_grid->horizontalHeader();
        const int column = columnOf(field);
        const QPoint centre(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                            titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, centre);
    }

    // The column the header's arrow stands on (-1 for none) and its direction.
    QPair<int, Qt::SortOrder> arrow() const
    {
        const QHeaderView* titles = m_grid->horizontalHeader();
        return {titles->sortIndicatorSection(), titles->sortIndicatorOrder()};
    }

private slots:
    void init()
    {
        m_prompts = std::make_unique<TScriptedPrompts>();
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY2(m_db->CreateSuite(), qPrintable(m_db->Error()));
        m_conn = std::make_unique<TCvSQLDatabase>();
        m_conn->SetConnectString(m_db->ConnectionString(QStringLiteral("PERMITS")));
        // The %KEY%, %TEXT%, %DATETIME% and %BLOB% markers are replaced by the dialect of the back
        // end in use, so one statement creates the table on either.
        m_conn->ExecSQL(TCvSqlDialect(TTestDatabase::Backend())
                            .ExpandTypes(QStringLiteral("CREATE TABLE SortTest (UniqueKey %KEY% NOT NULL PRIMARY KEY, "
                                                        "LName %TEXT%, FName %TEXT%, MName %TEXT%, Title %TEXT%, "
                                                        "PermitNo %TEXT%, IssueDate %DATETIME%, StatusName %TEXT%, "
                                                        "Notes %BLOB%)")));
        // Names in mixed case, a tie on the last name and NULLs in both name columns.
        const QList<QVariantList> rows{
            {QStringLiteral("k1"), QStringLiteral("Baker"), QStringLiteral("Ann"), QStringLiteral("P3")},
            {QStringLiteral("k2"), QStringLiteral("adams"), QStringLiteral("Zoe"), QStringLiteral("P1")},
            {QStringLiteral("k3"), QVariant(), QStringLiteral("Cy"), QStringLiteral("P2")},
            {QStringLiteral("k4"), QStringLiteral("Baker"), QStringLiteral("Al"), QStringLiteral("P4")},
            {QStringLiteral("k5"), QStringLiteral("Cole"), QVariant(), QStringLiteral("P5")}};
        // Only four columns are filled; MName, Title, IssueDate, StatusName and Notes stay NULL in
        // every row.
        for (const QVariantList& row : rows)
            m_conn->ExecSQL(
                QStringLiteral("INSERT INTO SortTest (UniqueKey, LName, FName, PermitNo) VALUES (?, ?, ?, ?)"), row);

        m_query = std::make_unique<TCvMSQuery>();
        m_query->setObjectName(QStringLiteral("qrySortTest"));
        m_query->SetConnection(m_conn.get());
        // Before any sort the rows come in PermitNo order, P1 to P5, which reads as keys k2 k3 k1
        // k4 k5.
        m_query->SetSQLText(QStringLiteral("SELECT * FROM SortTest ORDER BY PermitNo"));
        m_query->AfterOpen = [this](TCvDataSet*) { ++m_opens; };
        m_query->Open();
        m_model = std::make_unique<TCvDataSetModel>(m_query.get());
        // State and Ghost are not columns of SortTest: State is sortable only through the State
        // definition, Ghost has neither a field nor a definition, and Notes maps the BLOB column.
        m_model->SetColumns({{QStringLiteral("State"), QStringLiteral(" "), 2},
                             {QStringLiteral("LName"), QStringLiteral("Last"), 20},
                             {QStringLiteral("FName"), QStringLiteral("First"), 15},
                             {QStringLiteral("PermitNo"), QStringLiteral("Permit\nNumber"), 20},
                             {QStringLiteral("IssueDate"), QStringLiteral("Issue Date"), 12},
                             {QStringLiteral("Notes"), QStringLiteral("Notes"), 20},
                             {QStringLiteral("Ghost"), QStringLiteral("Ghost"), 10}});
        m_grid = std::make_unique<TCvDBGrid>();
        m_grid->resize(900, 300);
        m_grid->SetDataSetModel(m_model.get());
        m_sorter = std::make_unique<TCvGridSorter>(nullptr, m_grid.get());
        // Each definition is Name=expression; a leading bracketed part is a display label (State
        // shows as Permit Status), while Odd's brackets, closing before opening, stay in its text.
        // Same differs from Name only in case and blanks, and Bad names a column the table lacks.
        m_sorter->AltSortDefs() << QStringLiteral("Name=LName, FName, MName, Title")
                                << QStringLiteral("FName=FName, LName, MName, Title")
                                << QStringLiteral("State=[Permit Status]StatusName")
                                << QStringLiteral("Mixed=LName DESC, FName") << QStringLiteral("Odd=LName]x[, FName")
                                << QStringLiteral("Same=lname ,  fname, mname,title")
                                << QStringLiteral("Bad=NoSuchColumn");
        // QCOMPARE inside the callback fails the test if the sorter reports any other object as
        // sender.
        m_sorter->BeforeSort = [this](TCvGridSorter* sorter) {
            QCOMPARE(sorter, m_sorter.get());
            ++m_beforeSorts;
        };
        m_sorter->AfterSort = [this](TCvGridSorter*) { ++m_afterSorts; };
        // Reset after Open, which has already raised m_opens to 1 through AfterOpen.
        m_beforeSorts = m_afterSorts = m_opens = 0;
    }
    void cleanup()
    {
        // Sorter first, connection last, since each object was built on a raw pointer to the next:
        // sorter to grid, grid to model, model to query, query to connection.
        m_sorter.reset();
        m_grid.reset();
        m_model.reset();
        m_query.reset();
        m_conn.reset();
        m_db.reset();
        m_prompts.reset();
    }

    void sortExpressions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("label");
        // With tie-breaks set, the expression is the chosen definition or field upper-cased, parts
        // joined by commas without blanks, followed by each tie-break not already named;
        // descending adds DESC to every part. With no tie-breaks the written text stays as it is,
        // only the bracketed label removed.
        const QString tieBreaks = QStringLiteral("LName, FName, MName, Title, PermitNo");
        QTest::newRow("definition") << "Name" << false << tieBreaks << "LNAME,FNAME,MNAME,TITLE,PERMITNO"
                                    << "Name";
        QTest::newRow("definition descending")
            << "Name" << true << tieBreaks << "LNAME DESC,FNAME DESC,MNAME DESC,TITLE DESC,PERMITNO DESC"
            << "Name";
        QTest::newRow("label in brackets")
            << "State" << false << tieBreaks << "STATUSNAME,LNAME,FNAME,MNAME,TITLE,PERMITNO"
            << "Permit Status";
        QTest::newRow("plain field, labelled by its title")
            << "IssueDate" << false << tieBreaks << "ISSUEDATE,LNAME,FNAME,MNAME,TITLE,PERMITNO"
            << "Issue Date";
        QTest::newRow("two-line title") << "PermitNo" << false << tieBreaks << "PERMITNO,LNAME,FNAME,MNAME,TITLE"
                                        << "Permit Number";
        QTest::newRow("definition of a field, labelled by its title")
            << "fname" << false << tieBreaks << "FNAME,LNAME,MNAME,TITLE,PERMITNO"
            << "First";
        QTest::newRow("no tie-breaks keeps the text") << "Name" << false << ""
                                                      << "LName, FName, MName, Title"
                                                      << "Name";
        QTest::newRow("no tie-breaks, label taken out") << "State" << false << ""
                                                        << "StatusName"
                                                        << "Permit Status";
        // Mixed already names LName, so of the tie-breaks LName, PermitNo only PERMITNO is
        // appended.
        QTest::newRow("column named with a direction is not added twice") << "Mixed" << false << "LName, PermitNo"
                                                                          << "LNAME DESC,FNAME,PERMITNO"
                                                                          << "Mixed";
        // Descending flips every part: the written LName DESC becomes LNAME ASC, while FName and
        // PERMITNO take DESC.
        QTest::newRow("descending turns a written DESC round") << "Mixed" << true << "LName, PermitNo"
                                                               << "LNAME ASC,FNAME DESC,PERMITNO DESC"
                                                               << "Mixed";
        QTest::newRow("closing bracket first is no label") << "Odd" << false << ""
                                                           << "LName]x[, FName"
                                                           << "Odd";
    }
    void sortExpressions()
    {
        QFETCH(QString, name);
        QFETCH(bool, descending);
        QFETCH(QString, secondary);
        QFETCH(QString, expression);
        QFETCH(QString, label);
        m_query->Close(); // the text only: nothing is read
        m_sorter->SetSecondarySortFields(secondary);
        m_sorter->SetSortOrder(name, descending);
        QCOMPARE(m_sorter->SortExpression(), expression);
        QCOMPARE(m_sorter->SortFieldDisplayLabel(), label);
        QCOMPARE(m_sorter->SortFieldName(), name);
        QCOMPARE(m_sorter->SortDescending(), descending);
        QCOMPARE(m_query->OrderBy(), expression);
        // Exactly one AfterSort, from SetSortOrder; SetSecondarySortFields fires none.
        QCOMPARE(m_afterSorts, 1);
    }

    void titleClicksSortAndReverse()
    {
        // The tie-breaks fix the order of the two Baker rows: LName ascending reads k3 (NULL), k2
        // (adams), k4 (Baker, Al), k1 (Baker, Ann), k5 (Cole).
        m_sorter->SetSecondarySortFields(QStringLiteral("LName, FName, PermitNo"));
        m_grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
        // No sort has run yet, so the header shows no arrow.
        QCOMPARE(arrow().first, -1);

        // NULL first ascending, last descending, and case does not split the names, on both back ends.
        clickTitle(QStringLiteral("LName"));
        QCOMPARE(keysInOrder(), keys("k3 k2 k4 k1 k5"));
        QCOMPARE(arrow(), qMakePair(columnOf(QStringLiteral("LName")), Qt::AscendingOrder));
        clickTitle(QStringLiteral("LName"));
        QVERIFY(m_sorter->SortDescending());
        QCOMPARE(keysInOrder(), keys("k5 k1 k4 k2 k3"));
        QCOMPARE(arrow(), qMakePair(columnOf(QStringLiteral("LName")), Qt::DescendingOrder));
        // A third click on the same title turns the sort back to ascending.
        clickTitle(QStringLiteral("LName"));
        QVERIFY(!m_sorter->SortDescending());

        // Another column after a descending sort starts ascending; the tie on Baker is broken too.
        clickTitle(QStringLiteral("LName"));
        clickTitle(QStringLiteral("FName"));
        QVERIFY(!m_sorter->SortDescending());
        QCOMPARE(m_sorter->SortExpression(), QStringLiteral("FNAME,LNAME,MNAME,TITLE,PERMITNO"));
        // FName ascending: k5 (NULL), k4 (Al), k1 (Ann), k3 (Cy), k2 (Zoe).
        QCOMPARE(keysInOrder(), keys("k5 k4 k1 k3 k2"));

        // A click reporting the name in another case reverses the sort.
        m_sorter->TitleButtonClick(QStringLiteral("FNAME"));
        QVERIFY(m_sorter->SortDescending());

        // A definition's name that is no column's field shows no arrow.
        clickTitle(QStringLiteral("State"));
        QCOMPARE(m_sorter->SortFieldDisplayLabel(), QStringLiteral("Permit Status"));
        // The State column's field is State, so sorting by the State definition puts the arrow
        // there; Name matches no column's field.
        QCOMPARE(arrow().first, columnOf(QStringLiteral("State")));
        m_sorter->SetSortOrder(QStringLiteral("Name"), false);
        QCOMPARE(arrow().first, -1);

        // Seven clicks, the direct TitleButtonClick included, fire BeforeSort; AfterSort also
        // counts the SetSortOrder call, which fires no BeforeSort.
        QCOMPARE(m_beforeSorts, 7);
        QCOMPARE(m_afterSorts, 8);
        QVERIFY(m_prompts->messages.isEmpty());
    }

    void currentRowIsKept()
    {
        m_grid->show();
        // k4 is fourth in PermitNo order and second after the FName sort, so keeping it current
        // means following it to a new row.
        QVERIFY(m_query->Locate(QStringLiteral("UniqueKey"), QStringLiteral("k4")));
        clickTitle(QStringLiteral("FName"));
        QCOMPARE(keysInOrder().first(), QStringLiteral("k5"));
        QCOMPARE(currentKey(), QStringLiteral("k4"));
        // RecNo counts from 1 and grid rows from 0, so this checks that the grid's current row
        // follows the query's cursor.
        QCOMPARE(m_grid->currentIndex().row(), m_query->RecNo() - 1);
        clickTitle(QStringLiteral("FName"));
        QCOMPARE(currentKey(), QStringLiteral("k4"));
        QCOMPARE(m_grid->currentIndex().row(), m_query->RecNo() - 1);
    }

    void columnsThatCannotBeSorted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("binary column") << "Notes"
                                       << "Field cannot be sorted.";
        QTest::newRow("column without a field") << "Ghost"
                                                << "Field not found.";
    }
    void columnsThatCannotBeSorted()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        m_grid->show();
        // Sorting by LName descending first gives a known state to compare with after the refusal;
        // it is also the single AfterSort counted below.
        m_sorter->SetSortOrder(QStringLiteral("LName"), true);
        const QStringList order = keysInOrder();
        const int opens = m_opens;
        try {
            // A direct call throws the sorter's own reason: Field cannot be sorted. for the BLOB
            // column, Field not found. for the column without a field.
            m_sorter->SetSortOrder(name, false);
            QFAIL("sorted a column that cannot be sorted");
        } catch (const EGridSorterError& e) {
            QCOMPARE(e.Message(), error);
        }

        // From a click: a plain message, BeforeSort but no AfterSort, and everything as it was.
        clickTitle(name);
        QCOMPARE(m_prompts->Texts(), QStringList{QStringLiteral("This column cannot be sorted.")});
        QCOMPARE(m_prompts->messages.first().type, TMsgDlgType::mtInformation);
        QCOMPARE(m_beforeSorts, 1);
        QCOMPARE(m_afterSorts, 1);
        QCOMPARE(m_opens, opens);
        QCOMPARE(keysInOrder(), order);
        // The refused click leaves name, direction, expression and arrow on LName; with no
        // tie-breaks the expression is just LNAME DESC.
        QCOMPARE(m_sorter->SortFieldName(), QStringLiteral("LName"));
        QVERIFY(m_sorter->SortDescending());
        QCOMPARE(m_sorter->SortExpression(), QStringLiteral("LNAME DESC"));
        QCOMPARE(arrow(), qMakePair(columnOf(QStringLiteral("LName")), Qt::DescendingOrder));

        // A definition of the same name makes it sortable.
        m_sorter->AltSortDefs() << name + QStringLiteral("=PermitNo");
        clickTitle(name);
        // The added definition sorts by PermitNo, P1 to P5, reading k2 k3 k1 k4 k5, and no second
        // message is shown.
        QCOMPARE(keysInOrder(), keys("k2 k3 k1 k4 k5"));
        QCOMPARE(m_prompts->messages.size(), 1);
    }

    void sameOrderIsNotReadAgain()
    {
        m_sorter->SetSortOrder(QStringLiteral("Name"), false);
        const int opens = m_opens;
        m_sorter->SetSortOrder(QStringLiteral("Same"), false); // differs only in blanks and case
        // No reopening, because the new expression equals the old one once case and blanks are
        // ignored; AfterSort still fires, and name and expression take the new definition's text.
        QCOMPARE(m_opens, opens);
        QCOMPARE(m_afterSorts, 2);
        QCOMPARE(m_sorter->SortFieldName(), QStringLiteral("Same"));
        QCOMPARE(m_sorter->SortExpression(), QStringLiteral("lname ,  fname, mname,title"));
    }

    void orderTheServerRefusesKeepsThePreviousSort()
    {
        m_sorter->SetSortOrder(QStringLiteral("FName"), false);
        QVERIFY(m_query->Locate(QStringLiteral("UniqueKey"), QStringLiteral("k1")));
        const QStringList order = keysInOrder();
        // Bad has no tie-breaks, so the server is asked to order by NoSuchColumn, refuses, and the
        // exception reaches the caller.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, m_sorter->SetSortOrder(QStringLiteral("Bad"), false));
        // After the refusal the query is still active on the previous order and current record,
        // with no extra AfterSort.
        QVERIFY(m_query->Active());
        QCOMPARE(keysInOrder(), order);
        QCOMPARE(currentKey(), QStringLiteral("k1"));
        // No tie-breaks are set, so the FName definition's text is used as written.
        QCOMPARE(m_query->OrderBy(), QStringLiteral("FName, LName, MName, Title"));
        QCOMPARE(m_sorter->SortFieldName(), QStringLiteral("FName"));
        QCOMPARE(m_sorter->SortExpression(), QStringLiteral("FName, LName, MName, Title"));
        QCOMPARE(m_afterSorts, 1);
    }
};

PR_TEST_MAIN(TestGridSorter)
#include "tst_db_gridsorter.moc"
