#pragma once

#include <functional>
#include <QObject>
#include <QPointer>
#include <QString>

// The application object's part the program relies on: the title, the main form (the first form
// created through CreateForm) and the owner of the global modules and forms, which live until exit.
class TCvApplication
{
public:
    using Factory = std::function<QObject*()>;

    static QString Title();
    static void SetTitle(const QString& title);
    // The main form, a widget; QObject here so that code below the windows can own and pass it.
    static QObject* MainForm();

    // Creates through the factory and keeps the instance until exit; the first widget so created
    // becomes the main form.
    static QObject* CreateForm(const Factory& factory);
    // Creates an instance owned by the application that does not become the main form.
    static QObject* CreateOwned(const Factory& factory);
    // Destroys every instance created above, the latest first. Runs at exit.
    static void DestroyOwned();
    // Asks the program to end as soon as start-up is over (a refused user, a cancelled login).
    static void Terminate(int exitCode = 0);
    static bool Terminated();
    static int ExitCode();
};
