#include "gststartup.h"
#include "motionclips.h"
#include "motionscene.h"
#include "motionsearch.h"
#include "motionsearchrun.h"
#include "onvifreplayserver.h"
#include "onvifsoapservice.h"
#include "onvifsource.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Our clock: the scene is recorded from 08:00 of this day; the NVR's clock runs ahead.
const QDateTime kEight(QDate(2026, 12, 22), QTime(8, 0));
const qint64 kClockOffsetMs = 7000;
const QString kUser = QStringLiteral("operator");
const QString kPassword = QStringLiteral("s3cret pass");
// The long recording: the scene this many times back to back.
const int kLongScenes = 20;
const qint64 kSceneMs = MotionScene::kSeconds * 1000;
// "Apart": the scene this many times, each a span of its own.
const int kApartScenes = 5;
const qint64 kApartMs = 30000;
const int kSamplesPerSecond = 5;
const qint64 kIntervalMs = 1000 / kSamplesPerSecond;

using Spans = QVector<QPair<int, int>>; // ms after 08:00

QString describe(const QVector<MotionDetector::Hit> &hits)
{
    QStringList lines;
    for (const MotionDetector::Hit &hit : hits)
        lines << QStringLiteral("%1-%2 ms").arg(kEight.msecsTo(QDateTime::fromMSecsSinceEpoch(hit.startMs)))
                     .arg(kEight.msecsTo(QDateTime::fromMSecsSinceEpoch(hit.endMs)));
    return lines.join(QStringLiteral(", "));
}

// Our time of a fixture time, as the source takes the NVR's clock: ONVIF tells it in whole
// seconds, so the offset found may be a second off the true one.
qint64 ourMs(const MotionSearch::Clip &clip, const QDateTime &fixture)
{
    return fixture.toMSecsSinceEpoch() + kClockOffsetMs - clip.replay.clockOffsetMs;
}

} // namespace

// Motion search over an ONVIF NVR's replay, against the test NVR in this process: the
// recording is replayed as fast as the NVR sends, on key frames alone where the NVR offers
// them, and searched as a file is.
class TestOnvifMotion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void hitsOverTheReplay_data();
    void hitsOverTheReplay();
    void spansReplayedTwoAtATime();
    void windowSearchOverTheReplay_data();
    void windowSearchOverTheReplay();
    void cancelLeavesNoWorkerAndNoSession();
    void windowCancelEndsTheReplay();
    void droppedReplayIsNamed();

private:
    void startNvr(bool intraOffered);
    std::shared_ptr<OnvifSource> discover();
    // The camera's clips of [from, to) after its day is searched.
    QVector<MotionSearch::Clip> clipsOf(const std::shared_ptr<OnvifSource> &source, const QString &camera,
                                        const QDateTime &from, const QDateTime &to);

    QTemporaryDir m_dir;
    QString m_scene;
    QString m_sparseScene; // a key frame a second
    std::unique_ptr<OnvifReplayServer> m_replay;
    std::unique_ptr<OnvifSoapService> m_service;
};

void TestOnvifMotion::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    // A key frame every sample interval: replayed on key frames alone, those are the samples.
    m_scene = m_dir.filePath(QStringLiteral("scene.mp4"));
    QCOMPARE(MotionScene::encodeScene(m_scene, MotionScene::kFps / kSamplesPerSecond), QString());
    m_sparseScene = m_dir.filePath(QStringLiteral("sparse.mp4"));
    QCOMPARE(MotionScene::encodeScene(m_sparseScene, MotionScene::kFps), QString());
}

void TestOnvifMotion::cleanup()
{
    m_service.reset();
    m_replay.reset();
}

