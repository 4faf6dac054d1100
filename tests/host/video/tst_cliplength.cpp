#include "clipdiscoverer.h"
#include "clipheader.h"
#include "cliplength.h"
#include "clipprobe.h"
#include "gststartup.h"
#include "testclip.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace {

QByteArray le(quint32 value)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

QByteArray chunk(const char *id, const QByteArray &body)
{
    QByteArray out = QByteArray(id) + le(quint32(body.size())) + body;
    if (body.size() & 1)
        out += '\0';
    return out;
}

QByteArray list(const char *type, const QByteArray &body)
{
    return chunk("LIST", QByteArray(type) + body);
}

// An AVI of one video stream whose header states frames of scale / rate seconds.
QByteArray avi(const char *compression, quint32 scale, quint32 rate, quint32 frames)
{
    QByteArray strh = QByteArray("vids") + "    " + QByteArray(12, '\0') + le(scale) + le(rate) + le(0) + le(frames)
        + QByteArray(20, '\0');
    QByteArray strf = le(40) + le(320) + le(180) + QByteArray(4, '\0') + QByteArray(compression) + QByteArray(20, '\0');
    const QByteArray hdrl = list("hdrl", chunk("avih", QByteArray(56, '\0')) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    const QByteArray movi = list("movi", chunk("00dc", QByteArray(100, 'x')));
    const QByteArray body = QByteArray("AVI ") + hdrl + movi;
    return QByteArray("RIFF") + le(quint32(body.size())) + body;
}

// Writes frames of videotestsrc at 25 a second through the encoder and muxer given.
QString encode(const QString &path, const QByteArray &encoder, int frames)
{
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(
        ("videotestsrc num-buffers=" + QByteArray::number(frames) + " ! video/x-raw,width=320,height=180,framerate=25/1 ! "
         + encoder + " ! filesink location=" + QFile::encodeName(path))
            .constData(),
        &error);
    if (!pipeline) {
        const QString message = QString::fromUtf8(error ? error->message : "no pipeline");
        g_clear_error(&error);
        return message;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *done = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    if (done)
        gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ended ? QString() : QStringLiteral("the clip was not written");
}

// Where the video of a Matroska file ends as its demuxer plays it: the latest frame's time
// and length; -1 where nothing came.
qint64 demuxedEndMs(const QString &path)
{
    GstElement *pipeline = gst_parse_launch(
        ("filesrc location=" + QFile::encodeName(path) + " ! matroskademux ! appsink name=sink sync=false").constData(),
        nullptr);
    if (!pipeline)
        return -1;
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    qint64 endNs = -1;
    // A file cut short may end in an error instead of the end of the stream: a time bound.
    while (GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND)) {
        const GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (buffer && GST_BUFFER_PTS_IS_VALID(buffer))
            endNs = std::max(endNs, qint64(GST_BUFFER_PTS(buffer))
                                        + (GST_BUFFER_DURATION_IS_VALID(buffer) ? qint64(GST_BUFFER_DURATION(buffer)) : 0));
        gst_sample_unref(sample);
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return endNs < 0 ? -1 : endNs / 1000000;
}

} // namespace

// Lengths of transport streams and AVIs from what the containers carry, against GStreamer's
// own reading of the same files.
class TestClipLength : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void agreesWithTheDiscoverer_data();
    void agreesWithTheDiscoverer();
    void damaged_data();
    void damaged();
    void matroskaMeasuredByItsData_data();
    void matroskaMeasuredByItsData();

private:
    QTemporaryDir m_dir;
};

void TestClipLength::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
}

void TestClipLength::agreesWithTheDiscoverer_data()
{
    QTest::addColumn<QByteArray>("encoder");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("container");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<double>("cutAt"); // share of the file kept; 1: whole
    const QByteArray h264 = "x264enc speed-preset=ultrafast key-int-max=25 bframes=2 ! h264parse";
    QTest::newRow("transport stream, H.264") << h264 + " ! mpegtsmux" << 100 << int(ClipLength::MpegTs)
                                             << "video/x-h264" << 1.0;
    QTest::newRow("M2TS, H.264") << h264 + " ! mpegtsmux m2ts-mode=true" << 100 << int(ClipLength::MpegTs)
                                 << "video/x-h264" << 1.0;
    QTest::newRow("transport stream of 30 s, H.264") << h264 + " ! mpegtsmux" << 750 << int(ClipLength::MpegTs)
                                                     << "video/x-h264" << 1.0;
    QTest::newRow("transport stream cut short") << h264 + " ! mpegtsmux" << 750 << int(ClipLength::MpegTs)
                                                << "video/x-h264" << 0.5;
    QTest::newRow("AVI, H.264") << h264 + " ! avimux" << 100 << int(ClipLength::Avi) << "video/x-h264" << 1.0;
    QTest::newRow("AVI, motion JPEG") << QByteArray("jpegenc ! avimux") << 50 << int(ClipLength::Avi) << "image/jpeg"
                                      << 1.0;
}

