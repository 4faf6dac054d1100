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
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace PlayViewNotify;

namespace {

const QDateTime kTen(QDate(2026, 12, 22), QTime(10, 0));

void playFrom(PlayView &view, QDateTime time)
{
    notify(view, ZEL::NotifyPlayFromTime, &time);
}

void setSpeed(PlayView &view, qint32 speed)
{
    notify(view, ZEL::NotifyPlaySpeed, &speed);
}

qint64 frameStartMs(int frame)
{
    return kTen.toMSecsSinceEpoch() + frame * TestClip::kFrameMs;
}

// The frames a window shows, each new one noted as it comes.
class FrameLog
{
public:
    FrameLog(PlayView &view, int index) : m_view(view), m_index(index) {}

    // Notes the frame on screen; true once it is target or past it the way it plays.
    bool reached(int target, bool backward)
    {
        const int frame = ShownFrame::of(m_view, m_index);
        if (frame < 0)
            return false;
        if (m_frames.empty() || m_frames.back() != frame)
            m_frames.push_back(frame);
        return backward ? frame <= target : frame >= target;
    }
    const std::vector<int> &frames() const { return m_frames; }
    QString text() const
    {
        QStringList numbers;
        for (int frame : m_frames)
            numbers << QString::number(frame);
        return numbers.join(QLatin1Char(' '));
    }
    // Every frame after the first lies the given way of the one before.
    bool ordered(bool backward) const
    {
        for (size_t i = 1; i < m_frames.size(); ++i) {
            if (backward ? m_frames[i] > m_frames[i - 1] : m_frames[i] < m_frames[i - 1])
                return false;
        }
        return true;
    }

private:
    PlayView &m_view;
    int m_index;
    std::vector<int> m_frames;
};

} // namespace

// Files played backwards: the frames on screen and the clock run down, across the start of
// a recording into the one before, and rest at the day's first frame.
class TestReversePlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void framesComeInDescendingOrder_data();
    void framesComeInDescendingOrder();
    void goesOnInTheRecordingBeforeAndRestsAtTheFirstFrame();
    void forwardAgainFromTheFrameOnScreen_data();
    void forwardAgainFromTheFrameOnScreen();
    void windowsInStepShowOneTime();
    void windowInStepWaitsForTheRecordingBefore();
    void hiddenWindowComesBackAtItsTime_data();
    void hiddenWindowComesBackAtItsTime();
    void notOfferedForGeneratedPicture();

private:
    QString clip(const QString &name) const { return m_dir.filePath(name); }
    void addClip(const QByteArray &key, const QString &file, const QDateTime &start, int frames);
    void search();
    PlayGrid *grid() const { return PlayGrid::of(m_view.get()); }

    QTemporaryDir m_dir;
    std::unique_ptr<PlayView> m_view;
    std::shared_ptr<ClipSource> m_source;
    std::vector<__tagVxChannelParam> m_channels;
};

void TestReversePlayback::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    QCOMPARE(TestClip::write(clip("long.mp4"), 256), QString());
    QCOMPARE(TestClip::write(clip("short.mp4"), 32), QString());
    QCOMPARE(TestClip::write(clip("second.mp4"), 32, 192, 144, 100), QString());
}

void TestReversePlayback::init()
{
    m_view.reset(new PlayView);
    m_view->resize(640, 480);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_source = std::make_shared<ClipSource>();
    SourceRecordMgr::of(m_view.get())->setRecordSource(m_source);
    m_channels.clear();
}

void TestReversePlayback::cleanup()
{
    m_view.reset();
}

void TestReversePlayback::addClip(const QByteArray &key, const QString &file, const QDateTime &start, int frames)
{
    m_source->add(key, clip(file), start, start.addMSecs(frames * TestClip::kFrameMs));
    const bool known = std::any_of(m_channels.begin(), m_channels.end(),
                                   [&key](const __tagVxChannelParam &c) { return c.key == key; });
    if (!known)
        m_channels.push_back({key, QString::fromUtf8(key), QStringLiteral("Clips"), int(m_channels.size() + 1)});
}

void TestReversePlayback::search()
{
    std::vector<__tagVxChannelParam *> pointers;
    for (auto &channel : m_channels)
        pointers.push_back(&channel);
    SourceRecordMgr *mgr = SourceRecordMgr::of(m_view.get());
    mgr->setChannelPtrVector(&pointers);
    const QDateTime day = kTen.date().startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    for (int i = 0; i < int(m_channels.size()) && i < 4; ++i)
        grid()->openChannel(i, m_channels[i].key);
}

