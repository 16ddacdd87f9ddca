/*
 * Keeps the state of a signature pad: its property values, the key data and its digest, the
 * captured ink, a time stamp and a BMP buffer. Before taking effect, each pad call and property
 * write is passed to Called as text, for the implementation to see. Ink enters only through
 * AddPoint, and only while TabletState is 1 and the pad is connected. ClearTablet empties the ink,
 * and ConnectionLost sets TabletState to 0. InkImage draws the stored fractional points as the
 * image properties say. BitMapBufferWrite saves that picture as a BMP into the buffer, which
 * GetBitmapBufferBytes returns until BitMapBufferClose. AutoKeyFinish makes the digest that
 * SigString uses to seal the ink when EncryptionMode is 2.
 */
#include "CvSignaturePad.h"

#include "CvClock.h"
#include "CvRegionalSettings.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>

namespace {

// Indexed by TProperty, so the order must follow the enum. The static_assert checks only the
// count, not the order.
const char* const kPropertyNames[] = {
    "TabletComPort",   "TabletState",        "ImageTimeStamp",     "ImagePenWidth",       "ImageXSize",
    "ImageYSize",      "ImageFileFormat",    "ImageTimeStampSize", "ImageTimeStampPosX",  "JustifyMode",
    "JustifyX",        "JustifyY",           "TabletXStart",       "TabletYStart",        "TabletXStop",
    "TabletYStop",     "TabletLogicalXSize", "TabletLogicalYSize", "DisplayAnnotateSize", "DisplayTimeStampSize",
    "DisplayAnnotate", "DisplayTimeStamp",   "SaveSigInfo",        "LCDCaptureMode",      "EncryptionMode"};
static_assert(std::size(kPropertyNames) == TCvSignaturePad::PropertyCount);

// For example, ClearSigWindow with argument 1 gives "ClearSigWindow(1)".
QString callText(const char* name, std::initializer_list<int> arguments)
{
    QStringList texts;
    for (int argument : arguments)
        texts.append(QString::number(argument));
    return QLatin1String(name) + QLatin1Char('(') + texts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// A length in the tablet's logical units, in pixels of an image that spans logicalSize of them.
qreal logicalToPixels(int length, int imageSize, int logicalSize)
{
    // When the logical size is not positive, 2000 is used instead. A length of 20 in a 400-pixel
    // image with a logical size of 0 gives 20 * 400 / 2000 = 4 pixels.
    return qreal(length) * imageSize / qreal(logicalSize > 0 ? logicalSize : 2000);
}

} // namespace

TCvSignaturePad::TCvSignaturePad() = default;
TCvSignaturePad::~TCvSignaturePad() = default;

// There is no range check, so the property must be below PropertyCount.
QString TCvSignaturePad::PropertyName(TProperty property)
{
    return QLatin1String(kPropertyNames[property]);
}

// Called sees the write first, for example "TabletState=1", and then the value is stored
// unchecked. Setting TabletState to 1 is what lets AddPoint take ink.
void TCvSignaturePad::SetValue(TProperty property, int value)
{
    Called(PropertyName(property) + QLatin1Char('=') + QString::number(value));
    m_values[property] = value;
}

void TCvSignaturePad::SetAutoKeyData(const QString& data)
{
    Called(QStringLiteral("AutoKeyData=") + data);
    m_autoKeyData = data;
}

QString TCvSignaturePad::SigString() const
{
    QStringList strokes;
    for (const TStroke& stroke : m_ink) {
        QStringList points;
        for (const TInkPoint& point : stroke)
            points.append(QStringLiteral("%1,%2,%3")
                              .arg(point.Position.x(), 0, 'f', 4)
                              .arg(point.Position.y(), 0, 'f', 4)
                              .arg(point.Pressure, 0, 'f', 2));
        strokes.append(points.join(QLatin1Char(' ')));
    }
    const QString ink = strokes.join(QLatin1Char(';'));
    if (Value(EncryptionMode) != 2 || m_keyDigest.isEmpty())
        return ink;
    // Bound to the key: the digest of key and ink together, which a changed signature or another
    // key no longer matches.
    const QByteArray seal = QCryptographicHash::hash((m_keyDigest + ink).toUtf8(), QCryptographicHash::Sha256).toHex();
    // The sealed form is the 64 hex characters of the SHA-256 digest, a colon, and then the ink
    // itself.
    return QString::fromLatin1(seal) + QLatin1Char(':') + ink;
}

bool TCvSignaturePad::TabletConnectQuery()
{
    Called(QStringLiteral("TabletConnectQuery()"));
    return Connected();
}

// Returns 0 while the pad is not connected, whatever LCDSize says.
int TCvSignaturePad::GetLCDSize()
{
    Called(QStringLiteral("GetLCDSize()"));
    return Connected() ? LCDSize() : 0;
}

// Counts the points of all strokes together. This read is not passed to Called.
int TCvSignaturePad::NumberOfTabletPoints()
{
    qsizetype count = 0;
    for (const TStroke& stroke : m_ink)
        count += stroke.size();
    return int(count);
}

// The time stamp goes along with the ink, so a new signature needs a new AutoTimeStamp.
void TCvSignaturePad::ClearTablet()
{
    Called(QStringLiteral("ClearTablet()"));
    m_ink.clear();
    m_timeStamp.clear();
    NotifyInkChanged();
}

// This and the following LCD and window calls only pass their arguments to Called and change
// nothing else. LCDWriteBitmap passes the bitmap's width and height instead of its pixels.
void TCvSignaturePad::LCDSetTabletMap(int lcdType, int lcdXSize, int lcdYSize, int lcdXStart, int lcdYStart,
                                      int lcdXStop, int lcdYStop)
{
    Called(callText("LCDSetTabletMap", {lcdType, lcdXSize, lcdYSize, lcdXStart, lcdYStart, lcdXStop, lcdYStop}));
}

void TCvSignaturePad::LCDRefresh(int mode, int xPos, int yPos, int xSize, int ySize)
{
    Called(callText("LCDRefresh", {mode, xPos, yPos, xSize, ySize}));
}

void TCvSignaturePad::LCDWriteBitmap(int dest, int mode, int xPos, int yPos, int xSize, int ySize, const QImage& bitmap)
{
    Called(callText("LCDWriteBitmap", {dest, mode, xPos, yPos, xSize, ySize, bitmap.width(), bitmap.height()}));
}

void TCvSignaturePad::LCDSetWindow(int xPos, int yPos, int xSize, int ySize)
{
    Called(callText("LCDSetWindow", {xPos, yPos, xSize, ySize}));
}

void TCvSignaturePad::SetSigWindow(int coords, int xPos, int yPos, int xSize, int ySize)
{
    Called(callText("SetSigWindow", {coords, xPos, yPos, xSize, ySize}));
}

void TCvSignaturePad::ClearSigWindow(int inside)
{
    Called(callText("ClearSigWindow", {inside}));
}

void TCvSignaturePad::AutoTimeStamp()
{
    Called(QStringLiteral("AutoTimeStamp()"));
    // The time of this call, written by the regional settings. InkImage draws it only when
    // ImageTimeStamp is not 0 and the image is not as drawn.
    m_timeStamp = TCvRegionalSettings::Instance().FormatDateTime(TCvClock::Instance().Now());
}

void TCvSignaturePad::BitMapBufferWrite()
{
    Called(QStringLiteral("BitMapBufferWrite()"));
    // When either image property is 0 or less, the whole SurfaceSize is used; for example, a size
    // of 0 by 200 falls back to SurfaceSize. Each write replaces the buffer's earlier contents.
    QSize size(Value(ImageXSize), Value(ImageYSize));
    if (size.width() <= 0 || size.height() <= 0)
        size = SurfaceSize();
    m_bitmapBuffer.clear();
    QBuffer buffer(&m_bitmapBuffer);
    buffer.open(QIODevice::WriteOnly);
    InkImage(size).save(&buffer, "BMP");
}

QByteArray TCvSignaturePad::GetBitmapBufferBytes()
{
    Called(QStringLiteral("GetBitmapBufferBytes()"));
    return m_bitmapBuffer;
}

void TCvSignaturePad::BitMapBufferClose()
{
    Called(QStringLiteral("BitMapBufferClose()"));
    m_bitmapBuffer.clear();
}

void TCvSignaturePad::AutoKeyFinish()
{
    Called(QStringLiteral("AutoKeyFinish()"));
    // The digest of the key data at this moment. Changing AutoKeyData afterwards does not change
    // the seal until the next AutoKeyFinish.
    m_keyDigest =
        QString::fromLatin1(QCryptographicHash::hash(m_autoKeyData.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void TCvSignaturePad::AddPoint(const TInkPoint& point, bool newStroke)
{
    if (Value(TabletState) != 1 || !Connected())
        return;
    TInkPoint kept = point;
    // Points outside the surface are pulled onto its edge: (1.2, -0.1) is kept as (1, 0). Pressure
    // is clamped to 0 to 1 the same way.
    kept.Position = QPointF(std::clamp(point.Position.x(), 0.0, 1.0), std::clamp(point.Position.y(), 0.0, 1.0));
    kept.Pressure = std::clamp(point.Pressure, 0.0, 1.0);
    // The first point always opens a stroke, even when newStroke is false.
    if (newStroke || m_ink.isEmpty())
        m_ink.append(TStroke());
    m_ink.last().append(kept);
    NotifyInkChanged();
}

QImage TCvSignaturePad::InkImage(const QSize& size, bool asDrawn) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Where a point of the surface lands in the image: as drawn, or, justified, the ink's bounds
    // fitted into the image within the margins, keeping its proportions.
    const QSizeF surface = SurfaceSize();
    qreal scale = size.width() / surface.width();
    QPointF offset;
    const qreal xScaleToImage = size.width() / surface.width();
    const qreal yScaleToImage = size.height() / surface.height();
    bool fitted = false;
    // A tiny rectangle around each point, in surface pixels, is added to the bounds. This gives a
    // single dot or a straight line a width and height above zero, so the scale divisions below
    // stay finite.
    QRectF bounds;
    for (const TStroke& stroke : m_ink)
        for (const TInkPoint& point : stroke)
            bounds |= QRectF(QPointF(point.Position.x() * surface.width(), point.Position.y() * surface.height()),
                             QSizeF(0.001, 0.001));
    // Justifying needs JustifyMode to be nonzero, some ink, and an image that is not as drawn. The
    // margins come from JustifyX and JustifyY in logical units. The target area is at least one
    // pixel each way.
    if (!asDrawn && Value(JustifyMode) != 0 && !m_ink.isEmpty()) {
        const qreal marginX = logicalToPixels(Value(JustifyX), size.width(), Value(TabletLogicalXSize));
        const qreal marginY = logicalToPixels(Value(JustifyY), size.height(), Value(TabletLogicalYSize));
        const QRectF target(marginX, marginY, qMax(1.0, size.width() - 2 * marginX),
                            qMax(1.0, size.height() - 2 * marginY));
        // A dot or a straight line is not blown up beyond four times its drawn size.
        scale = std::min({target.width() / bounds.width(), target.height() / bounds.height(),
                          4 * std::min(xScaleToImage, yScaleToImage)});
        // Puts the centre of the ink on the centre of the target. For a bounds centre of (100,
        // 50), a scale of 2 and a target centre of (300, 100), the offset is (100, 0).
        offset = target.center() - bounds.center() * scale;
        fitted = true;
    }
    const auto place = [&](const TInkPoint& point) {
        const QPointF onSurface(point.Position.x() * surface.width(), point.Position.y() * surface.height());
        // Without fitting, each axis is stretched on its own, so the ink stays where it was drawn
        // even when the image's proportions differ from the surface's.
        return fitted ? onSurface * scale + offset
                      : QPointF(onSurface.x() * xScaleToImage, onSurface.y() * yScaleToImage);
    };
    // The pen is at least one pixel wide. An ImagePenWidth of 50 in a 400-pixel image with a
    // logical size of 2000 gives 10 pixels, so strokes run from 5 to 15 pixels wide.
    const qreal nominalWidth =
        qMax(1.0, logicalToPixels(Value(ImagePenWidth), size.width(), Value(TabletLogicalXSize)));
    const auto penFor = [&](const TInkPoint& point) {
        // Pressing harder draws wider: half the width at the lightest touch, one and a half at the firmest.
        return QPen(Qt::black, nominalWidth * (0.5 + point.Pressure), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    };

    for (const TStroke& stroke : m_ink) {
        if (stroke.size() == 1) {
            painter.setPen(penFor(stroke.first()));
            painter.drawPoint(place(stroke.first()));
            continue;
        }
        // Smooth: each point is the control of a curve between the midpoints beside it.
        QPointF from = place(stroke.first());
        // For the points A, B and C, the first curve runs from A to the midpoint of B and C, with
        // B as its control. The last curve ends at C with C as its control, which makes it a
        // straight line. Each piece takes the pressure of its control point.
        for (qsizetype i = 1; i < stroke.size(); ++i) {
            const QPointF point = place(stroke.at(i));
            const bool last = i == stroke.size() - 1;
            const QPointF to = last ? point : (point + place(stroke.at(i + 1))) / 2;
            QPainterPath path(from);
            path.quadTo(point, to);
            painter.setPen(penFor(stroke.at(i)));
            painter.drawPath(path);
            from = to;
        }
    }

    if (!asDrawn && Value(ImageTimeStamp) != 0 && !m_timeStamp.isEmpty()) {
        QFont font = painter.font();
        // The font is at least 6 pixels high. The text starts at least 10 pixels inside the right
        // edge and sits on a baseline 2 pixels above the bottom.
        font.setPixelSize(
            qMax(6, int(logicalToPixels(Value(ImageTimeStampSize), size.height(), Value(TabletLogicalYSize)))));
        painter.setFont(font);
        painter.setPen(Qt::black);
        const qreal x = logicalToPixels(Value(ImageTimeStampPosX), size.width(), Value(TabletLogicalXSize));
        painter.drawText(QPointF(qMin(x, qreal(size.width() - 10)), size.height() - 2), m_timeStamp);
    }
    return image;
}

void TCvSignaturePad::ConnectionLost()
{
    // Written directly, without Called, so AddPoint stops taking ink while the ink already taken
    // stays.
    m_values[TabletState] = 0;
    if (OnConnectionLost)
        OnConnectionLost();
}

void TCvSignaturePad::NotifyInkChanged()
{
    // Does nothing when no callback is set.
    if (OnInkChanged)
        OnInkChanged();
}
