/*
 * Shows video frames on black, scaled with their proportions kept and centred, and can lay the
 * frontal guide over them. paintEvent maps the painter to frame coordinates before calling
 * PaintFrontalGuide. The guide rectangle from CvFrontalGuide, its hatching, lines and labels are
 * therefore all given in frame pixels and scale with the picture. A double click is passed on as
 * DoubleClicked.
 */
#include "CvVideoPreview.h"

#include "CvFrontalGuide.h"

#include <QMouseEvent>
#include <QPainter>

TCvVideoPreview::TCvVideoPreview(QWidget* parent) : QWidget(parent)
{
    // With opaque paint, Qt does not clear the widget first; paintEvent fills the whole rectangle
    // black itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 240);
}

void TCvVideoPreview::SetFrame(const QImage& frame)
{
    m_frame = frame;
    update();
}

void TCvVideoPreview::SetFrontalGuide(bool on)
{
    m_frontalGuide = on;
    update();
}

void TCvVideoPreview::PaintFrontalGuide(QPainter& painter, const QSize& frameSize)
{
    const QRect clip(QPoint(0, 0), frameSize);
    const QRect guide = CvFrontalGuide::GetFrontalGuideRect(frameSize.width(), frameSize.height());
    // An empty guide rectangle draws nothing at all, not even the hatching.
    if (guide.isEmpty())
        return;
    const int guideRight = guide.x() + guide.width();
    const int guideBottom = guide.y() + guide.height();
    painter.save();
    const QBrush hatch(Qt::white, Qt::BDiagPattern);
    // A guide that starts at x 0 gets hatching above and below it; otherwise the hatching goes to
    // its left and right. QRect(QPoint, QPoint) includes both corners, so guide.y() - 1 is the
    // last row above, and guideBottom, one past QRect::bottom(), is the first row below.
    if (guide.x() == 0) {
        painter.fillRect(QRect(QPoint(0, 0), QPoint(clip.right(), guide.y() - 1)), hatch);
        painter.fillRect(QRect(QPoint(0, guideBottom), clip.bottomRight()), hatch);
    } else {
        painter.fillRect(QRect(QPoint(0, 0), QPoint(guide.x() - 1, clip.bottom())), hatch);
        painter.fillRect(QRect(QPoint(guideRight, 0), clip.bottomRight()), hatch);
    }
    painter.setPen(QPen(Qt::green, 1, Qt::DotLine));
    // The eye line sits 45% of the way down: a guide at y 0 with height 480 puts it at row 216.
    const int eyes = guide.y() + guide.height() * 45 / 100;
    painter.drawLine(guide.x(), eyes, guideRight, eyes);
    const auto label = [&painter](int x, int y, const QString& text) {
        painter.save();
        painter.setPen(Qt::yellow);
        painter.drawText(QRect(x, y, 200, 14), Qt::AlignLeft | Qt::AlignTop, text);
        painter.restore();
    };
    label(guide.x() + 3, eyes - 14, QStringLiteral("Eyes"));
    // Vertical lines go at a quarter, half and three quarters of the guide's width, each labelled
    // in a 200 by 14 box 3 pixels to its right.
    const int quarter = guide.width() / 4;
    const int middle = guide.width() / 2;
    const std::pair<int, const char*> lines[] = {
        {guide.x() + quarter, "Right Ear"}, {guide.x() + middle, "Nose"}, {guide.x() + 3 * quarter, "Left Ear"}};
    for (const auto& [x, text] : lines) {
        painter.drawLine(x, guide.y(), x, guideBottom);
        label(x + 3, guide.height() - 14, QString::fromLatin1(text));
    }
    painter.restore();
}

void TCvVideoPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull())
        return;
    // For example, a 640 by 480 frame in an 800 by 480 widget stays 640 by 480 and starts at x 80,
    // leaving 80-pixel black bars on either side.
    const QSize scaled = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
    if (!m_frontalGuide)
        return;
    painter.translate(target.topLeft());
    // From here the painter maps frame pixels to widget pixels, so pen widths and text scale with
    // the picture as well.
    painter.scale(double(target.width()) / m_frame.width(), double(target.height()) / m_frame.height());
    PaintFrontalGuide(painter, m_frame.size());
}

void TCvVideoPreview::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit DoubleClicked();
    event->accept();
}