void TestReversePlayback::framesComeInDescendingOrder_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("toFrame");      // from frame 200 down to this one
    QTest::addColumn<int>("fewestFrames"); // different frames seen on the way
    QTest::addColumn<qint64>("stepMs");    // video time between the frames it shows
    const qint64 frame = TestClip::kFrameMs;
    QTest::newRow("1/8x") << int(ZEL::PlaySpeed1_8) << 0.125 << 195 << 5 << frame;
    QTest::newRow("1/4x") << int(ZEL::PlaySpeed1_4) << 0.25 << 190 << 8 << frame;
    QTest::newRow("1/2x") << int(ZEL::PlaySpeed1_2) << 0.5 << 170 << 20 << frame;
    QTest::newRow("1x") << int(ZEL::PlaySpeed1) << 1.0 << 120 << 40 << frame;
    QTest::newRow("2x") << int(ZEL::PlaySpeed2) << 2.0 << 120 << 15 << frame;
    // Key frames every 16 frames.
    QTest::newRow("4x, key frames") << int(ZEL::PlaySpeed4) << 4.0 << 120 << 3 << 16 * frame;
    QTest::newRow("8x, key frames") << int(ZEL::PlaySpeed8) << 8.0 << 120 << 2 << 16 * frame;
}

void TestReversePlayback::framesComeInDescendingOrder()
{
    QFETCH(int, speed);
    QFETCH(double, factor);
    QFETCH(int, toFrame);
    QFETCH(int, fewestFrames);
    QFETCH(qint64, stepMs);
    addClip("a", "long.mp4", kTen, 256);
    search();
    playFrom(*m_view, QDateTime::fromMSecsSinceEpoch(frameStartMs(200) + 15));
    command(*m_view, ZEL::PlayPause);
    QTRY_COMPARE(ShownFrame::of(*m_view, 0), 200);
    QTRY_VERIFY(grid()->wndVideo(0)->isSettled());
    setSpeed(*m_view, speed);
    grid()->playBackward();
    QVERIFY(grid()->isWndBackward(0));
    QVERIFY(!grid()->isWndPaused(0));

    FrameLog log(*m_view, 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.reached(toFrame, true), 10000);
    QVERIFY2(log.ordered(true), qPrintable(log.text()));
    QVERIFY2(int(log.frames().size()) >= fewestFrames, qPrintable(log.text()));
    // Past the frame it turned at, key frames only where the speed shows no others.
    for (size_t i = 1; i < log.frames().size() && stepMs > TestClip::kFrameMs; ++i)
        QVERIFY2(log.frames()[i] % 16 == 0, qPrintable(log.text()));
    QVERIFY(grid()->wndMessage(0).isEmpty());

    // The clock runs back at the speed's pace, in steps of the frames shown: about a second
    // of real time, short of the clip's start.
    QElapsedTimer real;
    real.start();
    const qint64 from = grid()->wndPlayTimeMs(0);
    QTRY_VERIFY_WITH_TIMEOUT(grid()->wndPlayTimeMs(0) <= from - std::min<qint64>(qint64(1000 * factor), 3000), 5000);
    const qint64 back = from - grid()->wndPlayTimeMs(0);
    const double expected = factor * double(real.elapsed());
    QVERIFY2(qAbs(double(back) - expected) <= 0.2 * expected + double(stepMs),
             qPrintable(QStringLiteral("%1 ms back in %2 ms at %3x").arg(back).arg(real.elapsed()).arg(factor)));

    // Paused, the picture is the frame of the clock.
    command(*m_view, ZEL::PlayPause);
    QTRY_VERIFY(grid()->wndVideo(0)->isSettled());
    QTRY_COMPARE(qint64(ShownFrame::of(*m_view, 0)),
                 (grid()->wndPlayTimeMs(0) - kTen.toMSecsSinceEpoch()) / TestClip::kFrameMs);
}

