#include "clipsource.h"
#include "gststartup.h"
#include "novideo.h"
#include "playgrid.h"
#include "playview.h"
#include "playviewnotify.h"
#include "simulatednvr.h"
#include "sourcerecordmgr.h"
#include "testclip.h"
#include "videoplayer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace PlayViewNotify;

namespace {

const QDateTime kTen(QDate(2026, 12, 22), QTime(10, 0));
const int kWnds = 4;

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

private:
    QTemporaryDir m_dir;
};

void TestHiddenWnds::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QCOMPARE(TestClip::write(m_dir.filePath("long.mp4"), 256, 160, 90, 0), QString());
}

void TestHiddenWnds::hiddenWindowsDecodeNothingAndComeBackInTime_data()
{
    QTest::addColumn<bool>("simulated"); // the simulated NVR's generated pictures, else clips
    QTest::addColumn<bool>("inStep");
    QTest::addColumn<bool>("paused");
    QTest::newRow("clips alone") << false << false << false;
    QTest::newRow("clips in step") << false << true << false;
    QTest::newRow("clips paused") << false << true << true;
    QTest::newRow("simulated NVR alone") << true << false << false;
    QTest::newRow("simulated NVR in step") << true << true << false;
}

void TestHiddenWnds::hiddenWindowsDecodeNothingAndComeBackInTime()
{
    QFETCH(bool, simulated);
    QFETCH(bool, inStep);
    QFETCH(bool, paused);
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
    if (paused) {
        command(view, ZEL::PlayPause);
        for (int i = 0; i < kWnds; ++i)
            QTRY_VERIFY(grid->wndVideo(i)->isSettled());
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
    // A pause lets the frame that was on its way through.
    for (int i = 1; i < kWnds; ++i)
        QTRY_VERIFY(grid->wndVideo(i)->isSettled());
    VideoPlayer::Counters counters[kWnds];
    for (int i = 1; i < kWnds; ++i)
        counters[i] = grid->wndVideo(i)->counters();
    const VideoPlayer::Counters shownBefore = grid->wndVideo(0)->counters();
    if (paused) {
        QTest::qWait(1000);
    } else {
        // The window on screen plays on a second, and all that while the others decode nothing.
        const qint64 visibleAt = grid->wndPlayTimeMs(0);
        QTRY_VERIFY(grid->wndPlayTimeMs(0) >= visibleAt + 1000);
        QVERIFY(grid->wndVideo(0)->counters().decoded >= shownBefore.decoded + 20);
    }
    for (int i = 1; i < kWnds; ++i) {
        QCOMPARE(grid->wndVideo(i)->counters().decoded, counters[i].decoded);
        QCOMPARE(grid->wndVideo(i)->counters().taken, counters[i].taken);
    }

    const qint64 hiddenForMs = hidden.elapsed();
    QElapsedTimer shown;
    shown.start();
    grid->setLayoutType(VxViewLayout2x2);
    for (int i = 1; i < kWnds; ++i) {
        if (paused) {
            QTest::qWait(200);
            QCOMPARE(grid->wndFrame(i).cacheKey(), frameKey[i]);
            QCOMPARE(grid->wndPlayTimeMs(i), hiddenAtMs[i]);
            QCOMPARE(grid->wndVideo(i)->counters().decoded, counters[i].decoded);
            continue;
        }
        QTRY_VERIFY(grid->wndFrame(i).cacheKey() != frameKey[i]);
        const qint64 atMs = grid->wndPlayTimeMs(i);
        if (inStep) {
            // Its frames fall in with the window that stayed on screen.
            QTRY_VERIFY2(qAbs(grid->wndPlayTimeMs(i) - grid->wndPlayTimeMs(0)) <= TestClip::kFrameMs,
                         qPrintable(QStringLiteral("window %1 at %2 ms, the first at %3 ms")
                                        .arg(i)
                                        .arg(grid->wndPlayTimeMs(i) - from.toMSecsSinceEpoch())
                                        .arg(grid->wndPlayTimeMs(0) - from.toMSecsSinceEpoch())));
        } else {
            // Alone: the time its own clock reached while hidden, as it plays on from there.
            const qint64 due = hiddenAtMs[i] + hiddenForMs;
            QVERIFY2(atMs >= due - TestClip::kFrameMs && atMs <= due + shown.elapsed() + TestClip::kFrameMs,
                     qPrintable(QStringLiteral("window %1 at %2 ms, due at %3 ms, %4 ms after it was shown")
                                    .arg(i)
                                    .arg(atMs - from.toMSecsSinceEpoch())
                                    .arg(due - from.toMSecsSinceEpoch())
                                    .arg(shown.elapsed())));
        }
    }
}

QTEST_MAIN(TestHiddenWnds)
#include "tst_hiddenwnds.moc"
