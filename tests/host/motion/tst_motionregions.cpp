#include "motionregions.h"
#include "wndregions.h"
#include "wndzoom.h"

#include <QtTest>

// Rectangles drawn on a window's picture, in 0..1 of its frame, and taken to pixels of the
// recorded picture past the black borders the frame has where its shape differs.
class TestMotionRegions : public QObject
{
    Q_OBJECT

private slots:
    void toRecorded_data();
    void toRecorded();
    void drawnOnAZoomedPicture_data();
    void drawnOnAZoomedPicture();
};

void TestMotionRegions::toRecorded_data()
{
    QTest::addColumn<QVector<QRectF>>("frameRegions");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("recorded");
    QTest::addColumn<QVector<QRect>>("expected");

    // 16:9 in 4:3: 400 x 225 between borders of 37.5 above and below.
    const QSize boxed(400, 300);
    const QSize wide(320, 180);
    QTest::newRow("the whole frame is the whole picture")
        << QVector<QRectF>{QRectF(0, 0, 1, 1)} << boxed << wide << QVector<QRect>{QRect(0, 0, 320, 180)};
    QTest::newRow("the middle, past the top border")
        << QVector<QRectF>{QRectF(0.25, 0.5, 0.5, 0.25)} << boxed << wide << QVector<QRect>{QRect(80, 90, 160, 60)};
    QTest::newRow("on the border alone: left out")
        << QVector<QRectF>{QRectF(0, 0, 1, 0.1), QRectF(0, 0.5, 0.5, 0.5)} << boxed << wide
        << QVector<QRect>{QRect(0, 90, 160, 90)};
    // 320 x 180 between borders of 40 left and right.
    QTest::newRow("borders at the sides cut off")
        << QVector<QRectF>{QRectF(0, 0, 0.5, 1)} << QSize(400, 180) << wide << QVector<QRect>{QRect(0, 0, 160, 180)};
    QTest::newRow("same shape, twice the size")
        << QVector<QRectF>{QRectF(0.5, 0.5, 0.25, 0.25)} << QSize(640, 360) << wide << QVector<QRect>{QRect(160, 90, 80, 45)};
    QTest::newRow("drawn from the bottom right")
        << QVector<QRectF>{QRectF(0.75, 0.75, -0.25, -0.25)} << QSize(640, 360) << wide << QVector<QRect>{QRect(160, 90, 80, 45)};
    QTest::newRow("a size not known") << QVector<QRectF>{QRectF(0, 0, 1, 1)} << boxed << QSize() << QVector<QRect>();
}

void TestMotionRegions::toRecorded()
{
    QFETCH(QVector<QRectF>, frameRegions);
    QFETCH(QSize, frame);
    QFETCH(QSize, recorded);
    QFETCH(QVector<QRect>, expected);
    QCOMPARE(MotionRegions::toRecorded(frameRegions, frame, recorded), expected);
}

void TestMotionRegions::drawnOnAZoomedPicture_data()
{
    QTest::addColumn<double>("steps");
    QTest::newRow("no zoom") << 0.0;
    QTest::newRow("zoomed in") << 3.0;
}

// A drag on the picture keeps the part of the frame under it, whatever the zoom, and is shown
// where it was dragged.
void TestMotionRegions::drawnOnAZoomedPicture()
{
    QFETCH(double, steps);
    const QRectF picture(100, 50, 320, 180);
    WndZoom zoom;
    zoom.zoomAt(picture, QPointF(300, 100), steps);
    WndRegions regions;
    const QPointF from(150, 80);
    const QPointF to(250, 160);
    QVERIFY(!regions.press(picture, zoom, from));
    regions.begin(0);
    QVERIFY(!regions.press(picture, zoom, QPointF(90, 80)));
    QVERIFY(regions.press(picture, zoom, from));
    regions.move(picture, zoom, QPointF(200, 100));
    QVERIFY(regions.release(picture, zoom, to));
    QCOMPARE(regions.regions().size(), 1);
    const QRectF region = regions.regions().first();
    const QPointF topLeft = zoom.framePointAt(picture, from);
    const QPointF bottomRight = zoom.framePointAt(picture, to);
    QVERIFY(qAbs(region.left() - topLeft.x()) < 1e-9 && qAbs(region.top() - topLeft.y()) < 1e-9);
    QVERIFY(qAbs(region.right() - bottomRight.x()) < 1e-9 && qAbs(region.bottom() - bottomRight.y()) < 1e-9);
    const QRectF shown = WndRegions::inPicture(picture, zoom, region);
    QVERIFY2(qAbs(shown.left() - from.x()) < 1e-6 && qAbs(shown.bottom() - to.y()) < 1e-6,
             qPrintable(QStringLiteral("%1,%2").arg(shown.left()).arg(shown.bottom())));
    // A click is no rectangle.
    QVERIFY(regions.press(picture, zoom, from));
    QVERIFY(!regions.release(picture, zoom, from + QPointF(2, 2)));
    QCOMPARE(regions.regions().size(), 1);
}

QTEST_MAIN(TestMotionRegions)
#include "tst_motionregions.moc"
