/*
 * Exports real clips and reads the results back with GStreamer, so that the written file is judged
 * and not just the exporter's answer. initTestCase() makes the source clips once, sound and
 * damaged ones, and the tests take them by name through clip(); a test that changes a clip works
 * on a copy. The helpers turn a file into something to compare: a codec name, frame times, or the
 * numbers drawn in its pictures. The range tests lay three clips on one clock with rangeOf() and
 * recordedAt(). After a failed or cancelled export the output folder has to be empty, hidden
 * entries included.
 */
#include "clipexporter.h"
#include "clipheader.h"
#include "clipprobe.h"
#include "exportedtimes.h"
#include "gststartup.h"
#include "mp4dates.h"
#include "simulatednvr.h"
#include "smallfilesystem.h"
#include "testclip.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/pbutils/pbutils.h>

namespace {

// The caps name of the file's video, read back with the discoverer.
QString codecOf(const QString &path)
{
    // Gives up on a file after ten seconds. A file that cannot be read, or has no video, ends as
    // an empty codec name.
    GstDiscoverer *discoverer = gst_discoverer_new(10 * GST_SECOND, nullptr);
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri.constData(), nullptr);
    QString codec;
    GList *streams = info ? gst_discoverer_info_get_video_streams(info) : nullptr;
    if (streams) {
        GstCaps *caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(streams->data));
        // The name belongs to the caps, so it is copied into the QString before they are released.
        // Only the first video stream is asked.
        codec = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
        gst_caps_unref(caps);
    }
    gst_discoverer_stream_info_list_free(streams);
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return codec;
}

// Runs a gst-launch description to its end; empty, or why not.
QString encode(const QByteArray &description)
{
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        const QString why = QString::fromUtf8(error ? error->message : "no pipeline");
        g_clear_error(&error);
        return why;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    // Waiting for the end of the stream matters: mp4mux writes its index only then, and a pipeline
    // stopped earlier would leave an unreadable file. No message within 60 seconds counts as a
    // failure.
    GstMessage *done = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const QString why = !done ? QStringLiteral("timed out")
        : GST_MESSAGE_TYPE(done) == GST_MESSAGE_ERROR ? QStringLiteral("failed: ") + QString::fromUtf8(description)
                                                      : QString();
    if (done)
        gst_message_unref(done);
    gst_object_unref(bus);
    // GStreamer wants an element back in the NULL state before its last reference goes; this also
    // closes the written file.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return why;
}

// 500 frames (20 s) of H.264 with B-frames, muxed by muxer.
QByteArray twentySeconds(const char *muxer, const QString &path)
{
    // 500 frames at 25 a second make 20 s. With b-adapt off the B-frames come in a fixed pattern,
    // and a key frame comes at least every 25 frames. The path is put in unquoted, so it must hold
    // no blanks.
    return QByteArray("videotestsrc num-buffers=500 ! video/x-raw,width=320,height=180,framerate=25/1 ! "
                      "x264enc speed-preset=ultrafast bframes=2 b-adapt=false key-int-max=25 ! h264parse ! ")
        + muxer + " ! filesink location=" + QFile::encodeName(path);
}

// Both lists grow by one entry per buffer, so an index means the same frame in each.
struct Frames
{
    QVector<qint64> pts; // ns, in the file's order
    QVector<qint64> dts; // ns, -1 where the file keeps none
};

// The video frames of a file, demuxed and parsed, with their times.
Frames framesOf(const QString &path)
{
    Frames frames;
    // parsebin takes the file apart without decoding it, and fakesink does not wait for the clock,
    // so 20 s of video pass quickly.
    const QByteArray description = "filesrc location=" + QFile::encodeName(path) + " ! parsebin ! fakesink name=sink";
    GstElement *pipeline = gst_parse_launch(description.constData(), nullptr);
    if (!pipeline)
        return frames;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstPad *pad = gst_element_get_static_pad(sink, "sink");
    // Set before the pipeline plays, or the first buffers would be missed. The probe runs on a
    // streaming thread and writes into the local frames, which is read only after the pipeline has
    // been stopped.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, [](GstPad *, GstPadProbeInfo *info, gpointer data) {
        auto *f = static_cast<Frames *>(data);
        GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        f->pts << (GST_BUFFER_PTS_IS_VALID(buffer) ? qint64(GST_BUFFER_PTS(buffer)) : -1);
        f->dts << (GST_BUFFER_DTS_IS_VALID(buffer) ? qint64(GST_BUFFER_DTS(buffer)) : -1);
        return GST_PAD_PROBE_OK;
    }, &frames, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    // An error or a timeout is not reported: the caller gets the frames seen so far and notices by
    // their count.
    GstMessage *done = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (done)
        gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return frames;
}

// Filled by shownFrames() with one entry per picture in both lists.
struct Shown
{
    QVector<int> numbers; // the test clips' frame numbers, in the order they are shown
    QVector<qint64> pts;  // ns
};

