/*
 * Paints the NVR timeline widget into an image and compares single pixels, colour spans and text
 * with positions worked out by hand. Qt Test builds a new Rig before each test function and data
 * row: a 16-window play view, its record manager and a timeline 1120 pixels wide. A test feeds
 * recordings, bookmarks, motion hits, play positions or mouse events through the Rig, renders, and
 * reads the result back. Expected columns follow from one scale: time starts at x 90, and at zoom
 * level 0 a two-hour step is 83 pixels, so a pixel is 7200000 / 83 = 86746 ms. Divisions drop the
 * fraction throughout.
 */
#include "emptyskin.h"
#include "localzone.h"
#include "novideo.h"
#include "playgrid.h"
#include "skinstore.h"
#include "sourcerecordmgr.h"
#include "timelinetest.h"

#include "skinmgr.h"

#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>


using namespace tltest;

namespace {

// kMarker and kFlag fill the two skin pictures that initTestCase writes, so a pixel of either
// colour shows that the picture itself was drawn there.
const QColor kMarker(0xff, 0x80, 0x00);
const QColor kFlag(0x00, 0xff, 0x80);
// Alarm recordings take their colour from the subtype, while kNormal and kType5 depend on the type
// alone; recordBars_data pairs them up.
const QColor kAlarm1(255, 160, 152);
const QColor kAlarm2(255, 0, 0);
const QColor kNormal(0, 240, 0);
const QColor kType5(0, 128, 0);
const QColor kBookmark(0xff, 0xc0, 0x00);
const QColor kMotion(0x40, 0x90, 0xff);

// Top y of each row: the pointer row is 12 pixels high, the scale row and the four window rows 24
// each, which ends the widget at y 132. Window w appears in row w + 2 as long as window 0 is the
// first one shown.
const int kRowTop[6] = {0, 12, 36, 60, 84, 108};

QByteArray keyOf(int wnd)
{
    // Windows count from 0 and channels from 1, so window 0 plays nvr1/ch1. Recordings, bookmarks
    // and motion hits are all matched to a row through this key.
    return "nvr1/ch" + QByteArray::number(wnd + 1);
}

// A play view with a camera in each of its 16 windows, a frozen clock and a timeline
// showing 2026-06-15 at 1120 pixels.
struct Rig
{
    // Members are destroyed in reverse order, so the timeline goes before the view it was
    // initialised with, and now outlives the view whose clock reads it.
    qint64 now = 1000;
    PlayView view;
    NvrTimeline timeline;
    // s0() derives its seconds from this field, so the day should be changed through setDay, which
    // updates the field and tells the timeline together.
    QDateTime dayStart = day(2026, 6, 15);

    Rig()
    {
        // The lambda captures this, so a Rig has to stay at one address for its whole life; the
        // tests hold it by pointer. The clock is frozen before any channel is opened.
        PlayGrid::of(&view)->setClock([this] { return now; });
        useRecordingsWithoutVideo(&view);
        view.setLayoutType(VxViewLayout4x4, VxViewLayoutPropertyDefault);
        for (int wnd = 0; wnd < PlayGrid::MaxWnds; ++wnd)
            PlayGrid::of(&view)->openChannel(wnd, keyOf(wnd));
        timeline.init(ZEL::TabPlayback, ZEL::StateShown, &view);
        timeline.setWndCount(16);
        showTimeline(timeline);
        // The day is announced last because a signal reaches only receivers that are already
        // connected.
        setDay(dayStart);
    }
    // The timeline is detached while view and manager still exist, since a destructor body runs
    // before the members are destroyed.
    ~Rig() { timeline.unInit(nullptr); }

    void setDay(const QDateTime &start)
    {
        dayStart = start;
        // The signal carries the address of the caller's start, which may be a temporary, so it is
        // valid only during the emit.
        emit mgr()->recordDataChangeded(&start, nullptr);
    }
    SourceRecordMgr *mgr() { return SourceRecordMgr::of(&view); }
    qint64 s0() const { return dayStart.toSecsSinceEpoch(); }
    void records(int wnd, const std::vector<VxRecordElementParam> &list)
    {
        setRecords(mgr(), QString::fromUtf8(keyOf(wnd)), list);
    }
    void playAt(int wnd, qint64 secs) { playFrom(view, wnd, QDateTime::fromSecsSinceEpoch(secs)); }
};

// Pixels of column x from y0 to y1 with the colour: 'S' all, 'D' some, 'N' none.
char lineKind(const QImage &image, int x, int y0, int y1, const QColor &color)
{
    // Both ends count, so a whole window row from 60 to 83 is 'S' only with 24 hits. One missing
    // pixel makes it 'D', which is how a dashed line is told from a solid one.
    int hits = 0;
    for (int y = y0; y <= y1; ++y)
        hits += image.pixelColor(x, y) == color;
    return hits == 0 ? 'N' : hits == y1 - y0 + 1 ? 'S' : 'D';
}

bool anyPixel(const QImage &image, const QRect &rect, const QColor &color)
{
    // Clipping keeps pixelColor inside the image. A rectangle wholly outside leaves an empty area
    // and the answer is false.
    const QRect area = rect & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == color)
                return true;
        }
    }
    return false;
}

QImage filled(const QColor &color)
{
    // Same size as the rendered timeline, so one set of coordinates fits both images in
    // textMatches.
    QImage image(1120, 132, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The image's area compared with text drawn the same way over the same background.
// Pixels where skip differs from the background are not compared.
bool textMatches(const QImage &image, const QRect &rect, const QImage &background,
                 const std::function<void(QPainter &)> &drawText, const QImage &skip = QImage())
{
    const QRect area = rect & image.rect();
    QImage expected = background.copy(area);
    {
        // The shift lets drawText use the timeline's own coordinates although expected holds only
        // the area. The inner block ends the painter before the image is read.
        QPainter painter(&expected);
        painter.translate(-area.topLeft());
        drawText(painter);
    }
    // Glyph edges may blend a step apart between the two paths; other text differs by far more.
    const QImage actual = image.copy(area);
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            // skip and background are full-size images, so the position inside the area is mapped
            // back to the timeline's coordinates before they are read.
            const QPoint at = area.topLeft() + QPoint(x, y);
            if (!skip.isNull() && skip.pixel(at) != background.pixel(at))
                continue;
            if (qAbs(qRed(a) - qRed(e)) > 8 || qAbs(qGreen(a) - qGreen(e)) > 8
                || qAbs(qBlue(a) - qBlue(e)) > 8)
                return false;
        }
    }
    return true;
}

