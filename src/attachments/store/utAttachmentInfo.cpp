/*
 * Keeps attachment infos in a vector of unique pointers. Add and Insert take ownership, and
 * Extract moves an item back out without destroying it, so every other pointer to it stays valid.
 */
#include "utAttachmentInfo.h"

#include <algorithm>

int TCvAttachmentInfoList::Add(std::unique_ptr<TCvAttachmentInfo> item)
{
    m_items.push_back(std::move(item));
    return Count() - 1;
}

void TCvAttachmentInfoList::Insert(int index, std::unique_ptr<TCvAttachmentInfo> item)
{
    // The index is clamped into 0..Count, so Insert(-1, x) puts x at the front and Insert(9, x) on
    // three items appends it.
    m_items.insert(m_items.begin() + std::clamp(index, 0, Count()), std::move(item));
}

std::unique_ptr<TCvAttachmentInfo> TCvAttachmentInfoList::Extract(const TCvAttachmentInfo* item)
{
    const auto found = std::find_if(m_items.begin(), m_items.end(), [item](const auto& p) { return p.get() == item; });
    if (found == m_items.end())
        return nullptr;
    std::unique_ptr<TCvAttachmentInfo> extracted = std::move(*found);
    m_items.erase(found);
    return extracted;
}
