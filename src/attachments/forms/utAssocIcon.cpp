/*
 * Finds a file type's icon from the file's name: only an existing, readable .ico file is opened,
 * and every other name goes through the MIME database and the icon theme.
 */
#include "utAssocIcon.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

QIcon GetFileTypeIcon(const QString& FileName)
{
    const QFileInfo info(FileName);
    if (info.suffix().compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0 && info.isFile() &&
        QImageReader(FileName).canRead())
        return QIcon(FileName);

    // MatchExtension decides by the name alone, so the file's content is never read; "notes.txt"
    // takes the type of ".txt" even when no such file exists.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QIcon();
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}
