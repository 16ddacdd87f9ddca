#include "CvRowStore.h"
#include "TestMain.h"

#include <QtTest>

// The data sets' row storage against a plain list of rows: rows added, inserted and removed at the
// ends, in the middle and on either side of a block's edge keep every other row's cells.
class TestRowStore : public QObject
{
    Q_OBJECT

    using Rows = QList<QVariantList>;

    static QVariantList numberedRow(int columns, int number)
    {
        QVariantList row;
        for (int column = 0; column < columns; ++column)
            row.append(column % 2 ? QVariant(QStringLiteral("r%1c%2").arg(number).arg(column)) : QVariant(number));
        return row;
    }

    static void append(TCvRowStore& store, Rows& model, int number)
    {
        const QVariantList values = numberedRow(store.Columns(), number);
        QVariant* cells = store.AppendRow();
        for (int column = 0; column < values.size(); ++column)
            cells[column] = values[column];
        model.append(values);
    }

    static void insert(TCvRowStore& store, Rows& model, int row, int number)
    {
        const QVariantList values = numberedRow(store.Columns(), number);
        store.InsertRow(row);
        for (int column = 0; column < values.size(); ++column) {
            QVERIFY(store.Row(row)[column].isNull());
            store.Row(row)[column] = values[column];
        }
        model.insert(row, values);
    }

    static bool same(const TCvRowStore& store, const Rows& model)
    {
        if (store.Count() != model.size())
            return false;
        for (int row = 0; row < model.size(); ++row)
            if (store.RowValues(row) != model[row])
                return false;
        return true;
    }

private slots:
    void rowsMoveAcrossBlocks_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("blockRows"); // as the store lays them out, for the edges tried
        QTest::newRow("one column") << 1 << 2100 << 2048;
        QTest::newRow("three columns") << 3 << 1100 << 512;
        QTest::newRow("seven columns") << 7 << 600 << 256;
        QTest::newRow("a row wider than a block") << 2049 << 5 << 1;
    }
    void rowsMoveAcrossBlocks()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, blockRows);
        TCvRowStore store(columns);
        Rows model;
        int number = 0;
        for (; number < rows; ++number)
            append(store, model, number);
        QVERIFY(same(store, model));

        for (int row : {0, blockRows - 1, blockRows, blockRows + 1, int(model.size()) / 2, int(model.size())}) {
            insert(store, model, qBound(0, row, int(model.size())), number++);
            QVERIFY2(same(store, model), qPrintable(QStringLiteral("after inserting at %1").arg(row)));
        }
        for (int row : {0, blockRows - 1, blockRows, int(model.size()) - 1, int(model.size()) / 2}) {
            row = qBound(0, row, int(model.size()) - 1);
            store.RemoveRow(row);
            model.removeAt(row);
            QVERIFY2(same(store, model), qPrintable(QStringLiteral("after removing %1").arg(row)));
        }
        // Emptied from the front, then filled again: the blocks go and come back.
        while (!model.isEmpty()) {
            store.RemoveRow(0);
            model.removeFirst();
        }
        QVERIFY(same(store, model));
        for (int i = 0; i < blockRows + 2; ++i)
            append(store, model, number++);
        QVERIFY(same(store, model));
    }

    // A result read cell by cell is the same as one laid out row by row.
    void cellByCellFillsRows()
    {
        TCvRowStore byCell(7);
        TCvRowStore byRow(7);
        Rows model;
        for (int number = 0; number < 600; ++number) {
            for (const QVariant& value : numberedRow(7, number))
                byCell.AppendCell(QVariant(value));
            append(byRow, model, number);
        }
        QVERIFY(same(byCell, model));
        QVERIFY(same(byRow, model));
    }

    // Kept texts share pieces of memory, yet each behaves as a text of its own: whole and
    // terminated across pieces, changed only by copy, and alive after the store (as when a clerk's
    // value outlives the list it came from).
    void keptTextsAreTextsOfTheirOwn()
    {
        QStringList texts;
        for (int i = 0; i < 5000; ++i)
            texts.append(QStringLiteral("text %1 ").arg(i).repeated(1 + i % 7));
        texts.append(QString(2000, QLatin1Char('L'))); // longer than a piece shares
        QStringList kept;
        QString changed;
        {
            TCvRowStore store(1);
            for (const QString& text : texts)
                store.AppendCell(QVariant(store.KeepText(text.constData(), text.size())));
            for (int row = 0; row < store.Count(); ++row) {
                const QString cell = store.Row(row)[0].toString();
                if (cell != texts[row] || cell.utf16()[cell.size()] != 0)
                    QFAIL(qPrintable(QStringLiteral("row %1 is \"%2\"").arg(row).arg(cell)));
                kept.append(cell);
            }
            changed = store.Row(0)[0].toString();
            changed.append(QStringLiteral("more"));
            QCOMPARE(store.Row(1)[0].toString(), texts[1]);
            QCOMPARE(store.Row(0)[0].toString(), texts[0]);
        }
        QCOMPARE(kept, texts);
        QCOMPARE(changed, texts[0] + QStringLiteral("more"));
        // The last holder of a piece may change its text in place; nothing else refers to it.
        QString lone = kept.takeFirst();
        kept.clear();
        lone.append(QStringLiteral("!!"));
        QCOMPARE(lone, texts.first() + QStringLiteral("!!"));
    }

    void noColumns()
    {
        TCvRowStore store;
        QVERIFY(store.AppendRow() == nullptr);
        store.InsertRow(0);
        QCOMPARE(store.Count(), 2);
        QVERIFY(store.RowValues(1).isEmpty());
        store.RemoveRow(0);
        QCOMPARE(store.Count(), 1);
    }
};

PR_TEST_GUILESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"
