/*
 * Drives a real TCvSignaturePadWidget with synthetic pen tablet, touch and mouse events, then
 * reads back its point count and the BMP it writes. Each test gets a new, shown widget from init()
 * with a pen width of 20, a logical X size of 2000 and TabletState 1, which turns capture on.
 * stroke() turns a list of points into one press, a move for each later point and a release at the
 * last point. bitmap() writes, reads and closes the widget's buffer in that order and decodes the
 * bytes. inked() and inkInColumn() judge the decoded pixels by how dark they are.
 */
#include "CvSignaturePadWidget.h"
#include "TestMain.h"

#include <QPointingDevice>
#include <QTabletEvent>
#include <QtTest>

// The on-screen pad: pen tablet, touch and mouse strokes become ink while it captures, and the BMP
// it gives shows them where they were drawn, as wide as the pen pressed.
class TestSignaturePad : public QObject
{
    Q_OBJECT

    enum TInput
    {
        ByTablet,
        ByTouch,
        ByMouse
    };

    // Made anew in init() and dropped in cleanup(), so no ink or settings carry from one test into
    // the next.
    std::unique_ptr<TCvSignaturePadWidget> m_pad;
    // Made once in initTestCase() and used as the source device of every tablet event.
    std::unique_ptr<QPointingDevice> m_pen;
    // Made once in initTestCase() by QTest::createTouchDevice() and shared by every touch stroke.
    QPointingDevice* m_touchScreen = nullptr;

    void tablet(QEvent::Type type, const QPointF& position, qreal pressure)
    {
        // Press and move report the left button held; the release reports none, as when a pen is
        // lifted.
        const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
        // The five zeros are x tilt, y tilt, tangential pressure, rotation and z, in the order
        // QTabletEvent takes them.
        QTabletEvent event(type, m_pen.get(), position, m_pad->mapToGlobal(position), pressure, 0, 0, 0, 0, 0,
                           Qt::NoModifier, Qt::LeftButton, buttons);
        // sendEvent() delivers the event synchronously, so the widget has handled each point
        // before the next one is built.
        QApplication::sendEvent(m_pad.get(), &event);
    }
    void mouse(QEvent::Type type, const QPointF& position)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        // Following Qt's convention, a move names no changed button while the buttons argument
        // still reports the left one held.
        QMouseEvent event(type, position, m_pad->mapToGlobal(position),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(m_pad.get(), &event);
    }

    // A stroke along the points, by the input given.
    void stroke(TInput input, const QList<QPointF>& points, qreal pressure = 0.5)
    {
        // The first point presses and every later point moves. A one-point list therefore gives a
        // press and then a release at the same place, which aSinglePointLeavesADot relies on.
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QPointF& point = points.at(i);
            const bool first = i == 0;
            switch (input) {
            case ByTablet:
                tablet(first ? QEvent::TabletPress : QEvent::TabletMove, point, pressure);
                break;
            case ByTouch:
                // Every step uses touch id 0, so the whole stroke is one touch point; positions
                // are rounded to whole pixels.
                if (first)
                    QTest::touchEvent(m_pad.get(), m_touchScreen).press(0, point.toPoint(), m_pad.get());
                else
                    QTest::touchEvent(m_pad.get(), m_touchScreen).move(0, point.toPoint(), m_pad.get());
                break;
            case ByMouse:
                mouse(first ? QEvent::MouseButtonPress : QEvent::MouseMove, point);
                break;
            }
        }
        switch (input) {
        case ByTablet:
            // The release is sent with pressure 0, at the last point of the stroke.
            tablet(QEvent::TabletRelease, points.last(), 0);
            break;
        case ByTouch:
            QTest::touchEvent(m_pad.get(), m_touchScreen).release(0, points.last().toPoint(), m_pad.get());
            break;
        case ByMouse:
            mouse(QEvent::MouseButtonRelease, points.last());
            break;
        }
    }

    // Returns count points spaced evenly from one end to the other, both ends included, so it
    // needs a count of two or more. For example, (40,20) to (300,20) with 14 points steps 260/13 =
    // 20, giving x = 40, 60, and so on up to 300.
    static QList<QPointF> line(const QPointF& from, const QPointF& to, int count)
    {
        QList<QPointF> points;
        for (int i = 0; i < count; ++i)
            points.append(from + (to - from) * (qreal(i) / (count - 1)));
        return points;
    }

    // The buffer must be written before its bytes are read and closed after. Bytes that do not
    // begin with the BMP signature give a null image, which then fails the size checks.
    QImage bitmap()
    {
        m_pad->BitMapBufferWrite();
        const QByteArray bytes = m_pad->GetBitmapBufferBytes();
        m_pad->BitMapBufferClose();
        if (!bytes.startsWith("BM"))
            return QImage();
        QImage image;
        image.loadFromData(bytes, "BMP");
        return image;
    }

    // A pixel counts as ink when its gray level is below 128, the middle of the 0 to 255 range.
    static bool inked(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }
    // Counts the ink pixels in one column. Across a horizontal stroke this gives the stroke's
    // thickness in pixels.
    static int inkInColumn(const QImage& image, int x)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            count += inked(image, x, y);
        return count;
    }

