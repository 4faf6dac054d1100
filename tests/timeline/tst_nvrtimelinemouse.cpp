#include "novideo.h"
#include "playgrid.h"
#include "sourcerecordmgr.h"
#include "timelinetest.h"

#include <QSignalSpy>
#include <QTimer>

#include <memory>

using namespace tltest;

Q_DECLARE_METATYPE(QList<int>)

namespace {

// The page's wiring: a play view with a camera in each of its 16 windows, a frozen
// clock for the view and a test clock for the timeline, the selection linked both ways.
struct Rig
{
    qint64 viewNow = 1000;
    qint64 now = 100000;
    PlayView view;
    NvrTimeline timeline;
    QDateTime dayStart = day(2026, 6, 15);

    explicit Rig(int width = 1120)
    {
        PlayGrid::of(&view)->setClock([this] { return viewNow; });
        useRecordingsWithoutVideo(&view);
        view.setLayoutType(VxViewLayout4x4, VxViewLayoutPropertyDefault);
        for (int wnd = 0; wnd < PlayGrid::MaxWnds; ++wnd)
            PlayGrid::of(&view)->openChannel(wnd, "nvr1/ch" + QByteArray::number(wnd + 1));
        QObject::connect(&timeline, SIGNAL(selectedWndIndexChanged(int)), &view,
                         SLOT(setSelectedWndIndex(int)));
        QObject::connect(&view, SIGNAL(selectedWndIndexChanged(int)), &timeline,
                         SLOT(setSelectedWndIndex(int)));
        timeline.init(ZEL::TabPlayback, ZEL::StateShown, &view);
        timeline.setWndCount(16);
        showTimeline(timeline, width);
        emit SourceRecordMgr::of(&view)->recordDataChangeded(&dayStart, nullptr);
        useTestClock();
    }
    ~Rig() { timeline.unInit(nullptr); }

    void useTestClock()
    {
        timeline.setClock([this] { return now; });
    }
    void zoomTo(int level)
    {
        while (timeline.zoomLevel() < level)
            QMetaObject::invokeMethod(&timeline, "onZoomInBtnClicked");
    }
    void scrollTo(int offset)
    {
        dragBy(timeline, offset - timeline.scrollOffset());
        useTestClock();
    }
    // The play position of the view's selected window in milliseconds since 1970.
    qint64 seekMs()
    {
        const VideoWndInfo *info = wndInfo(view, view.getSelectedWndIndex());
        return info && info->playing ? qint64(info->playTime) * 1000 : -1;
    }
    QTimer *inertiaTimer()
    {
        for (QTimer *timer : timeline.findChildren<QTimer *>()) {
            if (timer->isActive() && timer->interval() == 40)
                return timer;
        }
        return nullptr;
    }
    // A drag of the mouse by dx pixels in ten even steps taking ms milliseconds.
    void drag(int dx, int ms, const QPoint &from = QPoint(600, 50))
    {
        move(&timeline, from);
        press(&timeline, from);
        for (int i = 1; i <= 10; ++i) {
            now += ms / 10;
            move(&timeline, from + QPoint(dx * i / 10, 0), Qt::LeftButton);
        }
        now += ms % 10;
        release(&timeline, from + QPoint(dx, 0));
    }
};

qint64 secondsMs(qint64 ms)
{
    // What the play view reports: whole seconds.
    return ms >= 0 ? ms / 1000 * 1000 : (ms - 999) / 1000 * 1000;
}

class WheelCounter : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent *) override { ++wheels; }
};