// "Scene" and "Sparse": the scene once at 08:00, with a key frame every sample interval and
// every second; "Apart": the first at 10:00 and every 30 s after; "Long": the first again and
// again from 09:00.
void TestOnvifMotion::startNvr(bool intraOffered)
{
    const qint64 eight = kEight.toMSecsSinceEpoch() + kClockOffsetMs;
    TestNvrRecording scene;
    scene.token = QStringLiteral("rec-scene");
    scene.sourceName = QStringLiteral("Scene");
    scene.clips = {{m_scene, eight, eight + kSceneMs}};
    TestNvrRecording sparse;
    sparse.token = QStringLiteral("rec-sparse");
    sparse.sourceName = QStringLiteral("Sparse");
    sparse.clips = {{m_sparseScene, eight, eight + kSceneMs}};
    TestNvrRecording apart;
    apart.token = QStringLiteral("rec-apart");
    apart.sourceName = QStringLiteral("Apart");
    for (int i = 0; i < kApartScenes; ++i)
        apart.clips.push_back({m_scene, eight + 7200000 + i * kApartMs, eight + 7200000 + i * kApartMs + kSceneMs});
    TestNvrRecording longer;
    longer.token = QStringLiteral("rec-long");
    longer.sourceName = QStringLiteral("Long");
    for (int i = 0; i < kLongScenes; ++i)
        longer.clips.push_back({m_scene, eight + 3600000 + i * kSceneMs, eight + 3600000 + (i + 1) * kSceneMs});

    m_replay.reset(new OnvifReplayServer);
    m_replay->setCredentials(kUser, kPassword);
    m_replay->setIntraOffered(intraOffered);
    QString error;
    QVERIFY2(m_replay->start(&error), qPrintable(error));
    m_service.reset(new OnvifSoapService);
    m_service->setCredentials(kUser, kPassword);
    m_service->setClockOffsetMs(kClockOffsetMs);
    m_service->setRecordings({scene, sparse, apart, longer});
    m_service->setReplayUri(scene.token, m_replay->addRecording(scene));
    m_service->setReplayUri(sparse.token, m_replay->addRecording(sparse));
    m_service->setReplayUri(apart.token, m_replay->addRecording(apart));
    // Its replay is dropped half-way: a last packet marked as the end, which the media sends as
    // it goes, would tell an end the recorder meant.
    m_replay->setEndMarked(false);
    m_service->setReplayUri(longer.token, m_replay->addRecording(longer));
    QVERIFY(m_service->listen());
}

std::shared_ptr<OnvifSource> TestOnvifMotion::discover()
{
    OnvifSource::Nvr nvr;
    nvr.url = m_service->deviceUrl();
    nvr.user = kUser;
    nvr.password = kPassword;
    OnvifSource::Options options;
    options.timeoutMs = 2000;
    auto source = std::make_shared<OnvifSource>(std::vector<OnvifSource::Nvr>{nvr}, options);
    bool done = false;
    source->discover(this, [&done] { done = true; });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 15000); }();
    return source;
}

QVector<MotionSearch::Clip> TestOnvifMotion::clipsOf(const std::shared_ptr<OnvifSource> &source, const QString &camera,
                                                     const QDateTime &from, const QDateTime &to)
{
    for (const __tagVxChannelParam &channel : source->channels()) {
        if (channel.name != camera)
            continue;
        // The NVR answers on this thread: the day is searched on another, as the page does.
        std::atomic<bool> searched{false};
        std::thread search([&] {
            source->recordings(channel, from.date().startOfDay(), VxRecordAll);
            searched = true;
        });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(searched, 15000); }();
        search.join();
        return MotionClips::of(source.get(), channel.key, from, to);
    }
    return {};
}

