/*
 * Keeps a table view's selected row and a data set's current record in step, both ways. The data
 * set's CurrentChanged and the model's resets move the selection, and a selection change moves the
 * record; m_syncing keeps each direction from echoing back into the other. Rows count from 0 in
 * the view and from 1 in the data set (RecNo), hence the constant plus and minus one. Fixed
 * columns are a second table view laid over the left edge that shares the model and selection
 * model. It follows the grid's vertical scrolling, title settings and sort arrow, and is laid out
 * again after every resize and geometry update; scrollTo and moveCursor keep cells from hiding
 * under it.
 */
#include "CvDBGrid.h"

#include "CvDataSet.h"
#include "CvDataSetModel.h"

#include <QHeaderView>
#include <QScrollBar>

TCvDBGrid::TCvDBGrid(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setVisible(false);
    // Rows are one line of the grid's font plus 6 pixels high: a 14-pixel line gives 20-pixel
    // rows. The fixed view copies this height, so the rows of both parts line up.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

TCvDataSet* TCvDBGrid::DataSet() const
{
    return m_model ? m_model->DataSet() : nullptr;
}

// The model and its data set must not be null: both are dereferenced below.
void TCvDBGrid::SetDataSetModel(TCvDataSetModel* model)
{
    m_model = model;
    setModel(model);
    // setModel gives the grid a new selection model, so the fixed view must be handed the new one
    // or it would select on its own.
    if (m_fixedView) {
        m_fixedView->setModel(model);
        m_fixedView->setSelectionModel(selectionModel());
        // A reset can change the column count, so the hiding of the non-fixed columns is worked
        // out again.
        connect(model, &QAbstractItemModel::modelReset, this, [this] { SetFixedColumns(m_fixedColumns); });
        SetFixedColumns(m_fixedColumns);
    }
    FitColumnsToTitles();
    TCvDataSet* dataSet = model->DataSet();
    connect(dataSet, &TCvDataSet::CurrentChanged, this, &TCvDBGrid::SyncFromDataSet);
    // After a reset the view reselects the record the data set stands on; a RecNo of 0 gives row
    // -1, which SyncFromDataSet ignores.
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { SyncFromDataSet(DataSet() ? DataSet()->RecNo() - 1 : -1); });
    // Nothing is done while the grid itself is moving the selection, for an inactive set, or when
    // the record already matches: row 4 against RecNo 5 is left alone.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        TCvDataSet* ds = DataSet();
        if (m_syncing || !ds || !current.isValid() || !ds->Active() || ds->RecNo() == current.row() + 1)
            return;
        // Any CurrentChanged that arrives during SetRecNo finds m_syncing set and is ignored by
        // SyncFromDataSet.
        m_syncing = true;
        ds->SetRecNo(current.row() + 1);
        m_syncing = false;
    });
    // A view without a current row makes its first row current when it takes the focus, which
    // would move the data set off the row it stands on.
    if (dataSet->Active())
        SyncFromDataSet(dataSet->RecNo() - 1);
}

void TCvDBGrid::FitColumnsToTitles()
{
    // The model must be set: m_model is dereferenced without a check.
    const QList<TCvGridColumn>& columns = m_model->Columns();
    if (columns.isEmpty())
        return;
    // Each column as wide as its width in characters, and never narrower than the longest word
    // of its title: a title of two words wraps onto a second line of a header tall enough for it.
    QHeaderView* titles = horizontalHeader();
    const QFontMetrics titleMetrics(titles->font());
    // Widths in characters use the grid's font, while title words are measured in the header's
    // font.
    const int charWidth = fontMetrics().averageCharWidth();
    bool wraps = false;
    for (int column = 0; column < columns.size(); ++column) {
        const QString& title = columns[column].Title;
        int longestWord = 0;
        for (const QString& word : title.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            longestWord = std::max(longestWord, titleMetrics.horizontalAdvance(word));
        // For example, WidthChars 10 with an average character of 7 pixels gives 77; a title
        // "Invoice number" whose longest word is 45 pixels asks for 61, so the column is 77 wide.
        const int width = std::max((columns[column].WidthChars + 1) * charWidth, longestWord + 16);
        setColumnWidth(column, width);
        // A title wraps when it does not fit on one line with 16 pixels to spare: "Invoice number"
        // at 90 pixels needs 106, more than 77, so it wraps.
        wraps = wraps || titleMetrics.horizontalAdvance(title) + 16 > width;
    }
    titles->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(Qt::TextWordWrap));
    // The header height is fixed only when some title wraps; otherwise it keeps its own.
    if (wraps)
        titles->setFixedHeight(2 * titleMetrics.height() + 8);
}