void sendWheel(QWidget *widget, int delta)
{
    const QPointF pos(400, 70);
    QWheelEvent event(pos, QPointF(widget->mapToGlobal(pos.toPoint())), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestNvrTimelineMouse : public QObject
{
    Q_OBJECT

private slots:
    void clickSelectsAndSeeks_data();
    void clickSelectsAndSeeks();
    void dragScrollsWithTheHand();
    void dragBackToStartIsClick();
    void inertia_data();
    void inertia();
    void pressStopsInertia();
    void otherButtonsIgnored();
    void clickWithoutPlayView();
    void seekFarOutsideNarrowWidget();
    void wheel_data();
    void wheel();
    void wheelNotPassedOn();
    void leave();
    void releaseHitTestsWhereItIs_data();
    void releaseHitTestsWhereItIs();
};

void TestNvrTimelineMouse::clickSelectsAndSeeks_data()
{
    QTest::addColumn<int>("preselect");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("emitted"); // -1: no signal
    QTest::addColumn<int>("viewSelected");
    QTest::addColumn<qint64>("seekOffsetMs");
    QTest::newRow("window row 3") << -1 << QPoint(500, 70) << 1 << 1 << 410LL * 86746;
    // Selecting window 1 made it the first window row.
    QTest::newRow("row of the selected window") << 1 << QPoint(500, 50) << -1 << 1
                                                << 410LL * 86746;
    QTest::newRow("scale row, lower half") << -1 << QPoint(500, 30) << -1 << 0 << 410LL * 86746;
    QTest::newRow("last row, rows moved") << 12 << QPoint(600, 120) << 15 << 15 << 510LL * 86746;
    QTest::newRow("header column, rows moved") << 12 << QPoint(50, 70) << -1 << 12
                                               << -40LL * 86746;
    QTest::newRow("right margin") << -1 << QPoint(1100, 70) << -1 << 0 << 1010LL * 86746;
}

void TestNvrTimelineMouse::clickSelectsAndSeeks()
{
    QFETCH(int, preselect);
    QFETCH(QPoint, pos);
    QFETCH(int, emitted);
    QFETCH(int, viewSelected);
    QFETCH(qint64, seekOffsetMs);
    Rig rig;
    if (preselect >= 0) {
        rig.view.setSelectedWndIndex(preselect);
        rig.timeline.setSelectedWndIndex(preselect);
    }
    QSignalSpy spy(&rig.timeline, SIGNAL(selectedWndIndexChanged(int)));
    click(&rig.timeline, pos);

    QCOMPARE(spy.count(), emitted < 0 ? 0 : 1);
    if (emitted >= 0)
        QCOMPARE(spy.at(0).at(0).toInt(), emitted);
    QCOMPARE(rig.timeline.selectedWndIndex(), emitted >= 0 ? emitted : preselect);
    QCOMPARE(rig.view.getSelectedWndIndex(), viewSelected);
    const qint64 expected = rig.dayStart.toMSecsSinceEpoch() + seekOffsetMs;
    QCOMPARE(rig.seekMs(), secondsMs(expected));
    QCOMPARE(rig.timeline.cursor().shape(), Qt::ArrowCursor);
}

void TestNvrTimelineMouse::dragScrollsWithTheHand()
{
    Rig rig;
    rig.zoomTo(1);
    QSignalSpy spy(&rig.timeline, SIGNAL(selectedWndIndexChanged(int)));
    move(&rig.timeline, QPoint(600, 50));
    press(&rig.timeline, QPoint(600, 50));
    move(&rig.timeline, QPoint(500, 50), Qt::LeftButton);
    QCOMPARE(rig.timeline.scrollOffset(), 100);
    QCOMPARE(rig.timeline.cursor().shape(), Qt::OpenHandCursor);

    // Outside the data area nothing scrolls; back inside, the whole way counts.
    move(&rig.timeline, QPoint(1100, 50), Qt::LeftButton);
    QCOMPARE(rig.timeline.scrollOffset(), 100);
    move(&rig.timeline, QPoint(400, 50), Qt::LeftButton);
    QCOMPARE(rig.timeline.scrollOffset(), 200);
    QCOMPARE(rig.timeline.timeAt(90), rig.dayStart.addMSecs(200LL * 43373));

    rig.now += 10000; // far too slow for inertia
    release(&rig.timeline, QPoint(400, 50));
    QCOMPARE(rig.timeline.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(rig.seekMs(), -1);
    QVERIFY(!rig.inertiaTimer());

    // Without a button held a move only points.
    move(&rig.timeline, QPoint(300, 50));
    QCOMPARE(rig.timeline.scrollOffset(), 200);
}

void TestNvrTimelineMouse::dragBackToStartIsClick()
{
    Rig rig;
    rig.zoomTo(1);
    rig.scrollTo(100);
    QSignalSpy spy(&rig.timeline, SIGNAL(selectedWndIndexChanged(int)));
    move(&rig.timeline, QPoint(600, 70));
    press(&rig.timeline, QPoint(600, 70));
    move(&rig.timeline, QPoint(630, 70), Qt::LeftButton);
    QCOMPARE(rig.timeline.scrollOffset(), 70);
    move(&rig.timeline, QPoint(600, 70), Qt::LeftButton);
    QCOMPARE(rig.timeline.scrollOffset(), 100);
    rig.now += 500;
    release(&rig.timeline, QPoint(600, 70));

    QVERIFY(!rig.inertiaTimer());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(rig.view.getSelectedWndIndex(), 1);
    QCOMPARE(rig.seekMs(), secondsMs(rig.dayStart.toMSecsSinceEpoch() + 610LL * 43373));
}

void TestNvrTimelineMouse::inertia_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QList<int>>("ticks"); // scroll offset after each inertia step
    // 100 pixels in 500 ms: speed 5, then 4 + 3 + 2 + 1 pixels, stopping at the fifth tick.
    QTest::newRow("100 px left in 500 ms")
        << 1000 << -100 << 500 << QList<int>{1104, 1107, 1109, 1110, 1110};
    QTest::newRow("100 px right in 500 ms")
        << 1000 << 100 << 500 << QList<int>{896, 893, 891, 890, 890};
    QTest::newRow("60 px in 250 ms") << 1000 << -60 << 250 << QList<int>{1065, 1069, 1072, 1074,
                                                                          1075, 1075};
    QTest::newRow("10 px in 500 ms: none") << 1000 << -10 << 500 << QList<int>{};
    QTest::newRow("released within 25 ms: none") << 1000 << -100 << 24 << QList<int>{};
    QTest::newRow("at 24:00") << 22902 << -100 << 500
                              << QList<int>{22907, 22907, 22907, 22907, 22907};
}

void TestNvrTimelineMouse::inertia()
{
    QFETCH(int, start);
    QFETCH(int, dx);
    QFETCH(int, ms);
    QFETCH(QList<int>, ticks);
    Rig rig;
    rig.zoomTo(5);
    rig.scrollTo(start);
    QCOMPARE(rig.timeline.scrollOffset(), start);

    rig.drag(dx, ms);
    QCOMPARE(rig.timeline.scrollOffset(), qBound(0, start - dx, 22907));
    QTimer *timer = rig.inertiaTimer();
    if (ticks.isEmpty()) {
        QVERIFY(!timer);
        return;
    }
    QVERIFY(timer);
    QList<int> seen;
    connect(timer, &QTimer::timeout, this,
            [&] { seen << rig.timeline.scrollOffset(); });
    QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 5000);
    QCOMPARE(seen, ticks);
}

void TestNvrTimelineMouse::pressStopsInertia()
{
    Rig rig;
    rig.zoomTo(5);
    rig.scrollTo(1000);
    rig.drag(-100, 500);
    QTimer *timer = rig.inertiaTimer();
    QVERIFY(timer);

    QSignalSpy spy(&rig.timeline, SIGNAL(selectedWndIndexChanged(int)));
    press(&rig.timeline, QPoint(500, 50));
    QVERIFY(!timer->isActive());
    QCOMPARE(rig.timeline.scrollOffset(), 1100);
    // Released without a move: a click on the row under the pointer (window 0).
    release(&rig.timeline, QPoint(500, 50));
    QVERIFY(!timer->isActive());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 0);
    QCOMPARE(rig.seekMs(),
             secondsMs(rig.dayStart.toMSecsSinceEpoch() + (1100LL + 410) * 3614));
}

