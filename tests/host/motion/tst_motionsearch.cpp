#include "gststartup.h"
#include "motionscene.h"
#include "motionsearch.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include <gst/app/gstappsink.h>

// Motion search over the motion scene: the square inside the region found, the one outside,
// the light and the noise not; clips on several threads as on one, motion across touching
// clips one hit; cancel; key frames alone sampled where they come often enough.
class TestMotionSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hits_data();
    void hits();
    void damagedClipIsNamedAndSkipped();
    void threadsGiveWhatOneGives_data();
    void threadsGiveWhatOneGives();
    void motionAcrossClips_data();
    void motionAcrossClips();
    void cancelEndsTheSearch_data();
    void cancelEndsTheSearch();
    void cancelEndsTheWorkersSoon();
    void keyFrameSampling_data();
    void keyFrameSampling();

private:
    QTemporaryDir m_dir;
    QString m_clip;
    QString m_damaged;
    QString m_crossingFirst;
    QString m_crossingSecond;
};

namespace {

using namespace MotionScene;

const QDateTime kStart(QDate(2026, 12, 22), QTime(8, 0));
using Spans = QVector<QPair<int, int>>; // ms from the clip's start
using Clips = QVector<MotionSearch::Clip>;

QString describe(const QVector<MotionDetector::Hit> &hits)
{
    QStringList lines;
    for (const MotionDetector::Hit &hit : hits) {
        lines << QStringLiteral("%1-%2 ms (peak %3)")
                     .arg(hit.startMs - kStart.toMSecsSinceEpoch())
                     .arg(hit.endMs - kStart.toMSecsSinceEpoch())
                     .arg(hit.peak);
    }
    return lines.join(QStringLiteral(", "));
}

// The times of the clip's key frames, as its container marks them.
QSet<GstClockTime> keyFrameTimes(const QString &path)
{
    QSet<GstClockTime> times;
    GstElement *pipeline = gst_parse_launch("filesrc name=source ! qtdemux ! appsink name=sink sync=false", nullptr);
    if (!pipeline)
        return times;
    GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(source);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT))
            times.insert(GST_BUFFER_PTS(buffer));
        gst_sample_unref(sample);
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return times;
}

// The times of the pictures the search's decoding gives for the clip.
QVector<GstClockTime> sampleTimes(const QString &path, int samplesPerSecond, bool *keyFramesOnly, QString *error)
{
    QVector<GstClockTime> times;
    GstElement *pipeline = MotionSearch::decodePipeline(path, samplesPerSecond, 1, "appsink name=sink sync=false",
                                                        keyFramesOnly, error);
    if (!pipeline)
        return times;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    while (GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
        times.append(GST_BUFFER_PTS(gst_sample_get_buffer(sample)));
        gst_sample_unref(sample);
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return times;
}

} // namespace

void TestMotionSearch::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath(QStringLiteral("scene.mp4"));
    QCOMPARE(encodeScene(m_clip), QString());
    m_damaged = m_dir.filePath(QStringLiteral("damaged.mp4"));
    QFile file(m_damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(20000, 'x'));
    file.close();
    m_crossingFirst = m_dir.filePath(QStringLiteral("crossing1.mp4"));
    m_crossingSecond = m_dir.filePath(QStringLiteral("crossing2.mp4"));
    QCOMPARE(encodeCrossing(m_crossingFirst, m_crossingSecond), QString());
}

void TestMotionSearch::hits_data()
{
    QTest::addColumn<QVector<QRect>>("regions");
    QTest::addColumn<Spans>("expected");

    const Spans inside{{2000, 4000}};
    QTest::newRow("the region the first square crosses") << QVector<QRect>{QRect(20, 20, 120, 120)} << inside;
    QTest::newRow("a few pixels on its path") << QVector<QRect>{QRect(70, 48, 6, 6)} << Spans{{2400, 3200}};
    QTest::newRow("the whole picture") << QVector<QRect>() << Spans{{2000, 4000}, {5000, 6000}};
    QTest::newRow("where nothing moves") << QVector<QRect>{QRect(150, 10, 160, 60)} << Spans();
}

