#include "gststartup.h"
#include "onvifreplaybranch.h"
#include "onvifreplayserver.h"
#include "playgrid.h"
#include "playview.h"
#include "playviewnotify.h"
#include "recordmgr.h"
#include "recordsource.h"
#include "replayplayer.h"
#include "shownframe.h"
#include "sourcerecordmgr.h"
#include "testclip.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gst/rtsp/gstrtspmessage.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The recorder's clock runs this far ahead of ours.
const qint64 kClockOffsetMs = 7000;
// The recording, on the recorder's clock: clip "first" with frames 0..199, a gap of three
// seconds, clip "second" with frames 200..249.
const qint64 kFirstStartMs = QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
const int kFirstFrames = 200;
const qint64 kGapMs = 3000;
const qint64 kSecondStartMs = kFirstStartMs + kFirstFrames * TestClip::kFrameMs + kGapMs;
const int kSecondFrames = 50;
const int kWidth = 320;
const int kHeight = 176;
// A busy recording an hour later, one clip of frames 0..249 with grain: a few frames of it
// fill the queue the recorder keeps ahead of the stream.
const qint64 kBusyStartMs = kFirstStartMs + 3600 * 1000;
const int kBusyFrames = 250;

// The recorder's wall time of frame n, and ours.
qint64 nvrWallOf(int n)
{
    return n < kFirstFrames ? kFirstStartMs + n * TestClip::kFrameMs
                            : kSecondStartMs + (n - kFirstFrames) * TestClip::kFrameMs;
}

qint64 wallOf(int n)
{
    return nvrWallOf(n) - kClockOffsetMs;
}

// What a pipeline has shown: every frame taken, with the real time it was taken at.
struct Watcher
{
    struct Shown
    {
        int frame = -1;
        qint64 wallMs = 0;
        qint64 atMs = 0;
    };

    explicit Watcher(ReplayPlayer *pipeline)
        : video(pipeline)
    {
        clock.start();
        QObject::connect(pipeline, &ReplayPlayer::frameReady, pipeline, [this] { take(); });
    }

    void take()
    {
        ReplayPlayer::Frame frame;
        while (video->takeFrame(&frame)) {
            shown.push_back({TestClip::readFrame(frame.image, frame.image.rect()), frame.wallMs,
                             clock.elapsed()});
        }
    }

    int last() const { return shown.empty() ? -1 : shown.back().frame; }

    ReplayPlayer *video;
    QElapsedTimer clock;
    std::vector<Shown> shown;
};

// One channel whose recordings are replays of the test NVR, as an ONVIF source offers them.
struct ReplaySource : RecordSource
{
    explicit ReplaySource(std::vector<PlayItem> replays)
        : items(std::move(replays))
    {
    }

    // A second camera, "rec-cam2", with recordings of its own.
    ReplaySource(std::vector<PlayItem> replays, std::vector<PlayItem> secondCamera)
        : items(std::move(replays))
        , secondItems(std::move(secondCamera))
    {
    }

    const std::vector<PlayItem> &of(const QByteArray &key) const
    {
        return key == "rec-cam2" ? secondItems : items;
    }

    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel, const QDateTime &,
                                                 __enumVxRecordMode) override
    {
        std::vector<VxRecordElementParam> spans;
        for (const PlayItem &item : of(channel.key))
            spans.push_back(VxRecordElementParam(QString::fromLatin1(channel.key), item.start, item.stop, 2, 0));
        return spans;
    }

    PlayItem playItem(const QByteArray &key, const QDateTime &time) override
    {
        for (const PlayItem &item : of(key)) {
            if (time < item.stop)
                return item;
        }
        return PlayItem();
    }

    // The recording that holds the time, else the last one to start before it.
    PlayItem previousPlayItem(const QByteArray &key, const QDateTime &time) override
    {
        PlayItem before;
        for (const PlayItem &item : of(key)) {
            if (item.start <= time)
                before = item;
        }
        return before;
    }

    std::vector<PlayItem> items;
    std::vector<PlayItem> secondItems;
};

// A bare ONVIF replay client: what an export asks for, "Rate-Control: no" among it.
gboolean requireReplay(GstElement *, GstRTSPMessage *message, gpointer)
{
    GstRTSPMethod method = GST_RTSP_INVALID;
    if (gst_rtsp_message_get_type(message) == GST_RTSP_MESSAGE_REQUEST)
        gst_rtsp_message_parse_request(message, &method, nullptr, nullptr);
    if (method == GST_RTSP_SETUP || method == GST_RTSP_PLAY)
        gst_rtsp_message_add_header(message, GST_RTSP_HDR_REQUIRE, "onvif-replay");
    return TRUE;
}

void linkToSink(GstElement *, GstPad *pad, gpointer sink)
{
    GstPad *sinkPad = gst_element_get_static_pad(GST_ELEMENT(sink), "sink");
    if (!gst_pad_is_linked(sinkPad))
        gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

} // namespace

class TestOnvifReplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void playFromTimeShowsThatFrame_data();
    void playFromTimeShowsThatFrame();
    void speedsAdvanceTheRecordersClock_data();
    void speedsAdvanceTheRecordersClock();
    void pauseKeepsTheFrameResumeGoesOn();
    void nextFrameWhilePaused();
    void clipsPlayInOrderGapSkipped();
    void endOfRecordingKeepsLastFrame();
    void droppedReplayResumesFromFrameShown_data();
    void droppedReplayResumesFromFrameShown();
    void replayEndsOnlyWhereTheRecorderSays_data();
    void replayEndsOnlyWhereTheRecorderSays();
    void endShortOfTheRecordingIsADroppedReplay_data();
    void endShortOfTheRecordingIsADroppedReplay();
    void recorderGoneFailsAfterRetries();
    void unreachableRecorderFails();
    void firstConnectionRefusedIsRetried();
    void unlinkableBranchNamesWhatFailed();
    void loginToTheRecorder_data();
    void loginToTheRecorder();
    void playViewWindowShowsTheRecordersTime();
    void playViewPlaysThroughAClosedPlayRange();
    void camerasInStepShowOneTime_data();
    void camerasInStepShowOneTime();
    void withoutRateControlTheRecorderSendsAtOnce();
    void playFromTimeIntoABusyRecording();
    void twoBusyCamerasPlayAtOnce();
    void backwardsFramesComeInDescendingOrder_data();
    void backwardsFramesComeInDescendingOrder();
    void playViewBackwardsIntoTheRecordingBefore_data();
    void playViewBackwardsIntoTheRecordingBefore();
    void playViewSaysAnNvrWithoutReversePlaybackDoesNot();
    void camerasInStepBackwardsShowOneTime();
    void nvrWithoutReversePlaybackRefusesANegativeScale();

private:
    // A play view showing the channel of these recordings in its first window.
    void openView(PlayView &view, const std::vector<PlayItem> &items);
    TestNvrRecording busyRecording(const QString &token) const;
    PlayItem busyItem(const QString &uri) const;
    PlayItem item(const QString &uri) const;
    std::unique_ptr<ReplayPlayer> open(int frame, qint64 intoFrameMs = 0);

    QTemporaryDir m_dir;
    TestNvrRecording m_recording;
    std::unique_ptr<OnvifReplayServer> m_server;
    QString m_uri;
};

