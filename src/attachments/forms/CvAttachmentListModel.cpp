#include "CvAttachmentListModel.h"

#include "CvFileTypeIconList.h"

TCvAttachmentListModel::TCvAttachmentListModel(TCvDataSet* dataSet, const TCvFileTypeIconList* icons, QObject* parent)
    : TCvDataSetModel(dataSet, parent), m_icons(icons)
{
}

QVariant TCvAttachmentListModel::data(const QModelIndex& index, int role) const
{
    if (ColumnField(index.column()).compare(QLatin1String("IconIndex"), Qt::CaseInsensitive) != 0)
        return TCvDataSetModel::data(index, role);
    if (role == Qt::DecorationRole)
        return m_icons->Icon(TCvDataSetModel::data(index, Qt::DisplayRole).toString().toInt());
    return role == Qt::DisplayRole ? QVariant() : TCvDataSetModel::data(index, role);
}