void TestMotionSearch::hits()
{
    QFETCH(QVector<QRect>, regions);
    QFETCH(Spans, expected);
    MotionSearch::Options options;
    options.regions = regions;
    options.sensitivity = MotionDetector::Medium;
    int told = 0;
    const MotionSearch::Result result =
        MotionSearch::run({{m_clip, kStart}}, options, [&told](const MotionDetector::Hit &) { ++told; });
    QVERIFY(result.skipped.isEmpty());
    QCOMPARE(told, result.hits.size());
    QVERIFY2(result.hits.size() == expected.size(), qPrintable(QStringLiteral("%1 hits: %2").arg(result.hits.size()).arg(describe(result.hits))));
    // Within one sample interval of the truth, which a few pixels see for a shorter while.
    const int slack = 1000 / options.samplesPerSecond + (regions.size() == 1 && regions[0].width() < 10 ? 400 : 0);
    for (int i = 0; i < expected.size(); ++i) {
        const qint64 start = result.hits[i].startMs - kStart.toMSecsSinceEpoch();
        const qint64 end = result.hits[i].endMs - kStart.toMSecsSinceEpoch();
        QVERIFY2(qAbs(start - expected[i].first) <= slack && qAbs(end - expected[i].second) <= slack,
                 qPrintable(describe(result.hits)));
        QVERIFY(result.hits[i].peak > 0);
        // The picture of the peak, as analysed, shows the white square over the grey.
        const QImage &picture = result.hits[i].peakPicture;
        QCOMPARE(picture.width(), 160);
        QCOMPARE(picture.format(), QImage::Format_Grayscale8);
        int brightest = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                brightest = qMax(brightest, int(picture.constScanLine(y)[x]));
        }
        QVERIFY2(brightest > 200, qPrintable(QString::number(brightest)));
    }
}

void TestMotionSearch::damagedClipIsNamedAndSkipped()
{
    const QString damaged = m_damaged;
    MotionSearch::Options options;
    options.regions = {QRect(20, 20, 120, 120)};
    const MotionSearch::Result result =
        MotionSearch::run({{m_clip, kStart}, {damaged, kStart.addSecs(10)}, {m_clip, kStart.addSecs(20)}}, options, nullptr);
    QCOMPARE(result.skipped.size(), 1);
    QVERIFY2(result.skipped.first().startsWith(damaged + QLatin1String(": ")), qPrintable(result.skipped.first()));
    QCOMPARE(result.hits.size(), 2);
    QVERIFY(qAbs(result.hits[1].startMs - kStart.addSecs(22).toMSecsSinceEpoch()) <= 200);
}

void TestMotionSearch::threadsGiveWhatOneGives_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QVector<QRect>>("regions");

    QTest::newRow("the scene six times, the whole picture")
        << QStringList{m_clip, m_clip, m_clip, m_clip, m_clip, m_clip} << QVector<QRect>();
    QTest::newRow("a damaged clip among them, a region")
        << QStringList{m_clip, m_clip, m_damaged, m_clip, m_clip} << QVector<QRect>{QRect(20, 20, 120, 120)};
    QTest::newRow("touching clips between others")
        << QStringList{m_clip, m_crossingFirst, m_crossingSecond, m_clip, m_crossingFirst, m_crossingSecond}
        << QVector<QRect>{QRect(20, 20, 120, 120)};
}

// The clips back to back, 8 s each; hits reported in time order and the same on four threads
// as on one.
void TestMotionSearch::threadsGiveWhatOneGives()
{
    QFETCH(QStringList, paths);
    QFETCH(QVector<QRect>, regions);
    Clips clips;
    for (int i = 0; i < paths.size(); ++i)
        clips.append({paths[i], kStart.addSecs(i * kSeconds)});
    MotionSearch::Options options;
    options.regions = regions;
    const auto search = [&](int threads, QVector<MotionDetector::Hit> *told) {
        options.threads = threads;
        return MotionSearch::run(clips, options, [told](const MotionDetector::Hit &hit) { told->append(hit); });
    };
    QVector<MotionDetector::Hit> toldOne, toldFour;
    const MotionSearch::Result one = search(1, &toldOne);
    const MotionSearch::Result four = search(4, &toldFour);
    QVERIFY(!one.hits.isEmpty());
    QCOMPARE(four.skipped, one.skipped);
    QCOMPARE(describe(four.hits), describe(one.hits));
    QCOMPARE(describe(toldFour), describe(four.hits));
    QCOMPARE(describe(toldOne), describe(one.hits));
    for (int i = 1; i < four.hits.size(); ++i)
        QVERIFY2(four.hits[i - 1].endMs <= four.hits[i].startMs, qPrintable(describe(four.hits)));
}