void TestOnvifReplay::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    const QString first = m_dir.filePath("first.mp4");
    const QString second = m_dir.filePath("second.mp4");
    QCOMPARE(TestClip::write(first, kFirstFrames, kWidth, kHeight), QString());
    QCOMPARE(TestClip::write(second, kSecondFrames, kWidth, kHeight, kFirstFrames), QString());
    m_recording.token = QStringLiteral("rec-cam1");
    m_recording.sourceName = QStringLiteral("Camera 1");
    m_recording.clips = {
        {first, kFirstStartMs, kFirstStartMs + kFirstFrames * TestClip::kFrameMs},
        {second, kSecondStartMs, kSecondStartMs + kSecondFrames * TestClip::kFrameMs}};
    QCOMPARE(TestClip::write(m_dir.filePath("busy.mp4"), kBusyFrames, kWidth, kHeight, 0, true),
             QString());
    m_server.reset(new OnvifReplayServer);
    QVERIFY2(m_server->start(&error), qPrintable(error));
    m_uri = m_server->addRecording(m_recording);
    QCOMPARE(m_uri, QStringLiteral("rtsp://127.0.0.1:%1/replay/rec-cam1").arg(m_server->port()));
}

void TestOnvifReplay::cleanupTestCase()
{
    m_server.reset();
}

PlayItem TestOnvifReplay::item(const QString &uri) const
{
    PlayItem item;
    item.kind = PlayItem::Replay;
    item.uri = uri;
    item.start = QDateTime::fromMSecsSinceEpoch(wallOf(0));
    item.stop = QDateTime::fromMSecsSinceEpoch(wallOf(kFirstFrames + kSecondFrames - 1)
                                               + TestClip::kFrameMs);
    item.clockOffsetMs = kClockOffsetMs;
    return item;
}

TestNvrRecording TestOnvifReplay::busyRecording(const QString &token) const
{
    TestNvrRecording busy;
    busy.token = token;
    busy.sourceName = token;
    busy.clips = {{m_dir.filePath("busy.mp4"), kBusyStartMs,
                   kBusyStartMs + kBusyFrames * TestClip::kFrameMs}};
    return busy;
}

PlayItem TestOnvifReplay::busyItem(const QString &uri) const
{
    PlayItem busy = item(uri);
    busy.start = QDateTime::fromMSecsSinceEpoch(kBusyStartMs - kClockOffsetMs);
    busy.stop = QDateTime::fromMSecsSinceEpoch(kBusyStartMs - kClockOffsetMs
                                               + kBusyFrames * TestClip::kFrameMs);
    return busy;
}

std::unique_ptr<ReplayPlayer> TestOnvifReplay::open(int frame, qint64 intoFrameMs)
{
    std::unique_ptr<ReplayPlayer> video(new ReplayPlayer(item(m_uri), wallOf(frame) + intoFrameMs));
    video->setTargetSize(QSize(kWidth, kHeight));
    return video;
}

void TestOnvifReplay::playFromTimeShowsThatFrame_data()
{
    QTest::addColumn<int>("frame");
    QTest::addColumn<qint64>("intoFrameMs");
    QTest::newRow("first") << 0 << qint64(0);
    QTest::newRow("between key frames, after B-frames") << 13 << qint64(0);
    QTest::newRow("inside a frame's time") << 37 << qint64(25);
    QTest::newRow("key frame") << 48 << qint64(0);
    QTest::newRow("second clip") << 210 << qint64(10);
}

void TestOnvifReplay::playFromTimeShowsThatFrame()
{
    QFETCH(int, frame);
    QFETCH(qint64, intoFrameMs);
    const int playsBefore = m_server->playRequests();
    std::unique_ptr<ReplayPlayer> video = open(frame, intoFrameMs);
    Watcher watcher(video.get());
    QTRY_VERIFY_WITH_TIMEOUT(video->isSettled(), 10000);
    QVERIFY2(!video->hasFailed(), qPrintable(video->errorString()));
    QCOMPARE(int(watcher.shown.size()), 1);
    QCOMPARE(watcher.shown.front().frame, frame);
    // The recorder's timestamp, on our clock.
    QCOMPARE(watcher.shown.front().wallMs, wallOf(frame));
    // The recorder answers SETUP and PLAY only where they ask for ONVIF replay.
    QVERIFY(m_server->playRequests() > playsBefore);
    QCOMPARE(m_server->refusedRequests(), 0);
}

void TestOnvifReplay::speedsAdvanceTheRecordersClock_data()
{
    QTest::addColumn<double>("rate");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("2x") << 2.0;
    QTest::newRow("4x, key frames only") << 4.0;
}

void TestOnvifReplay::speedsAdvanceTheRecordersClock()
{
    QFETCH(double, rate);
    std::unique_ptr<ReplayPlayer> video = open(0);
    Watcher watcher(video.get());
    video->play(-1, wallOf(0), rate);
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.shown.empty(), 10000);
    const qint64 firstMs = watcher.shown.front().atMs;
    // A second and a half of real time, or up to frame 150, within the first clip.
    QTRY_VERIFY_WITH_TIMEOUT(watcher.shown.back().atMs - firstMs >= 1500 || watcher.last() >= 150, 10000);
    // The recorder's clock against real time: the slope over the frames shown, leaving out
    // the first 300 ms, where frames held up by the start come in a burst.
    double n = 0, sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (const Watcher::Shown &shown : watcher.shown) {
        if (shown.atMs < firstMs + 300 || shown.frame >= 200)
            continue;
        const double x = double(shown.atMs - firstMs);
        const double y = double(shown.wallMs - watcher.shown.front().wallMs);
        n += 1;
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
    }
    QVERIFY2(n >= 3, qPrintable(QStringLiteral("%1 frames to measure").arg(n)));
    const double measured = (n * sumXY - sumX * sumY) / (n * sumXX - sumX * sumX);
    QVERIFY2(measured > rate * 0.75 && measured < rate * 1.25,
             qPrintable(QStringLiteral("%1x measured at %2x").arg(rate).arg(measured)));
    // Every frame's picture belongs to its timestamp.
    for (const Watcher::Shown &shown : watcher.shown)
        QCOMPARE(shown.wallMs, wallOf(shown.frame));
    if (rate > 2.0) {
        for (const Watcher::Shown &shown : watcher.shown)
            QCOMPARE(shown.frame % 16, 0);
    }
}

