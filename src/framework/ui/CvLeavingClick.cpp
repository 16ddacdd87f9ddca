#include "CvLeavingClick.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {
// Drops the first mouse button event it sees, then steps aside.
class TLeavingClickFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            qApp->removeEventFilter(this);
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};
} // namespace

void SwallowLeavingClick()
{
    static QPointer<TLeavingClickFilter> filter;
    if (!filter)
        filter = new TLeavingClickFilter(qApp);
    // Installed after the message box: a box runs the event loop, which would have ended the
    // filter's turn before the click goes on.
    qApp->installEventFilter(filter);
    QTimer::singleShot(0, filter, [] { qApp->removeEventFilter(filter); });
}