void TestReversePlayback::goesOnInTheRecordingBeforeAndRestsAtTheFirstFrame()
{
#ifdef ZEL_SANITIZED
    QSKIP("backwards, a sanitized build decodes a group of pictures too slowly for these frame-exact times");
#endif
    // Frames 0 to 31, then 100 to 131 from where the first ends.
    addClip("a", "short.mp4", kTen, 32);
    addClip("a", "second.mp4", kTen.addMSecs(32 * TestClip::kFrameMs), 32);
    search();
    playFrom(*m_view, QDateTime::fromMSecsSinceEpoch(frameStartMs(32 + 10) + 15));
    command(*m_view, ZEL::PlayPause);
    QTRY_COMPARE(ShownFrame::of(*m_view, 0), 110);
    QTRY_VERIFY(grid()->wndVideo(0)->isSettled());
    grid()->playBackward();

    // The one before is started ahead, and its last frames follow the second's first ones.
    FrameLog log(*m_view, 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.reached(25, true), 8000);
    QVERIFY2(log.ordered(true), qPrintable(log.text()));
    const auto firstOfEarlier =
        std::find_if(log.frames().begin(), log.frames().end(), [](int frame) { return frame < 100; });
    QVERIFY(firstOfEarlier != log.frames().begin());
    QVERIFY2(*(firstOfEarlier - 1) <= 102 && *firstOfEarlier >= 29, qPrintable(log.text()));
    QVERIFY(grid()->wndMessage(0).isEmpty());

    // At the day's first frame it rests, paused, with the clock there.
    QTRY_VERIFY_WITH_TIMEOUT(grid()->isWndPaused(0), 5000);
    QVERIFY(log.reached(0, true));
    QVERIFY2(log.ordered(true), qPrintable(log.text()));
    QCOMPARE(ShownFrame::of(*m_view, 0), 0);
    QCOMPARE(grid()->wndPlayTimeMs(0), kTen.toMSecsSinceEpoch());
    QVERIFY(info(*m_view, 0)->playing);
    QVERIFY(grid()->wndMessage(0).isEmpty());
}

void TestReversePlayback::forwardAgainFromTheFrameOnScreen_data()
{
    QTest::addColumn<bool>("pausedFirst");
    QTest::addColumn<int>("turn");
    QTest::newRow("play while going back") << false << int(ZEL::PlayForward);
    QTest::newRow("play after a pause") << true << int(ZEL::PlayForward);
    QTest::newRow("next frame after a pause") << true << int(ZEL::PlayNextFrame);
}

void TestReversePlayback::forwardAgainFromTheFrameOnScreen()
{
    QFETCH(bool, pausedFirst);
    QFETCH(int, turn);
#ifdef ZEL_SANITIZED
    QSKIP("backwards, a sanitized build decodes a group of pictures too slowly for these frame-exact times");
#endif
    addClip("a", "long.mp4", kTen, 256);
    search();
    playFrom(*m_view, QDateTime::fromMSecsSinceEpoch(frameStartMs(150) + 15));
    command(*m_view, ZEL::PlayPause);
    QTRY_COMPARE(ShownFrame::of(*m_view, 0), 150);
    grid()->playBackward();
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(*m_view, 0) >= 0 && ShownFrame::of(*m_view, 0) <= 135, 5000);
    if (pausedFirst) {
        command(*m_view, ZEL::PlayPause);
        QTRY_VERIFY(grid()->wndVideo(0)->isSettled());
    }
    const int turnedAt = ShownFrame::of(*m_view, 0);
    command(*m_view, turn);
    if (turn == ZEL::PlayNextFrame) {
        QTRY_COMPARE(ShownFrame::of(*m_view, 0), turnedAt + 1);
        QTRY_VERIFY(grid()->wndVideo(0)->isSettled());
        QCOMPARE(ShownFrame::of(*m_view, 0), turnedAt + 1);
        QCOMPARE(grid()->wndPlayTimeMs(0), frameStartMs(turnedAt + 1));
        return;
    }
    QVERIFY(!grid()->isWndBackward(0));
    FrameLog log(*m_view, 0);
    QTRY_VERIFY_WITH_TIMEOUT(log.reached(turnedAt + 25, false), 5000);
    // From the frame on screen; playing, from the one or two the pipeline had on its way
    // back too, which may come after it.
    const int slack = pausedFirst ? 0 : 2;
    const std::vector<int> &frames = log.frames();
    QVERIFY2(frames.size() >= 20, qPrintable(log.text()));
    for (size_t i = 1; i < frames.size(); ++i) {
        QVERIFY2(frames[i] >= turnedAt - slack && (i == 1 || frames[i] > frames[i - 1]),
                 qPrintable(QStringLiteral("turned at %1: %2").arg(turnedAt).arg(log.text())));
    }
    QVERIFY2(frames[1] <= turnedAt + 2, qPrintable(QStringLiteral("turned at %1: %2").arg(turnedAt).arg(log.text())));
}