void TestOnvifMotion::hitsOverTheReplay_data()
{
    QTest::addColumn<bool>("intraOffered");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QRect>("region");
    QTest::addColumn<Spans>("expected");
    QTest::addColumn<int>("keyFrameClips");

    const QRect inside(20, 20, 120, 120);
    const QRect still(150, 10, 160, 60);
    const QString scene = QStringLiteral("Scene");
    const Spans square{{2000, 4000}};
    QTest::newRow("key frames alone, the region the first square crosses") << true << scene << inside << square << 1;
    QTest::newRow("key frames alone, where nothing moves") << true << scene << still << Spans() << 1;
    QTest::newRow("every frame, the region the first square crosses") << false << scene << inside << square << 0;
    QTest::newRow("every frame, where nothing moves") << false << scene << still << Spans() << 0;
    // The square outside the region is there to be found.
    QTest::newRow("every frame, the whole picture") << false << scene << QRect() << Spans{{2000, 4000}, {5000, 6000}} << 0;
    // Key frames a second apart would be samples a second apart: every frame is replayed.
    QTest::newRow("key frames offered but too far apart") << true << QStringLiteral("Sparse") << inside << square << 0;
}

// The square inside the region is found within a sample interval of its start and end, the
// one outside it not; "Frames: intra" is asked where the NVR offers it, and only there.
void TestOnvifMotion::hitsOverTheReplay()
{
    QFETCH(bool, intraOffered);
    QFETCH(QString, camera);
    QFETCH(QRect, region);
    QFETCH(Spans, expected);
    QFETCH(int, keyFrameClips);
    startNvr(intraOffered);
    auto source = discover();
    QVERIFY(source->errors().isEmpty());
    MotionSearch::Options options;
    if (!region.isNull())
        options.regions = {region};
    options.from = kEight;
    options.to = kEight.addMSecs(kSceneMs);
    options.samplesPerSecond = kSamplesPerSecond;
    const QVector<MotionSearch::Clip> clips = clipsOf(source, camera, options.from, options.to);
    QCOMPARE(clips.size(), 1);
    QCOMPARE(clips.front().replay.kind, PlayItem::Replay);
    QVERIFY(qAbs(clips.front().replay.clockOffsetMs - kClockOffsetMs) <= 1000);
    int told = 0;
    const MotionSearch::Result result =
        MotionSearch::run(clips, options, [&told](const MotionDetector::Hit &) { ++told; });
    QVERIFY2(result.skipped.isEmpty(), qPrintable(result.skipped.join(QLatin1Char('\n'))));
    QCOMPARE(told, result.hits.size());
    QVERIFY2(result.hits.size() == expected.size(), qPrintable(describe(result.hits)));
    for (int i = 0; i < expected.size(); ++i) {
        const qint64 startMs = ourMs(clips.front(), kEight) + expected[i].first;
        const qint64 endMs = ourMs(clips.front(), kEight) + expected[i].second;
        QVERIFY2(qAbs(result.hits[i].startMs - startMs) <= kIntervalMs, qPrintable(describe(result.hits)));
        QVERIFY2(qAbs(result.hits[i].endMs - endMs) <= kIntervalMs, qPrintable(describe(result.hits)));
    }
    QCOMPARE(result.keyFrameClips, keyFrameClips);
    QCOMPARE(m_replay->intraRequests() > 0, intraOffered);
    QCOMPARE(m_replay->passwordsSeen(), 0);
}

// Each span with data is a replay of its own, searched at most two at a time, whatever the cores:
// recorders serve few replays at once. The hits come in time order, one a span.
void TestOnvifMotion::spansReplayedTwoAtATime()
{
    startNvr(false);
    auto source = discover();
    const QDateTime from = kEight.addSecs(7200);
    MotionSearch::Options options;
    options.regions = {QRect(20, 20, 120, 120)};
    options.from = from;
    options.to = from.addMSecs(kApartScenes * kApartMs);
    const QVector<MotionSearch::Clip> clips = clipsOf(source, QStringLiteral("Apart"), options.from, options.to);
    QCOMPARE(clips.size(), kApartScenes);
    const MotionSearch::Result result = MotionSearch::run(clips, options, nullptr);
    QVERIFY2(result.skipped.isEmpty(), qPrintable(result.skipped.join(QLatin1Char('\n'))));
    QVERIFY2(result.hits.size() == kApartScenes, qPrintable(describe(result.hits)));
    for (int i = 0; i < kApartScenes; ++i) {
        const qint64 startMs = ourMs(clips.front(), from) + i * kApartMs + 2000;
        QVERIFY2(qAbs(result.hits[i].startMs - startMs) <= kIntervalMs, qPrintable(describe(result.hits)));
        QVERIFY2(qAbs(result.hits[i].endMs - startMs - 2000) <= kIntervalMs, qPrintable(describe(result.hits)));
    }
    QCOMPARE(m_replay->playRequests(), kApartScenes);
    // Two at once, or one where the first ended before the second began.
    QVERIFY2(m_replay->peakPlayingSessions() >= 1 && m_replay->peakPlayingSessions() <= 2,
             qPrintable(QString::number(m_replay->peakPlayingSessions())));
}

