#include "clipsource.h"
#include "gststartup.h"
#include "novideo.h"
#include "pipelinereaper.h"
#include "playgrid.h"
#include "playview.h"
#include "playviewnotify.h"
#include "recordmgr.h"
#include "shownframe.h"
#include "simulatednvr.h"
#include "sourcerecordmgr.h"
#include "testclip.h"
#include "videoplayer.h"
#include "videowndrecord.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include <unistd.h>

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

qint64 residentKiB()
{
    FILE *statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return qint64(resident) * sysconf(_SC_PAGESIZE) / 1024;
}

} // namespace

class TestVideoPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void playFromTimeShowsThatFrame_data();
    void playFromTimeShowsThatFrame();
    void nextFrameStepsOneFrame();
    void frameBackShowsTheFrameBefore_data();
    void frameBackShowsTheFrameBefore();
    void frameBackAtTheEndOfALongGroup();
    void frameBackNotOfferedForGeneratedPicture();
    void playAfterStepsGoesOnFromTheFrameShown_data();
    void playAfterStepsGoesOnFromTheFrameShown();
    void clipChangeKeepsThePipeline_data();
    void clipChangeKeepsThePipeline();
    void memoryStaysFlatOverClipChanges();
    void fileCutShortSaysWhy_data();
    void fileCutShortSaysWhy();
    void pauseKeepsTheFrameStopClearsIt();
    void speedsMoveTheClock_data();
    void speedsMoveTheClock();
    void windowsInStepStayTogether();
    void nextRecordingFollowsLastOnePauses();
    void touchingRecordingFollowsWithoutAPause_data();
    void touchingRecordingFollowsWithoutAPause();
    void failures_data();
    void failures();
    void windowClosedWhilePipelineStarts();
    void searchOfAnotherDayStopsWindows();
    void simulatedNvrPlaysMovingVideo();

private:
    QString clip(const QString &name) const { return m_dir.filePath(name); }
    void addClip(const QByteArray &key, const QString &file, const QDateTime &start, int frames);
    void search();

    QTemporaryDir m_dir;
    std::unique_ptr<PlayView> m_view;
    std::shared_ptr<ClipSource> m_source;
    std::vector<__tagVxChannelParam> m_channels;
};

void TestVideoPlayback::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    QCOMPARE(TestClip::write(clip("long.mp4"), 256), QString());
    QCOMPARE(TestClip::write(clip("short.mp4"), 32), QString());
    QCOMPARE(TestClip::write(clip("second.mp4"), 32, 192, 144, 100), QString());
    QFile corrupt(clip("corrupt.mp4"));
    QVERIFY(corrupt.open(QIODevice::WriteOnly));
    QFile good(clip("short.mp4"));
    QVERIFY(good.open(QIODevice::ReadOnly));
    QByteArray bytes = good.readAll();
    // A real header with garbage where the coded frames are.
    for (int i = 200; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 3);
    corrupt.write(bytes);
}

void TestVideoPlayback::init()
{
    m_view.reset(new PlayView);
    m_view->resize(640, 480);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_source = std::make_shared<ClipSource>();
    SourceRecordMgr::of(m_view.get())->setRecordSource(m_source);
    m_channels.clear();
}

void TestVideoPlayback::cleanup()
{
    m_view.reset();
}

void TestVideoPlayback::addClip(const QByteArray &key, const QString &file,
                                const QDateTime &start, int frames)
{
    m_source->add(key, clip(file), start, start.addMSecs(frames * TestClip::kFrameMs));
    const bool known = std::any_of(m_channels.begin(), m_channels.end(),
                                   [&key](const __tagVxChannelParam &c) { return c.key == key; });
    if (!known)
        m_channels.push_back({key, QString::fromUtf8(key), QStringLiteral("Clips"), int(m_channels.size() + 1)});
}

void TestVideoPlayback::search()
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
        PlayGrid::of(m_view.get())->openChannel(i, m_channels[i].key);
}

void TestVideoPlayback::playFromTimeShowsThatFrame_data()
{
    QTest::addColumn<int>("frame");
    QTest::newRow("first") << 0;
    QTest::newRow("between key frames, after B-frames") << 13;
    QTest::newRow("key frame") << 32;
    QTest::newRow("late in a group") << 47;
    QTest::newRow("last") << 255;
}

