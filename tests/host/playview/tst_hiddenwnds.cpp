#include "clipsource.h"
#include "gststartup.h"
#include "novideo.h"
#include "playgrid.h"
#include "playview.h"
#include "playviewnotify.h"
#include "shownframe.h"
#include "simulatednvr.h"
#include "sourcerecordmgr.h"
#include "testclip.h"
#include "videoplayer.h"

#include <QElapsedTimer>
#include <QVector>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

using namespace PlayViewNotify;

namespace {

const QDateTime kTen(QDate(2026, 12, 22), QTime(10, 0));
const int kWnds = 4;
// How far ahead of the shared clock a window shown again in step seeks, as the play view does.
const qint64 kResumeLeadMs = 150;

// In step, a window shown again shows its first frame at the time of the clock, within a
// frame; late only by what its seek took beyond the lead (a loaded machine), never early.
// Frames window index's player decoded; -1 without one (a hidden window whose pipeline did
// not stop at the pause drops it).
qint64 decodedBy(PlayGrid *grid, int index)
{
    const VideoPlayer *video = grid->wndVideo(index);
    return video ? qint64(video->counters().decoded) : -1;
}

// True once the players of windows have decoded nothing for 200 ms of the playing window's
// time: the frames on their way when they paused have come through.
std::function<bool()> quietWhilePlays(PlayGrid *grid, int playing, const QVector<int> &windows)
{
    auto seen = std::make_shared<qint64>(-2);
    auto since = std::make_shared<qint64>(0);
    return [=] {
        qint64 decoded = 0;
        for (int i : windows)
            decoded = decoded * 1000003 + decodedBy(grid, i);
        const qint64 at = grid->wndPlayTimeMs(playing);
        if (decoded != *seen) {
            *seen = decoded;
            *since = at;
        }
        return at >= *since + 200;
    };
}

QString inStepError(qint64 frameMs, qint64 clockMs, qint64 arrivedMs)
{
    const qint64 allowedLateMs = TestClip::kFrameMs + std::max<qint64>(0, arrivedMs - kResumeLeadMs);
    if (frameMs - clockMs <= TestClip::kFrameMs && clockMs - frameMs <= allowedLateMs)
        return QString();
    return QStringLiteral("its first frame %1 ms ahead of the clock, %2 ms after it was shown")
        .arg(frameMs - clockMs)
        .arg(arrivedMs);
}

// A time of the simulated day at which every key has video for the next half minute.
QDateTime coveredByAll(SimulatedNvr &nvr, const QByteArrayList &keys)
{
    for (QDateTime at = kTen.date().startOfDay().addSecs(60); at.date() == kTen.date(); at = at.addSecs(60)) {
        const bool all = std::all_of(keys.begin(), keys.end(), [&nvr, &at](const QByteArray &key) {
            const PlayItem item = nvr.playItem(key, at);
            return !item.isNull() && item.start <= at && item.stop >= at.addSecs(30);
        });
        if (all)
            return at;
    }
    return QDateTime();
}

} // namespace

// The one-window layout hides the other windows of the grid: their players decode nothing
// until they are shown again, and then go on at the time and frame they would have reached.
class TestHiddenWnds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hiddenWindowsDecodeNothingAndComeBackInTime_data();
    void hiddenWindowsDecodeNothingAndComeBackInTime();
    void selectionMovesInTheOneWindowLayout();
    void pastTheDaysLastRecordingItRestsOnItsLastFrame();

private:
    QTemporaryDir m_dir;
};

void TestHiddenWnds::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QCOMPARE(TestClip::write(m_dir.filePath("long.mp4"), 256, 160, 90, 0), QString());
    QCOMPARE(TestClip::write(m_dir.filePath("short.mp4"), 32, 160, 90, 0), QString());
}

