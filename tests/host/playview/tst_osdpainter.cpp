#include "osdpainter.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

Q_DECLARE_METATYPE(OsdPainter::Texts)

class TestOsdPainter : public QObject
{
    Q_OBJECT

private slots:
    void nothingOverlaps_data();
    void nothingOverlaps();
    void textIsDrawnWhereItIsPlaced();
};

void TestOsdPainter::nothingOverlaps_data()
{
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("lines"); // lines expected: 0 none, 1 top, 2 top and bottom, 3 all

    const QString longTitle = QString(5000, QLatin1Char('W'));
    QTest::newRow("one window") << QSize(1100, 620) << QStringLiteral("Front Gate") << 3;
    QTest::newRow("4 x 4 in a 1280 x 720 page") << QSize(250, 130) << QStringLiteral("Parking North") << 3;
    QTest::newRow("4 x 4, long title") << QSize(250, 130) << longTitle << 3;
    QTest::newRow("a million characters") << QSize(250, 130) << QString(1000000, QLatin1Char('x')) << 3;
    QTest::newRow("flat") << QSize(300, 48) << QStringLiteral("Lobby") << 2;
    QTest::newRow("one line high") << QSize(300, 28) << QStringLiteral("Lobby") << 1;
    QTest::newRow("narrower than the clock") << QSize(90, 130) << QStringLiteral("Lobby") << 3;
    QTest::newRow("too small for text") << QSize(12, 8) << QStringLiteral("Lobby") << 0;
}

void TestOsdPainter::nothingOverlaps()
{
    QFETCH(QSize, cell);
    QFETCH(QString, title);
    QFETCH(int, lines);
    const OsdPainter::Texts texts{title, QStringLiteral("2026-12-22 08:15:00"),
                                  QStringLiteral("Playing 1x"), QStringLiteral("No recording")};
    const QFont font;
    const QFontMetrics metrics(font);
    const QRect box(QPoint(10, 20), cell);
    const OsdPainter::Layout layout = OsdPainter::layout(metrics, box, texts);

    const QRect rects[] = {layout.title, layout.clock, layout.state, layout.notice};
    for (int i = 0; i < 4; ++i) {
        if (rects[i].isEmpty())
            continue;
        QVERIFY2(box.contains(rects[i]), qPrintable(QString::number(i)));
        for (int j = i + 1; j < 4; ++j)
            QVERIFY2(!rects[i].intersects(rects[j]), qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
    }
    // Every text shown fits its place: the title is elided, never cut by its neighbour.
    if (!layout.title.isEmpty()) {
        QVERIFY(metrics.horizontalAdvance(layout.shown.title) <= layout.title.width());
        QVERIFY(layout.shown.title.size() <= title.size());
    }
    if (!layout.clock.isEmpty())
        QVERIFY(metrics.horizontalAdvance(layout.shown.clock) <= layout.clock.width());
    QCOMPARE(!layout.title.isEmpty() || !layout.clock.isEmpty(), lines >= 1);
    QCOMPARE(!layout.state.isEmpty(), lines >= 2);
    QCOMPARE(!layout.notice.isEmpty(), lines >= 3);
}

void TestOsdPainter::textIsDrawnWhereItIsPlaced()
{
    const QRect cell(0, 0, 250, 130);
    const OsdPainter::Texts texts{QStringLiteral("Gate"), QStringLiteral("2026-12-22 08:15:00"),
                                  QStringLiteral("Paused 1x"), QString()};
    QImage image(cell.size(), QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    QPainter painter(&image);
    OsdPainter::paint(painter, cell, texts);
    const OsdPainter::Layout layout = OsdPainter::layout(painter.fontMetrics(), cell, texts);
    painter.end();
    // The bands darken the picture behind the texts, and only there.
    QVERIFY(qRed(image.pixel(layout.clock.center())) < 200);
    QVERIFY(qRed(image.pixel(layout.state.topLeft() + QPoint(1, 1))) < 200);
    QCOMPARE(image.pixel(cell.center()), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(layout.title.right() + 3, layout.title.center().y()), qRgb(255, 0, 0));
}

QTEST_MAIN(TestOsdPainter)
#include "tst_osdpainter.moc"