void TestVideoPlayback::playFromTimeShowsThatFrame()
{
    QFETCH(int, frame);
    addClip("a", "long.mp4", kTen, 256);
    search();
    // A time inside the frame, not at its start.
    const QDateTime at = kTen.addMSecs(frame * TestClip::kFrameMs + 15);
    playFrom(*m_view, at);
    command(*m_view, ZEL::PlayPause);
    QTRY_COMPARE(ShownFrame::of(*m_view, 0), frame);
    // The clock says the time asked for, inside the frame shown.
    QCOMPARE(PlayGrid::of(m_view.get())->wndPlayTimeMs(0), at.toMSecsSinceEpoch());
    QCOMPARE(qint64(info(*m_view, 0)->playTime), at.toSecsSinceEpoch());
    QVERIFY(info(*m_view, 0)->playing);
}

void TestVideoPlayback::nextFrameStepsOneFrame()
{
    addClip("a", "long.mp4", kTen, 256);
    search();
    playFrom(*m_view, kTen.addMSecs(13 * TestClip::kFrameMs));
    command(*m_view, ZEL::PlayPause);
    QTRY_COMPARE(ShownFrame::of(*m_view, 0), 13);
    // Across the key frame at 16.
    for (int frame = 14; frame <= 18; ++frame) {
        command(*m_view, ZEL::PlayNextFrame);
        QTRY_COMPARE(ShownFrame::of(*m_view, 0), frame);
        QCOMPARE(PlayGrid::of(m_view.get())->wndPlayTimeMs(0), kTen.toMSecsSinceEpoch() + frame * TestClip::kFrameMs);
    }
    // From playing, the control bar sends pause and then next frame.
    command(*m_view, ZEL::PlayForward);
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) > 25);
    command(*m_view, ZEL::PlayPause);
    QTRY_VERIFY(PlayGrid::of(m_view.get())->wndVideo(0)->isSettled());
    const int at = ShownFrame::of(*m_view, 0);
    QCOMPARE(PlayGrid::of(m_view.get())->wndPlayTimeMs(0), kTen.toMSecsSinceEpoch() + at * TestClip::kFrameMs);
    command(*m_view, ZEL::PlayNextFrame);
    QTRY_COMPARE(ShownFrame::of(*m_view, 0), at + 1);
}

void TestVideoPlayback::frameBackShowsTheFrameBefore_data()
{
    // Clips: "long" is frames 0 to 255 alone; "touching" is frames 0 to 31 and then 100 to
    // 131 from where the first ends; "gap" has the second two seconds after the first.
    QTest::addColumn<QString>("clips");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("noEarlier");
    QTest::newRow("within a group") << "long" << 13 << 1 << 12 << false;
    QTest::newRow("from a key frame") << "long" << 16 << 1 << 15 << false;
    QTest::newRow("from just after a key frame") << "long" << 33 << 1 << 32 << false;
    QTest::newRow("five presses at once") << "long" << 40 << 5 << 35 << false;
    QTest::newRow("into the touching recording") << "touching" << 100 << 1 << 31 << false;
    QTest::newRow("across the boundary and on") << "touching" << 101 << 3 << 30 << false;
    QTest::newRow("first recording's first frame") << "long" << 0 << 1 << 0 << true;
    QTest::newRow("recording after a gap") << "gap" << 100 << 1 << 100 << true;
}

void TestVideoPlayback::frameBackShowsTheFrameBefore()
{
    QFETCH(QString, clips);
    QFETCH(int, from);
    QFETCH(int, presses);
    QFETCH(int, shown);
    QFETCH(bool, noEarlier);
    // Where frame n begins in wall time.
    int secondAt = 0;
    const auto startMs = [&secondAt](int n) {
        return kTen.toMSecsSinceEpoch() + (n < 100 ? n : secondAt + n - 100) * TestClip::kFrameMs;
    };
    if (clips == QLatin1String("long")) {
        addClip("a", "long.mp4", kTen, 256);
    } else {
        secondAt = clips == QLatin1String("gap") ? 32 + 50 : 32;
        addClip("a", "short.mp4", kTen, 32);
        addClip("a", "second.mp4", kTen.addMSecs(secondAt * TestClip::kFrameMs), 32);
    }
    search();
    PlayGrid *grid = PlayGrid::of(m_view.get());
    // Inside the frame, not at its start: the seek cuts the frame's start off.
    playFrom(*m_view, QDateTime::fromMSecsSinceEpoch(startMs(from) + 25));
    command(*m_view, ZEL::PlayPause);
    QTRY_COMPARE(ShownFrame::of(*m_view, 0), from);
    QTRY_VERIFY(grid->wndVideo(0)->isSettled());
    for (int press = 0; press < presses; ++press)
        grid->frameBack();
    QTRY_COMPARE(ShownFrame::of(*m_view, 0), shown);
    // Settled, no seek is under way: a press too many would have started one at that frame.
    QTRY_VERIFY(grid->wndVideo(0)->isSettled());
    QCOMPARE(ShownFrame::of(*m_view, 0), shown);
    QCOMPARE(grid->wndMessage(0).isEmpty(), !noEarlier);
    if (noEarlier)
        QCOMPARE(grid->wndMessage(0), QStringLiteral("No earlier frame"));
    QVERIFY(grid->isWndPaused(0));
    // The clock stands inside the frame shown.
    const qint64 shownMs = grid->wndPlayTimeMs(0);
    QVERIFY2(shownMs >= startMs(shown) && shownMs < startMs(shown) + TestClip::kFrameMs,
             qPrintable(QStringLiteral("%1 ms into the frame").arg(shownMs - startMs(shown))));

    // Play goes on from the frame on screen at the pace of the clock.
    QElapsedTimer real;
    real.start();
    command(*m_view, ZEL::PlayForward);
    QTRY_VERIFY(grid->wndPlayTimeMs(0) > shownMs);
    QVERIFY(grid->wndMessage(0).isEmpty());
    const qint64 advanced = grid->wndPlayTimeMs(0) - shownMs;
    QVERIFY2(advanced <= real.elapsed() + TestClip::kFrameMs,
             qPrintable(QStringLiteral("%1 ms on after %2 ms").arg(advanced).arg(real.elapsed())));
    QTRY_VERIFY(grid->wndPlayTimeMs(0) >= shownMs + 400);
    const qint64 later = grid->wndPlayTimeMs(0) - shownMs;
    QVERIFY2(later <= real.elapsed() + TestClip::kFrameMs,
             qPrintable(QStringLiteral("%1 ms on after %2 ms").arg(later).arg(real.elapsed())));
}