void TestReversePlayback::windowsInStepShowOneTime()
{
    // Channel b records from three seconds later; the same clip shows its own time.
    addClip("a", "long.mp4", kTen, 256);
    addClip("b", "long.mp4", kTen.addSecs(3), 256);
    search();
    m_view->syncControl = true;
    playFrom(*m_view, kTen.addMSecs(8000));
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 0 && ShownFrame::of(*m_view, 1) >= 0);
    grid()->playBackward();
    QVERIFY(grid()->isWndBackward(0) && grid()->isWndBackward(1));
    const qint64 started = grid()->wndPlayTimeMs(0);
    QTRY_VERIFY(grid()->wndPlayTimeMs(0) <= started - 200);
    for (int sample = 0; sample < 5; ++sample) {
        const QImage picture = m_view->grab().toImage();
        const int a = TestClip::readFrame(picture, ShownFrame::pictureRect(*m_view, 0));
        const int b = TestClip::readFrame(picture, ShownFrame::pictureRect(*m_view, 1));
        QVERIFY(a >= 0 && b >= 0);
        const qint64 wallA = a * TestClip::kFrameMs;
        const qint64 wallB = 3000 + b * TestClip::kFrameMs;
        QVERIFY2(qAbs(wallA - wallB) <= 2 * TestClip::kFrameMs,
                 qPrintable(QStringLiteral("a at %1 ms, b at %2 ms").arg(wallA).arg(wallB)));
        const qint64 now = grid()->wndPlayTimeMs(0);
        QTRY_VERIFY(grid()->wndPlayTimeMs(0) <= now - 200);
    }
    QVERIFY(grid()->wndPlayTimeMs(0) < started - 1000);
}

void TestReversePlayback::windowInStepWaitsForTheRecordingBefore()
{
#ifdef ZEL_SANITIZED
    QSKIP("backwards, a sanitized build decodes a group of pictures too slowly for these frame-exact times");
#endif
    // Channel b's recording ends 720 ms before channel a's begins.
    addClip("a", "long.mp4", kTen, 256);
    addClip("b", "short.mp4", kTen.addMSecs(-2000), 32);
    search();
    m_view->syncControl = true;
    playFrom(*m_view, kTen.addMSecs(500));
    command(*m_view, ZEL::PlayPause);
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 0);
    QElapsedTimer real;
    real.start();
    grid()->playBackward();
    // a reaches the day's first frame and rests there; b waits on the shared clock as it
    // runs back, and comes in as that clock reaches its end.
    QVERIFY(grid()->wndFrame(1).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(*m_view, 1) >= 0, 5000);
    QTRY_VERIFY(grid()->isWndPaused(0));
    QCOMPARE(ShownFrame::of(*m_view, 0), 0);
    const int b = ShownFrame::of(*m_view, 1);
    const qint64 wallB = kTen.toMSecsSinceEpoch() - 2000 + b * TestClip::kFrameMs;
    // Its frame's time is the clock's: from 500 ms in, back by the time gone, less the
    // start's lead; wide enough for a grab to take its time.
    const qint64 clockMs = kTen.toMSecsSinceEpoch() + 500 - real.elapsed();
    QVERIFY2(wallB >= clockMs - 100 && wallB <= clockMs + 300,
             qPrintable(QStringLiteral("frame %1 at %2 ms, clock at %3 ms").arg(b).arg(wallB).arg(clockMs)));
    FrameLog log(*m_view, 1);
    QTRY_VERIFY_WITH_TIMEOUT(log.reached(b - 10, true), 3000);
    QVERIFY2(log.ordered(true), qPrintable(log.text()));
}

void TestReversePlayback::hiddenWindowComesBackAtItsTime_data()
{
    QTest::addColumn<bool>("inStep");
    QTest::addColumn<qint64>("toleranceMs"); // between the two windows' times once shown
    // Alone each started on its own command: as far apart as the commands were.
    QTest::newRow("alone") << false << qint64(200);
    QTest::newRow("in step") << true << 3 * TestClip::kFrameMs;
}

