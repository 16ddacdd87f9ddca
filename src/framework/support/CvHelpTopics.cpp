#include "CvHelpTopics.h"

#include <QMetaClassInfo>
#include <QWidget>

QString CvHelpTopics::PageOfClass(const QMetaObject& type)
{
    // Searches the class's own entries first, then those of its base classes.
    const int index = type.indexOfClassInfo("HelpPage");
    return index < 0 ? QString() : QString::fromUtf8(type.classInfo(index).value());
}

QString CvHelpTopics::PageOf(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        if (const QString page = PageOfClass(*widget->metaObject()); !page.isEmpty())
            return page;
    return QString();
}
