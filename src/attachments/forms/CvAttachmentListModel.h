#pragma once

#include "CvDataSet.h"
#include "CvDataSetModel.h"

class TCvFileTypeIconList;

// The attachment grid's model: the IconIndex column shows its file-type icon and no number.
class TCvAttachmentListModel : public TCvDataSetModel
{
    Q_OBJECT
public:
    TCvAttachmentListModel(TCvDataSet* dataSet, const TCvFileTypeIconList* icons, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const TCvFileTypeIconList* m_icons;
};
