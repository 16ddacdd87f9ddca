#pragma once

#include <QStyledItemDelegate>

// Paints the status cell in its status colour also on the selected row, so the selection never
// hides a permit's status.
class TPermitStatusCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
