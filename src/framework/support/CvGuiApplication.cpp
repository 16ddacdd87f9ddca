/*
 * Routes every exception that escapes event delivery to the crash handler; that event then reports
 * unhandled.
 */
#include "CvGuiApplication.h"

#include "CvCrashHandler.h"

TCvGuiApplication::TCvGuiApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TCvGuiApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        TCvCrashHandler::HandleCurrentException();
    }
    // Reached only after an exception; false tells Qt the event was not handled.
    return false;
}
