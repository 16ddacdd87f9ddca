#pragma once

#include <QList>
#include <QString>

class QWidget;

// The manual's page of each window: F1 opens the page of the window (or frame with a page of its
// own) that holds the focus. Windows are known by class, so a window derived from another shares
// its page unless it has one of its own.
namespace CvHelpTopics {
struct TCvHelpTopic
{
    const char* windowClass;
    const char* page;
};
// Every window (or frame) of the program with its page in the compiled manual.
const QList<TCvHelpTopic>& Topics();
// The page of a window class alone; empty when it has none.
QString PageOfClass(const QString& windowClass);
// The page of the innermost window or frame around widget that has one (its class or a base
// class); empty when none has.
QString PageOf(const QWidget* widget);
} // namespace CvHelpTopics