void TestVideoPlayback::frameBackAtTheEndOfALongGroup()
{
    // 1080p with a key frame every two seconds: the frame before a key frame is the last of
    // the group before, decoded from that group's key frame on.
    QCOMPARE(TestClip::write(clip("hd.mp4"), 100, 1920, 1080, 0, false, 50), QString());
    addClip("a", "hd.mp4", kTen, 100);
    search();
    PlayGrid *grid = PlayGrid::of(m_view.get());
    qint64 worstMs = 0;
    for (int round = 0; round < 3; ++round) {
        playFrom(*m_view, kTen.addMSecs(50 * TestClip::kFrameMs));
        command(*m_view, ZEL::PlayPause);
        QTRY_COMPARE(ShownFrame::of(*m_view, 0), 50);
        QTRY_VERIFY(grid->wndVideo(0)->isSettled());
        QElapsedTimer took;
        took.start();
        grid->frameBack();
        QTRY_VERIFY_WITH_TIMEOUT(grid->wndFrameMs(0) < kTen.toMSecsSinceEpoch() + 50 * TestClip::kFrameMs, 5000);
        worstMs = std::max(worstMs, took.elapsed());
        QCOMPARE(ShownFrame::of(*m_view, 0), 49);
    }
    qInfo("frame back to the end of a 50-frame group at 1080p: %lld ms at worst of 3", worstMs);
    QVERIFY2(worstMs < 1000, qPrintable(QStringLiteral("%1 ms").arg(worstMs)));
}

void TestVideoPlayback::frameBackNotOfferedForGeneratedPicture()
{
    auto nvr = std::make_shared<SimulatedNvr>(SimulatedNvr::WithVideo, afterEveryTestedDay);
    SourceRecordMgr::of(m_view.get())->setRecordSource(nvr);
    const PlayItem item = nvr->playItem("nvr1/ch02", kTen);
    QCOMPARE(item.kind, PlayItem::Generated);
    PlayGrid *grid = PlayGrid::of(m_view.get());
    grid->openChannel(0, "nvr1/ch02");
    playFrom(*m_view, std::max(kTen, item.start).addSecs(5));
    QTRY_VERIFY(!grid->wndFrame(0).isNull());
    grid->frameBack();
    QVERIFY(grid->isWndPaused(0));
    QCOMPARE(grid->wndMessage(0), QStringLiteral("Frame back is not offered for this source"));
    QTRY_VERIFY(grid->wndVideo(0)->isSettled());
    // Paused on its own frame: the clock is that frame's.
    QCOMPARE(grid->wndPlayTimeMs(0), grid->wndFrameMs(0));
    // The next command has its own say.
    command(*m_view, ZEL::PlayForward);
    QVERIFY(grid->wndMessage(0).isEmpty());
}

void TestVideoPlayback::playAfterStepsGoesOnFromTheFrameShown_data()
{
    QTest::addColumn<int>("steps");
    QTest::newRow("one step") << 1;
    QTest::newRow("across a key frame") << 4;
}

