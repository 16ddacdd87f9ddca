#include "CvRowStore.h"

#include <algorithm>

namespace {
// At most about 64 KB of cells a block: small enough to come from the heap rather than a mapping of
// its own, large enough that a million rows are a few thousand blocks. Rows a block are a power of
// two, so finding a row costs no division.
constexpr int kBlockCells = 2048;
} // namespace

TCvRowStore::TCvRowStore(int columns) : m_columns(columns)
{
    while (columns > 0 && (2 << m_blockShift) * columns <= kBlockCells)
        ++m_blockShift;
    m_blockMask = (size_t(1) << m_blockShift) - 1;
}

QList<QVariant> TCvRowStore::RowValues(int row) const
{
    const QVariant* cells = Row(row);
    return cells ? QList<QVariant>(cells, cells + m_columns) : QList<QVariant>();
}

std::vector<QVariant>& TCvRowStore::OpenBlock()
{
    const size_t full = (m_blockMask + 1) * m_columns;
    if (m_blocks.empty() || m_blocks.back().size() == full) {
        m_blocks.emplace_back();
        // The first block grows as rows come, so a data set of a few rows stays small.
        if (m_blocks.size() > 1)
            m_blocks.back().reserve(full);
    }
    return m_blocks.back();
}

QVariant* TCvRowStore::AppendRow()
{
    ++m_count;
    if (m_columns == 0)
        return nullptr;
    std::vector<QVariant>& block = OpenBlock();
    block.resize(block.size() + m_columns);
    return block.data() + block.size() - m_columns;
}

void TCvRowStore::MoveRow(int from, int to)
{
    QVariant* source = Row(from);
    std::move(source, source + m_columns, Row(to));
}

void TCvRowStore::InsertRow(int row)
{
    AppendRow();
    if (m_columns == 0)
        return;
    // Rows after the new one move down by one, a block at a time; the last row of each block moves
    // into the first of the next.
    const int blockRows = int(m_blockMask + 1);
    for (int last = m_count - 1; last > row;) {
        const int blockFirst = std::max(row, int(Block(last)) * blockRows);
        if (blockFirst < last)
            std::move_backward(Row(blockFirst), Row(last - 1) + m_columns, Row(last) + m_columns);
        if (blockFirst > row)
            MoveRow(blockFirst - 1, blockFirst);
        last = blockFirst - 1;
    }
    std::fill(Row(row), Row(row) + m_columns, QVariant());
}

void TCvRowStore::RemoveRow(int row)
{
    if (m_columns > 0) {
        const int blockRows = int(m_blockMask + 1);
        for (int first = row; first < m_count - 1;) {
            const int blockLast = std::min(m_count - 1, (int(Block(first)) + 1) * blockRows - 1);
            if (first < blockLast)
                std::move(Row(first + 1), Row(blockLast) + m_columns, Row(first));
            if (blockLast < m_count - 1)
                MoveRow(blockLast + 1, blockLast);
            first = blockLast + 1;
        }
        std::vector<QVariant>& block = m_blocks.back();
        block.resize(block.size() - m_columns);
        if (block.empty())
            m_blocks.pop_back();
    }
    --m_count;
}
