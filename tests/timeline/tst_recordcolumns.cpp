#include "novideo.h"
#include "timelinetest.h"

#include "channeldatadrawer.h"
#include "playgrid.h"
#include "recordcolumns.h"
#include "recordings.h"
#include "recordsource.h"
#include "sourcerecordmgr.h"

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
        PlayGrid::of(&view)->setClock([] { return qint64(1000); });
        useRecordingsWithoutVideo(&view);
        for (int wnd = 0; wnd < 4; ++wnd)
            PlayGrid::of(&view)->openChannel(wnd, keyOf(wnd));
        timeline.init(ZEL::TabPlayback, ZEL::StateShown, &view);
        showTimeline(timeline, width);
        emit mgr()->recordDataChangeded(&dayStart, nullptr);
    }
    ~Rig() { timeline.unInit(nullptr); }
    SourceRecordMgr *mgr() { return SourceRecordMgr::of(&view); }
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

QImage renderWith(NvrTimeline &timeline, bool eachRecord, QImage::Format format,
                  qreal opacity = 1.0, const QColor &canvas = kCanvas)
{
    ChannelDataDrawer::setPaintEachRecord(eachRecord);
    QImage image(timeline.size(), format);
    image.fill(canvas);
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
    if (a == b)
        return QString();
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

// Whole-image comparison of the two ways at every format, on an opaque and on a
// translucent canvas; names the first differing pixel.
QString differenceFromEachRecord(NvrTimeline &timeline)
{
    const QImage::Format formats[] = {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_RGB32};
    for (const QColor &canvas : {kCanvas, QColor(0x30, 0x60, 0x90, 0x50)}) {
        for (QImage::Format format : formats) {
            const QImage expected = renderWith(timeline, true, format, 1.0, canvas);
            const QImage actual = renderWith(timeline, false, format, 1.0, canvas);
            const QString where = firstDifference(expected, actual);
            if (!where.isEmpty()) {
                return QStringLiteral("format %1, canvas %2: %3")
                    .arg(int(format))
                    .arg(canvas.name(QColor::HexArgb), where);
            }
        }
    }
    return QString();
}

// A busy day as motion clips leave it: starts anywhere in the day, most clips up to ten
// minutes, a few up to an hour, some empty or reversed, of every type.
std::vector<VxRecordElementParam> clipDay(QRandomGenerator &random, qint64 s0, int count)
{
    std::vector<VxRecordElementParam> records;
    for (int i = 0; i < count; ++i) {
        const qint64 start = s0 - 600 + random.bounded(86400 + 1200);
        const int kind = random.bounded(20);
        const qint64 length = kind == 0 ? -random.bounded(600)
            : kind == 1                 ? 0
            : kind == 2                 ? random.bounded(3600)
                                        : 1 + random.bounded(600);
        records.push_back(record(quint32(start), quint32(start + length), random.bounded(7) - 1,
                                 random.bounded(5) - 1));
    }
    return records;
}

// How the platform may change the map between two paints.
enum class Change { Type, Time, Reorder, Replace, RemoveChannel };

// What a search delivers for each channel: the given recordings, on the worker thread.
class FixedSource : public RecordSource
{
public:
    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &, __enumVxRecordMode) override
    {
        return perChannel.at(size_t(channel.channelNo));
    }
    std::vector<std::vector<VxRecordElementParam>> perChannel;
};

} // namespace