void TestVideoPlayback::playAfterStepsGoesOnFromTheFrameShown()
{
    QFETCH(int, steps);
    addClip("a", "long.mp4", kTen, 256);
    search();
    playFrom(*m_view, kTen.addMSecs(13 * TestClip::kFrameMs));
    command(*m_view, ZEL::PlayPause);
    QTRY_COMPARE(ShownFrame::of(*m_view, 0), 13);
    for (int step = 1; step <= steps; ++step) {
        command(*m_view, ZEL::PlayNextFrame);
        QTRY_COMPARE(ShownFrame::of(*m_view, 0), 13 + step);
    }
    const qint64 shownMs = kTen.toMSecsSinceEpoch() + (13 + steps) * TestClip::kFrameMs;
    QElapsedTimer real;
    real.start();
    command(*m_view, ZEL::PlayForward);
    QTRY_VERIFY(PlayGrid::of(m_view.get())->wndPlayTimeMs(0) > shownMs);
    // From the frame on screen at the pace of the clock: never ahead of real time (less a
    // frame's rounding), nor far behind it.
    const qint64 advanced = PlayGrid::of(m_view.get())->wndPlayTimeMs(0) - shownMs;
    const qint64 elapsed = real.elapsed();
    QVERIFY2(advanced <= elapsed + TestClip::kFrameMs,
             qPrintable(QStringLiteral("%1 ms on after %2 ms").arg(advanced).arg(elapsed)));
    QTRY_VERIFY(PlayGrid::of(m_view.get())->wndPlayTimeMs(0) >= shownMs + 400);
    const qint64 later = PlayGrid::of(m_view.get())->wndPlayTimeMs(0) - shownMs;
    QVERIFY2(later <= real.elapsed() + TestClip::kFrameMs,
             qPrintable(QStringLiteral("%1 ms on after %2 ms").arg(later).arg(real.elapsed())));
}

void TestVideoPlayback::clipChangeKeepsThePipeline_data()
{
    QTest::addColumn<int>("frame");
    QTest::newRow("first") << 0;
    QTest::newRow("between key frames") << 5;
    QTest::newRow("after a key frame") << 20;
}

void TestVideoPlayback::clipChangeKeepsThePipeline()
{
    QFETCH(int, frame);
    // The second recording's file shows frames 100 to 131.
    addClip("a", "long.mp4", kTen, 256);
    addClip("a", "second.mp4", kTen.addSecs(60), 32);
    search();
    playFrom(*m_view, kTen.addMSecs(13 * TestClip::kFrameMs));
    command(*m_view, ZEL::PlayPause);
    QTRY_COMPARE(ShownFrame::of(*m_view, 0), 13);
    const VideoPlayer *video = PlayGrid::of(m_view.get())->wndVideo(0);
    QTRY_VERIFY(video->isSettled());
    const quint64 decoded = video->counters().decoded;

    const QDateTime at = kTen.addSecs(60).addMSecs(frame * TestClip::kFrameMs + 15);
    playFrom(*m_view, at);
    command(*m_view, ZEL::PlayPause);
    QTRY_COMPARE(ShownFrame::of(*m_view, 0), 100 + frame);
    QCOMPARE(PlayGrid::of(m_view.get())->wndVideo(0), video);
    QCOMPARE(PlayGrid::of(m_view.get())->wndPlayTimeMs(0), at.toMSecsSinceEpoch());
    QTRY_VERIFY(video->isSettled());
    // One preroll, at the frame asked for: none at the file's start before it.
    QCOMPARE(video->counters().decoded, decoded + 1);

    // Back into the first file, and playing on from there.
    playFrom(*m_view, kTen.addMSecs(40 * TestClip::kFrameMs));
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 42);
    QCOMPARE(PlayGrid::of(m_view.get())->wndVideo(0), video);
    QVERIFY(PlayGrid::of(m_view.get())->wndMessage(0).isEmpty());
}