void TestOnvifReplay::pauseKeepsTheFrameResumeGoesOn()
{
    std::unique_ptr<ReplayPlayer> video = open(10);
    Watcher watcher(video.get());
    video->play(-1, wallOf(10), 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.last() >= 30, 10000);
    video->pause();
    watcher.take();
    const int paused = watcher.last();
    const size_t count = watcher.shown.size();
    // Paused for as long as the replay ran: nothing newer reaches the window.
    const qint64 pausedAt = watcher.clock.elapsed();
    QTRY_VERIFY(watcher.clock.elapsed() - pausedAt > 800);
    QVERIFY(video->isSettled());
    QCOMPARE(watcher.shown.size(), count);
    QCOMPARE(watcher.last(), paused);

    video->play(-1, wallOf(paused), 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.last() >= paused + 10, 10000);
    // Resumed just after the frame on screen (the window takes the newest frame when it
    // gets to it, so one may be passed over).
    QVERIFY2(watcher.shown[count].frame > paused && watcher.shown[count].frame <= paused + 2,
             qPrintable(QStringLiteral("%1 after %2").arg(watcher.shown[count].frame).arg(paused)));
    for (size_t i = count + 1; i < watcher.shown.size(); ++i)
        QVERIFY(watcher.shown[i].frame > watcher.shown[i - 1].frame);
}

void TestOnvifReplay::nextFrameWhilePaused()
{
    std::unique_ptr<ReplayPlayer> video = open(20);
    Watcher watcher(video.get());
    QTRY_VERIFY_WITH_TIMEOUT(video->isSettled(), 10000);
    QCOMPARE(watcher.last(), 20);
    for (int next = 21; next <= 24; ++next) {
        video->step();
        QVERIFY(!video->isSettled());
        QTRY_VERIFY_WITH_TIMEOUT(video->isSettled(), 10000);
        QCOMPARE(watcher.last(), next);
        QCOMPARE(watcher.shown.back().wallMs, wallOf(next));
    }
}

void TestOnvifReplay::clipsPlayInOrderGapSkipped()
{
    std::unique_ptr<ReplayPlayer> video = open(190);
    Watcher watcher(video.get());
    video->play(-1, wallOf(190), 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.last() >= 205, 10000);
    QVERIFY(!video->hasFailed());
    const auto lastOfFirst = std::find_if(watcher.shown.begin(), watcher.shown.end(),
                                          [](const Watcher::Shown &s) { return s.frame >= 195; });
    const auto firstOfSecond = std::find_if(watcher.shown.begin(), watcher.shown.end(),
                                            [](const Watcher::Shown &s) { return s.frame >= 200; });
    QVERIFY(lastOfFirst != watcher.shown.end() && firstOfSecond != watcher.shown.end());
    // The second clip's own time, but no three seconds' wait for it.
    QCOMPARE(firstOfSecond->wallMs, wallOf(firstOfSecond->frame));
    QVERIFY2(firstOfSecond->atMs - lastOfFirst->atMs < 1500,
             qPrintable(QStringLiteral("%1 ms").arg(firstOfSecond->atMs - lastOfFirst->atMs)));
}

void TestOnvifReplay::endOfRecordingKeepsLastFrame()
{
    const int lastFrame = kFirstFrames + kSecondFrames - 1;
    std::unique_ptr<ReplayPlayer> video = open(lastFrame - 20);
    Watcher watcher(video.get());
    QSignalSpy finished(video.get(), SIGNAL(finished()));
    video->play(-1, wallOf(lastFrame - 20), 2.0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    watcher.take();
    QVERIFY(video->hasEnded());
    QCOMPARE(watcher.last(), lastFrame);
    QCOMPARE(watcher.shown.back().wallMs, wallOf(lastFrame));
}

void TestOnvifReplay::droppedReplayResumesFromFrameShown_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("from");
    QTest::newRow("forwards") << 1.0 << 30;
    QTest::newRow("backwards") << -1.0 << 180;
}

void TestOnvifReplay::droppedReplayResumesFromFrameShown()
{
    QFETCH(double, rate);
    QFETCH(int, from);
    const int direction = rate < 0 ? -1 : 1;
    std::unique_ptr<ReplayPlayer> video = open(from);
    Watcher watcher(video.get());
    QSignalSpy failed(video.get(), SIGNAL(failed(QString)));
    video->play(-1, wallOf(from), rate);
    QTRY_VERIFY_WITH_TIMEOUT((watcher.last() - from) * direction >= 10, 10000);
    const int playsBefore = m_server->playRequests();
    m_server->dropSessions();
    // Opened again and played on, the same way.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->playRequests() > playsBefore, 10000);
    const size_t before = watcher.shown.size();
    QTRY_VERIFY_WITH_TIMEOUT(watcher.shown.size() >= before + 10, 10000);
    QCOMPARE(failed.count(), 0);
    for (size_t i = 1; i < watcher.shown.size(); ++i) {
        QVERIFY2((watcher.shown[i].frame - watcher.shown[i - 1].frame) * direction > 0,
                 qPrintable(QStringLiteral("frame %1 after %2").arg(watcher.shown[i].frame)
                                .arg(watcher.shown[i - 1].frame)));
        QCOMPARE(watcher.shown[i].wallMs, wallOf(watcher.shown[i].frame));
    }
}

void TestOnvifReplay::replayEndsOnlyWhereTheRecorderSays_data()
{
    QTest::addColumn<bool>("closedRange");
    QTest::addColumn<double>("rate");
    QTest::newRow("open PLAY range") << false << 1.0;
    QTest::newRow("closed PLAY range, 1x") << true << 1.0;
    QTest::newRow("closed PLAY range, 4x") << true << 4.0;
}

void TestOnvifReplay::replayEndsOnlyWhereTheRecorderSays()
{
    QFETCH(bool, closedRange);
    QFETCH(double, rate);
    QString error;
    OnvifReplayServer server;
    server.setClosedPlayRange(closedRange);
    QVERIFY2(server.start(&error), qPrintable(error));
    ReplayPlayer video(item(server.addRecording(m_recording)), wallOf(10));
    video.setTargetSize(QSize(kWidth, kHeight));
    Watcher watcher(&video);
    QSignalSpy finished(&video, SIGNAL(finished()));
    QSignalSpy failed(&video, SIGNAL(failed(QString)));
    video.play(-1, wallOf(10), rate);
    // Well past the quarter of a second after PLAY that a stop taken from the answer ended.
    QTRY_VERIFY_WITH_TIMEOUT(watcher.last() >= 10 + 48, 10000);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!video.hasEnded());
    // One PLAY: the replay ran through without being reopened.
    QCOMPARE(server.playRequests(), 1);
    // The end comes where the recorder marks it, after the last frame.
    const int lastFrame = kFirstFrames + kSecondFrames - 1;
    video.seekTo(wallOf(lastFrame - 8), 2.0);
    video.play(-1, wallOf(lastFrame - 8), 2.0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    watcher.take();
    QCOMPARE(watcher.last(), lastFrame);
}

void TestOnvifReplay::endShortOfTheRecordingIsADroppedReplay_data()
{
    QTest::addColumn<bool>("marked");   // the recorder marks its last packet
    QTest::addColumn<qint64>("extraMs"); // how far the recording's stop lies past its data
    QTest::newRow("last packet marked") << true << qint64(5000);
    QTest::newRow("times reach the stop") << false << qint64(0);
    QTest::newRow("unmarked, short of the stop") << false << qint64(5000);
}