void writePicture(const QString &path, const QSize &size, const QColor &color)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(color);
    // QVERIFY returns from this helper only, but it marks the running test function as failed, so
    // a picture that cannot be saved fails initTestCase.
    QVERIFY(picture.save(path));
}

} // namespace

// Qt Test calls init and cleanup around every data row, not only around every function, so no row
// sees the zoom, selection, recordings or bookmarks left by another.
class TestNvrTimelinePaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void scaleRow();
    void scaleLabels();
    void windowRowGrooveHeaderAndTicks();
    void recordBars_data();
    void recordBars();
    void clampToVisibleSpan_data();
    void clampToVisibleSpan();
    void recordMapReadAtEveryPaint();
    void playMarker_data();
    void playMarker();
    void bookmarkMarks_data();
    void bookmarkMarks();
    void bookmarkTimesAreKeptUntilTheyChange();
    void motionMarks_data();
    void motionMarks();
    void selectionFlag();
    void wndLabels();
    void pointerLine_data();
    void pointerLine();
    void noPointerWhileDraggingOrAfterLeave();
    void daysOutside32Bits_data();
    void daysOutside32Bits();
    void dayFromItsFirstInstant_data();
    void dayFromItsFirstInstant();
    void beforeInit();
    void tooNarrowForTheStep();
    void missingSkinPictures();

private:
    // The directory is deleted with this object. It is declared before rig, so a remaining Rig
    // would be destroyed while the pictures still exist.
    QTemporaryDir skin;
    std::unique_ptr<Rig> rig;
};

void TestNvrTimelinePaint::initTestCase()
{
    QVERIFY(skin.isValid());
    QVERIFY(QDir(skin.path()).mkpath(QStringLiteral("NvrPlayPage")));
    writePicture(skin.filePath("NvrPlayPage/playing-position.png"), QSize(12, 20), kMarker);
    writePicture(skin.filePath("NvrPlayPage/timeline-select-flag.png"), QSize(16, 16), kFlag);
}

void TestNvrTimelinePaint::init()
{
    // The skin root is set before the Rig is built so that the timeline finds the pictures from
    // the start. Setting it every time also undoes the empty skin used by missingSkinPictures.
    SkinStore::instance()->setSkinRoot(skin.path());
    rig.reset(new Rig);
}

void TestNvrTimelinePaint::cleanup()
{
    // Runs after a failed test as well, so the lookups and recordings given to the manager never
    // carry over to the next test.
    rig.reset();
}

void TestNvrTimelinePaint::cleanupTestCase()
{
    SkinStore::instance()->setSkinRoot(QString());
}

void TestNvrTimelinePaint::scaleRow()
{
    const QImage image = render(rig->timeline);
    // Base line at y 34 over the full width.
    QCOMPARE(colorAt(image, 0, 34), kTick.name());
    QCOMPARE(colorAt(image, 600, 34), kTick.name());
    QCOMPARE(colorAt(image, 1119, 34), kTick.name());
    QCOMPARE(colorAt(image, 600, 33), kCanvas.name());
    // No background of its own: the pointer row and the scale row stay unpainted.
    QCOMPARE(colorAt(image, 600, 5), kCanvas.name());
    QCOMPARE(colorAt(image, 600, 28), kCanvas.name());

    // Level 0 at 1120 pixels: a tick every 83 pixels from 00:00 at x 90 to 24:00 at x 1086.
    QList<int> ticks;
    // Row y 28 crosses the ticks, which run from y 22 down to the base line at y 34, but not the
    // base line itself. Collecting every match also catches a tick that should not be there.
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, 28) == kTick)
            ticks << x;
    }
    QList<int> expected;
    // Twelve two-hour steps have thirteen ticks, the last at 90 + 83 * 12 = 1086.
    for (int k = 0; k <= 12; ++k)
        expected << 90 + 83 * k;
    QCOMPARE(ticks, expected);
    for (int x : expected) {
        QCOMPARE(colorAt(image, x, 22), kTick.name());
        QCOMPARE(colorAt(image, x, 21), kCanvas.name());
    }
}

void TestNvrTimelinePaint::scaleLabels()
{
    const QImage image = render(rig->timeline);
    const QFont font = rig->timeline.font();
    const struct {
        int x;
        const char *text;
    } labels[] = {{90, "00:00"}, {173, "02:00"}, {588, "12:00"}, {1086, "00:00"}};
    for (const auto &label : labels) {
        // A label begins 15 pixels left of its tick with its baseline at y 20. The area stops
        // above the ticks at y 22 and, being 60 wide, before the next label 83 pixels on. For the
        // tick at 1086 it reaches past the image and textMatches clips it.
        const QRect area(label.x - 15, 0, 60, 22);
        QVERIFY2(textMatches(image, area, filled(kCanvas),
                             [&](QPainter &p) {
                                 p.setFont(font);
                                 p.setPen(kTick);
                                 p.drawText(QPoint(label.x - 15, 20), QString::fromLatin1(label.text));
                             }),
                 label.text);
    }

    // Scrolled at level 5 the first tick is the first whole 5 minutes after the left end.
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(&rig->timeline, "onZoomInBtnClicked");
    // Five zoom steps give 5-minute steps of 83 pixels, so a pixel is 300000 / 83 = 3614 ms, and
    // this click takes the view to the end of the day.
    QMetaObject::invokeMethod(&rig->timeline, "onMoveRightBtnClicked");
    // Left end 22907 x 3614 ms = 22:59:45.898; 23:00 is 14102 ms = 3 pixels later.
    const QImage scrolled = render(rig->timeline);
    QCOMPARE(colorAt(scrolled, 93, 28), kTick.name());
    QCOMPARE(colorAt(scrolled, 92, 28), kCanvas.name());
    QCOMPARE(colorAt(scrolled, 93 + 83, 28), kTick.name());
    QVERIFY(textMatches(scrolled, QRect(78, 0, 60, 22), filled(kCanvas), [&](QPainter &p) {
        p.setFont(font);
        p.setPen(kTick);
        p.drawText(QPoint(78, 20), QStringLiteral("23:00"));
    }));
}

