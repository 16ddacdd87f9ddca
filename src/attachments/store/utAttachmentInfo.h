#pragma once

#include <memory>
#include <QDateTime>
#include <QString>
#include <vector>

// One attachment as an object, for callers that want a list rather than a data set.
class TCvAttachmentInfo
{
public:
    QString UniqueKey;
    QString FileName;
    qint64 Size = 0; // bytes
    QDateTime DateAdded;
    QString Comments;
    QString AddedByFKey;
    // The file type's image in the store's file-type images (0: the generic file).
    int IconIndex = 0;
};

// An owning list of attachment infos.
class TCvAttachmentInfoList
{
public:
    using TItems = std::vector<std::unique_ptr<TCvAttachmentInfo>>;

    // Takes ownership; returns the item's index.
    int Add(std::unique_ptr<TCvAttachmentInfo> item);
    void Insert(int index, std::unique_ptr<TCvAttachmentInfo> item);
    // Removes the item without destroying it and hands it back (null when it is not listed).
    std::unique_ptr<TCvAttachmentInfo> Extract(const TCvAttachmentInfo* item);
    void Clear() { m_items.clear(); }

    int Count() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    TCvAttachmentInfo* Items(int index) const { return m_items.at(static_cast<size_t>(index)).get(); }
    TCvAttachmentInfo* operator[](int index) const { return Items(index); }
    TCvAttachmentInfo* First() const { return IsEmpty() ? nullptr : m_items.front().get(); }
    TCvAttachmentInfo* Last() const { return IsEmpty() ? nullptr : m_items.back().get(); }

    TItems::const_iterator begin() const { return m_items.begin(); }
    TItems::const_iterator end() const { return m_items.end(); }

private:
    TItems m_items;
};