void TestOnvifMotion::windowSearchOverTheReplay_data()
{
    QTest::addColumn<QRectF>("frameRegion");
    QTest::addColumn<int>("hitCount");
    QTest::addColumn<QString>("skipped");
    // The 320 x 180 picture fills a 640 x 480 frame's width, 60 pixels of border above it.
    QTest::newRow("recorded (20, 20, 120, 120)") << QRectF(40.0 / 640, 100.0 / 480, 240.0 / 640, 240.0 / 480) << 1
                                                 << QString();
    QTest::newRow("on the border above the picture") << QRectF(0.1, 0.0, 0.5, 50.0 / 480) << 0
                                                     << QStringLiteral(": the regions lie outside the recorded picture");
}

// A window's search: the rectangle drawn on a letterboxed 4:3 frame is taken to the replay's
// picture once it decodes, and the hit, the progress and the end reach this thread while it
// goes on with its events; a rectangle wholly on the border is named.
void TestOnvifMotion::windowSearchOverTheReplay()
{
    QFETCH(QRectF, frameRegion);
    QFETCH(int, hitCount);
    QFETCH(QString, skipped);
    startNvr(true);
    auto source = discover();
    MotionSearchRun::Request request;
    request.options.from = kEight;
    request.options.to = kEight.addMSecs(kSceneMs);
    request.options.samplesPerSecond = kSamplesPerSecond;
    request.clips = clipsOf(source, QStringLiteral("Scene"), request.options.from, request.options.to);
    QCOMPARE(request.clips.size(), 1);
    request.frameSize = QSize(640, 480);
    request.frameRegions = {frameRegion};
    MotionSearchRun run;
    QSignalSpy hits(&run, SIGNAL(hitFound(qint64,qint64,double,QImage)));
    QSignalSpy progress(&run, SIGNAL(progress(int,int)));
    QSignalSpy finished(&run, SIGNAL(finished(bool,QStringList)));
    QVERIFY(run.start(request));
    QVERIFY(run.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(finished.front().at(0).toBool(), false);
    const QStringList named = finished.front().at(1).toStringList();
    if (skipped.isEmpty())
        QVERIFY2(named.isEmpty(), qPrintable(named.join(QLatin1Char('\n'))));
    else
        QCOMPARE(named, QStringList{request.clips.front().path + skipped});
    QCOMPARE(hits.size(), hitCount);
    if (hitCount > 0) {
        const qint64 startMs = hits.front().at(0).toLongLong();
        const qint64 endMs = hits.front().at(1).toLongLong();
        const qint64 eightMs = ourMs(request.clips.front(), kEight);
        QVERIFY2(qAbs(startMs - eightMs - 2000) <= kIntervalMs, qPrintable(QString::number(startMs - eightMs)));
        QVERIFY2(qAbs(endMs - eightMs - 4000) <= kIntervalMs, qPrintable(QString::number(endMs - eightMs)));
    }
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.back().at(0).toInt(), 1);
    QCOMPARE(progress.back().at(1).toInt(), 1);
    QVERIFY(!run.isRunning());
}