void TestNvrTimelinePaint::windowRowGrooveHeaderAndTicks()
{
    const QImage image = render(rig->timeline);
    for (int row = 2; row <= 5; ++row) {
        // With top 36 the row covers y 36 to 59: base line at 58, one groove line at 59 below it,
        // and short ticks from y 55 down to the base line.
        const int top = kRowTop[row];
        QCOMPARE(colorAt(image, 600, top), kGroove.name());
        // The groove also fills the margin right of x 1090, where the visible span has ended.
        QCOMPARE(colorAt(image, 1110, top + 10), kGroove.name());
        QCOMPARE(colorAt(image, 600, top + 23), kGroove.name());
        // Header cell x 0 to 89.
        QCOMPARE(colorAt(image, 2, top + 2), kHeaderBk.name());
        QCOMPARE(colorAt(image, 89, top + 1), kHeaderBk.name());
        QCOMPARE(colorAt(image, 90, top + 1), kGroove.name());
        // Base line at bottom - 1 across everything, short ticks from bottom - 4.
        QCOMPARE(colorAt(image, 2, top + 22), kTick.name());
        QCOMPARE(colorAt(image, 600, top + 22), kTick.name());
        QCOMPARE(colorAt(image, 600, top + 21), kGroove.name());
        QCOMPARE(colorAt(image, 173, top + 19), kTick.name());
        QCOMPARE(colorAt(image, 173, top + 18), kGroove.name());
        QCOMPARE(colorAt(image, 174, top + 19), kGroove.name());
    }
}

void TestNvrTimelinePaint::recordBars_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("subType");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("full");
    // The full column tells whether the bar starts at the top of the row, as for type 1, or 12
    // pixels lower, as for types 2 and 5. An invalid colour marks the types that draw no bar.
    QTest::newRow("alarm 1") << 1 << 1 << kAlarm1 << true;
    QTest::newRow("alarm 2") << 1 << 2 << kAlarm2 << true;
    QTest::newRow("alarm 0: black") << 1 << 0 << QColor(Qt::black) << true;
    QTest::newRow("alarm 3: black") << 1 << 3 << QColor(Qt::black) << true;
    QTest::newRow("normal") << 2 << 0 << kNormal << false;
    QTest::newRow("normal, subtype ignored") << 2 << 2 << kNormal << false;
    QTest::newRow("type 5") << 5 << 0 << kType5 << false;
    QTest::newRow("type 3: none") << 3 << 0 << QColor() << false;
    QTest::newRow("type 4: none") << 4 << 1 << QColor() << false;
}

void TestNvrTimelinePaint::recordBars()
{
    QFETCH(int, type);
    QFETCH(int, subType);
    QFETCH(QColor, color);
    QFETCH(bool, full);
    // 10:30 to 11:30 at 86746 ms per pixel: x 525 to 566; row of window 1 (top 60).
    const qint64 s0 = rig->s0();
    // 37800000 / 86746 gives 435 and 41400000 / 86746 gives 477, so the bar begins at 90 + 435 =
    // 525 and ends before 567.
    rig->records(1, {record(quint32(s0 + 37800), quint32(s0 + 41400), type, subType)});
    const QImage image = render(rig->timeline);
    const int top = 60;

    if (!color.isValid()) {
        // Black is what an alarm with an unlisted subtype gets, so finding none in the row shows
        // that types 3 and 4 are left out and not drawn in that colour.
        for (int y = top; y < top + 24; ++y)
            QCOMPARE(spanOf(image, y, QColor(Qt::black)), qMakePair(-1, -1));
        QCOMPARE(colorAt(image, 540, top + 10), kGroove.name());
        QCOMPARE(colorAt(image, 540, top + 15), kGroove.name());
        return;
    }
    // Line top + 15 lies inside both bar heights, so one check of the span serves every type.
    QCOMPARE(spanOf(image, top + 15, color), qMakePair(525, 566));
    QCOMPARE(colorAt(image, 540, top + (full ? 0 : 12)), color.name());
    // For a full bar this is y 59, the last groove line of the row above; for a low bar it is y
    // 71, still inside its own row.
    QCOMPARE(colorAt(image, 540, top + (full ? 0 : 12) - 1), kGroove.name());
    QCOMPARE(colorAt(image, 540, top + 20), color.name());
    // Three pixels trimmed at the bottom: groove, then the base line.
    QCOMPARE(colorAt(image, 540, top + 21), kGroove.name());
    QCOMPARE(colorAt(image, 540, top + 22), kTick.name());
    QCOMPARE(colorAt(image, 540, top + 23), kGroove.name());
    // Line top + 6 is covered by a full bar only and so separates the two heights.
    QCOMPARE(colorAt(image, 540, top + 6), full ? color.name() : kGroove.name());
    // Other rows stay empty.
    QCOMPARE(spanOf(image, 36 + 15, color), qMakePair(-1, -1));
    QCOMPARE(spanOf(image, 84 + 15, color), qMakePair(-1, -1));
}

void TestNvrTimelinePaint::clampToVisibleSpan_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Level 5 at the end of the day: visible 22:59:45 (x 90) to 23:59:59 (x 1090).
    QTest::newRow("covers the span") << 72000 << 90000 << 90 << 1089;
    // The visible span starts at 82785.898 s. The stop at 83000 s is 214102 ms later, 59 pixels at
    // 3614 ms, so the bar ends before x 149.
    QTest::newRow("begins before") << 72000 << 83000 << 90 << 148;
    // 86000 s is 3214102 ms after the visible start, which is 889 pixels, so the bar starts at x
    // 979 and is cut off before x 1090.
    QTest::newRow("ends after") << 86000 << 90000 << 979 << 1089;
    QTest::newRow("wholly before") << 70000 << 80000 << -1 << -1;
    // The visible span ends at 86399.898 s, just short of this start, so even a recording that
    // begins exactly at midnight leaves no pixel.
    QTest::newRow("wholly after") << 86400 << 90000 << -1 << -1;
    QTest::newRow("zero length") << 84000 << 84000 << -1 << -1;
    QTest::newRow("stop before start") << 85000 << 84000 << -1 << -1;
}