class TestRecordColumns : public QObject
{
    Q_OBJECT

private slots:
    void sameImageAsEachRecord_data();
    void sameImageAsEachRecord();
    void translucentPainterPaintsEachRecord();
    void withoutOpaqueGroove_data();
    void withoutOpaqueGroove();
    void everyColourSet_data();
    void everyColourSet();
    void anyOrderFromASearch_data();
    void anyOrderFromASearch();
    void everyChangeShowsAtTheNextPaint_data();
    void everyChangeShowsAtTheNextPaint();
    void linesAsFills_data();
    void linesAsFills();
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
    // Painters like these take the column path, so the comparison below is not of the
    // reference with itself.
    for (QImage::Format format : formats) {
        QImage image(8, 8, format);
        QPainter painter(&image);
        QVERIFY(RowDrawer::fillsExactly(&painter));
    }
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

void TestRecordColumns::withoutOpaqueGroove_data()
{
    QTest::addColumn<QString>("groove");
    QTest::newRow("no groove colour") << QString();
    QTest::newRow("translucent groove") << QStringLiteral("#80204060");
}

// The columns are copied as one picture over the groove; without an opaque groove what lies
// under the bars must still show, on a canvas that is itself translucent.
void TestRecordColumns::withoutOpaqueGroove()
{
    QFETCH(QString, groove);
    Rig rig(1120);
    rig.timeline.setDataGrooveBkColor(groove.isEmpty() ? QColor() : QColor(groove));
    QRandomGenerator random(4242);
    const qint64 s0 = rig.dayStart.toSecsSinceEpoch();
    for (int wnd = 0; wnd < 4; ++wnd)
        setRecords(rig.mgr(), QString::fromUtf8(keyOf(wnd)), randomRecords(random, s0, 300));
    const QColor canvas(0x30, 0x60, 0x90, 0x50);
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        const QImage expected = renderWith(rig.timeline, true, format, 1.0, canvas);
        const QImage actual = renderWith(rig.timeline, false, format, 1.0, canvas);
        QVERIFY2(expected == actual, qPrintable(firstDifference(expected, actual)));
    }
}

void TestRecordColumns::everyColourSet_data()
{
    QTest::addColumn<QStringList>("colours"); // groove, tick, header, header text, pointer
    const QString unset;
    QTest::newRow("no skin: every colour unset") << QStringList{unset, unset, unset, unset, unset};
    QTest::newRow("opaque skin") << QStringList{"#204060", "#0000ff", "#404040", "#ffffff",
                                                "#ffff00"};
    QTest::newRow("unset groove") << QStringList{unset, "#0000ff", "#404040", "#ffffff",
                                                 "#ffff00"};
    QTest::newRow("translucent groove") << QStringList{"#80204060", "#0000ff", "#404040",
                                                       "#ffffff", "#ffff00"};
    QTest::newRow("transparent groove") << QStringList{"#00204060", "#0000ff", "#404040",
                                                       "#ffffff", "#ffff00"};
    QTest::newRow("translucent ticks and header")
        << QStringList{"#204060", "#800000ff", "#80404040", "#80ffffff", "#80ffff00"};
    QTest::newRow("unset groove, translucent ticks")
        << QStringList{unset, "#400000ff", unset, "#ffffff", "#80ffff00"};
}

// Every colour set, every zoom level, with the pointer over the rows: the columns give the
// picture of one fill per recording.
void TestRecordColumns::everyColourSet()
{
    QFETCH(QStringList, colours);
    Rig rig(1121);
    rig.timeline.setStyleSheet(QString());
    const auto colour = [&](int i) { return colours.at(i).isEmpty() ? QColor() : QColor(colours.at(i)); };
    rig.timeline.setBkColor(QColor());
    rig.timeline.setDataGrooveBkColor(colour(0));
    rig.timeline.setTickMaskColor(colour(1));
    rig.timeline.setHeaderBkColor(colour(2));
    rig.timeline.setHeaderTextColor(colour(3));
    rig.timeline.setPointedTimeColor(colour(4));
    QRandomGenerator random(qHash(QTest::currentDataTag()));
    const qint64 s0 = rig.dayStart.toSecsSinceEpoch();
    // Rows with gaps between the bars and rows without.
    setRecords(rig.mgr(), QString::fromUtf8(keyOf(0)), clipDay(random, s0, 40));
    setRecords(rig.mgr(), QString::fromUtf8(keyOf(1)), randomRecords(random, s0, 1500));
    setRecords(rig.mgr(), QString::fromUtf8(keyOf(2)), clipDay(random, s0, 300));
    setRecords(rig.mgr(), QString::fromUtf8(keyOf(3)), clipDay(random, s0, 3000));
    move(&rig.timeline, QPoint(500, 70));
    for (int level = 0; level <= 5; ++level) {
        const QString where = differenceFromEachRecord(rig.timeline);
        QVERIFY2(where.isEmpty(), qPrintable(QStringLiteral("level %1, %2").arg(level).arg(where)));
        QMetaObject::invokeMethod(&rig.timeline, "onZoomInBtnClicked");
    }
}