void TestOnvifReplay::endShortOfTheRecordingIsADroppedReplay()
{
    QFETCH(bool, marked);
    QFETCH(qint64, extraMs);
    QString error;
    OnvifReplayServer server;
    server.setEndMarked(marked);
    QVERIFY2(server.start(&error), qPrintable(error));
    PlayItem longer = item(server.addRecording(m_recording));
    longer.stop = longer.stop.addMSecs(extraMs);
    const int lastFrame = kFirstFrames + kSecondFrames - 1;
    ReplayPlayer video(longer, wallOf(lastFrame - 10));
    video.setTargetSize(QSize(kWidth, kHeight));
    Watcher watcher(&video);
    QSignalSpy finished(&video, SIGNAL(finished()));
    QSignalSpy failed(&video, SIGNAL(failed(QString)));
    video.play(-1, wallOf(lastFrame - 10), 2.0);
    // Three reopens of a replay, each waiting for its retry: sanitized code takes longer.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, 40000);
    watcher.take();
    if (marked || extraMs == 0) {
        QCOMPARE(watcher.last(), lastFrame);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(server.playRequests(), 1);
        return;
    }
    // Reopened from the frame last shown, and the window told why at last.
    QCOMPARE(server.playRequests(), 1 + 3);
    QVERIFY2(failed.front().front().toString().contains(QStringLiteral("ended before the recording")),
             qPrintable(failed.front().front().toString()));
}

void TestOnvifReplay::recorderGoneFailsAfterRetries()
{
    QString error;
    std::unique_ptr<OnvifReplayServer> server(new OnvifReplayServer);
    QVERIFY2(server->start(&error), qPrintable(error));
    const quint16 port = server->port();
    std::unique_ptr<ReplayPlayer> video(new ReplayPlayer(item(server->addRecording(m_recording)), wallOf(0)));
    Watcher watcher(video.get());
    QSignalSpy failed(video.get(), SIGNAL(failed(QString)));
    video->play(-1, wallOf(0), 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.last() >= 5, 10000);
    server.reset();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 15000);
    const QString message = failed.front().front().toString();
    QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(message));
    QVERIFY(video->hasFailed());
}

void TestOnvifReplay::unreachableRecorderFails()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    std::unique_ptr<ReplayPlayer> video(
        new ReplayPlayer(item(QStringLiteral("rtsp://127.0.0.1:%1/replay/rec-cam1").arg(port)), wallOf(0)));
    QSignalSpy failed(video.get(), SIGNAL(failed(QString)));
    video->play(-1, wallOf(0), 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    const QString message = failed.front().front().toString();
    QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(message));
}

void TestOnvifReplay::firstConnectionRefusedIsRetried()
{
    // The recorder's port first answers that the service is unavailable, before anything
    // is shown, then the recorder comes up on it.
    QTcpServer busy;
    QVERIFY(busy.listen(QHostAddress::LocalHost));
    const quint16 port = busy.serverPort();
    ReplayPlayer video(item(QStringLiteral("rtsp://127.0.0.1:%1/replay/rec-cam1").arg(port)), wallOf(12));
    video.setTargetSize(QSize(kWidth, kHeight));
    Watcher watcher(&video);
    QSignalSpy failed(&video, SIGNAL(failed(QString)));
    QTRY_VERIFY_WITH_TIMEOUT(busy.hasPendingConnections(), 10000);
    std::unique_ptr<QTcpSocket> peer(busy.nextPendingConnection());
    QByteArray request;
    QTRY_VERIFY_WITH_TIMEOUT((request += peer->readAll()).contains("\r\n\r\n"), 10000);
    const int cseq = request.indexOf("CSeq:");
    QVERIFY(cseq >= 0);
    const QByteArray number = request.mid(cseq + 5, request.indexOf('\r', cseq) - cseq - 5).trimmed();
    peer->write("RTSP/1.0 503 Service Unavailable\r\nCSeq: " + number + "\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(peer->bytesToWrite() == 0, 10000);
    busy.close();
    QString error;
    OnvifReplayServer server;
    QVERIFY2(server.start(&error, port), qPrintable(error));
    QCOMPARE(server.addRecording(m_recording), QStringLiteral("rtsp://127.0.0.1:%1/replay/rec-cam1").arg(port));
    QTRY_VERIFY_WITH_TIMEOUT(video.isSettled() && !watcher.shown.empty(), 10000);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(watcher.last(), 12);
}

void TestOnvifReplay::unlinkableBranchNamesWhatFailed()
{
    // Downstream takes no H.264: the depayloader cannot be linked to it.
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("rtspsrc", nullptr);
    GstElement *sink = gst_element_factory_make("audioconvert", nullptr);
    QVERIFY(source && sink);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    std::unique_ptr<OnvifReplayBranch> branch(
        new OnvifReplayBranch(pipeline, source, sink, item(m_uri), OnvifReplayBranch::Options()));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_ERROR);
    QString text;
    if (message) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        text = QString::fromUtf8(error->message);
        g_error_free(error);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    branch.reset();
    gst_object_unref(pipeline);
    QVERIFY2(text.contains(QStringLiteral("rtph264depay")) && text.contains(QStringLiteral("audioconvert")),
             qPrintable(text));
}

void TestOnvifReplay::loginToTheRecorder_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("basic"); // the recorder asks for Basic, not Digest
    QTest::addColumn<bool>("plays");
    QTest::addColumn<QString>("because"); // in the message where it does not
    QTest::newRow("right password") << "operator" << "s3cret pass" << false << true << "";
    QTest::newRow("wrong password") << "operator" << "guess" << false << false << "";
    QTest::newRow("no login") << "" << "" << false << false << "";
    QTest::newRow("Basic asked for") << "operator" << "s3cret pass" << true << false << "Basic";
}