// An MP4 (or, by its name, Matroska) file's frames decoded, each read for the frame number
// its picture shows.
Shown shownFrames(const QString &path, int width, int height)
{
    Shown shown;
    const QByteArray demuxer = path.endsWith(QLatin1String(".mkv")) ? "matroskademux" : "qtdemux";
    // BGRx has the byte order of Format_RGB32 on a little-endian machine, so the picture needs no
    // conversion. sync=false hands out frames as fast as they are decoded.
    const QByteArray description = "filesrc location=" + QFile::encodeName(path) + " ! " + demuxer
        + " ! h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink sync=false";
    GstElement *pipeline = gst_parse_launch(description.constData(), nullptr);
    if (!pipeline)
        return shown;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Null comes at the end of the stream and also after ten seconds without a frame, so a stalled
    // or broken file ends the loop with what was read.
    while (GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        // The image only wraps the mapped memory, so the number has to be read before the buffer
        // is unmapped. Width and height must be the clip's own, as nothing here compares them with
        // the caps.
        const QImage image(map.data, width, height, width * 4, QImage::Format_RGB32);
        shown.numbers << TestClip::readFrame(image, image.rect());
        shown.pts << qint64(GST_BUFFER_PTS(buffer));
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return shown;
}

// Every entry of folder, hidden ones too.
QStringList entries(const QString &folder)
{
    // The exporter writes under a hidden name ending in .part first, so without QDir::Hidden a
    // leftover would go unnoticed.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestClipExporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writes_data();
    void writes();
    void recordedTimes_data();
    void recordedTimes();
    void existingFileIsKept();
    void failures_data();
    void failures();
    void cancelLeavesNothing();
    void diskFullLeavesNothing();
    void lengthChecked_data();
    void lengthChecked();
    void partSwappedForLink();
    void generatedPicture();
    void mp4HeadersDated_data();
    void mp4HeadersDated();
    void rangeCut_data();
    void rangeCut();
    void rangeCutMatroska();
    void rangeWithoutRecordings();
    void rangeCancelLeavesNothing();

private:
    QString clip(const QString &name) const { return m_clips.filePath(name); }
    // Lives as long as the test object, so the clips are encoded once and shared by all tests.
    QTemporaryDir m_clips;
};

// Runs once before the tests. If a check fails here, QtTest runs none of them, so they can rely on
// every clip being there.
void TestClipExporter::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QCOMPARE(TestClip::write(clip("two.mp4"), 50, 320, 180), QString());
    // The last argument is the first frame's number: three.mp4 shows 50 to 124 and carries on from
    // two.mp4's 0 to 49. At 40 ms a frame the clips last 2 and 3 s.
    QCOMPARE(TestClip::write(clip("three.mp4"), 75, 320, 180, 50), QString());
    // Three recordings of a camera: two that follow each other, then one after a gap.
    QCOMPARE(TestClip::write(clip("r1.mp4"), 100), QString());
    // The numbers run on through the three clips, 0 to 99, 100 to 199 and 200 to 249, so a number
    // read from an export tells which clip and moment it came from.
    QCOMPARE(TestClip::write(clip("r2.mp4"), 100, 192, 144, 100), QString());
    QCOMPARE(TestClip::write(clip("r3.mp4"), 50, 192, 144, 200), QString());
    // Moved to Matroska without encoding again, so r1.mkv has the frames and key frames of r1.mp4.
    QCOMPARE(encode("filesrc location=" + QFile::encodeName(clip("r1.mp4")) + " ! qtdemux ! h264parse ! matroskamux ! "
                    "filesink location=" + QFile::encodeName(clip("r1.mkv"))),
             QString());
    // VP8 does not go into MP4.
    QCOMPARE(encode("videotestsrc num-buffers=50 ! video/x-raw,width=320,height=180,framerate=25/1 ! "
                    "vp8enc deadline=1 ! webmmux ! filesink location="
                    + QFile::encodeName(clip("vp8.webm"))),
             QString());
    // Sound alone.
    QCOMPARE(encode("audiotestsrc num-buffers=10 ! wavenc ! filesink location=" + QFile::encodeName(clip("sound.wav"))),
             QString());
    // One encoding in four containers: the first two can be exported, the AVI and the transport
    // stream have to be refused.
    QCOMPARE(encode(twentySeconds("matroskamux", clip("bframes.mkv"))), QString());
    QCOMPARE(encode(twentySeconds("mp4mux", clip("bframes.mp4"))), QString());
    QCOMPARE(encode(twentySeconds("avimux", clip("bframes.avi"))), QString());
    QCOMPARE(encode(twentySeconds("mpegtsmux", clip("bframes.ts"))), QString());
    // A fast-start MP4 whose header promises 20 s and whose data ends after about 9.
    QCOMPARE(encode(twentySeconds("mp4mux faststart=true", clip("faststart.mp4"))), QString());
    // With fast start the index stands before the pictures, so cutting the tail leaves the promise
    // of 20 s intact.
    QVERIFY(QFile::copy(clip("faststart.mp4"), clip("cut.mp4")));
    QFile cut(clip("cut.mp4"));
    // Multiplied before it is divided: in whole numbers 45 / 100 would be 0.
    QVERIFY(cut.resize(cut.size() * 45 / 100));
    QFile garbage(clip("garbage.mp4"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(20000, 'g'));
}

void TestClipExporter::writes_data()
{
    QTest::addColumn<QStringList>("clips");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codec");
    QTest::newRow("one clip") << QStringList{"two.mp4"} << qint64(2000) << "export.mp4" << "video/x-h264";
    // 2000 ms of two.mp4 and 3000 ms of three.mp4, joined without a pause.
    QTest::newRow("two clips as one file") << QStringList{"two.mp4", "three.mp4"} << qint64(5000) << "export.mp4"
                                           << "video/x-h264";
    // The caller gives a name without an ending; the exporter picks the container and adds .mkv
    // here.
    QTest::newRow("VP8 into Matroska") << QStringList{"vp8.webm"} << qint64(2000) << "export.mkv" << "video/x-vp8";
}

void TestClipExporter::writes()
{
    QFETCH(QStringList, clips);
    QFETCH(qint64, durationMs);
    QFETCH(QString, name);
    QFETCH(QString, codec);
    QTemporaryDir out;
    QStringList paths;
    for (const QString &c : clips)
        paths << clip(c);
    // Starts below any real progress, so the check at the end proves that the callback was called.
    qint64 lastProgress = -1;
    const ClipExporter::Result result = ClipExporter::write(paths, out.path(), "export", [&](qint64 done) {
        lastProgress = std::max(lastProgress, done);
        return true;
    });
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.file, out.filePath(name));
    QCOMPARE(entries(out.path()), QStringList{name});
    const ClipProbe::Result probed = ClipProbe::probe(result.file);
    // 100 ms is two and a half frames, room for a container's rounding but not for a lost clip.
    QVERIFY2(qAbs(probed.durationMs - durationMs) <= 100, qPrintable(QString::number(probed.durationMs)));
    QCOMPARE(codecOf(result.file), codec);
    QVERIFY(lastProgress >= 0);
}