void TestRecordColumns::anyOrderFromASearch_data()
{
    QTest::addColumn<int>("order"); // Recordings::Order: 0 start order, 1 shuffled, 2 reversed
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("groove");
    QTest::addColumn<bool>("clips"); // else recordings of any length, even days
    const QString opaque = QStringLiteral("#204060");
    const QString translucent = QStringLiteral("#80204060");
    QTest::newRow("start order") << 0 << 6000 << opaque << true;
    QTest::newRow("shuffled, no groove") << 1 << 6000 << QString() << true;
    QTest::newRow("reversed, translucent groove") << 2 << 6000 << translucent << true;
    QTest::newRow("shuffled, few") << 1 << 30 << QString() << true;
    QTest::newRow("shuffled, any length") << 1 << 3000 << opaque << false;
    QTest::newRow("reversed, any length, no groove") << 2 << 3000 << QString() << false;
}

// Recordings in any order found by a real search: the whole day and zoomed views look as if
// every recording was painted in stored order.
void TestRecordColumns::anyOrderFromASearch()
{
    QFETCH(int, order);
    QFETCH(int, count);
    QFETCH(QString, groove);
    QFETCH(bool, clips);
    Rig rig(1120);
    rig.timeline.setDataGrooveBkColor(groove.isEmpty() ? QColor() : QColor(groove));
    QRandomGenerator random(quint32(9000 + order * 31 + count));
    const qint64 s0 = rig.dayStart.toSecsSinceEpoch();
    auto source = std::make_shared<FixedSource>();
    std::vector<__tagVxChannelParam> channels;
    for (int wnd = 0; wnd < 4; ++wnd) {
        std::vector<VxRecordElementParam> records =
            clips ? clipDay(random, s0, count) : randomRecords(random, s0, count);
        Recordings::arrange(records, order, random);
        source->perChannel.push_back(records);
        channels.push_back({keyOf(wnd), QStringLiteral("Camera"), QStringLiteral("NVR"), wnd});
    }
    std::vector<__tagVxChannelParam *> pointers;
    for (__tagVxChannelParam &channel : channels)
        pointers.push_back(&channel);
    SourceRecordMgr *mgr = rig.mgr();
    mgr->setRecordSource(source);
    mgr->setChannelPtrVector(&pointers);
    QVERIFY(mgr->searchNvrRecord(&rig.dayStart, VxRecordAll));
    QVERIFY(mgr->waitForSearch());

    for (int level = 0; level <= 5; ++level) {
        if (level > 0)
            QMetaObject::invokeMethod(&rig.timeline, "onZoomInBtnClicked");
        // The whole day has nowhere to move to.
        for (int position = 0; position < (level > 0 ? 3 : 1); ++position) {
            if (position == 1)
                dragBy(rig.timeline, -(100 + random.bounded(700)));
            else if (position == 2)
                QMetaObject::invokeMethod(&rig.timeline, "onMoveRightBtnClicked");
            const QString where = differenceFromEachRecord(rig.timeline);
            QVERIFY2(where.isEmpty(),
                     qPrintable(QStringLiteral("level %1, offset %2, %3")
                                    .arg(level)
                                    .arg(rig.timeline.scrollOffset())
                                    .arg(where)));
        }
    }
}

void TestRecordColumns::everyChangeShowsAtTheNextPaint_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<int>("count"); // random clips per row besides the two on top
    const struct
    {
        const char *name;
        Change change;
    } changes[] = {
        {"type changed in place", Change::Type},
        {"time changed in place", Change::Time},
        {"overlapping pair reordered", Change::Reorder},
        {"vector replaced", Change::Replace},
        {"channel removed", Change::RemoveChannel},
    };
    for (const auto &c : changes) {
        for (int count : {0, 10000}) {
            for (bool announced : {false, true}) {
                QTest::addRow("%s, %d more, %s", c.name, count, announced ? "announced" : "silent")
                    << int(c.change) << announced << count;
            }
        }
    }
}