void TestVideoPlayback::memoryStaysFlatOverClipChanges()
{
#ifdef ZEL_SANITIZED
    // A sanitizer's own bookkeeping grows with every allocation: it would be measured instead.
    QSKIP("resident memory is not measured in sanitized builds");
#endif
    // Four windows jump between two short files, back and forth.
    const QByteArray keys[] = {"a", "b", "c", "d"};
    for (const QByteArray &key : keys) {
        addClip(key, "short.mp4", kTen, 32);
        addClip(key, "second.mp4", kTen.addSecs(10), 32);
    }
    search();
    // The least of five settled readings each: a reading taken as the allocator holds a
    // passing peak is no growth.
    qint64 afterFive = std::numeric_limits<qint64>::max();
    qint64 afterFifty = std::numeric_limits<qint64>::max();
    for (int change = 1; change <= 50; ++change) {
        const bool second = change % 2;
        const QDateTime at = (second ? kTen.addSecs(10) : kTen).addMSecs((change % 20) * TestClip::kFrameMs);
        for (int wnd = 0; wnd < 4; ++wnd) {
            m_view->setSelectedWndIndex(wnd);
            playFrom(*m_view, at);
            command(*m_view, ZEL::PlayPause);
        }
        for (int wnd = 0; wnd < 4; ++wnd) {
            QTRY_VERIFY(PlayGrid::of(m_view.get())->wndVideo(wnd)
                        && PlayGrid::of(m_view.get())->wndVideo(wnd)->isSettled()
                        && !PlayGrid::of(m_view.get())->wndFrame(wnd).isNull());
            QCOMPARE(PlayGrid::of(m_view.get())->wndPlayTimeMs(wnd), at.toMSecsSinceEpoch());
        }
        if ((change >= 5 && change < 10) || change > 45) {
            PipelineReaper::drain();
            qint64 &reading = change < 10 ? afterFive : afterFifty;
            reading = std::min(reading, residentKiB());
        }
    }
    // The last change went into the first file.
    QCOMPARE(ShownFrame::of(*m_view, 0), 50 % 20);
    QVERIFY2(afterFifty <= afterFive + afterFive / 10,
             qPrintable(QStringLiteral("%1 KiB after 5 changes, %2 KiB after 50").arg(afterFive).arg(afterFifty)));
}

void TestVideoPlayback::fileCutShortSaysWhy_data()
{
    QTest::addColumn<bool>("nextRecording");
    QTest::newRow("the day's last recording") << false;
    QTest::newRow("a recording follows") << true;
}

void TestVideoPlayback::fileCutShortSaysWhy()
{
    QFETCH(bool, nextRecording);
    // Indexed at 256 frames, the file holds 32: it was cut short since.
    addClip("a", "short.mp4", kTen, 256);
    if (nextRecording)
        addClip("a", "second.mp4", kTen.addSecs(20), 32);
    search();
    playFrom(*m_view, kTen);
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 0);
    // Past the file's end, inside its recording.
    playFrom(*m_view, kTen.addMSecs(100 * TestClip::kFrameMs));
    if (nextRecording) {
        QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(*m_view, 0) >= 100, 8000);
        QVERIFY(!PlayGrid::of(m_view.get())->isWndPaused(0));
        QVERIFY(PlayGrid::of(m_view.get())->wndMessage(0).isEmpty());
        return;
    }
    QTRY_VERIFY(!PlayGrid::of(m_view.get())->wndMessage(0).isEmpty());
    QVERIFY2(PlayGrid::of(m_view.get())->wndMessage(0).contains(QStringLiteral("10:00:04")),
             qPrintable(PlayGrid::of(m_view.get())->wndMessage(0)));
    QVERIFY(PlayGrid::of(m_view.get())->isWndPaused(0));
}

void TestVideoPlayback::pauseKeepsTheFrameStopClearsIt()
{
    addClip("a", "long.mp4", kTen, 256);
    addClip("b", "long.mp4", kTen, 256);
    search();
    playFrom(*m_view, kTen);
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 5);
    command(*m_view, ZEL::PlayPause);
    const int playing = ShownFrame::of(*m_view, 0);
    QTRY_VERIFY(PlayGrid::of(m_view.get())->wndVideo(0)->isSettled());
    // The pause shows the frame the pipeline stopped at: the next one or the one after, as
    // the GUI thread may not have taken the last one played.
    const int kept = ShownFrame::of(*m_view, 0);
    QVERIFY2(kept >= playing && kept <= playing + 2, qPrintable(QStringLiteral("%1 then %2").arg(playing).arg(kept)));
    const qint64 keptMs = PlayGrid::of(m_view.get())->wndPlayTimeMs(0);

    // Real time passes while another window plays a second of video.
    m_view->setSelectedWndIndex(1);
    playFrom(*m_view, kTen);
    QTRY_VERIFY(ShownFrame::of(*m_view, 1) >= 25);
    QCOMPARE(ShownFrame::of(*m_view, 0), kept);
    QCOMPARE(PlayGrid::of(m_view.get())->wndPlayTimeMs(0), keptMs);

    m_view->setSelectedWndIndex(0);
    command(*m_view, ZEL::PlayStop);
    QVERIFY(!info(*m_view, 0)->playing);
    QVERIFY(PlayGrid::of(m_view.get())->wndFrame(0).isNull());
    // The idle picture: the window's plain background where the picture was.
    const QImage picture = m_view->grab().toImage();
    QCOMPARE(picture.pixel(160, 200), qRgb(32, 34, 38));
    // Window 1 plays on.
    const int other = ShownFrame::of(*m_view, 1);
    QTRY_VERIFY(ShownFrame::of(*m_view, 1) > other);
}