void TestClipExporter::recordedTimes_data()
{
    QTest::addColumn<QStringList>("clips");
    QTest::addColumn<QList<QDateTime>>("starts");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("texts"); // one a second from the file's start
    const QDateTime ten(QDate(2026, 12, 22), QTime(10, 0));
    QTest::newRow("one clip") << QStringList{"three.mp4"} << QList<QDateTime>{ten} << "Gate" << "export.mp4"
                              << QStringList{"2026-12-22 10:00:00 Gate", "2026-12-22 10:00:01 Gate",
                                             "2026-12-22 10:00:02 Gate"};
    // The second clip was recorded 305 s after the first, but the file leaves out the pause. Its
    // third second therefore jumps from 10:00:01 to 10:05:05.
    QTest::newRow("two clips with a gap between them")
        << QStringList{"two.mp4", "three.mp4"} << QList<QDateTime>{ten, ten.addSecs(305)} << "Gate" << "export.mp4"
        << QStringList{"2026-12-22 10:00:00 Gate", "2026-12-22 10:00:01 Gate", "2026-12-22 10:05:05 Gate",
                       "2026-12-22 10:05:06 Gate", "2026-12-22 10:05:07 Gate"};
    // An invalid start means that the clip follows straight on from the one before. two.mp4 starts
    // at 09:59:59 and lasts 2 s, so three.mp4 starts at 10:00:01.
    QTest::newRow("one recording in two files")
        << QStringList{"two.mp4", "three.mp4"} << QList<QDateTime>{ten.addSecs(-1), QDateTime()} << "Gate"
        << "export.mp4"
        << QStringList{"2026-12-22 09:59:59 Gate", "2026-12-22 10:00:00 Gate", "2026-12-22 10:00:01 Gate",
                       "2026-12-22 10:00:02 Gate", "2026-12-22 10:00:03 Gate"};
    // Without a camera name the text ends after the time, with no blank left behind.
    QTest::newRow("Matroska, a camera of no known name")
        << QStringList{"vp8.webm"} << QList<QDateTime>{ten} << "" << "export.mkv"
        << QStringList{"2026-12-22 10:00:00", "2026-12-22 10:00:01"};
    // The literal is split because d is a hex digit: written in one piece, it would be taken into
    // the escape before it.
    QTest::newRow("a camera's name beyond ASCII")
        << QStringList{"two.mp4"} << QList<QDateTime>{ten} << QString::fromUtf8("Tor S\xc3\xbc" "d") << "export.mp4"
        << QStringList{QString::fromUtf8("2026-12-22 10:00:00 Tor S\xc3\xbc" "d"),
                       QString::fromUtf8("2026-12-22 10:00:01 Tor S\xc3\xbc" "d")};
}