void TestMotionSearch::motionAcrossClips_data()
{
    QTest::addColumn<int>("secondAfter"); // seconds from the first clip's start
    QTest::addColumn<int>("threads");
    QTest::addColumn<Spans>("expected");

    // The second clip's background is built with the square in it, so the place the square
    // left stays changed for longer than the clip: its hit runs to its end.
    QTest::newRow("touching, one thread") << kSeconds << 1 << Spans{{6000, 16000}};
    QTest::newRow("touching, four threads") << kSeconds << 4 << Spans{{6000, 16000}};
    // Apart, the second clip's motion is seen once its background is built (three samples).
    QTest::newRow("a minute apart") << 60 << 4 << Spans{{6000, 8000}, {60600, 68000}};
}

void TestMotionSearch::motionAcrossClips()
{
    QFETCH(int, secondAfter);
    QFETCH(int, threads);
    QFETCH(Spans, expected);
    MotionSearch::Options options;
    options.regions = {QRect(20, 20, 120, 120)};
    options.threads = threads;
    const MotionSearch::Result result =
        MotionSearch::run({{m_crossingFirst, kStart}, {m_crossingSecond, kStart.addSecs(secondAfter)}}, options, nullptr);
    QVERIFY(result.skipped.isEmpty());
    QVERIFY2(result.hits.size() == expected.size(), qPrintable(describe(result.hits)));
    const int slack = 1000 / options.samplesPerSecond;
    for (int i = 0; i < expected.size(); ++i) {
        const qint64 start = result.hits[i].startMs - kStart.toMSecsSinceEpoch();
        const qint64 end = result.hits[i].endMs - kStart.toMSecsSinceEpoch();
        QVERIFY2(qAbs(start - expected[i].first) <= slack && qAbs(end - expected[i].second) <= slack,
                 qPrintable(describe(result.hits)));
    }
}

void TestMotionSearch::cancelEndsTheSearch_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("four threads") << 4;
}

void TestMotionSearch::cancelEndsTheSearch()
{
    QFETCH(int, threads);
    std::atomic<bool> cancel{false};
    MotionSearch::Options options;
    options.threads = threads;
    // Cancelled at the first hit: nothing is reported after it.
    const MotionSearch::Result result = MotionSearch::run(
        {{m_clip, kStart}, {m_clip, kStart.addSecs(20)}, {m_clip, kStart.addSecs(40)}}, options,
        [&cancel](const MotionDetector::Hit &) { cancel = true; }, &cancel);
    QVERIFY(result.cancelled);
    QCOMPARE(result.hits.size(), 1);
}

// Workers in the middle of long clips stop within a fraction of what one such clip takes.
void TestMotionSearch::cancelEndsTheWorkersSoon()
{
    const QString longClip = m_dir.filePath(QStringLiteral("long.mp4"));
    GstElement *pipeline = gst_parse_launch(
        "videotestsrc pattern=ball num-buffers=1500 ! video/x-raw,width=640,height=360,framerate=25/1 ! "
        "x264enc speed-preset=ultrafast key-int-max=50 ! h264parse ! mp4mux ! filesink name=out",
        nullptr);
    QVERIFY(pipeline);
    GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(out, "location", QFile::encodeName(longClip).constData(), nullptr);
    gst_object_unref(out);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *done = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool encoded = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    if (done)
        gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QVERIFY(encoded);

    MotionSearch::Options options;
    options.threads = 1;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(MotionSearch::run({{longClip, kStart}}, options, nullptr).skipped.isEmpty());
    const qint64 oneClipMs = timer.elapsed();

    Clips clips{{m_clip, kStart}};
    for (int i = 0; i < 8; ++i)
        clips.append({longClip, kStart.addSecs(60 + i * 60)});
    options.threads = 4;
    std::atomic<bool> cancel{false};
    qint64 cancelledAtMs = -1;
    timer.restart();
    const MotionSearch::Result result = MotionSearch::run(clips, options, [&](const MotionDetector::Hit &) {
        cancel = true;
        cancelledAtMs = timer.elapsed();
    }, &cancel);
    const qint64 stoppingMs = timer.elapsed() - cancelledAtMs;
    QVERIFY(result.cancelled);
    QCOMPARE(result.hits.size(), 1);
    QVERIFY2(stoppingMs < oneClipMs / 3,
             qPrintable(QStringLiteral("%1 ms to stop, %2 ms for one clip").arg(stoppingMs).arg(oneClipMs)));
}