// The platform changes the map under its lock whenever it likes, announced or not: the
// next paint shows the map as it is then, and the picture did change.
void TestRecordColumns::everyChangeShowsAtTheNextPaint()
{
    QFETCH(int, change);
    QFETCH(bool, announced);
    QFETCH(int, count);
    Rig rig(1120);
    QRandomGenerator random(quint32(777 + change * 2 + int(announced) + count));
    const qint64 s0 = rig.dayStart.toSecsSinceEpoch();
    SourceRecordMgr *mgr = rig.mgr();
    const QString changed = QString::fromUtf8(keyOf(0));
    for (int wnd = 0; wnd < 4; ++wnd) {
        std::vector<VxRecordElementParam> records = clipDay(random, s0, count);
        if (wnd == 0) {
            // Last, so on top of all else: a red alarm bar under a green one where they overlap.
            records.push_back(record(quint32(s0 + 10 * 3600), quint32(s0 + 12 * 3600), 1, 2));
            records.push_back(record(quint32(s0 + 11 * 3600), quint32(s0 + 13 * 3600), 2));
        } else {
            records.push_back(record(quint32(s0 + wnd * 3600), quint32(s0 + 8 * 3600), 5));
        }
        setRecords(mgr, QString::fromUtf8(keyOf(wnd)), std::move(records));
    }
    const QImage before = renderWith(rig.timeline, false, QImage::Format_ARGB32);
    QVERIFY2(before == renderWith(rig.timeline, true, QImage::Format_ARGB32),
             qPrintable(firstDifference(renderWith(rig.timeline, true, QImage::Format_ARGB32),
                                        before)));

    mgr->lockRecordMap();
    std::vector<VxRecordElementParam> &records = mgr->recordMap.at(changed);
    const size_t last = records.size() - 1;
    switch (Change(change)) {
    case Change::Type:
        records[last].recordType = 5;
        break;
    case Change::Time:
        records[last].startSecs += 3 * 3600;
        records[last].stopSecs += 3 * 3600;
        break;
    case Change::Reorder:
        std::swap(records[last - 1], records[last]);
        break;
    case Change::Replace: {
        std::vector<VxRecordElementParam> moved = records;
        for (VxRecordElementParam &r : moved) {
            r.startSecs += 1800;
            r.stopSecs += 1800;
        }
        mgr->recordMap[changed] = std::move(moved);
        break;
    }
    case Change::RemoveChannel:
        mgr->recordMap.erase(changed);
        break;
    }
    mgr->unlockRecordMap();
    if (announced)
        emit mgr->recordDataChangeded(&rig.dayStart, nullptr);

    const QImage after = renderWith(rig.timeline, false, QImage::Format_ARGB32);
    const QString where = firstDifference(renderWith(rig.timeline, true, QImage::Format_ARGB32), after);
    QVERIFY2(where.isEmpty(), qPrintable(where));
    QVERIFY(after != before);
}

void TestRecordColumns::linesAsFills_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    const int formats[] = {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                           QImage::Format_RGB32};
    for (int format : formats) {
        QTest::addRow("%d base line", format) << format << QPoint(0, 58) << QPoint(40, 58);
        QTest::addRow("%d past the right edge", format) << format << QPoint(0, 34) << QPoint(64, 34);
        QTest::addRow("%d short tick", format) << format << QPoint(17, 55) << QPoint(17, 58);
        QTest::addRow("%d long tick", format) << format << QPoint(63, 22) << QPoint(63, 34);
        QTest::addRow("%d one pixel", format) << format << QPoint(5, 5) << QPoint(5, 5);
    }
}

// The ticks and base lines are filled as rectangles where the painter allows: the pixels of
// the toolkit's one-pixel pen, both end points included.
void TestRecordColumns::linesAsFills()
{
    QFETCH(int, format);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QImage drawn(64, 64, QImage::Format(format));
    drawn.fill(kCanvas);
    QImage filled = drawn;
    {
        QPainter painter(&drawn);
        painter.setPen(QPen(kTick, 0));
        painter.drawLine(from, to);
    }
    {
        QPainter painter(&filled);
        QVERIFY(RowDrawer::fillsExactly(&painter));
        painter.fillRect(QRect(from, to).normalized(), kTick);
    }
    QVERIFY2(drawn == filled, qPrintable(firstDifference(drawn, filled)));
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
    QCOMPARE(RowDrawer::fillsExactly(&painter), exact);

    QPicture picture;
    QPainter recorder(&picture);
    QVERIFY(!RowDrawer::fillsExactly(&recorder));
    QVERIFY(!RowDrawer::fillsExactly(nullptr));
}

TIMELINE_TEST_MAIN(TestRecordColumns)
#include "tst_recordcolumns.moc"