void TestNvrTimelinePaint::clampToVisibleSpan()
{
    QFETCH(int, start);
    QFETCH(int, stop);
    QFETCH(int, first);
    QFETCH(int, last);
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(&rig->timeline, "onZoomInBtnClicked");
    QMetaObject::invokeMethod(&rig->timeline, "onMoveRightBtnClicked");
    // The whole day is 86400000 / 3614 = 23907 pixels, of which 1000 are visible, so 22907 is the
    // furthest scroll position.
    QCOMPARE(rig->timeline.scrollOffset(), 22907);

    const qint64 s0 = rig->s0();
    rig->records(0, {record(quint32(s0 + start), quint32(s0 + stop), 1, 2)});
    const QImage image = render(rig->timeline);
    QCOMPARE(spanOf(image, 40, kAlarm2), qMakePair(first, last));
    // A bar that starts earlier than the view must not run into the header cell, which ends at x
    // 89.
    QCOMPARE(colorAt(image, 89, 37), kHeaderBk.name());
}

void TestNvrTimelinePaint::recordMapReadAtEveryPaint()
{
    const qint64 s0 = rig->s0();
    QCOMPARE(spanOf(render(rig->timeline), 40, kAlarm2), qMakePair(-1, -1));

    // No signal is sent from here, so the bar can appear only if painting reads the manager's
    // records afresh.
    rig->records(0, {record(quint32(s0 + 37800), quint32(s0 + 41400), 1, 2)});
    QCOMPARE(spanOf(render(rig->timeline), 40, kAlarm2), qMakePair(525, 566));

    // Several recordings, in any order, and a change without any notification.
    rig->records(0, {record(quint32(s0 + 37800), quint32(s0 + 41400), 1, 2),
                     record(quint32(s0), quint32(s0 + 3600), 2, 0)});
    const QImage image = render(rig->timeline);
    QCOMPARE(spanOf(image, 40, kAlarm2), qMakePair(525, 566));
    // One hour is 3600000 / 86746 = 41 pixels, hence 90 to 130. Line y 50 is in the lower part of
    // the row, where normal bars are drawn.
    QCOMPARE(spanOf(image, 50, kNormal), qMakePair(90, 130));

    // The recordings still belong to nvr1/ch1, but window 0 now plays nvr1/ch6, which has none. A
    // row must therefore look up its window's current channel at each paint.
    PlayGrid::of(&rig->view)->openChannel(0, keyOf(5));
    QCOMPARE(spanOf(render(rig->timeline), 40, kAlarm2), qMakePair(-1, -1));
}

void TestNvrTimelinePaint::playMarker_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    // Ten hours are 36000000 / 86746 = 415 pixels, so the position is x 505, and the 12-pixel
    // picture centred on it covers 499 to 510.
    QTest::newRow("10:00") << qint64(36000) << true << 499 << 510;
    // Centred on x 90 the picture would begin at 84; the header cell hides its left half.
    QTest::newRow("at the visible start") << qint64(0) << true << 90 << 95;
    QTest::newRow("before the visible start") << qint64(-60) << true << -1 << -1;
    // Unlike recording bars, the marker is not cut at x 1090: 88000 s lies 1014 pixels in, at x
    // 1104.
    QTest::newRow("in the right margin") << qint64(88000) << true << 1098 << 1109;
    // The distance is 4320000000 ms, more than 2^32. Cut to 32 bits it would become 25032704 ms
    // and put a marker at x 378.
    QTest::newRow("50 days later") << qint64(50 * 86400) << true << -1 << -1;
    QTest::newRow("stopped") << qint64(36000) << false << -1 << -1;
}

void TestNvrTimelinePaint::playMarker()
{
    QFETCH(qint64, offset);
    QFETCH(bool, playing);
    QFETCH(int, first);
    QFETCH(int, last);
    rig->playAt(2, rig->s0() + offset);
    if (!playing) {
        // The view learns of the stop through a notification whose param points at this local, so
        // the local has to live until setNotify returns.
        qint32 stop = ZEL::PlayStop;
        ZEL::_NOTIFY_PARAM notify;
        notify.code = ZEL::NotifyPlayCommand;
        notify.param = &stop;
        rig->view.setNotify(&notify);
    }
    // Checks the starting condition, so that a missing marker in the stopped row cannot come from
    // playback that never began.
    QCOMPARE(wndInfo(rig->view, 2)->playing, playing);
    const QImage image = render(rig->timeline);
    const int top = 84;
    QCOMPARE(spanOf(image, top + 10, kMarker), qMakePair(first, last));
    // The playing window is in row 4, and its marker must not show in the rows of the other
    // windows.
    for (int row : {2, 3, 5})
        QCOMPARE(spanOf(image, kRowTop[row] + 10, kMarker), qMakePair(-1, -1));
    if (first < 0)
        return;
    // 12 x 20 from top + 2; the header cell covers what lies left of x 90.
    QCOMPARE(colorAt(image, first + 1, top + 1), kGroove.name());
    QCOMPARE(colorAt(image, first + 1, top + 2), kMarker.name());
    QCOMPARE(colorAt(image, first + 1, top + 21), kMarker.name());
    QCOMPARE(colorAt(image, first + 1, top + 22), kTick.name());
    if (offset == 0)
        QCOMPARE(colorAt(image, 89, top + 10), kHeaderBk.name());
}

void TestNvrTimelinePaint::bookmarkMarks_data()
{
    QTest::addColumn<int>("wnd");
    QTest::addColumn<int>("secs"); // from the day's start
    QTest::addColumn<bool>("shown");
    QTest::newRow("over an alarm bar") << 1 << 39600 << true;
    QTest::newRow("on the bare groove") << 0 << 10800 << true;
    QTest::newRow("last window row") << 3 << 72000 << true;
    QTest::newRow("odd second") << 2 << 45677 << true;
    QTest::newRow("the day before") << 0 << -3600 << false;
    QTest::newRow("a window below the rows") << 6 << 36000 << false;
}

