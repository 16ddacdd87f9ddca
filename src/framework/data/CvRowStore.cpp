#include "CvRowStore.h"

#include <algorithm>
#include <cstring>
#include <malloc.h>

namespace {
// At most about 64 KB of cells a block: small enough to come from the heap rather than a mapping of
// its own, large enough that a million rows are a few thousand blocks. Rows a block are a power of
// two, so finding a row costs no division.
constexpr int kBlockCells = 2048;
// Text memory comes in pieces of 64 KB for the same reason; a longer text has its own allocation.
constexpr qsizetype kTextPiece = 32768;
constexpr qsizetype kLongText = 1024;

using TextData = QTypedArrayData<char16_t>;
} // namespace

TCvRowStore::TCvRowStore(int columns) : m_columns(columns)
{
    while (columns > 0 && (2 << m_blockShift) * columns <= kBlockCells)
        ++m_blockShift;
    m_blockMask = (size_t(1) << m_blockShift) - 1;
}

QString TCvRowStore::KeepText(const QChar* text, qsizetype size)
{
    if (size > kLongText)
        return QString(text, size);
    // Each text is followed by a terminating null, as every QString's text is.
    if (!m_textPiece.isMutable() || m_textFree < size + 1) {
        auto [piece, data] = TextData::allocate(kTextPiece);
        if (!piece)
            qBadAlloc();
        // The store's reference moves to the new piece; the full one is held by its texts alone.
        m_textPiece = QString::DataPointer(piece, data);
        m_textNext = reinterpret_cast<QChar*>(data);
        m_textFree = kTextPiece;
    }
    QChar* kept = m_textNext;
    std::memcpy(static_cast<void*>(kept), text, size_t(size) * sizeof(QChar));
    kept[size] = QChar(u'\0');
    m_textNext += size + 1;
    m_textFree -= size + 1;
    // Each text holds a reference of its own, so a piece goes with the last text that refers to it.
    m_textPiece->ref();
    return QString(QString::DataPointer(m_textPiece.d_ptr(), reinterpret_cast<char16_t*>(kept), size));
}

void TCvRowStore::KeepFreedMemoryForReuse()
{
    // About what a million rows of a list take.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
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