// The file is dated by its first frame, and a player shows when each second was recorded.
void TestClipExporter::recordedTimes()
{
    QFETCH(QStringList, clips);
    QFETCH(QList<QDateTime>, starts);
    QFETCH(QString, camera);
    QFETCH(QString, name);
    QFETCH(QStringList, texts);
    QTemporaryDir out;
    QStringList paths;
    for (const QString &c : clips)
        paths << clip(c);
    ClipExporter::Recorded recorded;
    // One start for each path, in the same order.
    recorded.starts.assign(starts.begin(), starts.end());
    recorded.camera = camera;
    const ClipExporter::Result result = ClipExporter::write(paths, out.path(), "export", {}, recorded);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.file, out.filePath(name));
    // The rows give local times, while the file's date is compared in UTC.
    QCOMPARE(ExportedTimes::created(result.file), starts.front().toUTC());
    const QVector<ExportedTimes::Text> written = ExportedTimes::texts(result.file);
    QStringList said;
    for (int i = 0; i < written.size(); ++i) {
        // Text i has to begin at second i of the file, give or take 50 ms: the third one between
        // 1950 and 2050 ms.
        QVERIFY2(qAbs(written[i].ms - i * 1000) <= 50, qPrintable(QString::number(written[i].ms)));
        said << written[i].text;
    }
    // Comparing the whole lists also catches a text too many or too few.
    QCOMPARE(said, texts);
    QCOMPARE(codecOf(result.file).isEmpty(), false);
    QCOMPARE(entries(out.path()), QStringList{name});
}

void TestClipExporter::existingFileIsKept()
{
    QTemporaryDir out;
    QFile existing(out.filePath("export.mp4"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    const ClipExporter::Result result = ClipExporter::write({clip("two.mp4")}, out.path(), "export");
    QVERIFY2(result.ok, qPrintable(result.error));
    // The taken name is left alone and a number is added before the ending.
    QCOMPARE(result.file, out.filePath("export (2).mp4"));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep"));
}

// error is a piece of the expected message. folder is appended to the temporary folder and is not
// created by the test.
void TestClipExporter::failures_data()
{
    QTest::addColumn<QStringList>("clips");
    QTest::addColumn<QString>("folder"); // below the temporary folder
    QTest::addColumn<QString>("error");
    QTest::newRow("unreadable clip first") << QStringList{"garbage.mp4"} << "" << "garbage.mp4";
    // The good clip comes first, so output may already exist when the bad one is met, and it has
    // to be removed again.
    QTest::newRow("unreadable clip after a good one") << QStringList{"two.mp4", "garbage.mp4"} << "" << "";
    QTest::newRow("a clip without video after a good one") << QStringList{"two.mp4", "sound.wav"} << ""
                                                            << "sound.wav: holds no readable video";
    // The exported file holds a single video track, so H.264 and VP8 cannot follow each other in
    // it.
    QTest::newRow("clips of two codecs") << QStringList{"two.mp4", "vp8.webm"} << "" << "vp8.webm: its video is not";
    QTest::newRow("AVI") << QStringList{"bframes.avi"} << "" << "bframes.avi: AVI clips cannot be exported";
    QTest::newRow("transport stream") << QStringList{"bframes.ts"} << "" << "bframes.ts: clips of this container";
    QTest::newRow("missing clip") << QStringList{"two.mp4", "absent.mp4"} << "" << "";
    // Nothing makes the folder "gone", so the export has nowhere to write, and the message must
    // name it.
    QTest::newRow("folder removed") << QStringList{"two.mp4"} << "gone" << "gone";
}

void TestClipExporter::failures()
{
    QFETCH(QStringList, clips);
    QFETCH(QString, folder);
    QFETCH(QString, error);
    QTemporaryDir out;
    QStringList paths;
    for (const QString &c : clips)
        paths << clip(c);
    const ClipExporter::Result result = ClipExporter::write(paths, out.filePath(folder), "export");
    QVERIFY(!result.ok);
    // A failure and a cancel are told apart: cancelled is for a callback that returned false, and
    // there is none here.
    QVERIFY(!result.cancelled);
    QVERIFY(!result.error.isEmpty());
    QVERIFY2(result.error.contains(error), qPrintable(result.error));
    QCOMPARE(entries(out.path()), QStringList());
}

void TestClipExporter::cancelLeavesNothing()
{
    QTemporaryDir out;
    // Returning false asks the exporter to stop, here at the very first report.
    const ClipExporter::Result result =
        ClipExporter::write({clip("two.mp4"), clip("three.mp4")}, out.path(), "export", [](qint64) { return false; });
    QVERIFY(!result.ok);
    QVERIFY(result.cancelled);
    QCOMPARE(entries(out.path()), QStringList());
}

void TestClipExporter::diskFullLeavesNothing()
{
    SmallFileSystem disk(4);
    // Where no such file system can be mounted the test is skipped, since a full disk cannot be
    // had otherwise.
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("no small file system: ") + disk.error()));
    // The clips must be larger than 8192 bytes together, or the export might fit and prove
    // nothing.
    QVERIFY(QFileInfo(clip("two.mp4")).size() + QFileInfo(clip("three.mp4")).size() > 8 * 1024);
    const ClipExporter::Result result =
        ClipExporter::write({clip("two.mp4"), clip("three.mp4")}, disk.path(), "export");
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains("space", Qt::CaseInsensitive), qPrintable(result.error));
    QCOMPARE(entries(disk.path()), QStringList());
}