void TestReversePlayback::hiddenWindowComesBackAtItsTime()
{
    QFETCH(bool, inStep);
    QFETCH(qint64, toleranceMs);
#ifdef ZEL_SANITIZED
    if (inStep)
        QSKIP("backwards, a sanitized build decodes a group of pictures too slowly for these frame-exact times");
#endif
    addClip("a", "long.mp4", kTen, 256);
    addClip("b", "long.mp4", kTen, 256);
    search();
    m_view->syncControl = inStep;
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(frameStartMs(240));
    for (int i = 1; i >= 0; --i) {
        m_view->setSelectedWndIndex(i);
        playFrom(*m_view, from);
        grid()->playBackward();
        if (inStep)
            break;
    }
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 0 && ShownFrame::of(*m_view, 0) <= 230);
    QTRY_VERIFY(ShownFrame::of(*m_view, 1) >= 0 && ShownFrame::of(*m_view, 1) <= 230);
    m_view->setSelectedWndIndex(0);
    grid()->setLayoutType(VxViewLayout1x1);
    // Hidden, its clock runs back with the other's.
    const qint64 hiddenAt = grid()->wndPlayTimeMs(1);
    QTRY_VERIFY(grid()->wndPlayTimeMs(1) <= hiddenAt - 800);
    QVERIFY(qAbs(grid()->wndPlayTimeMs(1) - grid()->wndPlayTimeMs(0)) <= toleranceMs);
    const qint64 leftAt = grid()->wndPlayTimeMs(1);
    QElapsedTimer shown;
    shown.start();
    grid()->setLayoutType(VxViewLayout2x2);
    // Its first frame, the other window's time then, and how long it took to come.
    qint64 firstMs = 0;
    qint64 otherMs = 0;
    qint64 arrivedMs = 0;
    QVERIFY(grid()->wndVideo(1));
    connect(grid()->wndVideo(1), &VideoPlayer::frameReady, m_view.get(), [&] {
        if (firstMs == 0 && grid()->wndFrameMs(1) < leftAt) {
            firstMs = grid()->wndFrameMs(1);
            otherMs = grid()->wndPlayTimeMs(0);
            arrivedMs = shown.elapsed();
        }
    });
    QTRY_VERIFY(firstMs != 0);
    if (inStep) {
        // In step it seeks ahead of the shared clock the way it runs, and its first frame
        // waits for its time: never ahead of the other's, late only by what the seek took
        // beyond that lead.
        const qint64 aheadMs = firstMs - otherMs;
        QVERIFY2(aheadMs <= 2 * TestClip::kFrameMs + std::max<qint64>(0, arrivedMs - 150)
                     && aheadMs >= -2 * TestClip::kFrameMs,
                 qPrintable(QStringLiteral("first frame at %1 ms from the other window's time, %2 ms after it was shown")
                                .arg(aheadMs)
                                .arg(arrivedMs)));
    }
    QVERIFY(grid()->isWndBackward(1));
    const qint64 shownAt = grid()->wndPlayTimeMs(0);
    QTRY_VERIFY(grid()->wndPlayTimeMs(0) <= shownAt - 300);
    const QImage picture = m_view->grab().toImage();
    const int a = TestClip::readFrame(picture, ShownFrame::pictureRect(*m_view, 0));
    const int b = TestClip::readFrame(picture, ShownFrame::pictureRect(*m_view, 1));
    QVERIFY2(a >= 0 && b >= 0 && qAbs(a - b) * TestClip::kFrameMs <= toleranceMs,
             qPrintable(QStringLiteral("a at frame %1, b at frame %2").arg(a).arg(b)));
    FrameLog log(*m_view, 1);
    QTRY_VERIFY_WITH_TIMEOUT(log.reached(b - 10, true), 3000);
    QVERIFY2(log.ordered(true), qPrintable(log.text()));
}

void TestReversePlayback::notOfferedForGeneratedPicture()
{
    auto nvr = std::make_shared<SimulatedNvr>(SimulatedNvr::WithVideo, afterEveryTestedDay);
    SourceRecordMgr::of(m_view.get())->setRecordSource(nvr);
    const PlayItem item = nvr->playItem("nvr1/ch02", kTen);
    QCOMPARE(item.kind, PlayItem::Generated);
    grid()->openChannel(0, "nvr1/ch02");
    playFrom(*m_view, std::max(kTen, item.start).addSecs(5));
    QTRY_VERIFY(!grid()->wndFrame(0).isNull());
    grid()->playBackward();
    QCOMPARE(grid()->wndMessage(0), QStringLiteral("Reverse playback is not offered for this source"));
    QVERIFY(!grid()->isWndBackward(0));
    // It plays on forwards as before.
    QVERIFY(!grid()->isWndPaused(0));
    const qint64 at = grid()->wndPlayTimeMs(0);
    QTRY_VERIFY(grid()->wndPlayTimeMs(0) >= at + 500);
    // The next command has its own say.
    command(*m_view, ZEL::PlayPause);
    QVERIFY(grid()->wndMessage(0).isEmpty());
}

QTEST_MAIN(TestReversePlayback)
#include "tst_reverseplayback.moc"