void TestOnvifReplay::loginToTheRecorder()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, basic);
    QFETCH(bool, plays);
    QFETCH(QString, because);
    QString error;
    OnvifReplayServer server;
    server.setCredentials(QStringLiteral("operator"), QStringLiteral("s3cret pass"), basic);
    QVERIFY2(server.start(&error), qPrintable(error));
    PlayItem login = item(server.addRecording(m_recording));
    login.user = user;
    login.password = password;
    ReplayPlayer video(login, wallOf(5));
    video.setTargetSize(QSize(kWidth, kHeight));
    Watcher watcher(&video);
    QSignalSpy failed(&video, SIGNAL(failed(QString)));
    if (plays) {
        QTRY_VERIFY_WITH_TIMEOUT(video.isSettled(), 10000);
        QCOMPARE(watcher.last(), 5);
        QCOMPARE(failed.count(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    const QString message = failed.front().front().toString();
    QVERIFY2(message.contains(QStringLiteral("127.0.0.1:%1").arg(server.port())), qPrintable(message));
    QVERIFY2(message.contains(because), qPrintable(message));
    // The password goes into no message, and never readable to the recorder.
    QVERIFY(password.isEmpty() || !message.contains(password));
    QCOMPARE(server.passwordsSeen(), 0);
    QVERIFY(watcher.shown.empty());
}

void TestOnvifReplay::playViewWindowShowsTheRecordersTime()
{
    using namespace PlayViewNotify;
    PlayView view;
    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    SourceRecordMgr::of(&view)->setRecordSource(std::make_shared<ReplaySource>(std::vector<PlayItem>{item(m_uri)}));
    __tagVxChannelParam channel{"rec-cam1", QStringLiteral("Camera 1"), QStringLiteral("NVR"), 1};
    std::vector<__tagVxChannelParam *> channels{&channel};
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->setChannelPtrVector(&channels);
    const QDateTime day = QDateTime::fromMSecsSinceEpoch(wallOf(0)).date().startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    QVERIFY(PlayGrid::of(&view)->openChannel(0, channel.key));

    QDateTime at = QDateTime::fromMSecsSinceEpoch(wallOf(45));
    notify(view, ZEL::NotifyPlayFromTime, &at);
    command(view, ZEL::PlayPause);
    QTRY_COMPARE_WITH_TIMEOUT(ShownFrame::of(view, 0), 45, 10000);
    // The window's clock is the recorder's, on our clock.
    QCOMPARE(PlayGrid::of(&view)->wndPlayTimeMs(0), wallOf(45));
    command(view, ZEL::PlayNextFrame);
    QTRY_COMPARE_WITH_TIMEOUT(ShownFrame::of(view, 0), 46, 10000);
    QCOMPARE(PlayGrid::of(&view)->wndPlayTimeMs(0), wallOf(46));
    command(view, ZEL::PlayForward);
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(view, 0) > 60, 10000);
    QVERIFY(PlayGrid::of(&view)->wndPlayTimeMs(0) >= wallOf(60));
}

void TestOnvifReplay::playViewPlaysThroughAClosedPlayRange()
{
    using namespace PlayViewNotify;
    QString error;
    OnvifReplayServer server;
    server.setClosedPlayRange(true);
    QVERIFY2(server.start(&error), qPrintable(error));
    const QString uri = server.addRecording(m_recording);
    // The channel's two recordings, each clip one: an end taken for the first one's shows
    // the second.
    PlayItem first = item(uri);
    first.stop = QDateTime::fromMSecsSinceEpoch(wallOf(kFirstFrames - 1) + TestClip::kFrameMs);
    PlayItem second = item(uri);
    second.start = QDateTime::fromMSecsSinceEpoch(wallOf(kFirstFrames));
    PlayView view;
    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->setRecordSource(std::make_shared<ReplaySource>(std::vector<PlayItem>{first, second}));
    __tagVxChannelParam channel{"rec-cam1", QStringLiteral("Camera 1"), QStringLiteral("NVR"), 1};
    std::vector<__tagVxChannelParam *> channels{&channel};
    mgr->setChannelPtrVector(&channels);
    const QDateTime day = QDateTime::fromMSecsSinceEpoch(wallOf(0)).date().startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    QVERIFY(PlayGrid::of(&view)->openChannel(0, channel.key));

    QDateTime at = QDateTime::fromMSecsSinceEpoch(wallOf(20));
    notify(view, ZEL::NotifyPlayFromTime, &at);
    command(view, ZEL::PlayPause);
    QTRY_COMPARE_WITH_TIMEOUT(ShownFrame::of(view, 0), 20, 10000);
    command(view, ZEL::PlayForward);
    // Three seconds of the first recording, its frames in order and the window's clock theirs.
    int shown = 20;
    QTRY_VERIFY_WITH_TIMEOUT((shown = std::max(shown, ShownFrame::of(view, 0))) >= 95 || ShownFrame::of(view, 0) < shown,
                             10000);
    QVERIFY2(shown >= 95 && shown < kFirstFrames, qPrintable(QStringLiteral("frame %1").arg(shown)));
    QVERIFY(PlayGrid::of(&view)->wndPlayTimeMs(0) >= wallOf(95));
    QVERIFY(PlayGrid::of(&view)->wndPlayTimeMs(0) < wallOf(kFirstFrames));
}

void TestOnvifReplay::camerasInStepShowOneTime_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("factor");
    QTest::addColumn<qint64>("boundMs"); // one frame's time, or one key frame's above 2x
    QTest::addColumn<int>("startDelayMs"); // how long the recorder takes to start a replay
    QTest::addColumn<int>("keyInterval");  // frames
    QTest::addColumn<bool>("longClip");    // forty seconds in one clip, or the fixture's
    QTest::newRow("1x") << int(ZEL::PlaySpeed1) << 1 << TestClip::kFrameMs << 0 << 16 << false;
    // Long enough for a replay slow to start (as under a sanitizer) to settle at these speeds:
    // at 2x the fixture's clip ends two seconds after the windows settle.
    QTest::newRow("2x") << int(ZEL::PlaySpeed2) << 2 << TestClip::kFrameMs << 0 << 16 << true;
    QTest::newRow("4x, key frames only") << int(ZEL::PlaySpeed4) << 4 << 16 * TestClip::kFrameMs << 0 << 16 << true;
    QTest::newRow("8x, key frames only") << int(ZEL::PlaySpeed8) << 8 << 16 * TestClip::kFrameMs << 0 << 16 << true;
    // Replays slow to start, with key frames ten seconds apart: a window that goes on from a
    // time between key frames comes late by the frames before it, and a time picked by its
    // lateness alone lands between key frames again.
    QTest::newRow("1x, slow recorder") << int(ZEL::PlaySpeed1) << 1 << TestClip::kFrameMs << 700 << 250 << true;
    QTest::newRow("2x, slow recorder") << int(ZEL::PlaySpeed2) << 2 << TestClip::kFrameMs << 700 << 250 << true;
}