void TestClipLength::agreesWithTheDiscoverer()
{
    QFETCH(QByteArray, encoder);
    QFETCH(int, frames);
    QFETCH(int, container);
    QFETCH(QString, codec);
    QFETCH(double, cutAt);
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    QCOMPARE(encode(path, encoder, frames), QString());
    if (cutAt < 1) {
        QFile file(path);
        QVERIFY(file.resize(qint64(double(file.size()) * cutAt)));
    }
    const ClipLength::Info info = ClipLength::read(path);
    QCOMPARE(info.error, QString());
    QCOMPARE(int(info.container), container);
    QCOMPARE(info.codec, codec);
    const ClipDiscoverer::Info discovered = ClipDiscoverer::discover(path);
    QVERIFY2(discovered.read, qPrintable(discovered.error));
    const qint64 discoveredMs = discovered.durationNs / 1000000;
    QVERIFY2(qAbs(info.durationMs - discoveredMs) <= TestClip::kFrameMs,
             qPrintable(QStringLiteral("%1 ms read, %2 ms from the discoverer").arg(info.durationMs).arg(discoveredMs)));
    if (cutAt == 1)
        QVERIFY(qAbs(info.durationMs - frames * TestClip::kFrameMs) <= TestClip::kFrameMs);
    else
        QVERIFY(info.durationMs < frames * TestClip::kFrameMs * 3 / 4);
    // The folder index takes the same length.
    QCOMPARE(ClipProbe::probe(path).durationMs, info.durationMs);
}

void TestClipLength::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QByteArray whole = avi("H264", 1, 25, 75);
    QTest::newRow("AVI whole") << whole << QString();
    QTest::newRow("AVI cut short") << whole.left(whole.size() - 20) << "its AVI is cut short";
    QByteArray listTooLong = whole;
    listTooLong.replace(16, 4, le(1u << 30));
    QTest::newRow("AVI header list longer than the file") << listTooLong << "its AVI header is missing or damaged";
    QByteArray strlTooLong = whole;
    strlTooLong.replace(strlTooLong.indexOf("strl") - 4, 4, le(5000));
    QTest::newRow("AVI stream list longer than its header") << strlTooLong << "its AVI header is missing or damaged";
    QTest::newRow("AVI of no known codec") << avi("ABCD", 1, 25, 75) << "holds no readable video";
    QTest::newRow("AVI without a rate") << avi("H264", 1, 0, 75) << "its AVI header states no duration";
    QByteArray packets;
    for (int i = 0; i < 8; ++i)
        packets += char(0x47) + QByteArray(3, '\xff') + QByteArray(184, '\xff');
    QTest::newRow("transport stream without tables") << packets
                                                     << "its transport stream names no program in its first MiB";
    QTest::newRow("neither") << QByteArray(2000, 'x') << "holds no readable video";
    QTest::newRow("empty") << QByteArray() << "holds no readable video";
}

void TestClipLength::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const ClipLength::Info info = ClipLength::read(&buffer);
    QCOMPARE(info.error, error);
    QCOMPARE(info.durationMs, error.isEmpty() ? qint64(3000) : qint64(-1));
}

void TestClipLength::matroskaMeasuredByItsData_data()
{
    QTest::addColumn<QByteArray>("muxer");
    QTest::addColumn<double>("cutAt"); // share of the file kept; 1: whole
    const QByteArray finished = "matroskamux";
    // As a recorder writes it: sizes unknown, no duration and no index.
    const QByteArray live = "matroskamux streamable=true";
    QTest::newRow("finished") << finished << 1.0;
    QTest::newRow("finished, cut at half") << finished << 0.5;
    QTest::newRow("finished, cut near its end") << finished << 0.93;
    QTest::newRow("being written") << live << 1.0;
    QTest::newRow("being written, cut at a third") << live << 0.33;
}

// A Matroska file whose header tells more than it holds, or nothing, is as long as its
// blocks reach, as its demuxer plays it; the folder index takes that length.
void TestClipLength::matroskaMeasuredByItsData()
{
    QFETCH(QByteArray, muxer);
    QFETCH(double, cutAt);
    const int frames = 250;
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".mkv");
    QCOMPARE(encode(path, "x264enc speed-preset=ultrafast key-int-max=25 bframes=2 ! h264parse ! " + muxer, frames),
             QString());
    if (cutAt < 1) {
        QFile file(path);
        QVERIFY(file.resize(qint64(double(file.size()) * cutAt)));
    }
    const ClipHeader::Info info = ClipHeader::read(path);
    QCOMPARE(info.error, QString());
    QCOMPARE(info.codec, QStringLiteral("video/x-h264"));
    const qint64 played = demuxedEndMs(path);
    QVERIFY2(qAbs(info.durationMs - played) <= TestClip::kFrameMs,
             qPrintable(QStringLiteral("%1 ms read, %2 ms played").arg(info.durationMs).arg(played)));
    if (cutAt == 1)
        QVERIFY(qAbs(info.durationMs - frames * TestClip::kFrameMs) <= TestClip::kFrameMs);
    else
        QVERIFY(info.durationMs < qint64(frames * TestClip::kFrameMs * (cutAt + 0.05)));
    QCOMPARE(ClipProbe::probe(path).durationMs, info.durationMs);
}

QTEST_GUILESS_MAIN(TestClipLength)
#include "tst_cliplength.moc"
