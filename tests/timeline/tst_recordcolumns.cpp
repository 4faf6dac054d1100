#include "timelinetest.h"

#include "channeldatadrawer.h"
#include "recordcolumns.h"

#include <QPainter>
#include <QPicture>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

using namespace tltest;

namespace {

QByteArray keyOf(int wnd)
{
    return "nvr1/ch" + QByteArray::number(wnd + 1);
}

// Four cameras in the four rows of a timeline showing 2026-06-15.
struct Rig
{
    PlayView view;
    NvrTimeline timeline;
    QDateTime dayStart = day(2026, 6, 15);

    explicit Rig(int width)
    {
        view.setClock([] { return qint64(1000); });
        for (int wnd = 0; wnd < 4; ++wnd)
            view.openChannel(wnd, keyOf(wnd));
        timeline.init(ZEL::TabPlayback, ZEL::StateShown, &view);
        showTimeline(timeline, width);
        emit mgr()->recordDataChangeded(&dayStart, nullptr);
    }
    ~Rig() { timeline.unInit(nullptr); }
    RecordMgr *mgr() { return zelRecordMgr(&view); }
};

// Recordings as a search may deliver them and worse: overlapping, out of order, of every
// type and subtype, empty, reversed, reaching over both ends of the day and far outside.
std::vector<VxRecordElementParam> randomRecords(QRandomGenerator &random, qint64 s0, int count)
{
    static const int types[] = {0, 1, 1, 1, 2, 2, 3, 4, 5, 5, 6, -1};
    std::vector<VxRecordElementParam> records;
    qint64 at = s0 - 3600;
    for (int i = 0; i < count; ++i) {
        qint64 start;
        switch (random.bounded(8)) {
        case 0: // anywhere from the day before to the day after
            start = s0 - 86400 + random.bounded(3 * 86400);
            break;
        case 1: // around either end of the day
            start = s0 + (random.bounded(2) ? 86400 : 0) - 600 + random.bounded(1200);
            break;
        default: // mostly in order, as clips follow each other
            at += random.bounded(400) - 60;
            start = at;
            break;
        }
        qint64 length;
        switch (random.bounded(10)) {
        case 0:
            length = 0;
            break;
        case 1:
            length = -random.bounded(3600); // stop before start
            break;
        case 2:
            length = random.bounded(8 * 3600);
            break;
        case 3:
            length = 2 * 86400;
            break;
        default:
            length = random.bounded(300);
            break;
        }
        VxRecordElementParam record;
        record.recordType = types[random.bounded(int(sizeof types / sizeof types[0]))];
        record.recordSubType = random.bounded(5) - 1;
        record.startSecs = quint32(qBound<qint64>(0, start, 0xffffffffLL));
        record.stopSecs = quint32(qBound<qint64>(0, start + length, 0xffffffffLL));
        records.push_back(record);
    }
    return records;
}

QImage renderWith(NvrTimeline &timeline, bool eachRecord, QImage::Format format, qreal opacity = 1.0)
{
    ChannelDataDrawer::setPaintEachRecord(eachRecord);
    QImage image(timeline.size(), format);
    image.fill(kCanvas);
    {
        QPainter painter(&image);
        painter.setOpacity(opacity);
        timeline.render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    ChannelDataDrawer::setPaintEachRecord(false);
    return image;
}

QString firstDifference(const QImage &a, const QImage &b)
{
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return QStringLiteral("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor::fromRgba(b.pixel(x, y)).name(QColor::HexArgb),
                         QColor::fromRgba(a.pixel(x, y)).name(QColor::HexArgb));
            }
        }
    }
    return QString();
}

} // namespace

class TestRecordColumns : public QObject
{
    Q_OBJECT

private slots:
    void sameImageAsEachRecord_data();
    void sameImageAsEachRecord();
    void translucentPainterPaintsEachRecord();
    void exactOnlyWherePixelsAgree_data();
    void exactOnlyWherePixelsAgree();
};

void TestRecordColumns::sameImageAsEachRecord_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("count");
    const int widths[] = {1120, 1920, 1121, 1919, 333, 251, 131};
    const int counts[] = {1, 7, 60, 400, 5000};
    quint32 seed = 20261222;
    for (int width : widths) {
        for (int count : counts) {
            QTest::addRow("w%d n%d", width, count) << seed << width << count;
            seed += 7919;
        }
    }
}

