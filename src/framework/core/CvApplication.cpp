/*
 * Keeps the application's state in file-level variables behind static methods: the title, the main
 * form, every object made through CreateForm or CreateOwned, and the termination request. Objects
 * are held by guarded pointers, so one already deleted elsewhere is skipped when DestroyOwned
 * deletes the rest, latest first, and resets the state.
 */
#include "CvApplication.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>

namespace {
QString title;
QPointer<QObject> mainForm;
QList<QPointer<QObject>> owned;
bool terminated = false;
int exitCode = 0;

QObject* keep(QObject* object)
{
    owned.append(object);
    return object;
}
} // namespace

QString TCvApplication::Title()
{
    return title;
}

void TCvApplication::SetTitle(const QString& newTitle)
{
    title = newTitle;
    if (QCoreApplication::instance())
        QGuiApplication::setApplicationDisplayName(newTitle);
}

QObject* TCvApplication::MainForm()
{
    return mainForm;
}

QObject* TCvApplication::CreateForm(const Factory& factory)
{
    QObject* object = keep(factory());
    // Only the first widget becomes the main form; later forms, non-widget objects and a null from
    // the factory leave it as it is.
    if (!mainForm && object && object->isWidgetType())
        mainForm = object;
    return object;
}

QObject* TCvApplication::CreateOwned(const Factory& factory)
{
    return keep(factory());
}

void TCvApplication::Terminate(int code)
{
    terminated = true;
    exitCode = code;
    if (QCoreApplication::instance())
        QCoreApplication::exit(code);
}

bool TCvApplication::Terminated()
{
    return terminated;
}

int TCvApplication::ExitCode()
{
    return exitCode;
}

void TCvApplication::DestroyOwned()
{
    while (!owned.isEmpty()) {
        QPointer<QObject> object = owned.takeLast();
        delete object.data();
    }
    mainForm = nullptr;
    terminated = false;
    exitCode = 0;
}
