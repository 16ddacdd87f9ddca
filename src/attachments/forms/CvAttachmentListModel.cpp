/*
 * Changes how two columns of the attachment grid show their cells; every other column and role
 * comes straight from the dataset model. SizeDisplay text is trimmed and right-aligned, and
 * IconIndex shows the icon its number picks instead of the number.
 */
#include "CvAttachmentListModel.h"

#include "CvFileTypeIconList.h"

TCvAttachmentListModel::TCvAttachmentListModel(TCvDataSet* dataSet, const TCvFileTypeIconList* icons, QObject* parent)
    : TCvDataSetModel(dataSet, parent), m_icons(icons)
{
}

QVariant TCvAttachmentListModel::data(const QModelIndex& index, int role) const
{
    const QString field = ColumnField(index.column());
    if (field.compare(QLatin1String("SizeDisplay"), Qt::CaseInsensitive) == 0) {
        // The stored text pads the number to 15 characters for a fixed-width font; the column
        // aligns it instead.
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::DisplayRole)
            return TCvDataSetModel::data(index, role).toString().trimmed();
    }
    if (field.compare(QLatin1String("IconIndex"), Qt::CaseInsensitive) != 0)
        return TCvDataSetModel::data(index, role);
    if (role == Qt::DecorationRole)
        return m_icons->Icon(TCvDataSetModel::data(index, Qt::DisplayRole).toString().toInt());
    return role == Qt::DisplayRole ? QVariant() : TCvDataSetModel::data(index, role);
}