void TestHiddenWnds::hiddenWindowsDecodeNothingAndComeBackInTime_data()
{
    QTest::addColumn<bool>("simulated"); // the simulated NVR's generated pictures, else clips
    QTest::addColumn<bool>("inStep");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("moved"); // the window on screen plays from a later time meanwhile
    QTest::newRow("clips alone") << false << false << false << false;
    QTest::newRow("clips in step") << false << true << false << false;
    QTest::newRow("clips in step, moved on meanwhile") << false << true << false << true;
    QTest::newRow("clips paused") << false << false << true << false;
    QTest::newRow("simulated NVR alone") << true << false << false << false;
    QTest::newRow("simulated NVR in step") << true << true << false << false;
}

void TestHiddenWnds::hiddenWindowsDecodeNothingAndComeBackInTime()
{
    QFETCH(bool, simulated);
    QFETCH(bool, inStep);
    QFETCH(bool, paused);
    QFETCH(bool, moved);
    PlayView view;
    view.resize(640, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QByteArrayList keys;
    QDateTime from;
    if (simulated) {
        auto nvr = std::make_shared<SimulatedNvr>(SimulatedNvr::WithVideo, afterEveryTestedDay);
        keys = {"nvr1/ch01", "nvr1/ch02", "nvr1/ch03", "nvr2/ch01"};
        from = coveredByAll(*nvr, keys);
        QVERIFY(from.isValid());
        SourceRecordMgr::of(&view)->setRecordSource(nvr);
    } else {
        auto clips = std::make_shared<ClipSource>();
        keys = {"a", "b", "c", "d"};
        for (const QByteArray &key : keys)
            clips->add(key, m_dir.filePath("long.mp4"), kTen, kTen.addMSecs(256 * TestClip::kFrameMs));
        from = kTen.addMSecs(200);
        SourceRecordMgr::of(&view)->setRecordSource(clips);
    }
    PlayGrid *grid = PlayGrid::of(&view);
    for (int i = 0; i < kWnds; ++i)
        QVERIFY(grid->openChannel(i, keys[i]));
    view.syncControl = inStep;
    for (int i = 0; i < kWnds; ++i) {
        grid->setSelectedWndIndex(i);
        notify(view, ZEL::NotifyPlayFromTime, &from);
        if (inStep)
            break; // one command plays them all
    }
    for (int i = 0; i < kWnds; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(!grid->wndFrame(i).isNull(), 10000);
    // Playing steadily, past their start.
    for (int i = 0; i < kWnds; ++i)
        QTRY_VERIFY(grid->wndPlayTimeMs(i) >= from.toMSecsSinceEpoch() + 400);
    // Paused ones: the other windows, while the first plays on.
    for (int i = 1; i < kWnds && paused; ++i) {
        grid->setSelectedWndIndex(i);
        command(view, ZEL::PlayPause);
    }
    const QVector<int> others{1, 2, 3};
    if (paused) {
        const auto quiet = quietWhilePlays(grid, 0, others);
        QTRY_VERIFY(quiet());
    }
    grid->setSelectedWndIndex(0);

    qint64 hiddenAtMs[kWnds];
    qint64 frameKey[kWnds];
    for (int i = 1; i < kWnds; ++i) {
        hiddenAtMs[i] = grid->wndPlayTimeMs(i);
        frameKey[i] = grid->wndFrame(i).cacheKey();
    }
    grid->setLayoutType(VxViewLayout1x1);
    QElapsedTimer hidden;
    hidden.start();
    const auto quiet = quietWhilePlays(grid, 0, others);
    QTRY_VERIFY(quiet());
    qint64 decoded[kWnds];
    for (int i = 1; i < kWnds; ++i)
        decoded[i] = decodedBy(grid, i);
    const VideoPlayer::Counters shownBefore = grid->wndVideo(0)->counters();
    if (moved) {
        QDateTime later = from.addSecs(4);
        notify(view, ZEL::NotifyPlayFromTime, &later);
        QTRY_VERIFY(grid->wndPlayTimeMs(0) >= later.toMSecsSinceEpoch());
    }
    // The window on screen plays on a second, and all that while the others decode nothing.
    const qint64 visibleAt = grid->wndPlayTimeMs(0);
    // The shared clock, read off the window on screen from here on, past the frame its seek
    // brought: its frames come at their time on the players' clock or a little after, so the
    // least difference is the anchor's. Alone on screen it shows most of them on time; the
    // busy moments as the others start again would not tell it.
    qint64 clockLessWallMs = std::numeric_limits<qint64>::max();
    connect(grid->wndVideo(0), &VideoPlayer::frameReady, &view, [&] {
        const qint64 frameMs = grid->wndPlayTimeMs(0);
        if (frameMs >= visibleAt + 200)
            clockLessWallMs = std::min(clockLessWallMs, VideoPlayer::clockTimeNs() / 1000000 - frameMs);
    });
    QTRY_VERIFY(grid->wndPlayTimeMs(0) >= visibleAt + 1000);
    QVERIFY(grid->wndVideo(0)->counters().decoded >= shownBefore.decoded + 20);
    for (int i = 1; i < kWnds; ++i) {
        const qint64 now = decodedBy(grid, i);
        QVERIFY2(now == -1 || now == decoded[i], qPrintable(QStringLiteral("window %1 decoded %2 frames hidden").arg(i).arg(now - decoded[i])));
    }

    const qint64 hiddenForMs = hidden.elapsed();
    QElapsedTimer shown;
    shown.start();
    grid->setLayoutType(VxViewLayout2x2);
    // The players are there now; their frames come through the event loop, and after the
    // windows' own connections, so the grid has the frame by then.
    // The first new frame of each window, and the players' clock when it came.
    qint64 firstMs[kWnds] = {};
    qint64 firstAtClockMs[kWnds] = {};
    qint64 arrivedMs[kWnds] = {};
    for (int i = 1; i < kWnds; ++i) {
        connect(grid->wndVideo(i), &VideoPlayer::frameReady, &view, [&, i] {
            if (firstMs[i] == 0 && grid->wndFrame(i).cacheKey() != frameKey[i]) {
                firstMs[i] = grid->wndPlayTimeMs(i);
                firstAtClockMs[i] = VideoPlayer::clockTimeNs() / 1000000;
                arrivedMs[i] = shown.elapsed();
            }
        });
    }
    if (paused) {
        const qint64 shownAt = grid->wndPlayTimeMs(0);
        QTRY_VERIFY(grid->wndPlayTimeMs(0) >= shownAt + 300);
    }
    for (int i = 1; i < kWnds && !paused; ++i)
        QTRY_VERIFY(firstMs[i] != 0);
    // The clock from enough of the first window's frames.
    const qint64 clockFrom = grid->wndPlayTimeMs(0);
    QTRY_VERIFY(grid->wndPlayTimeMs(0) >= clockFrom + 200);
    for (int i = 1; i < kWnds; ++i) {
        if (paused) {
            QCOMPARE(grid->wndFrame(i).cacheKey(), frameKey[i]);
            QCOMPARE(grid->wndPlayTimeMs(i), hiddenAtMs[i]);
            QCOMPARE(decodedBy(grid, i), decoded[i]);
            continue;
        }
        const QString where = QStringLiteral("window %1 at %2 ms, %3 ms after it was shown")
                                  .arg(i)
                                  .arg(firstMs[i] - from.toMSecsSinceEpoch())
                                  .arg(arrivedMs[i]);
        if (inStep) {
            const qint64 clockMs = firstAtClockMs[i] - clockLessWallMs;
            const QString error = inStepError(firstMs[i], clockMs, arrivedMs[i]);
            QVERIFY2(error.isEmpty(), qPrintable(where + QStringLiteral(": ") + error));
        } else {
            // Alone: the time its own clock reached while hidden, as it plays on from there.
            const qint64 due = hiddenAtMs[i] + hiddenForMs;
            QVERIFY2(firstMs[i] >= due - TestClip::kFrameMs && firstMs[i] <= due + arrivedMs[i] + TestClip::kFrameMs,
                     qPrintable(where + QStringLiteral(", due at %1 ms").arg(due - from.toMSecsSinceEpoch())));
        }
    }
}

// The one-window layout shows the selected window: selecting another hides the one shown,
// and the new one comes in at the clock the two of them share.
void TestHiddenWnds::selectionMovesInTheOneWindowLayout()
{
    PlayView view;
    view.resize(640, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto clips = std::make_shared<ClipSource>();
    for (const QByteArray &key : {QByteArray("a"), QByteArray("b")})
        clips->add(key, m_dir.filePath("long.mp4"), kTen, kTen.addMSecs(256 * TestClip::kFrameMs));
    SourceRecordMgr::of(&view)->setRecordSource(clips);
    PlayGrid *grid = PlayGrid::of(&view);
    QVERIFY(grid->openChannel(0, "a"));
    QVERIFY(grid->openChannel(1, "b"));
    view.syncControl = true;
    QDateTime from = kTen.addMSecs(200);
    notify(view, ZEL::NotifyPlayFromTime, &from);
    QTRY_VERIFY(grid->wndPlayTimeMs(0) >= from.toMSecsSinceEpoch() + 400
                && grid->wndPlayTimeMs(1) >= from.toMSecsSinceEpoch() + 400);
    grid->setLayoutType(VxViewLayout1x1);

    const qint64 frameKey = grid->wndFrame(1).cacheKey();
    qint64 firstMs = 0;
    qint64 clockMs = 0;
    qint64 arrivedMs = 0;
    QElapsedTimer shown;
    shown.start();
    grid->setSelectedWndIndex(1);
    connect(grid->wndVideo(1), &VideoPlayer::frameReady, &view, [&] {
        if (firstMs == 0 && grid->wndFrame(1).cacheKey() != frameKey) {
            firstMs = grid->wndPlayTimeMs(1);
            clockMs = grid->wndPlayTimeMs(0); // hidden, it tells the shared clock
            arrivedMs = shown.elapsed();
        }
    });
    QTRY_VERIFY(firstMs != 0);
    const QString error = inStepError(firstMs, clockMs, arrivedMs);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const auto quiet = quietWhilePlays(grid, 1, {0});
    QTRY_VERIFY(quiet());
    const qint64 decoded = decodedBy(grid, 0);
    const qint64 shownAt = grid->wndPlayTimeMs(1);
    QTRY_VERIFY(grid->wndPlayTimeMs(1) >= shownAt + 1000);
    QVERIFY(decodedBy(grid, 0) == -1 || decodedBy(grid, 0) == decoded);
}

// Hidden while its clock runs past the day's last recording, a window shown again rests on
// that recording's last frame, as one that stayed on screen does.
void TestHiddenWnds::pastTheDaysLastRecordingItRestsOnItsLastFrame()
{
    PlayView view;
    view.resize(640, 360);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto clips = std::make_shared<ClipSource>();
    const QDateTime stop = kTen.addMSecs(32 * TestClip::kFrameMs);
    clips->add("a", m_dir.filePath("short.mp4"), kTen, stop);
    SourceRecordMgr::of(&view)->setRecordSource(clips);
    PlayGrid *grid = PlayGrid::of(&view);
    QVERIFY(grid->openChannel(1, "a"));
    grid->setSelectedWndIndex(1);
    QDateTime from = kTen;
    notify(view, ZEL::NotifyPlayFromTime, &from);
    QTRY_VERIFY(!grid->wndFrame(1).isNull());
    grid->setSelectedWndIndex(0);
    grid->setLayoutType(VxViewLayout1x1);
    QTRY_VERIFY_WITH_TIMEOUT(grid->wndPlayTimeMs(1) >= stop.toMSecsSinceEpoch() + 200, 5000);

    grid->setLayoutType(VxViewLayout2x2);
    QTRY_COMPARE(ShownFrame::of(view, 1), 31);
    QVERIFY(grid->isWndPaused(1));
    const qint64 lastFrameMs = kTen.toMSecsSinceEpoch() + 31 * TestClip::kFrameMs;
    QVERIFY2(qAbs(grid->wndPlayTimeMs(1) - lastFrameMs) < TestClip::kFrameMs,
             qPrintable(QStringLiteral("%1 ms after the last frame").arg(grid->wndPlayTimeMs(1) - lastFrameMs)));
}

QTEST_MAIN(TestHiddenWnds)
#include "tst_hiddenwnds.moc"