// A bookmark shows as a short mark at the top of its camera's row, where the timeline puts
// its time; nothing else changes.
void TestNvrTimelinePaint::bookmarkMarks()
{
    QFETCH(int, wnd);
    QFETCH(int, secs);
    QFETCH(bool, shown);
    const qint64 s0 = rig->s0();
    rig->records(1, {record(quint32(s0 + 37800), quint32(s0 + 41400), 1, 2)});
    const QImage before = render(rig->timeline);

    const qint64 markMs = (s0 + secs) * 1000;
    const QString channel = QString::fromUtf8(keyOf(wnd));
    QSignalSpy changed(rig->mgr(), SIGNAL(bookmarksChanged()));
    std::vector<std::pair<qint64, qint64>> asked;
    // The lookup holds references to this function's locals, so the timeline must not be painted
    // with it after the function returns; cleanup then destroys the Rig.
    rig->mgr()->setBookmarkLookup([&](const QString &key, qint64 fromMs, qint64 toMs) {
        asked.emplace_back(fromMs, toMs);
        return key == channel ? QVector<qint64>{markMs} : QVector<qint64>();
    });
    // Installing a lookup counts as a change of the bookmarks and must be announced exactly once.
    QCOMPARE(changed.count(), 1);
    const QImage after = render(rig->timeline);
    QVERIFY(!asked.empty());
    // Each query must span the whole day in milliseconds, from its start to 86400 seconds later,
    // and not the span visible at the moment.
    for (const auto &range : asked)
        QCOMPARE(range, std::make_pair(s0 * 1000, (s0 + 86400) * 1000));

    // The column is worked out from the timeline's own left end and scale. For 39600 s it is 90 +
    // 456 = 546, inside the alarm bar from 525 to 566.
    const qint64 t0Ms = rig->timeline.timeAt(90).toMSecsSinceEpoch();
    const int x = 90 + int((markMs - t0Ms) / rig->timeline.msPerPixel());
    // qBound only keeps the index within kRowTop for window 6, which has no row; its mark is not
    // expected, so the value goes unused.
    const int top = kRowTop[qBound(2, wnd + 2, 5)];
    const QRect mark(x - 1, top, 3, 5);
    if (shown) {
        QCOMPARE(colorAt(after, x, top), kBookmark.name());
        QCOMPARE(colorAt(after, x - 1, top + 4), kBookmark.name());
        QCOMPARE(colorAt(after, x + 1, top + 4), kBookmark.name());
        QCOMPARE(colorAt(after, x, top + 5), colorAt(before, x, top + 5));
    }
    // Comparing every pixel outside the 3 x 5 mark shows that nothing else moved, and for the
    // hidden cases that the image is unchanged altogether.
    for (int y = 0; y < after.height(); ++y) {
        for (int xx = 0; xx < after.width(); ++xx) {
            if (shown && mark.contains(xx, y))
                continue;
            if (after.pixel(xx, y) != before.pixel(xx, y))
                QFAIL(qPrintable(QStringLiteral("(%1, %2) changed").arg(xx).arg(y)));
        }
    }
}

// Each row asks for its camera's bookmarks at every paint; the manager looks them up once a
// day and camera, again once they change.
void TestNvrTimelinePaint::bookmarkTimesAreKeptUntilTheyChange()
{
    int lookups = 0;
    QVector<qint64> times{(rig->s0() + 3600) * 1000};
    rig->mgr()->setBookmarkLookup([&](const QString &key, qint64, qint64) {
        ++lookups;
        return key == QString::fromUtf8(keyOf(0)) ? times : QVector<qint64>();
    });
    const int x = 90 + int(3600000 / rig->timeline.msPerPixel());
    QCOMPARE(colorAt(render(rig->timeline), x, 36), kBookmark.name());
    const int rows = lookups;
    // One lookup for each of the four window rows. Three of them answer with no bookmarks, and the
    // next paint must not ask again for those either, so an empty answer has to be kept too.
    QCOMPARE(rows, 4);
    QCOMPARE(colorAt(render(rig->timeline), x, 36), kBookmark.name());
    QCOMPARE(lookups, rows);

    // The source changes without notice here, so the next paint still shows the old time at x 131;
    // only refreshBookmarks makes the manager ask again.
    times = {(rig->s0() + 7200) * 1000};
    QCOMPARE(colorAt(render(rig->timeline), x, 36), kBookmark.name());
    QSignalSpy repaint(rig->mgr(), SIGNAL(bookmarksChanged()));
    rig->mgr()->refreshBookmarks();
    QCOMPARE(repaint.count(), 1);
    const QImage image = render(rig->timeline);
    QCOMPARE(lookups, 2 * rows);
    QCOMPARE(colorAt(image, x, 36), kGroove.name());
    QCOMPARE(colorAt(image, 90 + int(7200000 / rig->timeline.msPerPixel()), 36), kBookmark.name());

    // Another day is looked up afresh.
    rig->setDay(day(2026, 6, 16));
    render(rig->timeline);
    QCOMPARE(lookups, 3 * rows);

    // The timeline repaints on the manager's word until it is taken down (a disconnect
    // succeeds only where there was a connection).
    const auto disconnectRepaint = [this] {
        return QObject::disconnect(rig->mgr(), SIGNAL(bookmarksChanged()), &rig->timeline, SLOT(update()));
    };
    QVERIFY(disconnectRepaint());
    rig->timeline.init(ZEL::TabPlayback, ZEL::StateShown, &rig->view);
    // The Rig's destructor calls unInit once more during cleanup, so a second call has to be
    // harmless.
    rig->timeline.unInit(nullptr);
    QVERIFY(!disconnectRepaint());
}

void TestNvrTimelinePaint::motionMarks_data()
{
    QTest::addColumn<int>("wnd");
    QTest::addColumn<int>("fromSecs"); // from the day's start
    QTest::addColumn<int>("toSecs");
    QTest::addColumn<bool>("shown");
    QTest::newRow("over an alarm bar") << 1 << 39000 << 40800 << true;
    // Three seconds are far less than a pixel of 86746 ms, so both ends fall on x 214 and the
    // minimum width of two pixels applies.
    QTest::newRow("a few seconds, on the groove") << 0 << 10800 << 10803 << true;
    QTest::newRow("the day before") << 0 << -7200 << -3600 << false;
    QTest::newRow("a window below the rows") << 6 << 36000 << 39600 << false;
}

