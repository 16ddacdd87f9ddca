#pragma once

#include "CvSignaturePad.h"

#include <QWidget>

// The on-screen signature pad: a white surface of 345 by 89 that takes a pen tablet (its pressure
// sets the stroke's width), touch and the mouse while the pad captures, and shows the ink as it is
// drawn. Every pen tablet and touch screen the desktop knows reaches it; it has no LCD.
class TCvSignaturePadWidget : public QWidget, public TCvSignaturePad
{
    Q_OBJECT
public:
    explicit TCvSignaturePadWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override { return SurfaceSize(); }

protected:
    bool Connected() const override { return true; }
    void Called(const QString& call) override;

    void paintEvent(QPaintEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Take(const QPointF& position, qreal pressure, bool newStroke);

    bool m_drawing = false; // a pen, finger or button is down on the surface
};