void TCvDBGrid::SyncFromDataSet(int row)
{
    // Row is 0-based. Rows outside the model, and calls made while the grid is already syncing,
    // are ignored.
    if (m_syncing || !m_model || row < 0 || row >= m_model->rowCount())
        return;
    m_syncing = true;
    // The current column is kept, or column 0 when there is no current index.
    const QModelIndex target = m_model->index(row, qMax(0, currentIndex().column()));
    // This raises currentRowChanged, which the handler in SetDataSetModel ignores because
    // m_syncing is set.
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
    m_syncing = false;
}

int TCvDBGrid::ActiveRowOnScreen() const
{
    const TCvDataSet* ds = DataSet();
    // No data set, or a RecNo below 1, means there is no current record.
    if (!ds || ds->RecNo() < 1)
        return -1;
    const int top = rowAt(0);
    // For example, RecNo 12 with row 9 at the top gives 2. When rowAt finds no row at the top, the
    // record's own row is returned.
    return top < 0 ? ds->RecNo() - 1 : ds->RecNo() - 1 - top;
}

void TCvDBGrid::ShowCurrentAtScreenRow(int screenRow)
{
    const TCvDataSet* ds = DataSet();
    if (!ds || ds->RecNo() < 1 || screenRow < 0)
        return;
    // For example, RecNo 12 shown at screen row 2 puts row 9 at the top. Records near the start
    // clamp to 0, and the scroll bar stops at its maximum near the end.
    const int top = qMax(0, ds->RecNo() - 1 - screenRow);
    verticalScrollBar()->setValue(top); // per-item scrolling: the value is the top row
}

void TCvDBGrid::SetFixedColumns(int count)
{
    // A negative count is treated as 0.
    m_fixedColumns = qMax(0, count);
    // The fixed view is made on the first positive count; afterwards a count of 0 only hides it.
    if (m_fixedColumns > 0 && !m_fixedView)
        CreateFixedView();
    if (!m_fixedView)
        return;
    m_fixedView->setVisible(m_fixedColumns > 0);
    const int columns = model() ? model()->columnCount() : 0;
    for (int column = 0; column < columns; ++column) {
        // The fixed view hides every column past the fixed ones and copies the grid's widths for
        // the rest.
        m_fixedView->setColumnHidden(column, column >= m_fixedColumns);
        if (column < m_fixedColumns)
            m_fixedView->setColumnWidth(column, columnWidth(column));
    }
    LayOutFixedView();
}

void TCvDBGrid::CreateFixedView()
{
    // A child of the grid, so it moves with the grid and is deleted with it.
    m_fixedView = new QTableView(this);
    m_fixedView->setObjectName(QStringLiteral("fixedColumns"));
    m_fixedView->setModel(model());
    // Sharing the selection model makes a row selected in either part selected in both.
    m_fixedView->setSelectionModel(selectionModel());
    m_fixedView->setSelectionBehavior(selectionBehavior());
    m_fixedView->setSelectionMode(selectionMode());
    m_fixedView->setEditTriggers(NoEditTriggers);
    // The keyboard stays with the grid; the fixed part only shows and takes clicks.
    m_fixedView->setFocusPolicy(Qt::NoFocus);
    m_fixedView->setFrameStyle(QFrame::NoFrame);
    m_fixedView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fixedView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fixedView->setVerticalScrollMode(verticalScrollMode());
    m_fixedView->setAlternatingRowColors(alternatingRowColors());
    m_fixedView->verticalHeader()->setVisible(false);
    m_fixedView->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());

    QHeaderView* titles = horizontalHeader();
    QHeaderView* fixedTitles = m_fixedView->horizontalHeader();
    // The sort arrow is copied once here and then follows the grid's titles through the connection
    // below.
    fixedTitles->setSortIndicator(titles->sortIndicatorSection(), titles->sortIndicatorOrder());
    fixedTitles->setSectionResizeMode(QHeaderView::Interactive);

    connect(titles, &QHeaderView::sortIndicatorChanged, fixedTitles, &QHeaderView::setSortIndicator);
    // A click on a fixed title is sent on as a click on the grid's own title with the same column,
    // so whatever sorts on the grid's titles also sorts here.
    connect(fixedTitles, &QHeaderView::sectionClicked, this, [this, titles, fixedTitles](int column) {
        setCurrentIndex(currentIndex()); // the click belongs to the grid, as on its own titles
        emit titles->sectionClicked(column);
        // A refused or unchanged sort leaves the grid's arrow as it was; the fixed titles follow it.
        fixedTitles->setSortIndicator(titles->sortIndicatorSection(), titles->sortIndicatorOrder());
    });
    // Widths follow each other both ways; the check in the second connection stops the echo when
    // the width already matches.
    connect(titles, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column < m_fixedColumns) {
            m_fixedView->setColumnWidth(column, size);
            LayOutFixedView();
        }
    });
    connect(fixedTitles, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column < m_fixedColumns && columnWidth(column) != size)
            setColumnWidth(column, size);
    });
    // The scroll bars follow each other both ways; setValue with an unchanged value emits nothing,
    // which ends the round trip.
    connect(m_fixedView->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_fixedView->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // A double click on a fixed cell reaches the grid's users as the grid's own doubleClicked.
    connect(m_fixedView, &QAbstractItemView::doubleClicked, this, &QAbstractItemView::doubleClicked);
    // The fixed view takes no focus, so a click on it hands the focus to the grid.
    connect(m_fixedView, &QAbstractItemView::clicked, this, [this] { setFocus(Qt::MouseFocusReason); });
    if (model())
        connect(model(), &QAbstractItemModel::modelReset, this, [this] { SetFixedColumns(m_fixedColumns); });
    // The fixed view paints over the grid's scrolled cells beneath it.
    viewport()->stackUnder(m_fixedView);
}