void TestClipExporter::lengthChecked_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<bool>("cutWhileExporting");
    QTest::addColumn<bool>("timed"); // with the recorded times, whose track runs to the clip's stated end
    QTest::addColumn<QString>("name"); // of the file written, or empty where the export fails
    QTest::addColumn<QStringList>("error");
    QTest::newRow("B-frames from MP4") << "bframes.mp4" << false << false << "export.mp4" << QStringList();
    QTest::newRow("B-frames from Matroska") << "bframes.mkv" << false << false << "export.mkv" << QStringList();
    QTest::newRow("B-frames from Matroska with times") << "bframes.mkv" << false << true << "export.mkv" << QStringList();
    // The message is given in two pieces because the length found stands between them and depends
    // on where the cut fell.
    QTest::newRow("fast-start MP4 whose data ends early")
        << "cut.mp4" << false << false << ""
        << QStringList{"export.mp4: the written file holds ", " of video where its recordings hold 20.00 s"};
    QTest::newRow("fast-start MP4 whose data ends early, with times")
        << "cut.mp4" << false << true << ""
        << QStringList{"export.mp4: the written file holds ", " of video where its recordings hold 20.00 s"};
    // Here the file is whole when the export begins and shrinks while it is read, so a check made
    // only at the start would miss it.
    QTest::newRow("Matroska cut short during the export, with times")
        << "bframes.mkv" << true << true << ""
        << QStringList{"export.mkv: the written file holds ", " of video where its recordings hold 20.00 s"};
    QTest::newRow("clip cut short during the export")
        << "faststart.mp4" << true << false << "" << QStringList{"export.mp4: the written file holds ", "where its recordings hold 20.00 s"};
}

void TestClipExporter::lengthChecked()
{
    QFETCH(QString, clip);
    QFETCH(bool, cutWhileExporting);
    QFETCH(bool, timed);
    QFETCH(QString, name);
    QFETCH(QStringList, error);
    QTemporaryDir out;
    QTemporaryDir copies;
    const QString source = copies.filePath(clip);
    // The fetched variable clip hides the member function of that name, hence this->. The copy
    // keeps the shared clip whole when the callback cuts it.
    QVERIFY(QFile::copy(this->clip(clip), source));
    ClipExporter::Recorded recorded;
    if (timed)
        recorded.starts = {QDateTime(QDate(2026, 12, 22), QTime(10, 0))};
    bool cut = false;
    const auto progress = [&](qint64) {
        // Cut once only, at the first report. Without the flag every further report would take
        // another two thirds away.
        if (cutWhileExporting && !cut) {
            QFile file(source);
            cut = file.resize(file.size() / 3);
        }
        return true;
    };
    const ClipExporter::Result result = ClipExporter::write({source}, out.path(), "export", progress, recorded);
    // Makes sure that the callback ran and the cut succeeded, so a row that expects a failure does
    // not get it from something else.
    QCOMPARE(cut, cutWhileExporting);
    if (name.isEmpty()) {
        QVERIFY(!result.ok);
        for (const QString &part : error)
            QVERIFY2(result.error.contains(part), qPrintable(result.error));
        QCOMPARE(entries(out.path()), QStringList());
        return;
    }
    QVERIFY2(result.ok, qPrintable(result.error));
    const ClipProbe::Result probed = ClipProbe::probe(result.file);
    QVERIFY2(qAbs(probed.durationMs - 20000) <= 100, qPrintable(QString::number(probed.durationMs)));
    // Every frame once, 40 ms apart once shown in order, and decoding times never going back.
    const Frames frames = framesOf(result.file);
    // 20 s at 25 frames a second, none dropped and none doubled.
    QCOMPARE(frames.pts.size(), 500);
    // B-frames are stored in decoding order, so the times in the file go back and forth. Sorting
    // gives the order of showing, where a doubled frame would leave a step of 0 and a lost one a
    // step of 80 ms.
    QVector<qint64> shown = frames.pts;
    std::sort(shown.begin(), shown.end());
    for (int i = 1; i < shown.size(); ++i)
        QVERIFY2(qAbs(shown[i] - shown[i - 1] - 40 * GST_MSECOND) <= GST_MSECOND, qPrintable(QString::number(i)));
    // Only neighbours that both have a decoding time are compared, as a container may keep none
    // and framesOf() then gives -1.
    for (int i = 1; i < frames.dts.size(); ++i) {
        if (frames.dts[i] >= 0 && frames.dts[i - 1] >= 0)
            QVERIFY2(frames.dts[i] > frames.dts[i - 1], qPrintable(QString::number(i)));
    }
    // The clip had B-frames to keep in order.
    QVERIFY(shown != frames.pts);
    QCOMPARE(entries(out.path()), QStringList{name});
}

