#pragma once

#include <QString>

class QWidget;
struct QMetaObject;

// The manual's page of each window: F1 opens the page of the window (or frame with a page of its
// own) that holds the focus. A window names its page in its class declaration,
// Q_CLASSINFO("HelpPage", "TfrmExample.html"), so a window derived from another shares that one's
// page unless it names its own.
namespace CvHelpTopics {
// The page a class names, or else the nearest of its base classes; empty when none does.
QString PageOfClass(const QMetaObject& type);
// The page of the innermost window or frame around widget that has one; empty when none has.
QString PageOf(const QWidget* widget);
} // namespace CvHelpTopics
