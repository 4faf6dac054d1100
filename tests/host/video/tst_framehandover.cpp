#include "framehandover.h"

#include <QTest>

#include <thread>

namespace {

const qint64 kNsPerMs = 1000000;

QImage picture(int shade)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(shade, shade, shade));
    return image;
}

} // namespace

class TestFrameHandOver : public QObject
{
    Q_OBJECT

private slots:
    void newestWins();
    void takenOnce();
    void clearForgetsTheFrame();
    void newestTimeOutlivesTheTake();
    void countsDecodedAndTaken();
    void streamingThreadHandsOverInOrder();
};

void TestFrameHandOver::newestWins()
{
    FrameHandOver frames;
    frames.put(picture(10), 1000 * kNsPerMs);
    frames.put(picture(20), 2000 * kNsPerMs);
    QImage image;
    qint64 wallMs = 0;
    QVERIFY(frames.take(&image, &wallMs));
    QCOMPARE(wallMs, qint64(2000));
    QCOMPARE(image.pixel(0, 0), qRgb(20, 20, 20));
}

void TestFrameHandOver::takenOnce()
{
    FrameHandOver frames;
    QImage image;
    qint64 wallMs = 0;
    QVERIFY(!frames.hasFresh());
    QVERIFY(!frames.take(&image, &wallMs));
    frames.put(picture(30), 3000 * kNsPerMs + 700);
    QVERIFY(frames.hasFresh());
    QVERIFY(frames.take(&image, &wallMs));
    QCOMPARE(wallMs, qint64(3000));
    QVERIFY(!frames.hasFresh());
    QVERIFY(!frames.take(&image, &wallMs));
}

void TestFrameHandOver::clearForgetsTheFrame()
{
    FrameHandOver frames;
    frames.put(picture(40), 4000 * kNsPerMs, 5);
    frames.clear();
    QImage image;
    qint64 wallMs = 0;
    QVERIFY(!frames.take(&image, &wallMs));
    qint64 wallNs = 0;
    QVERIFY(!frames.newest(&wallNs));
}

void TestFrameHandOver::newestTimeOutlivesTheTake()
{
    FrameHandOver frames;
    frames.put(picture(50), 5000 * kNsPerMs + 123, 77);
    QImage image;
    qint64 wallMs = 0;
    QVERIFY(frames.take(&image, &wallMs));
    qint64 wallNs = 0;
    qint64 runningNs = 0;
    QVERIFY(frames.newest(&wallNs, &runningNs));
    QCOMPARE(wallNs, 5000 * kNsPerMs + 123);
    QCOMPARE(runningNs, qint64(77));
}

void TestFrameHandOver::countsDecodedAndTaken()
{
    FrameHandOver frames;
    QImage image;
    qint64 wallMs = 0;
    for (int i = 0; i < 3; ++i) {
        frames.countDecoded();
        frames.put(picture(i), i * kNsPerMs);
    }
    QVERIFY(frames.take(&image, &wallMs));
    QVERIFY(!frames.take(&image, &wallMs));
    QCOMPARE(frames.decoded(), quint64(3));
    QCOMPARE(frames.taken(), quint64(1));
}

void TestFrameHandOver::streamingThreadHandsOverInOrder()
{
    // Frames taken while another thread hands them over only ever move forward, and the
    // last one put is the last one taken.
    FrameHandOver frames;
    const int count = 2000;
    std::thread producer([&frames] {
        for (int i = 1; i <= count; ++i) {
            frames.countDecoded();
            frames.put(picture(i % 256), qint64(i) * kNsPerMs);
        }
    });
    qint64 lastMs = 0;
    quint64 taken = 0;
    bool inOrder = true;
    while (inOrder && lastMs < count) {
        QImage image;
        qint64 wallMs = 0;
        if (!frames.take(&image, &wallMs))
            continue;
        const int shade = int(wallMs % 256);
        inOrder = wallMs > lastMs && image.pixel(0, 0) == qRgb(shade, shade, shade);
        lastMs = wallMs;
        ++taken;
    }
    producer.join();
    QVERIFY(inOrder);
    QCOMPARE(lastMs, qint64(count));
    QCOMPARE(frames.taken(), taken);
    QCOMPARE(frames.decoded(), quint64(count));
}

QTEST_GUILESS_MAIN(TestFrameHandOver)
#include "tst_framehandover.moc"
