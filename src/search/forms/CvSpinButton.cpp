/*
 * Builds a widget of two arrow buttons stacked top to bottom with no value of their own. Clicking
 * an arrow, or pressing Up or Down while the widget has the focus, emits UpClick or DownClick.
 * Holding an arrow down repeats the click.
 */
#include "CvSpinButton.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton* makeArrow(QWidget* parent, Qt::ArrowType arrow)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // The arrows never take the focus, so it stays on the widget itself and the arrow keys reach
    // keyPressEvent.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    button->setFixedWidth(16);
    return button;
}
} // namespace

TCvSpinButton::TCvSpinButton(QWidget* parent)
    : QWidget(parent), m_up(makeArrow(this, Qt::UpArrow)), m_down(makeArrow(this, Qt::DownArrow))
{
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, &TCvSpinButton::UpClick);
    connect(m_down, &QToolButton::clicked, this, &TCvSpinButton::DownClick);
}

void TCvSpinButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up)
        emit UpClick();
    else if (event->key() == Qt::Key_Down)
        emit DownClick();
    else
        QWidget::keyPressEvent(event);
}