// Every zoom level, at 00:00, at a random scroll and at the end of the day; four rows with
// different sets each; three target formats.
void TestRecordColumns::sameImageAsEachRecord()
{
    QFETCH(quint32, seed);
    QFETCH(int, width);
    QFETCH(int, count);
    QRandomGenerator random(seed);
    Rig rig(width);
    const qint64 s0 = rig.dayStart.toSecsSinceEpoch();
    for (int wnd = 0; wnd < 4; ++wnd) {
        setRecords(rig.mgr(), QString::fromUtf8(keyOf(wnd)),
                   randomRecords(random, s0, wnd == 3 ? count / 3 : count));
    }
    const QImage::Format formats[] = {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_RGB32};
    for (int level = 0; level <= 5; ++level) {
        for (int position = 0; position < 3; ++position) {
            if (position == 1 && rig.timeline.maxScrollOffset() > 0 && width > 140) {
                // Drag the scale by a random distance inside the data area, no inertia.
                rig.timeline.setClock([] { return qint64(0); });
                const int from = width - 31;
                const int to = 90 + random.bounded(from - 90);
                press(&rig.timeline, QPoint(from, 50));
                move(&rig.timeline, QPoint(to, 50), Qt::LeftButton);
                release(&rig.timeline, QPoint(to, 50));
            } else if (position == 2) {
                QMetaObject::invokeMethod(&rig.timeline, "onMoveRightBtnClicked");
            }
            for (QImage::Format format : formats) {
                const QImage expected = renderWith(rig.timeline, true, format);
                const QImage actual = renderWith(rig.timeline, false, format);
                const QString where = firstDifference(expected, actual);
                QVERIFY2(where.isEmpty(),
                         qPrintable(QStringLiteral("seed %1, width %2, level %3, offset %4, "
                                                   "format %5: first difference at %6")
                                        .arg(seed)
                                        .arg(width)
                                        .arg(level)
                                        .arg(rig.timeline.scrollOffset())
                                        .arg(int(format))
                                        .arg(where)));
            }
        }
        QMetaObject::invokeMethod(&rig.timeline, "onZoomInBtnClicked");
    }
}

// Half-transparent bars show what lies under them, so overlaps must be painted one by one.
void TestRecordColumns::translucentPainterPaintsEachRecord()
{
    Rig rig(1120);
    const qint64 s0 = rig.dayStart.toSecsSinceEpoch();
    setRecords(rig.mgr(), QString::fromUtf8(keyOf(0)),
               {record(quint32(s0 + 3600), quint32(s0 + 7 * 3600), 1, 2),
                record(quint32(s0 + 2 * 3600), quint32(s0 + 5 * 3600), 1, 1),
                record(quint32(s0 + 4 * 3600), quint32(s0 + 9 * 3600), 2, 0)});
    const QImage expected = renderWith(rig.timeline, true, QImage::Format_ARGB32, 0.5);
    const QImage actual = renderWith(rig.timeline, false, QImage::Format_ARGB32, 0.5);
    QVERIFY2(expected == actual, qPrintable(firstDifference(expected, actual)));
    // The overlap really blends twice: covered columns differ from singly covered ones.
    QVERIFY(actual.pixel(300, 40) != actual.pixel(220, 40));
}

void TestRecordColumns::exactOnlyWherePixelsAgree_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<qreal>("opacity");
    QTest::addColumn<int>("hint");
    QTest::addColumn<bool>("exact");
    const int argb = QImage::Format_ARGB32;
    QTest::newRow("ARGB32") << argb << 1.0 << QTransform() << 1.0 << 0 << true;
    QTest::newRow("premultiplied")
        << int(QImage::Format_ARGB32_Premultiplied) << 1.0 << QTransform() << 1.0 << 0 << true;
    QTest::newRow("RGB32") << int(QImage::Format_RGB32) << 1.0 << QTransform() << 1.0 << 0 << true;
    QTest::newRow("whole-pixel shift")
        << argb << 1.0 << QTransform::fromTranslate(3, -7) << 1.0 << 0 << true;
    QTest::newRow("RGB16") << int(QImage::Format_RGB16) << 1.0 << QTransform() << 1.0 << 0 << false;
    QTest::newRow("device pixel ratio 2") << argb << 2.0 << QTransform() << 1.0 << 0 << false;
    QTest::newRow("half-pixel shift")
        << argb << 1.0 << QTransform::fromTranslate(0.5, 0) << 1.0 << 0 << false;
    QTest::newRow("scaled") << argb << 1.0 << QTransform::fromScale(1.5, 1) << 1.0 << 0 << false;
    QTest::newRow("rotated") << argb << 1.0 << QTransform().rotate(90) << 1.0 << 0 << false;
    QTest::newRow("translucent") << argb << 1.0 << QTransform() << 0.99 << 0 << false;
    QTest::newRow("antialiased")
        << argb << 1.0 << QTransform() << 1.0 << int(QPainter::Antialiasing) << false;
    QTest::newRow("smooth pictures")
        << argb << 1.0 << QTransform() << 1.0 << int(QPainter::SmoothPixmapTransform) << false;
}

void TestRecordColumns::exactOnlyWherePixelsAgree()
{
    QFETCH(int, format);
    QFETCH(qreal, ratio);
    QFETCH(QTransform, transform);
    QFETCH(qreal, opacity);
    QFETCH(int, hint);
    QFETCH(bool, exact);
    QImage image(200, 24, QImage::Format(format));
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setTransform(transform);
    painter.setOpacity(opacity);
    if (hint)
        painter.setRenderHint(QPainter::RenderHint(hint));
    QCOMPARE(RecordColumns::paintsExactly(&painter), exact);

    QPicture picture;
    QPainter recorder(&picture);
    QVERIFY(!RecordColumns::paintsExactly(&recorder));
    QVERIFY(!RecordColumns::paintsExactly(nullptr));
}

TIMELINE_TEST_MAIN(TestRecordColumns)
#include "tst_recordcolumns.moc"
