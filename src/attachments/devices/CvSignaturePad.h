#pragma once

#include <array>
#include <functional>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

// The signature pad as the signature frames drive it: the pad's properties and calls, the ink it
// captured and the picture of that ink. Implementations say whether a pad answers, whether it has
// an LCD and where the ink comes from; the on-screen pad takes a pen tablet, touch or the mouse.
//
// Ink is taken only while TabletState is 1. Points are kept as fractions of the signing surface,
// so the picture can be drawn at any size.
class TCvSignaturePad
{
public:
    // The pad's numeric properties, as the frames read and write them.
    enum TProperty
    {
        TabletComPort,
        TabletState,
        ImageTimeStamp,
        ImagePenWidth,
        ImageXSize,
        ImageYSize,
        ImageFileFormat,
        ImageTimeStampSize,
        ImageTimeStampPosX,
        JustifyMode,
        JustifyX,
        JustifyY,
        TabletXStart,
        TabletYStart,
        TabletXStop,
        TabletYStop,
        TabletLogicalXSize,
        TabletLogicalYSize,
        DisplayAnnotateSize,
        DisplayTimeStampSize,
        DisplayAnnotate,
        DisplayTimeStamp,
        SaveSigInfo,
        LCDCaptureMode,
        EncryptionMode,
        PropertyCount
    };

    struct TInkPoint
    {
        QPointF Position;     // fraction of the surface, 0 to 1 each way
        qreal Pressure = 0.5; // 0 to 1; a pointer without pressure presses half way
    };
    using TStroke = QList<TInkPoint>;

    TCvSignaturePad();
    virtual ~TCvSignaturePad();
    TCvSignaturePad(const TCvSignaturePad&) = delete;
    TCvSignaturePad& operator=(const TCvSignaturePad&) = delete;

    static QString PropertyName(TProperty property);

    int Value(TProperty property) const { return m_values.at(property); }
    void SetValue(TProperty property, int value);
    QString AutoKeyData() const { return m_autoKeyData; }
    void SetAutoKeyData(const QString& data);
    // The signature as text: its points, bound to the key data when EncryptionMode is 2.
    QString SigString() const;

    // True when a pad answers.
    bool TabletConnectQuery();
    // Above 0 when the pad has an LCD: its width in the high word, its height in the low one.
    int GetLCDSize();
    int NumberOfTabletPoints();
    void ClearTablet();
    void LCDSetTabletMap(int lcdType, int lcdXSize, int lcdYSize, int lcdXStart, int lcdYStart, int lcdXStop,
                         int lcdYStop);
    void LCDRefresh(int mode, int xPos, int yPos, int xSize, int ySize);
    void LCDWriteBitmap(int dest, int mode, int xPos, int yPos, int xSize, int ySize, const QImage& bitmap);
    void LCDSetWindow(int xPos, int yPos, int xSize, int ySize);
    void SetSigWindow(int coords, int xPos, int yPos, int xSize, int ySize);
    void ClearSigWindow(int inside);
    // Stamps the image with the time of the call (when ImageTimeStamp is on).
    void AutoTimeStamp();
    // Draws the ink into a BMP held by the pad until BitMapBufferClose.
    void BitMapBufferWrite();
    QByteArray GetBitmapBufferBytes();
    void BitMapBufferClose();
    void AutoKeyFinish();

    // The ink, one stroke per touch of the pen.
    const QList<TStroke>& Ink() const { return m_ink; }
    // A point of the ink; a new stroke starts when asked. Ignored unless capturing.
    void AddPoint(const TInkPoint& point, bool newStroke);
    // The picture of the ink at a size, as the image properties say (pen width, justification,
    // time stamp); as drawn, the ink stays where it was drawn and carries no time stamp.
    QImage InkImage(const QSize& size, bool asDrawn = false) const;
    // The size of the image the pad gives when ImageXSize or ImageYSize is 0.
    virtual QSize SurfaceSize() const { return QSize(345, 89); }

    // Told when the ink changes and when the pad stops answering.
    std::function<void()> OnInkChanged;
    std::function<void()> OnConnectionLost;

protected:
    virtual bool Connected() const = 0;
    virtual int LCDSize() const { return 0; }
    // Every call and property write, as text, before it takes effect.
    virtual void Called(const QString& call) { Q_UNUSED(call) }
    // Tells the owner the pad stopped answering; capture stops and the ink stays.
    void ConnectionLost();
    void NotifyInkChanged();

private:
    std::array<int, PropertyCount> m_values{};
    QString m_autoKeyData;
    QString m_keyDigest;
    QString m_timeStamp;
    QList<TStroke> m_ink;
    QByteArray m_bitmapBuffer;
};
