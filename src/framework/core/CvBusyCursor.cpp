/*
 * Sets the wait cursor only when a GUI application exists; m_set makes the destructor restore only
 * a cursor it set.
 */
#include "CvBusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

TCvBusyCursor::TCvBusyCursor()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_set = true;
    }
}

TCvBusyCursor::~TCvBusyCursor()
{
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}
