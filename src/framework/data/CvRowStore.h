#pragma once

#include <QList>
#include <QVariant>

#include <vector>

// The rows a data set holds: each row a run of cells, one per column. Rows are kept in blocks of a
// fixed number of rows, so a result whose size the driver cannot tell grows without copying what it
// already holds, and a row never straddles two blocks.
//
// Texts read from the server are copied into pieces of text memory shared by many texts, each a
// counted reference to its piece: a result of a million texts costs a few thousand allocations,
// and a text outlives the store when its value is kept elsewhere.
class TCvRowStore
{
public:
    explicit TCvRowStore(int columns = 0);
    TCvRowStore(TCvRowStore&&) = default;
    TCvRowStore& operator=(TCvRowStore&&) = default;
    TCvRowStore(const TCvRowStore&) = delete;
    TCvRowStore& operator=(const TCvRowStore&) = delete;

    // Large results are read again and again (a list refreshed, a report run once more), so the
    // memory a closed one frees is kept for the next rather than handed back to the system, whose
    // fresh pages cost more to fault in than the rows cost to read. Called once, at start.
    static void KeepFreedMemoryForReuse();

    int Columns() const { return m_columns; }
    int Count() const { return m_count; }

    // The row's cells, Columns() of them; valid until rows are added or removed. Null when there
    // are no columns.
    QVariant* Row(int row) { return m_columns == 0 ? nullptr : &m_blocks[Block(row)][Offset(row)]; }
    const QVariant* Row(int row) const { return m_columns == 0 ? nullptr : &m_blocks[Block(row)][Offset(row)]; }
    QList<QVariant> RowValues(int row) const;

    // Fills a new last row cell by cell (with Columns() > 0): the row counts once its last cell is
    // in. Returns the cell, which stays put until rows are added or removed. Inline, as a large result
    // passes every cell through here.
    QVariant& AppendCell(QVariant&& value)
    {
        if (m_cellsPending == 0)
            m_filling = &OpenBlock();
        QVariant& cell = m_filling->emplace_back(std::move(value));
        if (++m_cellsPending == m_columns) {
            m_cellsPending = 0;
            ++m_count;
        }
        return cell;
    }
    // A copy of the text in the store's text memory.
    QString KeepText(const QChar* text, qsizetype size);
    // A new last row of null cells; returns its cells.
    QVariant* AppendRow();
    // A row of null cells before `row` (Count() appends).
    void InsertRow(int row);
    void RemoveRow(int row);

private:
    size_t Block(int row) const { return size_t(row) >> m_blockShift; }
    size_t Offset(int row) const { return (size_t(row) & m_blockMask) * m_columns; }
    // The block the next cell goes into.
    std::vector<QVariant>& OpenBlock();
    void MoveRow(int from, int to);

    int m_columns = 0;
    int m_count = 0;
    int m_cellsPending = 0;                     // of the row being filled by AppendCell
    std::vector<QVariant>* m_filling = nullptr; // the block it goes into
    int m_blockShift = 0;
    size_t m_blockMask = 0;
    std::vector<std::vector<QVariant>> m_blocks;
    // The store's reference to the piece of text memory being filled.
    QString::DataPointer m_textPiece;
    QChar* m_textNext = nullptr;
    qsizetype m_textFree = 0;
};
