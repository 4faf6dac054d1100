#include "clipexporter.h"
#include "clipprobe.h"
#include "gststartup.h"
#include "smallfilesystem.h"
#include "testclip.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gst/pbutils/pbutils.h>

namespace {

// The caps name of the file's video, read back with the discoverer.
QString codecOf(const QString &path)
{
    GstDiscoverer *discoverer = gst_discoverer_new(10 * GST_SECOND, nullptr);
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo *info = gst_discoverer_discover_uri(discoverer, uri.constData(), nullptr);
    QString codec;
    GList *streams = info ? gst_discoverer_info_get_video_streams(info) : nullptr;
    if (streams) {
        GstCaps *caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(streams->data));
        codec = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
        gst_caps_unref(caps);
    }
    gst_discoverer_stream_info_list_free(streams);
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return codec;
}

// Every entry of folder, hidden ones too.
QStringList entries(const QString &folder)
{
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
    void existingFileIsKept();
    void failures_data();
    void failures();
    void cancelLeavesNothing();
    void diskFullLeavesNothing();

private:
    QString clip(const QString &name) const { return m_clips.filePath(name); }
    QTemporaryDir m_clips;
};

void TestClipExporter::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QCOMPARE(TestClip::write(clip("two.mp4"), 50, 320, 180), QString());
    QCOMPARE(TestClip::write(clip("three.mp4"), 75, 320, 180, 50), QString());
    // VP8 does not go into MP4.
    const QByteArray vp8 = "videotestsrc num-buffers=50 ! video/x-raw,width=320,height=180,framerate=25/1 ! "
                           "vp8enc deadline=1 ! webmmux ! filesink location="
        + QFile::encodeName(clip("vp8.webm"));
    GstElement *pipeline = gst_parse_launch(vp8.constData(), nullptr);
    QVERIFY(pipeline);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *done = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    QVERIFY(done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS);
    gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // Sound alone.
    GstElement *wav = gst_parse_launch(("audiotestsrc num-buffers=10 ! wavenc ! filesink location="
                                        + QFile::encodeName(clip("sound.wav"))).constData(), nullptr);
    QVERIFY(wav);
    gst_element_set_state(wav, GST_STATE_PLAYING);
    bus = gst_element_get_bus(wav);
    done = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    QVERIFY(done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS);
    gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(wav, GST_STATE_NULL);
    gst_object_unref(wav);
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
    QTest::newRow("two clips as one file") << QStringList{"two.mp4", "three.mp4"} << qint64(5000) << "export.mp4"
                                           << "video/x-h264";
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
    qint64 lastProgress = -1;
    const ClipExporter::Result result = ClipExporter::write(paths, out.path(), "export", [&](qint64 done) {
        lastProgress = std::max(lastProgress, done);
        return true;
    });
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.file, out.filePath(name));
    QCOMPARE(entries(out.path()), QStringList{name});
    const ClipProbe::Result probed = ClipProbe::probe(result.file);
    QVERIFY2(qAbs(probed.durationMs - durationMs) <= 100, qPrintable(QString::number(probed.durationMs)));
    QCOMPARE(codecOf(result.file), codec);
    QVERIFY(lastProgress >= 0);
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
    QCOMPARE(result.file, out.filePath("export (2).mp4"));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep"));
}

void TestClipExporter::failures_data()
{
    QTest::addColumn<QStringList>("clips");
    QTest::addColumn<QString>("folder"); // below the temporary folder
    QTest::addColumn<QString>("error");
    QTest::newRow("unreadable clip first") << QStringList{"garbage.mp4"} << "" << "garbage.mp4";
    QTest::newRow("unreadable clip after a good one") << QStringList{"two.mp4", "garbage.mp4"} << "" << "";
    QTest::newRow("a clip without video after a good one") << QStringList{"two.mp4", "sound.wav"} << ""
                                                            << "sound.wav: holds no readable video";
    QTest::newRow("clips of two codecs") << QStringList{"two.mp4", "vp8.webm"} << "" << "vp8.webm: its video is not";
    QTest::newRow("missing clip") << QStringList{"two.mp4", "absent.mp4"} << "" << "";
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
    QVERIFY(!result.cancelled);
    QVERIFY(!result.error.isEmpty());
    QVERIFY2(result.error.contains(error), qPrintable(result.error));
    QCOMPARE(entries(out.path()), QStringList());
}

void TestClipExporter::cancelLeavesNothing()
{
    QTemporaryDir out;
    const ClipExporter::Result result =
        ClipExporter::write({clip("two.mp4"), clip("three.mp4")}, out.path(), "export", [](qint64) { return false; });
    QVERIFY(!result.ok);
    QVERIFY(result.cancelled);
    QCOMPARE(entries(out.path()), QStringList());
}

void TestClipExporter::diskFullLeavesNothing()
{
    SmallFileSystem disk(4);
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("no small file system: ") + disk.error()));
    QVERIFY(QFileInfo(clip("two.mp4")).size() + QFileInfo(clip("three.mp4")).size() > 8 * 1024);
    const ClipExporter::Result result =
        ClipExporter::write({clip("two.mp4"), clip("three.mp4")}, disk.path(), "export");
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains("space", Qt::CaseInsensitive), qPrintable(result.error));
    QCOMPARE(entries(disk.path()), QStringList());
}

QTEST_MAIN(TestClipExporter)
#include "tst_clipexporter.moc"
