#pragma once

#include "CvFileTypeImages.h"

#include <QIcon>
#include <QList>

// The attachment list's file-type icons: index 0 is the generic file (the icon theme's, or the
// style's file icon on a desktop without a theme), and each file type with an icon of its own
// adds one.
class TCvFileTypeIconList : public TCvFileTypeImages
{
public:
    using TIconLookup = QIcon (*)(const QString& fileName);

    explicit TCvFileTypeIconList(TIconLookup lookup = nullptr);

    int AddImageFor(const QString& fileName) override;
    QIcon Icon(int index) const { return m_icons.value(index, m_icons.first()); }
    int Count() const { return static_cast<int>(m_icons.size()); }

    static QIcon GenericFileIcon();

private:
    TIconLookup m_lookup;
    QList<QIcon> m_icons;
};
