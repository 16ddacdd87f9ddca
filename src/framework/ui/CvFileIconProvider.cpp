/*
 * Gives file dialogs icons and type names from the file name alone, using QMimeDatabase with
 * MatchExtension. Folders get the stock folder icon; files get their MIME type's theme icon, or
 * the stock file icon.
 */
#include "CvFileIconProvider.h"

#include <QMimeDatabase>

namespace {
QMimeType mimeTypeByName(const QFileInfo& info)
{
    return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
}
} // namespace

QIcon TCvFileIconProvider::icon(const QFileInfo& info) const
{
    if (info.isDir())
        return QFileIconProvider::icon(Folder);
    const QIcon fallback = QFileIconProvider::icon(File);
    return QIcon::fromTheme(mimeTypeByName(info).iconName(), fallback);
}

QString TCvFileIconProvider::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QStringLiteral("Folder");
    if (!info.isFile() && info.exists())
        return QStringLiteral("Special file");
    const QMimeType type = mimeTypeByName(info);
    // An unknown type reads from the suffix: report.xyz gives "XYZ File", a name without a suffix
    // "File".
    if (type.isDefault())
        return info.suffix().isEmpty() ? QStringLiteral("File") : info.suffix().toUpper() + QStringLiteral(" File");
    return type.comment().isEmpty() ? type.name() : type.comment();
}
