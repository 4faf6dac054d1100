// What the windows the layout hides cost: the process's CPU time over a fixed interval with
// one camera open in the one-window layout, against four cameras open in step of which that
// layout shows one, for H.264 files and the simulated NVR's generated pictures.
//
//   QT_QPA_PLATFORM=offscreen bench_hiddenwnds [--seconds N] [--height H]
//
// --seconds: length of each measurement (default 20); --height: 360, 720 or 1080 lines of
// the files' video (default 720).

#include "gststartup.h"
#include "playgrid.h"
#include "playview.h"
#include "recordsource.h"
#include "simulatednvr.h"
#include "sourcerecordmgr.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gst/gst.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const QDateTime kStart(QDate(2026, 12, 22), QTime(10, 0));

// Every channel plays the same file, a recording from kStart.
class FileSource : public RecordSource
{
public:
    FileSource(const QString &path, int seconds)
        : m_uri(QUrl::fromLocalFile(path).toString())
        , m_seconds(seconds)
    {
    }

    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &, const QDateTime &,
                                                 __enumVxRecordMode) override
    {
        return {VxRecordElementParam(QStringLiteral("clip"), kStart, kStart.addSecs(m_seconds), 2, 0)};
    }

    PlayItem playItem(const QByteArray &, const QDateTime &time) override
    {
        PlayItem item;
        if (time >= kStart.addSecs(m_seconds))
            return item;
        item.kind = PlayItem::Uri;
        item.uri = m_uri;
        item.start = kStart;
        item.stop = kStart.addSecs(m_seconds);
        return item;
    }

private:
    QString m_uri;
    int m_seconds;
};

bool makeClip(const QString &path, int seconds, int height)
{
    const int width = height * 16 / 9;
    const QByteArray description = QByteArray("videotestsrc pattern=ball num-buffers=")
        + QByteArray::number(seconds * 25) + " ! video/x-raw,width=" + QByteArray::number(width)
        + ",height=" + QByteArray::number(height)
        + ",framerate=25/1 ! timeoverlay font-desc=\"Sans 24\" ! videoconvert ! video/x-raw,format=I420 "
          "! x264enc speed-preset=veryfast key-int-max=50 bframes=2 ! h264parse ! mp4mux ! filesink location=\""
        + QFile::encodeName(path) + "\"";
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "%s\n", error ? error->message : "no pipeline");
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *done = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                  GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
    if (done)
        gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

void runFor(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void notify(PlayView &view, int code, void *param)
{
    ZEL::_NOTIFY_PARAM record;
    record.code = code;
    record.param = param;
    view.setNotify(&record);
}

QByteArray cameraKey(int index)
{
    return "nvr1/ch" + QByteArray::number(index + 1);
}

// The first time from kStart on at which the four cameras all have video for the next
// seconds: windows without video would cost nothing.
QDateTime coveredByAll(RecordSource &source, int seconds)
{
    for (QDateTime at = kStart.addSecs(5); at.date() == kStart.date(); at = at.addSecs(60)) {
        bool all = true;
        for (int i = 0; i < 4 && all; ++i) {
            const PlayItem item = source.playItem(cameraKey(i), at);
            all = !item.isNull() && item.start <= at && item.stop >= at.addSecs(seconds + 5);
        }
        if (all)
            return at;
    }
    return QDateTime();
}

// The process's CPU seconds per second of playback: cameras open in the first windows of
// the four-window layout, in step, then the one-window layout on the first.
double cpuShare(const std::shared_ptr<RecordSource> &source, QDateTime from, int cameras, int seconds)
{
    PlayView view;
    view.resize(1280, 720);
    view.show();
    SourceRecordMgr::of(&view)->setRecordSource(source);
    for (int i = 0; i < cameras; ++i)
        PlayGrid::of(&view)->openChannel(i, cameraKey(i));
    view.syncControl = true;
    notify(view, ZEL::NotifyPlayFromTime, &from);
    runFor(2000); // every pipeline prerolled and playing
    view.setLayoutType(VxViewLayout1x1, VxViewLayoutPropertyDefault);
    runFor(1000);
    const double before = processCpuSeconds();
    runFor(seconds * 1000);
    return (processCpuSeconds() - before) / seconds;
}

void scene(const char *name, const std::shared_ptr<RecordSource> &source, int seconds)
{
    const QDateTime from = coveredByAll(*source, seconds);
    if (!from.isValid()) {
        std::fprintf(stderr, "%s: no time with video for four cameras\n", name);
        return;
    }
    const double one = cpuShare(source, from, 1, seconds);
    const double four = cpuShare(source, from, 4, seconds);
    std::printf("| %s | %.1f %% | %.1f %% | %.2f |\n", name, 100.0 * one, 100.0 * four, four / one);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of each measurement."),
                                           QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption heightOption(QStringLiteral("height"), QStringLiteral("Lines of the files' video."),
                                          QStringLiteral("H"), QStringLiteral("720"));
    parser.addOption(secondsOption);
    parser.addOption(heightOption);
    parser.process(app);
    const int seconds = std::max(5, parser.value(secondsOption).toInt());
    const int height = qBound(144, parser.value(heightOption).toInt(), 1080);

    QString error;
    if (!GstStartup::ensure(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    const int clipSeconds = seconds + 20;
    if (!makeClip(clip, clipSeconds, height))
        return 1;

    std::printf("| one-window layout, 1x | one camera open | four open, one shown | ratio |\n");
    std::printf("|---|---:|---:|---:|\n");
    const QByteArray files = QByteArray::number(height) + "p H.264 files";
    scene(files.constData(), std::make_shared<FileSource>(clip, clipSeconds), seconds);
    scene("simulated NVR", std::make_shared<SimulatedNvr>(), seconds);
    return 0;
}