// Two cameras in step, the second one's recording starting a second after the first one's:
// it joins when the shared clock reaches its start, and once it has settled both show the
// same time.
void TestOnvifReplay::camerasInStepShowOneTime()
{
    QFETCH(int, speed);
    QFETCH(int, factor);
    QFETCH(qint64, boundMs);
    QFETCH(int, startDelayMs);
    QFETCH(int, keyInterval);
    QFETCH(bool, longClip);
    using namespace PlayViewNotify;
    const qint64 laterMs = 1000;
    QString error;
    OnvifReplayServer server;
    server.setStartDelayMs(startDelayMs);
    QVERIFY2(server.start(&error), qPrintable(error));
    TestNvrRecording recording = m_recording;
    qint64 lastFrame = kFirstFrames - 20; // sampled up to here
    const int bits = longClip ? 10 : TestClip::kClipBits;
    if (longClip) {
        const int frames = 1000;
        const QString path = m_dir.filePath(QStringLiteral("keys%1.mp4").arg(keyInterval));
        if (!QFile::exists(path))
            QCOMPARE(TestClip::write(path, frames, kWidth, kHeight, 0, false, keyInterval, bits), QString());
        recording.clips = {{path, kFirstStartMs, kFirstStartMs + frames * TestClip::kFrameMs}};
        lastFrame = frames - 40;
    }
    TestNvrRecording later = recording;
    later.token = QStringLiteral("rec-cam2");
    for (TestNvrClip &clip : later.clips) {
        clip.startMs += laterMs;
        clip.stopMs += laterMs;
    }
    PlayItem gate = item(server.addRecording(recording));
    gate.stop = QDateTime::fromMSecsSinceEpoch(recording.clips.back().stopMs - kClockOffsetMs);
    PlayItem yard = item(server.addRecording(later));
    yard.start = yard.start.addMSecs(laterMs);
    yard.stop = gate.stop.addMSecs(laterMs);
    // Cells large enough that the windows' captions leave the stripes readable.
    PlayView view;
    view.resize(1280, 720);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->setRecordSource(std::make_shared<ReplaySource>(std::vector<PlayItem>{gate}, std::vector<PlayItem>{yard}));
    __tagVxChannelParam first{"rec-cam1", QStringLiteral("Gate"), QStringLiteral("NVR"), 1};
    __tagVxChannelParam second{"rec-cam2", QStringLiteral("Yard"), QStringLiteral("NVR"), 2};
    std::vector<__tagVxChannelParam *> channels{&first, &second};
    mgr->setChannelPtrVector(&channels);
    view.init(ZEL::TabPlayback, ZEL::StateShown, &view);
    const QDateTime day = QDateTime::fromMSecsSinceEpoch(wallOf(0)).date().startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    PlayGrid *grid = PlayGrid::of(&view);
    QVERIFY(grid->openChannel(0, first.key));
    QVERIFY(grid->openChannel(1, second.key));
    view.syncControl = true;
    qint32 rate = speed;
    notify(view, ZEL::NotifyPlaySpeed, &rate);
    QDateTime from = QDateTime::fromMSecsSinceEpoch(wallOf(10));
    notify(view, ZEL::NotifyPlayFromTime, &from);

    // The times both windows show on screen at one moment; the second camera's frame n is
    // a second later than the first one's.
    auto shownTime = [&](const QImage &picture, int wnd, qint64 startMs) -> qint64 {
        const QRect rect = ShownFrame::pictureRect(view, wnd);
        const int frame = rect.isEmpty() ? -1 : TestClip::readFrame(picture, rect, bits);
        if (frame < 0)
            return -1;
        return (longClip ? wallOf(0) + frame * TestClip::kFrameMs : wallOf(frame)) + startMs - wallOf(0);
    };
    auto shownTimes = [&](qint64 *gateMs, qint64 *yardMs) {
        const QImage picture = view.grab().toImage();
        *gateMs = shownTime(picture, 0, wallOf(0));
        *yardMs = shownTime(picture, 1, wallOf(0) + laterMs);
        return *gateMs >= 0 && *yardMs >= 0;
    };
    qint64 gateMs = -1, yardMs = -1;
    // Settled: a start that came late is made good within its first second of real time, or,
    // from a slow recorder, once two key frames have shown where it goes on from and the key
    // frame it goes on from is due: the third one.
    const qint64 settledMs = wallOf(0) + laterMs
        + (startDelayMs > 0 ? 2 * keyInterval * TestClip::kFrameMs + 1000 : std::min<qint64>(1000 * factor, 4000));
    QTRY_VERIFY_WITH_TIMEOUT(shownTimes(&gateMs, &yardMs) && gateMs >= settledMs && yardMs >= settledMs, 30000);
    std::vector<qint64> differences;
    QElapsedTimer sampled;
    sampled.start();
    while (sampled.elapsed() < 1500 && gateMs < wallOf(lastFrame)) {
        if (shownTimes(&gateMs, &yardMs))
            differences.push_back(yardMs - gateMs);
        QTest::qWait(20);
    }
    QVERIFY2(differences.size() >= 5,
             qPrintable(QStringLiteral("%1 samples, the first camera at %2 ms of %3")
                            .arg(differences.size()).arg(gateMs - wallOf(0)).arg(wallOf(lastFrame) - wallOf(0))));
    std::sort(differences.begin(), differences.end());
    const qint64 median = differences[differences.size() / 2];
    QVERIFY2(qAbs(median) <= boundMs,
             qPrintable(QStringLiteral("the second camera %1 ms ahead (median of %2, %3 to %4)")
                            .arg(median).arg(differences.size()).arg(differences.front()).arg(differences.back())));
}