// A hit shows as a thin band under the bookmarks' marks over its stretch of its camera's row,
// at least two pixels wide; nothing else changes, and it goes when the hits are cleared.
void TestNvrTimelinePaint::motionMarks()
{
    QFETCH(int, wnd);
    QFETCH(int, fromSecs);
    QFETCH(int, toSecs);
    QFETCH(bool, shown);
    const qint64 s0 = rig->s0();
    rig->records(1, {record(quint32(s0 + 37800), quint32(s0 + 41400), 1, 2)});
    const QImage before = render(rig->timeline);

    const QString channel = QString::fromUtf8(keyOf(wnd));
    QSignalSpy changed(rig->mgr(), SIGNAL(motionHitsChanged()));
    rig->mgr()->addMotionHit(channel, (s0 + fromSecs) * 1000, (s0 + toSecs) * 1000);
    QCOMPARE(changed.count(), 1);
    const QImage after = render(rig->timeline);

    const qint64 t0Ms = rig->timeline.timeAt(90).toMSecsSinceEpoch();
    const int x1 = 90 + int(((s0 + fromSecs) * 1000 - t0Ms) / rig->timeline.msPerPixel());
    const int x2 = 90 + int(((s0 + toSecs) * 1000 - t0Ms) / rig->timeline.msPerPixel());
    const int top = kRowTop[qBound(2, wnd + 2, 5)];
    // The band covers y top + 6 to top + 8, leaving a free line under the bookmark marks, which
    // end at top + 4.
    const QRect band(x1, top + 6, qMax(2, x2 - x1), 3);
    if (shown) {
        QCOMPARE(colorAt(after, band.left(), band.top()), kMotion.name());
        QCOMPARE(colorAt(after, band.right(), band.bottom()), kMotion.name());
        QCOMPARE(colorAt(after, band.left(), band.top() - 1), colorAt(before, band.left(), band.top() - 1));
        QCOMPARE(colorAt(after, band.left(), band.bottom() + 1), colorAt(before, band.left(), band.bottom() + 1));
    }
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (shown && band.contains(x, y))
                continue;
            if (after.pixel(x, y) != before.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("(%1, %2) changed").arg(x).arg(y)));
        }
    }
    rig->mgr()->clearMotionHits(channel);
    // Adding and clearing each announce one change, and the image must then equal the first one in
    // full.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(render(rig->timeline), before);
}

void TestNvrTimelinePaint::selectionFlag()
{
    // Selecting a window scrolls the rows so that it becomes the first one shown, which moves
    // window 1 from row 3 to row 2.
    rig->timeline.setSelectedWndIndex(1);
    QCOMPARE(rig->timeline.firstWndIndex(), 1);
    QImage image = render(rig->timeline);
    // Window 1 is now the first window row (top 36): flag 16 x 16 at (0, 40).
    QCOMPARE(colorAt(image, 0, 40), kFlag.name());
    QCOMPARE(colorAt(image, 15, 55), kFlag.name());
    QCOMPARE(colorAt(image, 0, 39), kHeaderBk.name());
    QCOMPARE(colorAt(image, 16, 40), kHeaderBk.name());
    QCOMPARE(colorAt(image, 0, 56), kHeaderBk.name());
    for (int row = 3; row <= 5; ++row)
        QVERIFY(!anyPixel(image, QRect(0, kRowTop[row], 20, 24), kFlag));

    // One row up makes window 0 the first again. The selection stays with window 1, so its flag
    // moves down to 60 + 4 = 64.
    QMetaObject::invokeMethod(&rig->timeline, "onRowUpBtnClicked");
    image = render(rig->timeline);
    QCOMPARE(colorAt(image, 0, 64), kFlag.name());
    QVERIFY(!anyPixel(image, QRect(0, 36, 20, 24), kFlag));

    // Moved out of the four rows shown: no flag at all.
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(&rig->timeline, "onRowDownBtnClicked");
    // Windows 3 to 6 are shown now, so the selected window 1 has no row to carry the flag.
    QCOMPARE(rig->timeline.firstWndIndex(), 3);
    QVERIFY(!anyPixel(render(rig->timeline), QRect(0, 0, 20, 132), kFlag));
}

void TestNvrTimelinePaint::wndLabels()
{
    // The text is centred in the full 24-pixel row, but callers compare only 22 lines because the
    // base line crosses the header cell at top + 22.
    const auto label = [](const QString &text, int top) {
        return [text, top](QPainter &p) {
            p.setFont(QFont(QStringLiteral("Arial"), 15));
            p.setPen(kHeaderText);
            p.drawText(QRect(20, top, 70, 24), Qt::AlignLeft | Qt::AlignVCenter, text);
        };
    };
    QImage image = render(rig->timeline);
    for (int row = 2; row <= 5; ++row) {
        const int top = kRowTop[row];
        const QString text = QStringLiteral("WND%1").arg(row - 1);
        QVERIFY2(textMatches(image, QRect(20, top, 70, 22), filled(kHeaderBk), label(text, top)),
                 qPrintable(text));
    }

    rig->timeline.setSelectedWndIndex(9);
    image = render(rig->timeline);
    QVERIFY(textMatches(image, QRect(20, 36, 70, 22), filled(kHeaderBk), label("WND10", 36)));
    QVERIFY(textMatches(image, QRect(20, 60, 70, 22), filled(kHeaderBk), label("WND11", 60)));
    // A check on textMatches itself: it must tell WND11 from WND1, otherwise the comparisons above
    // would prove nothing.
    QVERIFY(!textMatches(image, QRect(20, 60, 70, 22), filled(kHeaderBk), label("WND1", 60)));
}