private slots:
    void initTestCase()
    {
        // The arguments are system id 1, position and pressure capabilities, at most one touch
        // point and three buttons.
        m_pen = std::make_unique<QPointingDevice>(
            QStringLiteral("test pen"), 1, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
        m_touchScreen = QTest::createTouchDevice();
    }
    void init()
    {
        m_pad = std::make_unique<TCvSignaturePadWidget>();
        // The window must be exposed before strokes are sent, so that mapToGlobal() gives real
        // screen positions.
        m_pad->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pad.get()));
        m_pad->SetValue(TCvSignaturePad::ImagePenWidth, 20);
        m_pad->SetValue(TCvSignaturePad::TabletLogicalXSize, 2000);
        m_pad->SetValue(TCvSignaturePad::TabletState, 1);
    }
    void cleanup() { m_pad.reset(); }

    void strokesBecomeInkWhereDrawn_data()
    {
        QTest::addColumn<int>("input");
        QTest::newRow("pen tablet") << int(ByTablet);
        QTest::newRow("touch") << int(ByTouch);
        QTest::newRow("mouse") << int(ByMouse);
    }
    void strokesBecomeInkWhereDrawn()
    {
        QFETCH(int, input);
        // The image read back later has this same size, so widget pixels and image pixels line up
        // one to one.
        QCOMPARE(m_pad->size(), QSize(345, 89));
        QVERIFY(m_pad->TabletConnectQuery());
        QCOMPARE(m_pad->GetLCDSize(), 0);
        // An L: along the top from left to right, then down the right-hand side.
        stroke(TInput(input), line({40, 20}, {300, 20}, 14));
        stroke(TInput(input), line({300, 30}, {300, 75}, 8));
        QCOMPARE(m_pad->Ink().size(), 2);
        // The two strokes hold 14 + 8 = 22 points, and each press-to-release makes one entry in
        // Ink().
        QCOMPARE(m_pad->NumberOfTabletPoints(), 22);

        const QImage image = bitmap();
        QCOMPARE(image.size(), QSize(345, 89));
        for (int x : {45, 120, 200, 295})
            QVERIFY2(inked(image, x, 20), qPrintable(QStringLiteral("no ink at %1,20").arg(x)));
        for (int y : {35, 50, 70})
            QVERIFY2(inked(image, 300, y), qPrintable(QStringLiteral("no ink at 300,%1").arg(y)));
        // These points lie outside both strokes: left of the start, inside the L's corner, past
        // the top's right end, below the upright, and under the top stroke.
        for (const QPoint& blank : {QPoint(20, 20), QPoint(170, 50), QPoint(320, 20), QPoint(300, 86), QPoint(100, 80)})
            QVERIFY2(!inked(image, blank.x(), blank.y()),
                     qPrintable(QStringLiteral("ink at %1,%2").arg(blank.x()).arg(blank.y())));
    }

    void nothingIsTakenWhileNotCapturing()
    {
        // With capture off, neither the mouse stroke nor the tablet stroke adds a point. Column
        // 170 crosses the middle of where the line would have been.
        m_pad->SetValue(TCvSignaturePad::TabletState, 0);
        stroke(ByMouse, line({40, 40}, {300, 40}, 10));
        stroke(ByTablet, line({40, 40}, {300, 40}, 10));
        QCOMPARE(m_pad->NumberOfTabletPoints(), 0);
        QCOMPARE(inkInColumn(bitmap(), 170), 0);
    }

    void aSinglePointLeavesADot()
    {
        stroke(ByMouse, {QPointF(100, 40)});
        QCOMPARE(m_pad->NumberOfTabletPoints(), 1);
        QVERIFY(inked(bitmap(), 100, 40));
    }

    void pressingHarderDrawsWider()
    {
        // The same line is drawn at pressure 0.1 and then at 1.0. ClearTablet() empties the ink in
        // between, which the zero count at column 170 confirms.
        stroke(ByTablet, line({40, 25}, {300, 25}, 10), 0.1);
        const int light = inkInColumn(bitmap(), 170);
        m_pad->ClearTablet();
        QCOMPARE(inkInColumn(bitmap(), 170), 0);
        stroke(ByTablet, line({40, 25}, {300, 25}, 10), 1.0);
        const int firm = inkInColumn(bitmap(), 170);
        QVERIFY2(light >= 1 && firm > light, qPrintable(QStringLiteral("light %1, firm %2").arg(light).arg(firm)));
    }

    void justifiedInkFillsTheImageWithinItsMargins()
    {
        // A short stroke in a corner, justified into an image of the frame's size.
        stroke(ByMouse, line({20, 10}, {80, 30}, 12));
        m_pad->SetValue(TCvSignaturePad::JustifyMode, 4);
        m_pad->SetValue(TCvSignaturePad::JustifyX, 225);
        m_pad->SetValue(TCvSignaturePad::JustifyY, 125);
        m_pad->SetValue(TCvSignaturePad::TabletLogicalYSize, 700);
        m_pad->SetValue(TCvSignaturePad::ImageXSize, 422);
        m_pad->SetValue(TCvSignaturePad::ImageYSize, 74);
        const QImage image = bitmap();
        QCOMPARE(image.size(), QSize(422, 74));
        // The start values make left greater than right when there is no ink at all, so the width
        // check below then fails.
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (inkInColumn(image, x) > 0) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        // Margins of 225 and 125 in 2000 by 700 logical units: about 47 pixels each side here, the
        // height setting the scale of a stroke this flat.
        QVERIFY2(left > 30 && right < 422 - 30 && right - left > 60,
                 qPrintable(QStringLiteral("ink from %1 to %2").arg(left).arg(right)));
        // This point lay inside the stroke as drawn, but justification has moved all ink inward.
        QVERIFY(!inked(image, 25, 15));
    }
};

PR_TEST_MAIN(TestSignaturePad)
#include "tst_signaturepad.moc"