void TestMotionSearch::keyFrameSampling_data()
{
    QTest::addColumn<int>("keyInterval"); // frames, at 25 a second
    QTest::addColumn<bool>("keyFramesOnly");

    QTest::newRow("a key frame every sample interval") << 5 << true;
    QTest::newRow("key frames more often than samples") << 4 << true;
    QTest::newRow("every frame a key frame") << 1 << true;
    QTest::newRow("key frames a little too far apart") << 6 << false;
    QTest::newRow("a key frame a second") << 25 << false;
}

// The scene encoded with key frames that far apart: searched on its key frames alone where
// they come at least once a sample interval, it gives the hits the whole decoding of the scene
// gives, within a sample interval; the samples are key frames, at most an interval apart.
void TestMotionSearch::keyFrameSampling()
{
    QFETCH(int, keyInterval);
    QFETCH(bool, keyFramesOnly);
    const QString clip = m_dir.filePath(QStringLiteral("keys%1.mp4").arg(keyInterval));
    QCOMPARE(encodeScene(clip, keyInterval), QString());
    MotionSearch::Options options;
    const qint64 intervalNs = GST_SECOND / options.samplesPerSecond;

    bool onKeys = !keyFramesOnly;
    QString error;
    const QVector<GstClockTime> samples = sampleTimes(clip, options.samplesPerSecond, &onKeys, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(onKeys, keyFramesOnly);
    // A few a second, not every frame.
    QVERIFY2(samples.size() >= kSeconds * options.samplesPerSecond - 1 && samples.size() <= 2 * kSeconds * options.samplesPerSecond,
             qPrintable(QStringLiteral("%1 samples").arg(samples.size())));
    for (int i = 1; i < samples.size(); ++i)
        QVERIFY2(qint64(samples[i] - samples[i - 1]) <= intervalNs, qPrintable(QStringLiteral("sample %1").arg(i)));
    const QSet<GstClockTime> keys = keyFrameTimes(clip);
    QVERIFY(!keys.isEmpty());
    int onKeyFrames = 0;
    for (GstClockTime time : samples)
        onKeyFrames += keys.contains(time) ? 1 : 0;
    if (keyFramesOnly)
        QCOMPARE(onKeyFrames, samples.size());
    else
        QVERIFY(onKeyFrames < samples.size());

    for (const QVector<QRect> &regions : {QVector<QRect>(), QVector<QRect>{QRect(20, 20, 120, 120)}}) {
        options.regions = regions;
        const MotionSearch::Result whole = MotionSearch::run({{m_clip, kStart}}, options, nullptr);
        const MotionSearch::Result result = MotionSearch::run({{clip, kStart}}, options, nullptr);
        QCOMPARE(whole.keyFrameClips, 0);
        QCOMPARE(result.keyFrameClips, keyFramesOnly ? 1 : 0);
        QVERIFY(result.skipped.isEmpty());
        QVERIFY(!whole.hits.isEmpty());
        QVERIFY2(result.hits.size() == whole.hits.size(),
                 qPrintable(describe(result.hits) + QLatin1String(" against ") + describe(whole.hits)));
        for (int i = 0; i < whole.hits.size(); ++i) {
            QVERIFY2(qAbs(result.hits[i].startMs - whole.hits[i].startMs) <= intervalNs / GST_MSECOND
                         && qAbs(result.hits[i].endMs - whole.hits[i].endMs) <= intervalNs / GST_MSECOND,
                     qPrintable(describe(result.hits) + QLatin1String(" against ") + describe(whole.hits)));
        }
    }
}

QTEST_GUILESS_MAIN(TestMotionSearch)
#include "tst_motionsearch.moc"