void TestNvrTimelinePaint::pointerLine_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("sync");
    QTest::addColumn<QString>("kinds"); // rows 1 to 5
    QTest::addColumn<bool>("timeText");
    // One letter per row from the scale row down, as lineKind returns them: dashed above the
    // pointed row, solid in it and nothing below.
    QTest::newRow("window row 3") << QPoint(400, 70) << false << "DDSNN" << true;
    QTest::newRow("last window row") << QPoint(400, 120) << false << "DDDDS" << true;
    QTest::newRow("scale row, lower half") << QPoint(400, 30) << false << "DNNNN" << true;
    // With sync control on, the line is solid in all four window rows, whichever row the pointer
    // is over.
    QTest::newRow("window row 3, sync") << QPoint(400, 70) << true << "DSSSS" << true;
    QTest::newRow("scale row, sync") << QPoint(400, 30) << true << "DSSSS" << true;
    QTest::newRow("x 90") << QPoint(90, 50) << false << "DSNNN" << true;
    // x 90 and x 1090 are the first and last columns that react to the pointer; the rows for 89
    // and 1091 test just outside them.
    QTest::newRow("x width - 30") << QPoint(1090, 50) << false << "DSNNN" << true;
    QTest::newRow("x width - 29") << QPoint(1091, 50) << false << "NNNNN" << false;
    QTest::newRow("x 89") << QPoint(89, 50) << true << "NNNNN" << false;
    // The scale row begins at y 12 and is 24 high, so y 23 is the last line of its upper half,
    // where there is no pointer.
    QTest::newRow("scale row, upper half") << QPoint(400, 23) << true << "NNNNN" << false;
}

void TestNvrTimelinePaint::pointerLine()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, sync);
    QFETCH(QString, kinds);
    QFETCH(bool, timeText);
    rig->timeline.setSyncControl(sync);
    move(&rig->timeline, pos);
    const QImage image = render(rig->timeline);
    QString actual;
    for (int row = 1; row <= 5; ++row)
        actual += QLatin1Char(lineKind(image, pos.x(), kRowTop[row], kRowTop[row] + 23, kPointed));
    QCOMPARE(actual, kinds);
    // Only the time text belongs in the top row. Glyphs may colour some pixels of this column, so
    // the check rules out just an unbroken line.
    QCOMPARE(lineKind(image, pos.x(), 0, 11, kPointed) != 'S', true);
    QCOMPARE(anyPixel(image, QRect(pos.x() - 25, 0, 70, 12), kPointed), timeText);
    if (timeText) {
        // The tick labels reach up into the pointer row; those pixels are left out.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&rig->timeline, &leave);
        // Rendered after the pointer has left, this image holds the tick labels alone. textMatches
        // uses it as skip and leaves out the pixels the labels touch.
        const QImage background = render(rig->timeline);
        const QFont font = rig->timeline.font();
        const QString text = rig->timeline.timeAt(pos.x()).toString(QStringLiteral("HH:mm:ss"));
        QVERIFY(textMatches(image, QRect(pos.x() - 25, 0, 70, 12), filled(kCanvas),
                            [&](QPainter &p) {
                                p.setFont(font);
                                p.setPen(kPointed);
                                p.drawText(QPoint(pos.x() - 25, 10), text);
                            },
                            background));
    }
}

void TestNvrTimelinePaint::noPointerWhileDraggingOrAfterLeave()
{
    NvrTimeline &timeline = rig->timeline;
    move(&timeline, QPoint(400, 70));
    QCOMPARE(lineKind(render(timeline), 400, 60, 83, kPointed), 'S');

    // A press alone must hide the pointer, before any movement. It comes back on release, at the
    // new x 380 and without another move event.
    press(&timeline, QPoint(400, 70));
    QVERIFY(!anyPixel(render(timeline), timeline.rect(), kPointed));
    move(&timeline, QPoint(380, 70), Qt::LeftButton);
    QVERIFY(!anyPixel(render(timeline), timeline.rect(), kPointed));
    release(&timeline, QPoint(380, 70));
    QCOMPARE(lineKind(render(timeline), 380, 60, 83, kPointed), 'S');

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&timeline, &leave);
    QVERIFY(!anyPixel(render(timeline), timeline.rect(), kPointed));
}

void TestNvrTimelinePaint::daysOutside32Bits_data()
{
    QTest::addColumn<QDateTime>("dayStart");
    QTest::addColumn<qint64>("recordStart");
    QTest::addColumn<qint64>("recordStop");
    QTest::addColumn<int>("barFirst");
    QTest::addColumn<int>("barLast");
    QTest::addColumn<qint64>("playTime");
    QTest::addColumn<int>("markerFirst");
    QTest::addColumn<int>("markerLast");
    QTest::addColumn<uint>("visibleStart");
    // The visible span runs from -86400 to 346 seconds since 1970.
    QTest::newRow("day before 1970") << day(1969, 12, 31) << qint64(0) << qint64(3600) << 1086
                                     << 1089 << qint64(0) << 1080 << 1091 << 0u;
    const qint64 s2106 = 4294944000LL; // 2106-02-07 00:00 UTC; 2^32 seconds fall at 06:28:16
    QTest::newRow("day across 2^32 seconds")
        << day(2106, 2, 7) << s2106 + 3600 << s2106 + 7200 << 131 << 172 << s2106 + 3600
        << 125 << 136 << 4294944000u;
    // This day starts at 4295030400 s, past the largest 32-bit value, so even a recording ending
    // at 0xffffffff lies before it. Wrapped, the start would read as 63104 s, a time in 1970.
    QTest::newRow("day after 2^32 seconds")
        << day(2106, 2, 8) << qint64(4294960000LL) << qint64(0xffffffffLL) << -1 << -1
        << qint64(0xffffffffLL) << -1 << -1 << 0xffffffffu;
}

void TestNvrTimelinePaint::daysOutside32Bits()
{
    QFETCH(QDateTime, dayStart);
    QFETCH(qint64, recordStart);
    QFETCH(qint64, recordStop);
    QFETCH(int, barFirst);
    QFETCH(int, barLast);
    QFETCH(qint64, playTime);
    QFETCH(int, markerFirst);
    QFETCH(int, markerLast);
    QFETCH(uint, visibleStart);
    rig->setDay(dayStart);
    // timeAt has to give the true date even where visibleStartTime can only return the nearest
    // 32-bit value.
    QCOMPARE(rig->timeline.timeAt(90), dayStart);
    // Saturated, not wrapped: an earlier day never reads as a later one.
    QCOMPARE(rig->timeline.visibleStartTime(), visibleStart);
    rig->records(0, {record(quint32(recordStart), quint32(recordStop), 1, 2)});
    rig->playAt(1, playTime);
    QCOMPARE(qint64(wndInfo(rig->view, 1)->playTime), playTime);

    const QImage image = render(rig->timeline);
    QCOMPARE(spanOf(image, 40, kAlarm2), qMakePair(barFirst, barLast));
    QCOMPARE(spanOf(image, 70, kMarker), qMakePair(markerFirst, markerLast));
}

