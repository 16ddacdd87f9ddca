#pragma once

#include <QApplication>

// The program's application object. An exception that leaves an event handler, a timer or a
// queued call goes to the crash handler here, and the event loop goes on.
class TCvGuiApplication : public QApplication
{
    Q_OBJECT
public:
    TCvGuiApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
