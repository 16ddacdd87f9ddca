/*
 * Formats attachment sizes and adds the list's two computed columns to each row after the base
 * query has fetched it.
 */
#include "CvAttachmentListQuery.h"

QString TCvAttachmentListQuery::SizeDisplay(qint64 size)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    const auto padded = [](const QString& number) { return number.rightJustified(15); };
    if (size < kb)
        return padded(QString::number(size)) + QStringLiteral(" bytes");
    if (size < mb)
        return padded(QString::number(double(size) / kb, 'f', 2)) + QStringLiteral(" KB");
    if (size < gb)
        return padded(QString::number(double(size) / mb, 'f', 2)) + QStringLiteral(" MB");
    // Sizes of 1 GB and above are not padded: 3221225472 gives "3.00 GB".
    return QString::number(double(size) / gb, 'f', 2) + QStringLiteral(" GB");
}

void TCvAttachmentListQuery::InternalOpen(QList<FetchedField>& fields, TCvRowStore& rows)
{
    TCvMSQuery::InternalOpen(fields, rows);
    const auto column = [&fields](const char* name) {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // Columns are matched by name without regard to case; a missing FileName gives an empty name,
    // and a missing Size counts as 0 bytes.
    const int fileName = column("FileName");
    const int size = column("Size");
    fields.append({QStringLiteral("IconIndex"), QMetaType::fromType<int>()});
    fields.append({QStringLiteral("SizeDisplay"), QMetaType::fromType<QString>()});
    AddColumns(rows, 2, [&](const QVariant* row, QVariant* added) {
        const QString name = fileName < 0 ? QString() : row[fileName].toString();
        // Without an icon callback, every row gets image 0.
        added[0] = m_onIconIndex ? m_onIconIndex(name) : 0;
        added[1] = SizeDisplay(size < 0 ? 0 : row[size].toLongLong());
    });
}
