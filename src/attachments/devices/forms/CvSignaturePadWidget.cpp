/*
 * Feeds the signature pad base class from pen tablet, touch and left-button mouse input. Each
 * handler tracks whether something is down in m_drawing and passes positions to Take. Take hands
 * them to AddPoint as fractions of the surface and repaints. paintEvent draws what InkImage
 * returns for the current size.
 */
#include "CvSignaturePadWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QTouchEvent>

TCvSignaturePadWidget::TCvSignaturePadWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SignatureComponent"));
    // The fixed size keeps the fractional positions that Take computes tied to one surface size.
    setFixedSize(SurfaceSize());
    setAttribute(Qt::WA_AcceptTouchEvents);
    // With opaque paint, Qt does not clear the widget before paintEvent, which draws the ink image
    // from the top-left.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

void TCvSignaturePadWidget::Called(const QString& call)
{
    Q_UNUSED(call)
    // Any call may change the ink or whether it is taken; the surface shows it at once.
    update();
}

void TCvSignaturePadWidget::Take(const QPointF& position, qreal pressure, bool newStroke)
{
    // Points are taken only while the pad's TabletState value is 1; input at other times is
    // dropped, but m_drawing still follows the pen, finger or button.
    if (Value(TabletState) != 1)
        return;
    // For example, (172.5, 44.5) on the 345 by 89 surface becomes (0.5, 0.5).
    AddPoint({QPointF(position.x() / width(), position.y() / height()), pressure}, newStroke);
    update();
}

void TCvSignaturePadWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.drawImage(0, 0, InkImage(size(), true));
}

void TCvSignaturePadWidget::tabletEvent(QTabletEvent* event)
{
    switch (event->type()) {
    case QEvent::TabletPress:
        m_drawing = true;
        Take(event->position(), event->pressure(), true);
        break;
    case QEvent::TabletMove:
        // A pen hovering above the tablet moves without touching it.
        if (m_drawing && event->pressure() > 0)
            Take(event->position(), event->pressure(), false);
        break;
    case QEvent::TabletRelease:
        m_drawing = false;
        break;
    default:
        break;
    }
    // Accepting keeps Qt from also sending mouse events made from the tablet ones, which would
    // reach Take a second time.
    event->accept();
}

bool TCvSignaturePadWidget::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        // One finger signs; a second one resting on the screen adds nothing.
        if (touch->points().isEmpty())
            return true;
        const QEventPoint& point = touch->points().first();
        if (event->type() == QEvent::TouchBegin) {
            m_drawing = true;
            // Touch and mouse carry no pressure, so they use a fixed 0.5, the middle of a tablet's
            // 0 to 1 range.
            Take(point.position(), 0.5, true);
        } else if (event->type() == QEvent::TouchEnd) {
            // The finger leaves where it last moved to: no further point.
            m_drawing = false;
        } else if (m_drawing) {
            Take(point.position(), 0.5, false);
        }
        // Accepting the touch events keeps Qt from making mouse events out of them.
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

void TCvSignaturePadWidget::mousePressEvent(QMouseEvent* event)
{
    // Other buttons neither start a stroke nor add a point.
    if (event->button() != Qt::LeftButton)
        return;
    m_drawing = true;
    Take(event->position(), 0.5, true);
}

void TCvSignaturePadWidget::mouseMoveEvent(QMouseEvent* event)
{
    // buttons() is the state at the time of the move, so moving after the left button is up draws
    // nothing even while m_drawing is still set.
    if (m_drawing && (event->buttons() & Qt::LeftButton))
        Take(event->position(), 0.5, false);
}

void TCvSignaturePadWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_drawing = false;
}
