#pragma once

#include <QImage>
#include <QWidget>

// The live picture, scaled to fit on black, with the frontal face guide drawn over it (never into
// the frame itself).
class TCvVideoPreview : public QWidget
{
    Q_OBJECT
public:
    explicit TCvVideoPreview(QWidget* parent = nullptr);

    void SetFrame(const QImage& frame);
    QImage Frame() const { return m_frame; }
    void SetFrontalGuide(bool on);

    // Draws the guide's hatched bands, the eye line and the ear and nose lines over a frame of
    // that size, in the frame's coordinates.
    static void PaintFrontalGuide(QPainter& painter, const QSize& frameSize);

signals:
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage m_frame;
    bool m_frontalGuide = false;
};
