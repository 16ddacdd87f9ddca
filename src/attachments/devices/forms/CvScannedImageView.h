#pragma once

#include <QImage>
#include <QWidget>

// A read-only picture: drawn at its own size or scaled to fit with its proportions kept, in the
// top-left corner or centred.
class TCvScannedImageView : public QWidget
{
    Q_OBJECT
public:
    explicit TCvScannedImageView(QWidget* parent = nullptr);

    const QImage& Picture() const { return m_picture; }
    void SetPicture(const QImage& picture);
    void Clear() { SetPicture(QImage()); }
    bool HasPicture() const { return !m_picture.isNull(); }

    bool Center() const { return m_center; }
    void SetCenter(bool center);
    bool Proportional() const { return m_proportional; }
    void SetProportional(bool proportional);

    // Where the picture is drawn in a rectangle of this size.
    static QRect PlaceImage(const QSize& image, const QRect& area, bool fit, bool center);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    bool m_center = true;
    bool m_proportional = true;
};
