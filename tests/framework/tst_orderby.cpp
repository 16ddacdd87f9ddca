/*
 * Checks the order-by string routines against a table. Each row names a routine, an input, a
 * second argument that only the merge routine uses, and the expected text; routines picks the
 * routine by its name and compares the result.
 */
#include "CvDBLib.h"
#include "TestMain.h"

#include <QtTest>

// Sort-expression routines of the grid sorter and the data modules.
class TestOrderBy : public QObject
{
    Q_OBJECT
private slots:
    void routines_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("expected");
        // Normalizing upper-cases and removes every space, so the direction word joins the column
        // name: " name  desc, Date" gives "NAMEDESC,DATE".
        QTest::newRow("normalize") << "normalize"
                                   << " name  desc, Date"
                                   << ""
                                   << "NAMEDESC,DATE";
        // Every item flips: "name" gains DESC, "date desc" becomes ASC, and all of it is
        // upper-cased.
        QTest::newRow("toggle list") << "toggleAll"
                                     << "name, date desc"
                                     << ""
                                     << "NAME DESC,DATE ASC";
        QTest::newRow("toggle plain") << "toggle"
                                      << "Name"
                                      << ""
                                      << "Name DESC";
        QTest::newRow("toggle desc") << "toggle"
                                     << "Name DESC"
                                     << ""
                                     << "Name ASC";
        // Only an upper-case DESC is recognized, so "Name desc" counts as plain and gains " DESC".
        QTest::newRow("toggle lower desc stays appended") << "toggle"
                                                          << "Name desc"
                                                          << ""
                                                          << "Name desc DESC";
        QTest::newRow("strip") << "strip"
                               << "IssueDate DESC"
                               << ""
                               << "IssueDate";
        // The first argument's items come first, followed by the second's items that are not
        // already there: "B DESC" and "A,B" give "B DESC,A".
        QTest::newRow("merge") << "merge"
                               << "B DESC"
                               << "A,B"
                               << "B DESC,A";
        // "C asc" is dropped as a repeat of "c" despite the different case, and the remaining
        // items come back upper-cased.
        QTest::newRow("merge keeps new order") << "merge"
                                               << "c"
                                               << "a desc, C asc, b"
                                               << "C,A DESC,B";
    }
    void routines()
    {
        QFETCH(QString, routine);
        QFETCH(QString, input);
        QFETCH(QString, second);
        QFETCH(QString, expected);
        QString actual;
        // Any routine name not matched here falls through to the merge routine.
        if (routine == QLatin1String("normalize"))
            actual = NormalizeOrderBy(input);
        else if (routine == QLatin1String("toggleAll"))
            actual = ToggleOrderByDirections(input);
        else if (routine == QLatin1String("toggle"))
            actual = ToggleSortDirection(input);
        else if (routine == QLatin1String("strip"))
            actual = StripSortDirection(input);
        else
            actual = MergeOrderBy(input, second);
        QCOMPARE(actual, expected);
    }
};

PR_TEST_GUILESS_MAIN(TestOrderBy)
#include "tst_orderby.moc"