void TestNvrTimelinePaint::dayFromItsFirstInstant_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("midnight"); // whether 00:00 exists on that day
    QTest::addColumn<QString>("firstLabel");
    QTest::addColumn<int>("secondTick");
    QTest::addColumn<int>("sixOClock");
    // The second tick is the next whole two hours; the labels of the first two overlap then.
    QTest::newRow("America/Santiago 2026-09-06") << QByteArray("America/Santiago") << QDate(2026, 9, 6)
                                                 << false << "01:00" << 131 << 297;
    QTest::newRow("Asia/Beirut 2026-03-29") << QByteArray("Asia/Beirut") << QDate(2026, 3, 29) << false
                                            << "01:00" << 131 << 297;
    QTest::newRow("America/Havana 2026-03-08") << QByteArray("America/Havana") << QDate(2026, 3, 8)
                                               << false << "01:00" << 131 << 297;
    // 02:00 comes twice; the ticks follow the wall clock: 02:00, 03:00, 04:00, 06:00.
    QTest::newRow("Europe/Berlin 2026-10-25, 25 h") << QByteArray("Europe/Berlin") << QDate(2026, 10, 25)
                                                    << true << "00:00" << 173 << 380;
}

// Where the clocks skip midnight the day starts at its first instant, and is painted.
void TestNvrTimelinePaint::dayFromItsFirstInstant()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(bool, midnight);
    QFETCH(QString, firstLabel);
    QFETCH(int, secondTick);
    QFETCH(int, sixOClock);
    // The zone has to be in force before the lines below, because QDateTime and startOfDay work in
    // local time.
    const LocalZone local(zone.constData());
    QCOMPARE(QDateTime(date, QTime(0, 0)).isValid(), midnight);

    rig->setDay(date.startOfDay());
    QCOMPARE(rig->timeline.timeAt(90), date.startOfDay());
    // Recordings are placed by elapsed seconds from the day's first instant, not by wall clock, so
    // the bar has the same columns in every zone.
    rig->records(1, {record(quint32(rig->s0() + 3600), quint32(rig->s0() + 7200), 2, 0)});
    const QImage image = render(rig->timeline);
    // One hour to two hours after the start, at 86746 ms per pixel.
    QCOMPARE(spanOf(image, 60 + 15, kNormal), qMakePair(131, 172));
    for (int x : {90, secondTick, sixOClock})
        QCOMPARE(colorAt(image, x, 22), kTick.name());
    const QFont font = rig->timeline.font();
    for (const auto &label : {qMakePair(90, firstLabel), qMakePair(sixOClock, QStringLiteral("06:00"))}) {
        // The area is 40 wide here, not 60: the first label's area ends at x 114, before a label
        // for a tick at x 131 would begin at 116.
        QVERIFY2(textMatches(image, QRect(label.first - 15, 0, 40, 22), filled(kCanvas),
                             [&](QPainter &p) {
                                 p.setFont(font);
                                 p.setPen(kTick);
                                 p.drawText(QPoint(label.first - 15, 20), label.second);
                             }),
                 qPrintable(label.second));
    }
}

void TestNvrTimelinePaint::beforeInit()
{
    // This timeline has no view or manager. It must still draw its grooves, headers, scale and
    // window labels, with no play marker.
    NvrTimeline timeline;
    showTimeline(timeline);
    const QImage image = render(timeline);
    QCOMPARE(colorAt(image, 600, 40), kGroove.name());
    QCOMPARE(colorAt(image, 2, 40), kHeaderBk.name());
    QCOMPARE(colorAt(image, 600, 58), kTick.name());
    QCOMPARE(colorAt(image, 173, 55), kTick.name());
    QCOMPARE(colorAt(image, 90, 22), kTick.name());
    QVERIFY(anyPixel(image, QRect(20, 36, 70, 24), kHeaderText));
    QVERIFY(!anyPixel(image, image.rect(), kMarker));
}

void TestNvrTimelinePaint::tooNarrowForTheStep()
{
    NvrTimeline timeline;
    showTimeline(timeline, 132);
    // 132 pixels leave 12 between the header's 90 and the right margin's 30, one pixel for each of
    // the twelve two-hour steps.
    QCOMPARE(timeline.msPerPixel(), 7200000);
    // Less than a pixel per step keeps the old scale, now coarser than the finest step.
    timeline.resize(125, 132);
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(&timeline, "onZoomInBtnClicked");
    QCOMPARE(timeline.zoomLevel(), 5);
    QCOMPARE(timeline.msPerPixel(), 7200000);
    // A 5-minute step is now a small fraction of a 7200000 ms pixel, and painting must still
    // finish and draw the first tick and the base line.
    const QImage image = render(timeline);
    QCOMPARE(colorAt(image, 90, 28), kTick.name());
    QCOMPARE(colorAt(image, 10, 34), kTick.name());
}

void TestNvrTimelinePaint::missingSkinPictures()
{
    // The old Rig goes first and the new one is built after the root has changed, so no timeline
    // can still hold pictures from the other skin.
    rig.reset();
    SkinStore::instance()->setSkinRoot(emptySkin());
    rig.reset(new Rig);
    rig->playAt(0, rig->s0() + 36000);
    rig->timeline.setSelectedWndIndex(0);
    const QImage image = render(rig->timeline);
    // With the pictures present, this pixel would be in the marker (499 to 510) and the next one
    // in the flag (0 to 15). Without them the background shows and the rest of the row is still
    // painted.
    QCOMPARE(colorAt(image, 505, 45), kGroove.name());
    QCOMPARE(colorAt(image, 5, 45), kHeaderBk.name());
    QCOMPARE(colorAt(image, 600, 58), kTick.name());
}

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included at the end for the test to build.
TIMELINE_TEST_MAIN(TestNvrTimelinePaint)
#include "tst_nvrtimelinepaint.moc"