void TestClipExporter::partSwappedForLink()
{
    QTemporaryDir out;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim.txt");
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not to be overwritten");
    file.close();
    bool swapped = false;
    // The callback runs in the middle of the export. It takes away the file being written and puts
    // a link to victim.txt in its place, so anything written through that name would land in the
    // victim.
    const ClipExporter::Result result = ClipExporter::write({clip("bframes.mp4")}, out.path(), "export", [&](qint64) {
        if (!swapped) {
            const QStringList parts = QDir(out.path()).entryList({".*.part"}, QDir::Files | QDir::Hidden);
            // True only if there was exactly one part file and both steps worked; otherwise the
            // next report tries again.
            swapped = parts.size() == 1 && QFile::remove(out.filePath(parts.at(0)))
                && QFile::link(victim, out.filePath(parts.at(0)));
        }
        return true;
    });
    QVERIFY(swapped);
    QVERIFY(!result.ok);
    // The message names the file the user asked for, not the hidden one.
    QVERIFY2(result.error.contains(out.filePath("export.mp4") + ": the file being written was replaced"), qPrintable(result.error));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("not to be overwritten"));
    // The link has to be gone as well, not just the part file.
    QCOMPARE(entries(out.path()), QStringList());
}

// A simulated recorder's recording is its channel's picture, encoded for the length of the
// recording; only a recording the channel has is given.
void TestClipExporter::generatedPicture()
{
    // The function passed in returns a fixed date long after the day asked for, so the result does
    // not depend on when the test runs.
    SimulatedNvr nvr(SimulatedNvr::WithVideo, [] { return QDateTime(QDate(2100, 1, 1), QTime(0, 0)); });
    __tagVxChannelParam channel{"nvr1/ch01", QStringLiteral("Gate"), QStringLiteral("NVR 1"), 1};
    const auto day = nvr.recordings(channel, QDate(2026, 12, 22).startOfDay(), VxRecordAll);
    QVERIFY(!day.empty());
    PlayItem item = nvr.exportItem(day.front(), &channel);
    QCOMPARE(item.kind, PlayItem::Generated);
    QCOMPARE(item.start, day.front().startTime());
    QCOMPARE(item.stop, day.front().stopTime());
    // Name and end are those of a real recording, but it starts a second later. The name alone
    // must not be enough to get an item.
    const VxRecordElementParam madeUp(day.front().recordName(), day.front().startTime().addSecs(1),
                                      day.front().stopTime(), day.front().recordType, 0);
    QVERIFY(nvr.exportItem(madeUp, &channel).isNull());
    // A channel left at its defaults has no recordings, so even a real one asked for through it
    // gives a null item.
    __tagVxChannelParam unnamed;
    QVERIFY(nvr.exportItem(day.front(), &unnamed).isNull());

    // Two seconds of it, not the whole half hour.
    item.stop = item.start.addSecs(2);
    QTemporaryDir out;
    const ClipExporter::Result result = ClipExporter::writeGenerated(item, out.path(), QStringLiteral("gate"), {},
                                                                     QStringLiteral("Gate"));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(ExportedTimes::created(result.file), item.start.toUTC());
    const QVector<ExportedTimes::Text> texts = ExportedTimes::texts(result.file);
    // One text for each second of the two, each starting exactly on its second.
    QCOMPARE(texts.size(), 2);
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(texts[i].ms, qint64(i) * 1000);
        QCOMPARE(texts[i].text, item.start.addSecs(i).toLocalTime().toString("yyyy-MM-dd HH:mm:ss") + " Gate");
    }
    QCOMPARE(result.file, out.filePath(QStringLiteral("gate.mp4")));
    const ClipHeader::Info header = ClipHeader::read(result.file);
    QCOMPARE(header.codec, QStringLiteral("video/x-h264"));
    // Within one frame of 40 ms.
    QVERIFY2(qAbs(header.durationMs - 2000) <= 40, qPrintable(QString::number(header.durationMs)));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("gate.mp4")));
}

void TestClipExporter::mp4HeadersDated_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a clip made by the test
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("dated"); // read back as time
    const QDateTime ten(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC);
    QTest::newRow("a clip") << QByteArray() << ten << true << true;
    // MP4's short date fields count seconds from 1904 in 32 bits, which ends in 2040. The stamp
    // still succeeds, but 2100 cannot be read back, so dated is false.
    QTest::newRow("past what 32 bits hold") << QByteArray() << QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC) << true
                                            << false;
    QTest::newRow("no boxes") << QByteArray(64, 'g') << ten << false << false;
    // A movie box that claims more than the file holds.
    QTest::newRow("box beyond the file") << QByteArray("\x00\x01\x00\x00moov\x00\x00\x00\x10mvhd", 16) + QByteArray(20, '\0')
                                         << ten << false << false;
    QTest::newRow("empty file") << QByteArray("") << ten << false << false;
}

