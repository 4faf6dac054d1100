#include "gststartup.h"
#include "snapshot.h"
#include "snapshottaker.h"
#include "testclip.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <gst/app/gstappsink.h>

// Stills at the video's own size: the very frame on screen, decoded again from its file.
class TestSnapshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void frameOfTheFile_data();
    void frameOfTheFile();
    void pictureWithoutFile();
    void failuresNameTheFile();

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

namespace {

const int kWidth = 320;
const int kHeight = 180;
const QDateTime kStart(QDate(2026, 12, 22), QTime(8, 0));

// Frame n of the clip, found by counting the decoder's frames from the start: another way to
// the same frame than the snapshot's seek.
QImage nthDecodedFrame(const QString &path, int n)
{
    GstElement *pipeline = gst_parse_launch(
        "filesrc name=src ! qtdemux ! h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=BGRx ! "
        "appsink name=sink sync=false",
        nullptr);
    GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_set(src, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(src);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    QImage image;
    for (int i = 0; i <= n; ++i) {
        GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
        if (!sample)
            break;
        if (i == n) {
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            gst_buffer_map(buffer, &map, GST_MAP_READ);
            image = QImage(map.data, kWidth, kHeight, kWidth * 4, QImage::Format_RGB32).copy();
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return image;
}

PlayItem fileItem(const QString &path)
{
    PlayItem item;
    item.kind = PlayItem::Uri;
    item.uri = QUrl::fromLocalFile(path).toString();
    item.start = kStart;
    item.stop = kStart.addSecs(2);
    return item;
}

} // namespace

void TestSnapshot::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath(QStringLiteral("clip.mp4"));
    QCOMPARE(TestClip::write(m_clip, 50, kWidth, kHeight), QString());
}

void TestSnapshot::frameOfTheFile_data()
{
    QTest::addColumn<int>("frame");
    QTest::newRow("the first frame") << 0;
    QTest::newRow("a B-frame past a key frame") << 18;
    QTest::newRow("the last frame") << 49;
}

void TestSnapshot::frameOfTheFile()
{
    QFETCH(int, frame);
    QTemporaryDir out;
    Snapshot::Request request;
    request.item = fileItem(m_clip);
    request.frameMs = kStart.toMSecsSinceEpoch() + frame * TestClip::kFrameMs;
    request.camera = QStringLiteral("Gate/North");
    // What the window shows is scaled down; the still is not.
    request.shown = TestClip::frameImage(frame, 160, 90);
    request.folder = out.filePath(QStringLiteral("stills"));

    SnapshotTaker taker;
    QSignalSpy saved(&taker, SIGNAL(saved(QString)));
    QSignalSpy failed(&taker, SIGNAL(failed(QString)));
    taker.take(request);
    QTRY_VERIFY_WITH_TIMEOUT(saved.count() + failed.count() == 1, 15000);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
    const QString path = saved.first().first().toString();
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(request.folder).absoluteFilePath());
    QVERIFY2(QFileInfo(path).fileName().startsWith(QLatin1String("Gate_North_2026-12-22_08-00-")), qPrintable(path));

    const QImage still(path);
    QCOMPARE(still.size(), QSize(kWidth, kHeight));
    QCOMPARE(TestClip::readFrame(still, still.rect()), frame);
    const QImage decoded = nthDecodedFrame(m_clip, frame);
    QVERIFY(!decoded.isNull());
    QCOMPARE(still.convertToFormat(QImage::Format_RGB32), decoded);
    QCOMPARE(still.text(QStringLiteral("Title")), request.camera);
    QCOMPARE(QDateTime::fromString(still.text(QStringLiteral("Creation Time")), Qt::ISODateWithMs).toMSecsSinceEpoch(),
             request.frameMs);
}

void TestSnapshot::pictureWithoutFile()
{
    QTemporaryDir out;
    Snapshot::Request request;
    request.item.kind = PlayItem::Generated;
    request.item.start = kStart;
    request.item.stop = kStart.addSecs(60);
    request.frameMs = kStart.toMSecsSinceEpoch() + 1234;
    request.camera = QStringLiteral("Yard");
    request.shown = TestClip::frameImage(77, 200, 100);
    request.folder = out.path();
    QString error;
    const QString path = Snapshot::save(request, &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), request.shown);
    // The same frame again: the first still stays, the second is refused.
    QVERIFY(Snapshot::save(request, &error).isEmpty());
    QVERIFY2(error.contains(QLatin1String("already exists")), qPrintable(error));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestSnapshot::failuresNameTheFile()
{
    QTemporaryDir out;
    Snapshot::Request request;
    request.item = fileItem(m_dir.filePath(QStringLiteral("gone.mp4")));
    request.frameMs = kStart.toMSecsSinceEpoch();
    request.camera = QStringLiteral("Gate");
    request.folder = out.path();
    QString error;
    QVERIFY(Snapshot::save(request, &error).isEmpty());
    QVERIFY2(error.contains(m_dir.filePath(QStringLiteral("gone.mp4"))), qPrintable(error));
    QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

QTEST_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