void TestNvrTimelineMouse::otherButtonsIgnored()
{
    Rig rig;
    rig.zoomTo(1);
    QSignalSpy spy(&rig.timeline, SIGNAL(selectedWndIndexChanged(int)));
    move(&rig.timeline, QPoint(500, 70));
    press(&rig.timeline, QPoint(500, 70), Qt::RightButton);
    move(&rig.timeline, QPoint(400, 70), Qt::RightButton);
    release(&rig.timeline, QPoint(400, 70), Qt::RightButton);
    press(&rig.timeline, QPoint(400, 70), Qt::MiddleButton);
    release(&rig.timeline, QPoint(400, 70), Qt::MiddleButton);
    QCOMPARE(rig.timeline.scrollOffset(), 0);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(rig.seekMs(), -1);
}

void TestNvrTimelineMouse::clickWithoutPlayView()
{
    NvrTimeline timeline;
    showTimeline(timeline);
    QSignalSpy spy(&timeline, SIGNAL(selectedWndIndexChanged(int)));
    click(&timeline, QPoint(500, 95));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(timeline.selectedWndIndex(), 2);
}

void TestNvrTimelineMouse::seekFarOutsideNarrowWidget()
{
    // 132 pixels: one pixel per two-hour step, so x 400 lies 310 x 7200000 ms after 00:00,
    // more than an int holds.
    Rig rig(132);
    QCOMPARE(rig.timeline.msPerPixel(), 7200000);
    press(&rig.timeline, QPoint(400, 70));
    release(&rig.timeline, QPoint(400, 70));
    QCOMPARE(rig.seekMs(), rig.dayStart.toMSecsSinceEpoch() + 310LL * 7200000);
    QCOMPARE(rig.timeline.timeAt(-2000),
             rig.dayStart.addMSecs(-2090LL * 7200000));
}