void TestOnvifReplay::withoutRateControlTheRecorderSendsAtOnce()
{
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make("rtspsrc", nullptr);
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    QVERIFY(source && sink);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    g_object_set(source, "location", m_uri.toUtf8().constData(), "onvif-mode", TRUE,
                 "onvif-rate-control", FALSE, nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    g_signal_connect(source, "before-send", G_CALLBACK(requireReplay), nullptr);
    g_signal_connect(source, "pad-added", G_CALLBACK(linkToSink), sink);
    // The whole recording, ten seconds of it.
    const qint64 epochNs = qint64(2208988800) * GST_SECOND;
    gst_element_send_event(source, gst_event_new_seek(1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                                      GST_SEEK_TYPE_SET, epochNs + nvrWallOf(0) * GST_MSECOND,
                                                      GST_SEEK_TYPE_SET,
                                                      epochNs + (nvrWallOf(kFirstFrames + kSecondFrames - 1) + 40) * GST_MSECOND));
    QElapsedTimer clock;
    clock.start();
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *done = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                  GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const qint64 elapsed = clock.elapsed();
    const bool ended = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    if (done)
        gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QVERIFY(ended);
    // Paced, the ten seconds take ten; well below that even with sanitizers.
    QVERIFY2(elapsed < 7000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
}

void TestOnvifReplay::playFromTimeIntoABusyRecording()
{
    // Each replay is a new media: it prerolls from the recording's start with the recorder's
    // queue full, and PLAY seeks into the middle while the recorder still fills it.
    QString error;
    OnvifReplayServer server;
    QVERIFY2(server.start(&error), qPrintable(error));
    const PlayItem busy = busyItem(server.addRecording(busyRecording(QStringLiteral("busy"))));
    for (int i = 0; i < 12; ++i) {
        const int frame = 100 + 11 * i;
        ReplayPlayer video(busy, busy.start.toMSecsSinceEpoch() + frame * TestClip::kFrameMs);
        video.setTargetSize(QSize(kWidth, kHeight));
        Watcher watcher(&video);
        QTRY_VERIFY2_WITH_TIMEOUT(video.isSettled(), qPrintable(QStringLiteral("replay %1").arg(i)),
                                  5000);
        QVERIFY2(!video.hasFailed(), qPrintable(video.errorString()));
        QCOMPARE(watcher.last(), frame);
    }
    QCOMPARE(server.playRequests(), 12);
}

void TestOnvifReplay::twoBusyCamerasPlayAtOnce()
{
    QString error;
    OnvifReplayServer server;
    QVERIFY2(server.start(&error), qPrintable(error));
    const PlayItem gate = busyItem(server.addRecording(busyRecording(QStringLiteral("gate"))));
    const PlayItem yard = busyItem(server.addRecording(busyRecording(QStringLiteral("yard"))));
    for (int i = 0; i < 6; ++i) {
        const int frame = 120 + 13 * i;
        const qint64 at = gate.start.toMSecsSinceEpoch() + frame * TestClip::kFrameMs;
        ReplayPlayer first(gate, at);
        ReplayPlayer second(yard, at);
        first.setTargetSize(QSize(kWidth, kHeight));
        second.setTargetSize(QSize(kWidth, kHeight));
        Watcher firstWatcher(&first);
        Watcher secondWatcher(&second);
        QTRY_VERIFY2_WITH_TIMEOUT(first.isSettled() && second.isSettled(),
                                  qPrintable(QStringLiteral("replay %1").arg(i)), 5000);
        QVERIFY(!first.hasFailed() && !second.hasFailed());
        QCOMPARE(firstWatcher.last(), frame);
        QCOMPARE(secondWatcher.last(), frame);
    }
}

void TestOnvifReplay::backwardsFramesComeInDescendingOrder_data()
{
    QTest::addColumn<double>("rate");
    QTest::newRow("1x") << -1.0;
    QTest::newRow("4x, key frames only") << -4.0;
}

// From frame 180, paused, backwards with a negative Scale: each frame shown before the one
// shown last, with its own time, and the recorder's clock running back at the rate.
void TestOnvifReplay::backwardsFramesComeInDescendingOrder()
{
    QFETCH(double, rate);
    const int from = 180;
    const int reverseBefore = m_server->reverseRequests();
    std::unique_ptr<ReplayPlayer> video = open(from);
    Watcher watcher(video.get());
    QTRY_VERIFY_WITH_TIMEOUT(video->isSettled(), 10000);
    QCOMPARE(watcher.last(), from);
    video->play(-1, wallOf(from), rate);
    QTRY_VERIFY_WITH_TIMEOUT(watcher.last() >= 0 && watcher.last() <= 60, 15000);
    QVERIFY2(!video->hasFailed(), qPrintable(video->errorString()));
    QVERIFY(m_server->reverseRequests() > reverseBefore);
    QString shown;
    for (const Watcher::Shown &s : watcher.shown)
        shown += QStringLiteral("%1 ").arg(s.frame);
    // Each group of pictures comes whole; the window takes the newest frame when it gets
    // to it, so one or two may be passed over, never a group.
    const int firstKey = from / 16 * 16;
    QVERIFY2(watcher.shown[1].frame < from && watcher.shown[1].frame >= (rate < -2.0 ? firstKey : from - 3),
             qPrintable(shown));
    for (size_t i = 1; i < watcher.shown.size(); ++i) {
        const Watcher::Shown &s = watcher.shown[i];
        QVERIFY2(s.frame < watcher.shown[i - 1].frame, qPrintable(shown));
        QVERIFY2(s.frame >= watcher.shown[i - 1].frame - (rate < -2.0 ? 16 : 3), qPrintable(shown));
        QVERIFY2(rate > -2.0 || s.frame % 16 == 0, qPrintable(shown));
        QCOMPARE(s.wallMs, wallOf(s.frame));
    }
#ifndef ZEL_SANITIZED
    // The recorder's clock against real time, from the first frame after the turn on.
    const Watcher::Shown &first = watcher.shown[1];
    const Watcher::Shown &last = watcher.shown.back();
    QVERIFY2(last.atMs - first.atMs > 300, qPrintable(shown));
    const double measured = double(last.wallMs - first.wallMs) / double(last.atMs - first.atMs);
    QVERIFY2(measured < rate * 0.75 && measured > rate * 1.25,
             qPrintable(QStringLiteral("%1x measured at %2x").arg(rate).arg(measured)));
#endif
}

void TestOnvifReplay::openView(PlayView &view, const std::vector<PlayItem> &items)
{
    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->setRecordSource(std::make_shared<ReplaySource>(items));
    static __tagVxChannelParam channel{"rec-cam1", QStringLiteral("Camera 1"), QStringLiteral("NVR"), 1};
    std::vector<__tagVxChannelParam *> channels{&channel};
    mgr->setChannelPtrVector(&channels);
    const QDateTime day = QDateTime::fromMSecsSinceEpoch(wallOf(0)).date().startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    QVERIFY(PlayGrid::of(&view)->openChannel(0, channel.key));
}

void TestOnvifReplay::playViewBackwardsIntoTheRecordingBefore_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("into the recording before") << 212 << 185;
    QTest::newRow("rests at the day's first frame") << 30 << 0;
}

// The channel's two recordings, one per clip with three seconds between: backwards from the
// second, its first frame is followed by the last ones of the first (the gap is skipped);
// at the first one's first frame the window rests, paused, with its clock there.
void TestOnvifReplay::playViewBackwardsIntoTheRecordingBefore()
{
    QFETCH(int, from);
    QFETCH(int, to);
    using namespace PlayViewNotify;
    QString error;
    OnvifReplayServer server;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QString uri = server.addRecording(m_recording);
    PlayItem first = item(uri);
    first.stop = QDateTime::fromMSecsSinceEpoch(wallOf(kFirstFrames - 1) + TestClip::kFrameMs);
    first.reversePlayback = true;
    PlayItem second = item(uri);
    second.start = QDateTime::fromMSecsSinceEpoch(wallOf(kFirstFrames));
    second.reversePlayback = true;
    PlayView view;
    openView(view, {first, second});
    PlayGrid *grid = PlayGrid::of(&view);

    QDateTime at = QDateTime::fromMSecsSinceEpoch(wallOf(from));
    notify(view, ZEL::NotifyPlayFromTime, &at);
    command(view, ZEL::PlayPause);
    QTRY_COMPARE_WITH_TIMEOUT(ShownFrame::of(view, 0), from, 10000);
    grid->playBackward();
    QVERIFY(grid->isWndBackward(0));
    QVERIFY(grid->wndMessage(0).isEmpty());
    std::vector<int> frames{from};
    QString log;
    const auto note = [&] {
        const int frame = ShownFrame::of(view, 0);
        if (frame >= 0 && frame != frames.back()) {
            frames.push_back(frame);
            log += QStringLiteral("%1 ").arg(frame);
        }
        return frames.back();
    };
    QTRY_VERIFY_WITH_TIMEOUT(note() <= to, 15000);
    for (size_t i = 1; i < frames.size(); ++i)
        QVERIFY2(frames[i] < frames[i - 1], qPrintable(log));
    QVERIFY(server.reverseRequests() > 0);
    if (from >= kFirstFrames) {
        const auto earlier = std::find_if(frames.begin(), frames.end(), [](int f) { return f < kFirstFrames; });
        QVERIFY(earlier != frames.begin() && earlier != frames.end());
        // The window takes the newest frame when it gets to it: a few may be passed over,
        // here as anywhere, but not the end of either recording.
        QVERIFY2(*(earlier - 1) <= kFirstFrames + 4 && *earlier >= kFirstFrames - 4, qPrintable(log));
        QVERIFY(grid->isWndBackward(0) && !grid->isWndPaused(0));
        QVERIFY(grid->wndPlayTimeMs(0) <= wallOf(to) + TestClip::kFrameMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(grid->isWndPaused(0), 5000);
        QCOMPARE(note(), 0);
        QCOMPARE(grid->wndPlayTimeMs(0), wallOf(0));
    }
    QVERIFY(grid->wndMessage(0).isEmpty());
}

// An NVR whose replay capabilities leave reverse playback out: the window says so and plays
// on forwards, and the NVR is never asked for a negative Scale.
void TestOnvifReplay::playViewSaysAnNvrWithoutReversePlaybackDoesNot()
{
    using namespace PlayViewNotify;
    QString error;
    OnvifReplayServer server;
    server.setReversePlayback(false);
    QVERIFY2(server.start(&error), qPrintable(error));
    PlayItem only = item(server.addRecording(m_recording));
    only.reversePlayback = false;
    PlayView view;
    openView(view, {only});
    PlayGrid *grid = PlayGrid::of(&view);
    QDateTime at = QDateTime::fromMSecsSinceEpoch(wallOf(20));
    notify(view, ZEL::NotifyPlayFromTime, &at);
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(view, 0) > 25, 10000);
    grid->playBackward();
    QCOMPARE(grid->wndMessage(0), QStringLiteral("Reverse playback is not offered by this NVR"));
    QVERIFY(!grid->isWndBackward(0));
    QVERIFY(!grid->isWndPaused(0));
    const int shown = ShownFrame::of(view, 0);
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(view, 0) > shown + 10, 10000);
    QCOMPARE(server.reverseRequests(), 0);
    QVERIFY(server.playRequests() > 0);
}