void TestVideoPlayback::speedsMoveTheClock_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("factor");
    QTest::newRow("1/4x") << int(ZEL::PlaySpeed1_4) << 0.25;
    QTest::newRow("1/2x") << int(ZEL::PlaySpeed1_2) << 0.5;
    QTest::newRow("1x") << int(ZEL::PlaySpeed1) << 1.0;
    QTest::newRow("2x") << int(ZEL::PlaySpeed2) << 2.0;
    QTest::newRow("4x, key frames") << int(ZEL::PlaySpeed4) << 4.0;
    QTest::newRow("8x, key frames") << int(ZEL::PlaySpeed8) << 8.0;
}

void TestVideoPlayback::speedsMoveTheClock()
{
    QFETCH(int, speed);
    QFETCH(double, factor);
    addClip("a", "long.mp4", kTen, 256);
    search();
    playFrom(*m_view, kTen);
    setSpeed(*m_view, speed);
    QVERIFY(PlayGrid::of(m_view.get())->wndVideo(0));
    QTRY_VERIFY(!PlayGrid::of(m_view.get())->wndVideo(0)->isSeeking() && !PlayGrid::of(m_view.get())->wndFrame(0).isNull());
    QElapsedTimer real;
    real.start();
    const qint64 from = PlayGrid::of(m_view.get())->wndPlayTimeMs(0);
    // About one and a half seconds of real time, whatever the speed.
    const qint64 span = std::min<qint64>(qint64(1500 * factor), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(PlayGrid::of(m_view.get())->wndPlayTimeMs(0) >= from + span, 10000);
    const double measured = double(PlayGrid::of(m_view.get())->wndPlayTimeMs(0) - from) / double(real.elapsed());
    QVERIFY2(qAbs(measured / factor - 1.0) < 0.2,
             qPrintable(QStringLiteral("%1x measured for %2x").arg(measured).arg(factor)));
    // The picture on screen is the frame of the clock.
    command(*m_view, ZEL::PlayPause);
    QTRY_VERIFY(!PlayGrid::of(m_view.get())->wndVideo(0)->isSeeking());
    QTRY_COMPARE(qint64(ShownFrame::of(*m_view, 0)),
                 (PlayGrid::of(m_view.get())->wndPlayTimeMs(0) - kTen.toMSecsSinceEpoch()) / TestClip::kFrameMs);
}

void TestVideoPlayback::windowsInStepStayTogether()
{
    // Channel b records from three seconds later; the same clip shows its own time.
    addClip("a", "long.mp4", kTen, 256);
    addClip("b", "long.mp4", kTen.addSecs(3), 256);
    search();
    m_view->syncControl = true;
    playFrom(*m_view, kTen.addMSecs(200));
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 0);
    QVERIFY(PlayGrid::of(m_view.get())->wndFrame(1).isNull()); // no recording yet: it waits for the others
    QVERIFY(info(*m_view, 1)->playing);
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(*m_view, 1) >= 10, 8000);
    for (int sample = 0; sample < 5; ++sample) {
        const QImage picture = m_view->grab().toImage();
        const int a = TestClip::readFrame(picture, ShownFrame::pictureRect(*m_view, 0));
        const int b = TestClip::readFrame(picture, ShownFrame::pictureRect(*m_view, 1));
        QVERIFY(a >= 0 && b >= 0);
        // Frame a of channel a and frame b of channel b show wall times 3 s apart.
        const qint64 wallA = a * TestClip::kFrameMs;
        const qint64 wallB = 3000 + b * TestClip::kFrameMs;
        QVERIFY2(qAbs(wallA - wallB) <= TestClip::kFrameMs,
                 qPrintable(QStringLiteral("a at %1 ms, b at %2 ms").arg(wallA).arg(wallB)));
        const qint64 now = PlayGrid::of(m_view.get())->wndPlayTimeMs(0);
        QTRY_VERIFY(PlayGrid::of(m_view.get())->wndPlayTimeMs(0) >= now + 200);
    }
    // A speed change keeps them in step.
    setSpeed(*m_view, ZEL::PlaySpeed2);
    const qint64 before = PlayGrid::of(m_view.get())->wndPlayTimeMs(0);
    QTRY_VERIFY(PlayGrid::of(m_view.get())->wndPlayTimeMs(0) > before + 1000);
    const QImage picture = m_view->grab().toImage();
    const int a = TestClip::readFrame(picture, ShownFrame::pictureRect(*m_view, 0));
    const int b = TestClip::readFrame(picture, ShownFrame::pictureRect(*m_view, 1));
    // At 2x a frame is on screen for half the time: one frame either way, in real time.
    QVERIFY2(qAbs(a * TestClip::kFrameMs - (3000 + b * TestClip::kFrameMs)) <= 2 * TestClip::kFrameMs,
             qPrintable(QStringLiteral("a %1, b %2").arg(a).arg(b)));
}

