/*
 * Checks the permit status legend, a window of rows that each show a colour box and a description.
 * ShowPermitStatusLegend creates the legend once, as a child of the main window that is kept in
 * frmColorLegend, and fills it with five rows. Later calls show that same window again. Each test
 * gets a fresh main window from init, and cleanup destroys it. The check that frmColorLegend is
 * then null shows that the legend goes with its parent. Other tests build a legend directly and
 * check row layout, how the width grows, and the description styling.
 */
#include "CvLegendPanel.h"
#include "fmColorLegend.h"
#include "PermitStatusLegend.h"
#include "TestMain.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <memory>

class TestColorLegend : public QObject
{
    Q_OBJECT

private:
    // The rows as they are stacked on screen, top to bottom.
    static QList<TCvLegendPanel*> rowsOnScreen(TfrmColorLegend* legend)
    {
        // findChildren gives no on-screen order, so the rows are sorted by their top edge in
        // window coordinates.
        QList<TCvLegendPanel*> rows = legend->findChildren<TCvLegendPanel*>();
        std::sort(rows.begin(), rows.end(), [](const TCvLegendPanel* a, const TCvLegendPanel* b) {
            // Both rows are mapped to their window, so rows under different parents still compare
            // on one scale.
            return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
        });
        return rows;
    }

    // Children are found by object name; a renamed child would make these return null.
    static QFrame* box(TCvLegendPanel* row) { return row->findChild<QFrame*>(QStringLiteral("shpColorBox")); }
    static QLabel* label(TCvLegendPanel* row) { return row->findChild<QLabel*>(QStringLiteral("lblDescription")); }

    std::unique_ptr<QMainWindow> m_mainWindow;

private slots:
    void init()
    {
        // The main window is shown at a fixed size so that the legend's centring can be measured
        // against it.
        m_mainWindow = std::make_unique<QMainWindow>();
        m_mainWindow->setGeometry(100, 100, 800, 600);
        m_mainWindow->show();
    }

    void cleanup()
    {
        m_mainWindow.reset();
        // Destroying the main window must also clear the global pointer. A stale pointer would
        // leak into the next test.
        QVERIFY(!frmColorLegend);
    }