// The headers are dated where their boxes hold, and a file whose boxes do not is refused.
void TestClipExporter::mp4HeadersDated()
{
    QFETCH(QByteArray, content);
    QFETCH(QDateTime, time);
    QFETCH(bool, ok);
    QFETCH(bool, dated);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.mp4");
    // isNull() tells a default QByteArray(), which asks for a real clip, from content that is
    // merely empty and is written as a file of no bytes.
    if (content.isNull()) {
        QVERIFY(QFile::copy(clip("two.mp4"), path));
        // A copy takes over the permissions of its source, so writing is allowed explicitly before
        // the file is opened for it.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Kept for the comparison below: a refused file must not have changed by a single byte.
    const QByteArray before = file.readAll();
    QString error;
    QCOMPARE(Mp4Dates::stamp(file.handle(), time, &error), ok);
    QCOMPARE(error.isEmpty(), ok);
    file.close();
    if (!ok) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        return;
    }
    // Compares equality with the row's expectation, so the 2100 row also fails if the date does
    // come back unchanged.
    QCOMPARE(ExportedTimes::created(path) == time, dated);
    QVERIFY(ExportedTimes::created(path).isValid());
}

namespace {

const QDateTime kRangeStart(QDate(2026, 12, 22), QTime(10, 0));

// When frame n of r1, r2 and r3 was recorded: r2 right after r1, r3 twelve seconds later.
QDateTime recordedAt(int n)
{
    // At 40 ms a frame r1 and r2 fill 0 to 8000 ms, and r3 starts at 20000. Frame 125 was recorded
    // at 5000 ms, frame 212 at 20000 + 12 * 40 = 20480 ms.
    const qint64 ms = n < 200 ? n * TestClip::kFrameMs : 20000 + (n - 200) * TestClip::kFrameMs;
    return kRangeStart.addMSecs(ms);
}

// Both marks count from the start of r1. They may lie before it or after the last recording, so a
// negative inMs is allowed.
ClipExporter::Recorded rangeOf(qint64 inMs, qint64 outMs)
{
    ClipExporter::Recorded recorded;
    // One start per clip. The invalid one in the middle joins r2 to the end of r1, and r3 comes
    // after the gap.
    recorded.starts = {kRangeStart, QDateTime(), kRangeStart.addSecs(20)};
    recorded.camera = QStringLiteral("Gate");
    recorded.in = kRangeStart.addMSecs(inMs);
    recorded.out = kRangeStart.addMSecs(outMs);
    return recorded;
}

} // namespace

void TestClipExporter::rangeCut_data()
{
    QTest::addColumn<qint64>("inMs");  // after the first clip's start
    QTest::addColumn<qint64>("outMs");
    QTest::addColumn<int>("first");    // the frame the file starts with: a key frame
    QTest::addColumn<int>("covering"); // the frame that covers the out mark, or the last before it
    // Key frames every 16 frames (640 ms) from each clip's start.
    QTest::newRow("inside one clip, in between key frames") << qint64(1000) << qint64(2500) << 16 << 62;
    // 640 / 40 is frame 16 itself, so the export must not go back to frame 0. 2480 / 40 is exactly
    // frame 62, which already counts as covering the mark.
    QTest::newRow("in on a key frame, out on a frame's start") << qint64(640) << qint64(2480) << 16 << 62;
    // The in mark falls on frame 75 and the key frame before it is 64. The out mark falls on frame
    // 125, in r2.
    QTest::newRow("across a clip boundary") << qint64(3000) << qint64(5000) << 64 << 125;
    // Key frames count from each clip's own start: 7000 ms is 3000 ms into r2, its frame 75, so
    // its key frame 64, numbered 164. The out mark is 500 ms into r3, within frame 212.
    QTest::newRow("across a gap") << qint64(7000) << qint64(20500) << 164 << 212;
    // Nothing was recorded at 15000 ms, so the range ends with the last frame of r2.
    QTest::newRow("out in the gap") << qint64(7000) << qint64(15000) << 164 << 199;
    QTest::newRow("in at the first frame") << qint64(0) << qint64(300) << 0 << 7;
    // The marks are drawn in to what exists, from frame 0 to frame 249.
    QTest::newRow("beyond the recordings at both ends") << qint64(-5000) << qint64(30000) << 0 << 249;
}