void TestVideoPlayback::nextRecordingFollowsLastOnePauses()
{
    // Two short recordings with a gap; the second shows frames 100 to 131.
    addClip("a", "short.mp4", kTen, 32);
    addClip("a", "second.mp4", kTen.addSecs(3), 32);
    search();
    playFrom(*m_view, kTen.addMSecs(20 * TestClip::kFrameMs));
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 20);
    // The gap is skipped: the clock jumps to the next recording.
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(*m_view, 0) >= 100, 8000);
    QVERIFY(PlayGrid::of(m_view.get())->wndPlayTimeMs(0) >= kTen.addSecs(3).toMSecsSinceEpoch());
    // After the day's last recording the window rests on its last frame.
    QTRY_COMPARE_WITH_TIMEOUT(ShownFrame::of(*m_view, 0), 131, 8000);
    QTRY_COMPARE(PlayGrid::of(m_view.get())->wndPlayTimeMs(0), kTen.addSecs(3).toMSecsSinceEpoch() + 31 * TestClip::kFrameMs);
    QVERIFY(info(*m_view, 0)->playing);
    QVERIFY(PlayGrid::of(m_view.get())->wndMessage(0).isEmpty());
}

void TestVideoPlayback::touchingRecordingFollowsWithoutAPause_data()
{
    QTest::addColumn<bool>("inStep");
    QTest::newRow("alone") << false;
    QTest::newRow("in step") << true;
}

void TestVideoPlayback::touchingRecordingFollowsWithoutAPause()
{
    QFETCH(bool, inStep);
    // The second recording begins where the first ends; it shows frames 100 to 131.
    addClip("a", "short.mp4", kTen, 32);
    addClip("a", "second.mp4", kTen.addMSecs(32 * TestClip::kFrameMs), 32);
    search();
    m_view->syncControl = inStep;
    playFrom(*m_view, kTen.addMSecs(10 * TestClip::kFrameMs));
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 10);
    // Started ahead, before the first one ends.
    QTRY_VERIFY(PlayGrid::of(m_view.get())->wndNextVideo(0));
    QVERIFY(ShownFrame::of(*m_view, 0) < 31);
    // The window never goes without a picture, and the clock runs on through the boundary.
    QElapsedTimer waited;
    waited.start();
    while (ShownFrame::of(*m_view, 0) < 100 && waited.elapsed() < 8000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QVERIFY(!PlayGrid::of(m_view.get())->wndFrame(0).isNull());
    }
    QVERIFY(ShownFrame::of(*m_view, 0) >= 100);
    QVERIFY(PlayGrid::of(m_view.get())->wndMessage(0).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ShownFrame::of(*m_view, 0), 131, 8000);
}

void TestVideoPlayback::failures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("missingElement");
    QTest::addColumn<bool>("failsWithMessage");
    QTest::newRow("missing element") << "short.mp4" << "videoscale" << true;
    QTest::newRow("corrupt clip") << "corrupt.mp4" << QString() << true;
    QTest::newRow("no such file") << "absent.mp4" << QString() << true;
    // A recording of ten seconds whose file holds 32 frames: it ends early, and says so.
    QTest::newRow("clip shorter than its recording") << "short.mp4" << QString() << false;
}

void TestVideoPlayback::failures()
{
    QFETCH(QString, file);
    QFETCH(QString, missingElement);
    QFETCH(bool, failsWithMessage);
    addClip("good", "long.mp4", kTen, 256);
    m_source->add("bad", clip(file), kTen, kTen.addSecs(10));
    m_channels.push_back({"bad", QStringLiteral("bad"), QStringLiteral("Clips"), 2});
    search();
    playFrom(*m_view, kTen);
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 0);

    GstPluginFeature *removed = nullptr;
    if (!missingElement.isEmpty()) {
        removed = gst_registry_lookup_feature(gst_registry_get(), qPrintable(missingElement));
        QVERIFY(removed);
        gst_registry_remove_feature(gst_registry_get(), removed);
    }
    m_view->setSelectedWndIndex(1);
    playFrom(*m_view, kTen);
    if (removed) {
        gst_registry_add_feature(gst_registry_get(), removed);
        gst_object_unref(removed);
    }

    if (failsWithMessage) {
        QTRY_VERIFY(!PlayGrid::of(m_view.get())->wndMessage(1).isEmpty());
        QVERIFY(!info(*m_view, 1)->playing);
        if (!missingElement.isEmpty())
            QVERIFY2(PlayGrid::of(m_view.get())->wndMessage(1).contains(missingElement), qPrintable(PlayGrid::of(m_view.get())->wndMessage(1)));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(ShownFrame::of(*m_view, 1), 31, 8000);
        // It rests there: the clock does not run on into the part the file lacks.
        const qint64 end = kTen.toMSecsSinceEpoch() + 31 * TestClip::kFrameMs;
        QTRY_COMPARE(PlayGrid::of(m_view.get())->wndPlayTimeMs(1), end);
        QTRY_VERIFY(PlayGrid::of(m_view.get())->wndMessage(1).contains(QStringLiteral("10:00:01")));
        QVERIFY(PlayGrid::of(m_view.get())->isWndPaused(1));
    }
    // The other window goes on playing.
    const int good = ShownFrame::of(*m_view, 0);
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) > good);
    QVERIFY(PlayGrid::of(m_view.get())->wndMessage(0).isEmpty());
}