// A cancel in the middle of a replay ends the search's workers soon, and the NVR's session
// with them.
void TestOnvifMotion::cancelLeavesNoWorkerAndNoSession()
{
    startNvr(false);
    auto source = discover();
    const QDateTime from = kEight.addSecs(3600);
    MotionSearch::Options options;
    options.from = from;
    options.to = from.addMSecs(kLongScenes * kSceneMs);
    const QVector<MotionSearch::Clip> clips = clipsOf(source, QStringLiteral("Long"), options.from, options.to);
    QCOMPARE(clips.size(), 1);
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    MotionSearch::Result result;
    std::thread search([&] {
        result = MotionSearch::run(clips, options, nullptr, &cancel);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(m_replay->playRequests() > 0 || done, 15000);
    QVERIFY(!done);
    QCOMPARE(m_replay->openSessions(), 1);
    cancel = true;
    QElapsedTimer cancelled;
    cancelled.start();
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    search.join();
    QVERIFY2(cancelled.elapsed() < 2000, qPrintable(QString::number(cancelled.elapsed())));
    QVERIFY(result.cancelled);
    QVERIFY(result.hits.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_replay->openSessions(), 0, 5000);
}

// A window's cancel returns at once; the search ends on its own thread soon after, says it
// was cancelled, and leaves the NVR no session.
void TestOnvifMotion::windowCancelEndsTheReplay()
{
    startNvr(true);
    auto source = discover();
    MotionSearchRun::Request request;
    request.options.from = kEight.addSecs(3600);
    request.options.to = request.options.from.addMSecs(kLongScenes * kSceneMs);
    request.clips = clipsOf(source, QStringLiteral("Long"), request.options.from, request.options.to);
    QCOMPARE(request.clips.size(), 1);
    MotionSearchRun run;
    QSignalSpy finished(&run, SIGNAL(finished(bool,QStringList)));
    QVERIFY(run.start(request));
    QTRY_VERIFY_WITH_TIMEOUT(m_replay->playRequests() > 0 || !finished.isEmpty(), 15000);
    QVERIFY(finished.isEmpty());
    QElapsedTimer cancelling;
    cancelling.start();
    run.cancel();
    QVERIFY2(cancelling.elapsed() < 50, qPrintable(QString::number(cancelling.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QCOMPARE(finished.front().at(0).toBool(), true);
    QVERIFY(!run.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(m_replay->openSessions(), 0, 5000);
}

// An NVR that drops the replay half-way is named, with how far the search came.
void TestOnvifMotion::droppedReplayIsNamed()
{
    startNvr(false);
    auto source = discover();
    const QDateTime from = kEight.addSecs(3600);
    MotionSearch::Options options;
    options.from = from;
    options.to = from.addMSecs(kLongScenes * kSceneMs);
    const QVector<MotionSearch::Clip> clips = clipsOf(source, QStringLiteral("Long"), options.from, options.to);
    QCOMPARE(clips.size(), 1);
    std::atomic<bool> done{false};
    MotionSearch::Result result;
    std::thread search([&] {
        result = MotionSearch::run(clips, options, nullptr);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(m_replay->playRequests() > 0 || done, 15000);
    QVERIFY(!done);
    m_replay->dropSessions();
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    search.join();
    QCOMPARE(result.skipped.size(), 1);
    const QString &skipped = result.skipped.front();
    const QRegularExpression named(QRegularExpression::escape(clips.front().path)
                                   + QStringLiteral(": the NVR ended the replay after 2026-12-22 09:0\\d:\\d\\d, "
                                                    "before the span's end at 2026-12-22 09:02:40"));
    QVERIFY2(named.match(skipped).hasMatch(), qPrintable(skipped));
    QVERIFY(!skipped.contains(kPassword));
}

QTEST_MAIN(TestOnvifMotion)
#include "tst_onvifmotion.moc"