int TCvDBGrid::FixedWidth() const
{
    // The widths of the fixed columns that the grid itself shows; 0 without a model.
    int width = 0;
    for (int column = 0; column < m_fixedColumns && model() && column < model()->columnCount(); ++column)
        if (!isColumnHidden(column))
            width += columnWidth(column);
    return width;
}

void TCvDBGrid::LayOutFixedView()
{
    if (!m_fixedView || m_fixedColumns == 0)
        return;
    // The frame, plus the row header when it is shown; the constructor hides it, so normally just
    // the frame.
    const int left = frameWidth() + (verticalHeader()->isVisible() ? verticalHeader()->width() : 0);
    // The titles' settings may change after the fixed part was made (a sorter makes them clickable).
    QHeaderView* titles = horizontalHeader();
    QHeaderView* fixedTitles = m_fixedView->horizontalHeader();
    fixedTitles->setDefaultAlignment(titles->defaultAlignment());
    fixedTitles->setFixedHeight(titles->height());
    fixedTitles->setSectionsClickable(titles->sectionsClickable());
    fixedTitles->setSortIndicatorShown(titles->isSortIndicatorShown());
    // As wide as the fixed columns and as tall as the titles plus the viewport, so it covers both
    // at the left edge.
    m_fixedView->setGeometry(left, frameWidth(), FixedWidth(), viewport()->height() + horizontalHeader()->height());
    // A change of layout can move the grid's scroll position, so the fixed view catches up here.
    m_fixedView->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void TCvDBGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // Resizing changes the viewport height that the fixed view has to cover.
    LayOutFixedView();
}

void TCvDBGrid::updateGeometries()
{
    QTableView::updateGeometries();
    // The grid recomputes its titles and scroll bars here, and the fixed view has to match them.
    LayOutFixedView();
}

QModelIndex TCvDBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex target = QTableView::moveCursor(action, modifiers);
    // Moving left onto a column scrolled under the fixed ones brings it out again.
    if (m_fixedView && action == MoveLeft && target.column() >= m_fixedColumns &&
        visualRect(target).left() < FixedWidth()) {
        // For example, with fixed columns 120 pixels wide and the target starting at 80, the grid
        // scrolls 40 pixels to the left.
        const int hidden = FixedWidth() - visualRect(target).left();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hidden);
    }
    return target;
}

void TCvDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The fixed columns are always in view; scrolling sideways for them would only move the rest.
    if (m_fixedView && index.column() < m_fixedColumns) {
        // Only the vertical scroll of the base scrollTo is kept; the sideways position is put
        // back.
        const int sideways = horizontalScrollBar()->value();
        QTableView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(sideways);
        return;
    }
    QTableView::scrollTo(index, hint);
    // A cell scrolled into view but still under the fixed columns is brought out by the amount it
    // is covered, as in moveCursor.
    if (m_fixedView && index.isValid() && visualRect(index).left() < FixedWidth())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (FixedWidth() - visualRect(index).left()));
}
