#pragma once

#include <functional>
#include <QApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

// Answers the modal dialogs the code under test opens, one queued action per dialog, in order.
// A dialog with no action left is rejected and recorded, so a test never blocks on a window.
class TModalDriver : public QObject
{
public:
    using Action = std::function<void(QWidget* dialog)>;

    TModalDriver()
    {
        connect(&m_timer, &QTimer::timeout, this, &TModalDriver::Poll);
        m_timer.start(5);
    }

    void Then(Action action) { m_actions.append(std::move(action)); }
    int Shown() const { return m_shown; }
    bool Done() const { return m_actions.isEmpty(); }
    QStringList unexpected;

private:
    void Poll()
    {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog == m_last || !dialog->isVisible())
            return;
        m_last = dialog;
        ++m_shown;
        if (m_actions.isEmpty()) {
            unexpected.append(dialog->windowTitle());
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return;
        }
        m_actions.takeFirst()(dialog);
        // A check that failed inside the action returned before the dialog was answered.
        if (QTest::currentTestFailed() && dialog->isVisible())
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    }

    QTimer m_timer;
    QList<Action> m_actions;
    QPointer<QWidget> m_last;
    int m_shown = 0;
};
