#include "CvControlRoutines.h"

#include <QWidget>

void SetControlTreeEnabled(QWidget* Control, bool Enabled)
{
    if (!Control)
        return;
    Control->setEnabled(Enabled);
    // Each child is set explicitly, so enabling the tree also enables children disabled on their own.
    const QList<QWidget*> children = Control->findChildren<QWidget*>();
    for (QWidget* child : children)
        child->setEnabled(Enabled);
}
