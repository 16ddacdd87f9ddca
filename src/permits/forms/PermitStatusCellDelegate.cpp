/*
 * Drops the selected state only on cells whose model supplies a background, so that colour still
 * paints on the selected row.
 */
#include "PermitStatusCellDelegate.h"

void TPermitStatusCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(Qt::BackgroundRole).isValid())
        option->state &= ~QStyle::State_Selected;
}
