/*
 * Draws one picture on a Base-coloured background, placed by PlaceImage at its own size or scaled
 * to the widget with its proportions kept; each setter stores its value and schedules a repaint.
 */
#include "CvScannedImageView.h"

#include <QPainter>

TCvScannedImageView::TCvScannedImageView(QWidget* parent) : QWidget(parent)
{
    // Auto-fill paints the palette's Base colour before every paint, so it shows around the
    // picture, or across the whole widget when there is none.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void TCvScannedImageView::SetPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void TCvScannedImageView::SetCenter(bool center)
{
    m_center = center;
    update();
}

void TCvScannedImageView::SetProportional(bool proportional)
{
    m_proportional = proportional;
    update();
}

QRect TCvScannedImageView::PlaceImage(const QSize& image, const QRect& area, bool fit, bool center)
{
    QSize size = image;
    // scaled enlarges as well as shrinks, and an empty image keeps its size. For example, 200x100
    // in a 400x400 area fits to 400x200 and, when centred, starts at (0, 100).
    if (fit && !image.isEmpty())
        size = image.scaled(area.size(), Qt::KeepAspectRatio);
    // Without fit, the picture may be larger than the area, and the painter clips it at the
    // widget's edges.
    QRect placed(area.topLeft(), size);
    if (center)
        placed.moveCenter(area.center());
    return placed;
}

void TCvScannedImageView::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PlaceImage(m_picture.size(), rect(), m_proportional, m_center), m_picture);
}