void TestNvrTimelineMouse::wheel_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    QTest::newRow("up at the first window") << 16 << 0 << 120 << 0;
    QTest::newRow("down with 4 windows") << 4 << 0 << -120 << 0;
    QTest::newRow("down with 16") << 16 << 0 << -120 << 1;
    QTest::newRow("up with 16") << 16 << 3 << 120 << 2;
    QTest::newRow("down at the last rows") << 16 << 12 << -120 << 12;
    QTest::newRow("no delta counts as down") << 16 << 3 << 0 << 4;
}

void TestNvrTimelineMouse::wheel()
{
    QFETCH(int, count);
    QFETCH(int, first);
    QFETCH(int, delta);
    QFETCH(int, expected);
    NvrTimeline timeline;
    showTimeline(timeline);
    timeline.setWndCount(count);
    for (int i = 0; i < first; ++i)
        QMetaObject::invokeMethod(&timeline, "onRowDownBtnClicked");
    QCOMPARE(timeline.firstWndIndex(), first);
    sendWheel(&timeline, delta);
    QCOMPARE(timeline.firstWndIndex(), expected);
}

void TestNvrTimelineMouse::wheelNotPassedOn()
{
    WheelCounter parent;
    auto *timeline = new NvrTimeline(&parent);
    timeline->setWndCount(16);
    parent.resize(1120, 200);
    timeline->setGeometry(0, 0, 1120, 132);
    parent.show();
    sendWheel(timeline, -120);
    sendWheel(timeline, -120);
    sendWheel(timeline, 120);
    QCOMPARE(timeline->firstWndIndex(), 1);
    QCOMPARE(parent.wheels, 0);
}

void TestNvrTimelineMouse::leave()
{
    Rig rig;
    QSignalSpy spy(&rig.timeline, SIGNAL(selectedWndIndexChanged(int)));
    move(&rig.timeline, QPoint(500, 70));
    rig.timeline.setCursor(Qt::OpenHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&rig.timeline, &leave);
    QCOMPARE(rig.timeline.cursor().shape(), Qt::ArrowCursor);

    // No row is hovered any more, yet a click selects the row under the release and seeks.
    press(&rig.timeline, QPoint(500, 70));
    release(&rig.timeline, QPoint(500, 70));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    QCOMPARE(rig.seekMs(), secondsMs(rig.dayStart.toMSecsSinceEpoch() + 410LL * 86746));
}

void TestNvrTimelineMouse::releaseHitTestsWhereItIs_data()
{
    QTest::addColumn<QPoint>("hover");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("emitted"); // -1: no signal
    QTest::addColumn<qint64>("seekOffsetMs");
    // Pressed and moved in the row of window 0, released further down without a move.
    QTest::newRow("another window row") << QPoint(500, 40) << QPoint(500, 100) << 2
                                        << 410LL * 86746;
    QTest::newRow("scale row") << QPoint(500, 100) << QPoint(500, 30) << -1 << 410LL * 86746;
    QTest::newRow("header column") << QPoint(500, 100) << QPoint(50, 100) << -1
                                   << -40LL * 86746;
    QTest::newRow("right margin") << QPoint(500, 100) << QPoint(1100, 100) << -1
                                  << 1010LL * 86746;
    QTest::newRow("pointer row") << QPoint(500, 100) << QPoint(500, 5) << -1 << 410LL * 86746;
}

void TestNvrTimelineMouse::releaseHitTestsWhereItIs()
{
    QFETCH(QPoint, hover);
    QFETCH(QPoint, releaseAt);
    QFETCH(int, emitted);
    QFETCH(qint64, seekOffsetMs);
    Rig rig;
    QSignalSpy spy(&rig.timeline, SIGNAL(selectedWndIndexChanged(int)));
    QTest::mousePress(&rig.timeline, Qt::LeftButton, Qt::NoModifier, hover);
    // A vertical move scrolls nothing: the release stays a click.
    move(&rig.timeline, hover, Qt::LeftButton);
    QTest::mouseRelease(&rig.timeline, Qt::LeftButton, Qt::NoModifier, releaseAt);

    QCOMPARE(spy.count(), emitted < 0 ? 0 : 1);
    if (emitted >= 0)
        QCOMPARE(spy.at(0).at(0).toInt(), emitted);
    QCOMPARE(rig.timeline.selectedWndIndex(), emitted);
    const qint64 expected = rig.dayStart.toMSecsSinceEpoch() + seekOffsetMs;
    QCOMPARE(rig.seekMs(), secondsMs(expected));
}

TIMELINE_TEST_MAIN(TestNvrTimelineMouse)
#include "tst_nvrtimelinemouse.moc"