// The file starts at the key frame at or before the in mark, holds every frame from there to
// the one covering the out mark and few after it, and says when its first and last frame
// were recorded.
void TestClipExporter::rangeCut()
{
    QFETCH(qint64, inMs);
    QFETCH(qint64, outMs);
    QFETCH(int, first);
    QFETCH(int, covering);
    QTemporaryDir out;
    const ClipExporter::Recorded recorded = rangeOf(inMs, outMs);
    const ClipExporter::Result result =
        ClipExporter::write({clip("r1.mp4"), clip("r2.mp4"), clip("r3.mp4")}, out.path(), "range", {}, recorded);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(entries(out.path()), QStringList{"range.mp4"});
    // The size has to be that of the range clips, 192 by 144, for the frame numbers to be
    // readable.
    const Shown shown = shownFrames(result.file, 192, 144);
    QVERIFY(!shown.numbers.isEmpty());
    QCOMPARE(shown.numbers.front(), first);
    // No gap before the key frame: it is shown where a whole clip's first frame is.
    const qint64 whole = shownFrames(clip("r1.mp4"), 192, 144).pts.value(0, -1);
    QVERIFY2(qAbs(shown.pts.front() - whole) < qint64(GST_MSECOND) * TestClip::kFrameMs,
             qPrintable(QStringLiteral("%1 %2").arg(shown.pts.front()).arg(whole)));
    // Every frame of the range in order, the covering one included; past it only what was
    // decoded before it.
    int expected = first;
    // Up to covering each number must follow the last one exactly. After it numbers may be left
    // out, but none may lie more than three past covering: with 62, nothing above 65.
    for (int n : shown.numbers) {
        if (expected > covering)
            QVERIFY2(n > covering && n <= covering + 3, qPrintable(QString::number(n)));
        else
            QCOMPARE(n, expected);
        // Taken from the frame just seen and not counted separately, which is what permits those
        // omissions.
        expected = n + 1;
    }
    QVERIFY(shown.numbers.back() >= covering);
    QCOMPARE(result.firstFrame, recordedAt(first));
    // The last frame's time is its end, not its start: for frame 62 that is 2480 + 40 = 2520 ms.
    QCOMPARE(result.lastFrame, recordedAt(covering).addMSecs(TestClip::kFrameMs));
    // An in mark before the first recording cannot be met, so the recording's start is the limit
    // then.
    QVERIFY(result.firstFrame <= std::max(recorded.in, kRangeStart));
    // The file's date has whole seconds only. Frame 16 was recorded at 10:00:00.640, so 640 ms are
    // taken off.
    QCOMPARE(ExportedTimes::created(result.file), recordedAt(first).toUTC().addMSecs(-recordedAt(first).time().msec()));
    const QVector<ExportedTimes::Text> texts = ExportedTimes::texts(result.file);
    QVERIFY(!texts.isEmpty());
    QCOMPARE(texts.front().text, recordedAt(first).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + " Gate");
}

// Matroska keeps no decoding times: the file ends before the key frame after the out mark.
void TestClipExporter::rangeCutMatroska()
{
    QTemporaryDir out;
    ClipExporter::Recorded recorded = rangeOf(1000, 2500);
    // There is one clip here, so the three starts of rangeOf() are cut down to one.
    recorded.starts = {kRangeStart};
    const ClipExporter::Result result = ClipExporter::write({clip("r1.mkv")}, out.path(), "range", {}, recorded);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.file, out.filePath("range.mkv"));
    const Shown shown = shownFrames(result.file, 192, 144);
    // The out mark at 2500 ms falls in frame 62 and the next key frame is 64, so frames 16 to 63
    // are expected, 48 in all.
    QVector<int> expected;
    for (int n = 16; n < 64; ++n)
        expected << n;
    QCOMPARE(shown.numbers, expected);
    QCOMPARE(result.firstFrame, recordedAt(16));
    // The range ends with frame 62, which covers the out mark.
    QCOMPARE(result.lastFrame, recordedAt(62).addMSecs(TestClip::kFrameMs));
}

void TestClipExporter::rangeWithoutRecordings()
{
    QTemporaryDir out;
    // 9000 to 19000 ms lies wholly in the gap, which runs from 8000 to 20000.
    const ClipExporter::Result result = ClipExporter::write({clip("r1.mp4"), clip("r2.mp4"), clip("r3.mp4")}, out.path(),
                                                            "range", {}, rangeOf(9000, 19000));
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains("no recording between"), qPrintable(result.error));
    QCOMPARE(entries(out.path()), QStringList());
}

// A cancel while the in mark's key frame is looked for (an in mark inside the first clip), and
// one while writing (none: the clips are written from their start).
void TestClipExporter::rangeCancelLeavesNothing()
{
    // 3000 ms is inside r1, at frame 75, and needs its key frame found first; -1000 ms lies before
    // the first clip. Each round has its own output folder.
    for (qint64 inMs : {3000, -1000}) {
        QTemporaryDir out;
        const ClipExporter::Result result =
            ClipExporter::write({clip("r1.mp4"), clip("r2.mp4"), clip("r3.mp4")}, out.path(), "range",
                                [](qint64) { return false; }, rangeOf(inMs, 21000));
        QVERIFY(!result.ok);
        QVERIFY(result.cancelled);
        QCOMPARE(entries(out.path()), QStringList());
    }
}

QTEST_MAIN(TestClipExporter)
#include "tst_clipexporter.moc"