    void showsTheFiveStatusesOnceAndWithoutBlockingTheMainWindow()
    {
        // The second call must reuse the legend rather than add a second window or a second set of
        // rows.
        ShowPermitStatusLegend(m_mainWindow.get());
        ShowPermitStatusLegend(m_mainWindow.get());
        TfrmColorLegend* legend = frmColorLegend;
        QVERIFY(legend);
        QCOMPARE(legend->parentWidget(), m_mainWindow.get());
        QVERIFY(legend->isVisible());
        QVERIFY(!legend->isModal());
        // The legend must not block the main window, so no modal widget may be active.
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(legend->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(legend->windowTitle(), QStringLiteral("Legend"));
        // The expected list is ordered top to bottom, as the rows appear on screen.
        QCOMPARE(legend->iItemCount, 5);

        const QList<TCvLegendPanel*> rows = rowsOnScreen(legend);
        const QList<std::pair<QString, QColor>> expected = {
            {QStringLiteral("Processing"), QColor(255, 255, 0)}, {QStringLiteral("Approved"), QColor(0, 128, 0)},
            {QStringLiteral("Denied"), QColor(0, 0, 255)},       {QStringLiteral("Revoked"), QColor(255, 0, 0)},
            {QStringLiteral("Expired"), QColor(255, 128, 0)},
        };
        QCOMPARE(rows.size(), expected.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i]->ItemDescription(), expected[i].first);
            QCOMPARE(label(rows[i])->text(), expected[i].first);
            QCOMPARE(rows[i]->ItemColor(), expected[i].second);
            QVERIFY(box(rows[i])->isVisible());
            QCOMPARE(box(rows[i])->palette().color(QPalette::Window), expected[i].second);
            QCOMPARE(rows[i]->ItemFontStyle(), TCvLegendPanel::TFontStyles());
            QVERIFY(!label(rows[i])->font().bold());
            // Rows are 32 pixels high and stack with no gap, so row i starts at 32*i.
            QCOMPARE(rows[i]->height(), 32);
            QCOMPARE(rows[i]->mapTo(legend, QPoint()).y(), 32 * i);
        }
        // Five rows of 32, the white margin of 8 and the button panel of 41.
        QCOMPARE(legend->height(), 209);
        // 5*32 + 8 + 41 = 209.
        QCOMPARE(legend->findChild<QWidget*>(QStringLiteral("pnlButtons"))->height(), 41);
        // Equal minimum and maximum sizes mean the user cannot resize the legend.
        QCOMPARE(legend->minimumSize(), legend->maximumSize());
        // A tolerance of 2 pixels allows for rounding when the window is centred.
        QVERIFY(qAbs(legend->frameGeometry().center().x() - m_mainWindow->frameGeometry().center().x()) <= 2);
    }

    void okAndEscapeOnlyHideTheLegend()
    {
        ShowPermitStatusLegend(m_mainWindow.get());
        TfrmColorLegend* legend = frmColorLegend;
        auto* ok = legend->findChild<QPushButton*>(QStringLiteral("btnClose"));
        // OK is the default button, so Enter also closes the legend.
        QCOMPARE(ok->text(), QStringLiteral("&OK"));
        QVERIFY(ok->isDefault());
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(!legend->isVisible());
        // Hiding keeps the window and the pointer, so showing it again costs no rebuild.
        QCOMPARE(frmColorLegend, legend);

        ShowPermitStatusLegend(m_mainWindow.get());
        QCOMPARE(frmColorLegend, legend);
        QVERIFY(legend->isVisible());
        // Showing the legend again must not add the five rows a second time.
        QCOMPARE(legend->findChildren<TCvLegendPanel*>().size(), 5);
        QTest::keyClick(legend, Qt::Key_Escape);
        QVERIFY(!legend->isVisible());
        QCOMPARE(frmColorLegend, legend);
    }

    void aRowWithoutColourShowsOnlyItsText()
    {
        TfrmColorLegend legend;
        TCvLegendPanel* row = legend.AddItem(QStringLiteral("Other"), QColor());
        legend.show();
        // With an invalid colour the box is hidden and the text moves to x = 39.
        QVERIFY(!box(row)->isVisible());
        QVERIFY(label(row)->isVisible());
        QCOMPARE(label(row)->pos(), QPoint(39, 9));

        row->SetItemColor(Qt::red);
        QVERIFY(box(row)->isVisible());
        // Giving a colour later brings back the 16 by 16 box at (16, 8).
        QCOMPARE(box(row)->geometry(), QRect(16, 8, 16, 16));
    }

    void theWindowWidensOnlyForALongDescription()
    {
        TfrmColorLegend legend;
        const int designedWidth = legend.width();
        legend.AddItem(QStringLiteral("Short"), Qt::red);
        QCOMPARE(legend.width(), designedWidth);
        // Height is the 41-pixel button panel, one 32-pixel row and the 8-pixel margin.
        QCOMPARE(legend.height(), 41 + 32 + 8);

        const QString longText(60, QLatin1Char('W'));
        TCvLegendPanel* row = legend.AddItem(longText, Qt::blue);
        const int textWidth = label(row)->width();
        QVERIFY(textWidth >= QFontMetrics(label(row)->font()).horizontalAdvance(longText));
        // A margin of 39 on each side of the text sets the row width, and the window follows that
        // width once it exceeds the designed one.
        QCOMPARE(row->ItemDescriptionWidth(), 39 + textWidth + 39);
        QCOMPARE(legend.width(), 39 + textWidth + 39);
        QCOMPARE(legend.height(), 41 + 64 + 8);
        legend.show();
        // Showing the window must not shrink the label back.
        QCOMPARE(label(row)->width(), textWidth);
    }

    void aDescriptionIsShownAsWrittenInItsStyle()
    {
        TfrmColorLegend legend;
        const QString text = QStringLiteral("R&D <b>x</b>");
        TCvLegendPanel* row = legend.AddItem(text, Qt::green, TCvLegendPanel::fsBold | TCvLegendPanel::fsItalic);
        QLabel* description = label(row);
        // Plain text format means the '&' and the tags are shown literally rather than read as a
        // mnemonic or as markup.
        QCOMPARE(description->textFormat(), Qt::PlainText);
        QVERIFY(description->font().bold());
        QVERIFY(description->font().italic());
        // Face and size still follow the window.
        QCOMPARE(description->font().family(), legend.font().family());
        QCOMPARE(description->font().pointSizeF(), legend.font().pointSizeF());
        QVERIFY(description->width() >= QFontMetrics(description->font()).horizontalAdvance(text));

        // Clearing the styles must give the label its plain font back.
        row->SetItemFontStyle({});
        QVERIFY(!description->font().bold());
        QCOMPARE(row->ItemFontStyle(), TCvLegendPanel::TFontStyles());
        row->SetItemDescription(QStringLiteral("Changed"));
        QCOMPARE(description->text(), QStringLiteral("Changed"));
    }
};

PR_TEST_MAIN(TestColorLegend)
#include "tst_colorlegend.moc"
