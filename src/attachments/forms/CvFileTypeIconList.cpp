/*
 * Builds the attachment list's file-type icons: index 0 always holds the generic icon, and each
 * lookup that finds an icon appends one.
 */
#include "CvFileTypeIconList.h"

#include "utAssocIcon.h"

#include <QApplication>
#include <QStyle>

TCvFileTypeIconList::TCvFileTypeIconList(TIconLookup lookup)
    : m_lookup(lookup ? lookup : &GetFileTypeIcon), m_icons{GenericFileIcon()}
{
}

int TCvFileTypeIconList::AddImageFor(const QString& fileName)
{
    const QIcon icon = m_lookup(fileName);
    // A file type without an icon shares index 0. An icon that is found is appended on every call,
    // even for a type added before.
    if (icon.isNull())
        return 0;
    m_icons.append(icon);
    return Count() - 1;
}

QIcon TCvFileTypeIconList::GenericFileIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    if (!themed.isNull())
        return themed;
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}