// Two cameras in step backwards, the second one's recording a second later than the first
// one's: the shared anchor holds for negative rates, both show one time.
void TestOnvifReplay::camerasInStepBackwardsShowOneTime()
{
    using namespace PlayViewNotify;
    const qint64 laterMs = 1000;
    QString error;
    OnvifReplayServer server;
    QVERIFY2(server.start(&error), qPrintable(error));
    TestNvrRecording later = m_recording;
    later.token = QStringLiteral("rec-cam2");
    for (TestNvrClip &clip : later.clips) {
        clip.startMs += laterMs;
        clip.stopMs += laterMs;
    }
    PlayItem gate = item(server.addRecording(m_recording));
    gate.reversePlayback = true;
    PlayItem yard = item(server.addRecording(later));
    yard.start = yard.start.addMSecs(laterMs);
    yard.stop = yard.stop.addMSecs(laterMs);
    yard.reversePlayback = true;
    PlayView view;
    view.resize(1280, 720);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->setRecordSource(std::make_shared<ReplaySource>(std::vector<PlayItem>{gate}, std::vector<PlayItem>{yard}));
    __tagVxChannelParam first{"rec-cam1", QStringLiteral("Gate"), QStringLiteral("NVR"), 1};
    __tagVxChannelParam second{"rec-cam2", QStringLiteral("Yard"), QStringLiteral("NVR"), 2};
    std::vector<__tagVxChannelParam *> channels{&first, &second};
    mgr->setChannelPtrVector(&channels);
    view.init(ZEL::TabPlayback, ZEL::StateShown, &view);
    const QDateTime day = QDateTime::fromMSecsSinceEpoch(wallOf(0)).date().startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    PlayGrid *grid = PlayGrid::of(&view);
    QVERIFY(grid->openChannel(0, first.key));
    QVERIFY(grid->openChannel(1, second.key));
    view.syncControl = true;
    QDateTime from = QDateTime::fromMSecsSinceEpoch(wallOf(190));
    notify(view, ZEL::NotifyPlayFromTime, &from);
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(view, 0) >= 0 && ShownFrame::of(view, 1) >= 0, 10000);
    grid->playBackward();
    QVERIFY(grid->isWndBackward(0) && grid->isWndBackward(1));
    const qint64 started = grid->wndPlayTimeMs(0);
    // A second to settle, then five samples of what both show at one moment.
    QTRY_VERIFY_WITH_TIMEOUT(grid->wndPlayTimeMs(0) <= started - 1000, 5000);
    for (int sample = 0; sample < 5; ++sample) {
        const QImage picture = view.grab().toImage();
        const int a = TestClip::readFrame(picture, ShownFrame::pictureRect(view, 0));
        const int b = TestClip::readFrame(picture, ShownFrame::pictureRect(view, 1));
        QVERIFY(a >= 0 && b >= 0);
        const qint64 gateMs = wallOf(a);
        const qint64 yardMs = wallOf(b) + laterMs;
        QVERIFY2(qAbs(gateMs - yardMs) <= 2 * TestClip::kFrameMs,
                 qPrintable(QStringLiteral("frames %1 and %2: %3 ms apart").arg(a).arg(b).arg(yardMs - gateMs)));
        const qint64 now = grid->wndPlayTimeMs(0);
        QTRY_VERIFY(grid->wndPlayTimeMs(0) <= now - 200);
    }
    QVERIFY(grid->wndPlayTimeMs(0) < started - 1500);
    QVERIFY(grid->isWndBackward(0) && grid->isWndBackward(1));
}

// The test NVR without reverse replay refuses PLAY with a negative Scale, as a recorder
// without it would: a player that asks anyway fails, naming the NVR, and forwards it plays.
void TestOnvifReplay::nvrWithoutReversePlaybackRefusesANegativeScale()
{
    QString error;
    OnvifReplayServer server;
    server.setReversePlayback(false);
    QVERIFY2(server.start(&error), qPrintable(error));
    const QString uri = server.addRecording(m_recording);
    std::unique_ptr<ReplayPlayer> video(new ReplayPlayer(item(uri), wallOf(180)));
    video->setTargetSize(QSize(kWidth, kHeight));
    Watcher watcher(video.get());
    QSignalSpy failed(video.get(), SIGNAL(failed(QString)));
    QTRY_VERIFY_WITH_TIMEOUT(video->isSettled(), 10000);
    QCOMPARE(watcher.last(), 180);
    QCOMPARE(server.reverseRequests(), 0);
    video->play(-1, wallOf(180), -1.0);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 15000);
    QVERIFY(server.reverseRequests() >= 1);
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("127.0.0.1:%1").arg(server.port())),
             qPrintable(failed.first().first().toString()));
    watcher.take();
    QCOMPARE(watcher.last(), 180);

    std::unique_ptr<ReplayPlayer> forwards(new ReplayPlayer(item(uri), wallOf(20)));
    forwards->setTargetSize(QSize(kWidth, kHeight));
    Watcher forwardWatcher(forwards.get());
    forwards->play(-1, wallOf(20), 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(forwardWatcher.last() >= 30, 10000);
    QVERIFY(!forwards->hasFailed());
}

QTEST_MAIN(TestOnvifReplay)
#include "tst_onvifreplay.moc"