void TestVideoPlayback::windowClosedWhilePipelineStarts()
{
    addClip("a", "long.mp4", kTen, 256);
    addClip("b", "long.mp4", kTen, 256);
    search();
    for (int i = 0; i < 10; ++i) {
        playFrom(*m_view, kTen.addMSecs(i * 333));
        // Another camera in the window, its pipeline still prerolling.
        PlayGrid::of(m_view.get())->openChannel(0, i % 2 ? "a" : "b");
        QCoreApplication::processEvents();
    }
    playFrom(*m_view, kTen);
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 0);
    // The whole view goes while its windows start.
    m_view->syncControl = true;
    playFrom(*m_view, kTen.addSecs(2));
    m_view.reset();
    QCoreApplication::processEvents();
}

void TestVideoPlayback::searchOfAnotherDayStopsWindows()
{
    addClip("a", "long.mp4", kTen, 256);
    search();
    playFrom(*m_view, kTen);
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 0);
    SourceRecordMgr *mgr = SourceRecordMgr::of(m_view.get());
    const QDateTime nextDay = kTen.date().addDays(1).startOfDay();
    QVERIFY(mgr->searchNvrRecord(&nextDay, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    notify(*m_view, ZEL::NotifyRecordsChanged, nullptr);
    QVERIFY(!info(*m_view, 0)->playing);
    QVERIFY(PlayGrid::of(m_view.get())->wndFrame(0).isNull());
    QCOMPARE(PlayGrid::of(m_view.get())->wndPlayTimeMs(0), nextDay.toMSecsSinceEpoch());
}

void TestVideoPlayback::simulatedNvrPlaysMovingVideo()
{
    auto nvr = std::make_shared<SimulatedNvr>(SimulatedNvr::WithVideo, afterEveryTestedDay);
    SourceRecordMgr::of(m_view.get())->setRecordSource(nvr);
    const QByteArray key = "nvr1/ch02";
    // A time the simulated day has video for.
    const PlayItem item = nvr->playItem(key, kTen);
    QVERIFY(!item.isNull());
    QCOMPARE(item.kind, PlayItem::Generated);
    const QDateTime at = std::max(kTen, item.start).addSecs(5);
    PlayGrid::of(m_view.get())->openChannel(0, key);
    playFrom(*m_view, at);
    command(*m_view, ZEL::PlayPause);
    QTRY_VERIFY(!PlayGrid::of(m_view.get())->wndFrame(0).isNull());
    const QImage first = PlayGrid::of(m_view.get())->wndFrame(0);
    const qint64 firstMs = PlayGrid::of(m_view.get())->wndPlayTimeMs(0);
    QCOMPARE(firstMs, at.toMSecsSinceEpoch());
    command(*m_view, ZEL::PlayForward);
    QTRY_VERIFY(PlayGrid::of(m_view.get())->wndPlayTimeMs(0) >= firstMs + 1000);
    QVERIFY(PlayGrid::of(m_view.get())->wndFrame(0) != first);
    // Another channel has a background of its own (the left edge, clear of the ball).
    const QPoint edge(4, first.height() / 2);
    const QRgb background = first.pixel(edge);
    PlayGrid::of(m_view.get())->openChannel(1, "nvr2/ch05");
    m_view->setSelectedWndIndex(1);
    playFrom(*m_view, at);
    QTRY_VERIFY(!PlayGrid::of(m_view.get())->wndFrame(1).isNull());
    const PlayItem other = nvr->playItem("nvr2/ch05", at);
    if (!other.isNull() && other.pattern != item.pattern)
        QVERIFY(PlayGrid::of(m_view.get())->wndFrame(1).pixel(edge) != background);
}

QTEST_MAIN(TestVideoPlayback)
#include "tst_videoplayback.moc"
