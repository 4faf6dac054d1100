// Video playback in the play view: frames shown against frames decoded, the GUI thread's
// share of one core, resident memory over a long run, and how soon "next frame" and
// "play from a time" put their frame on screen.
//
//   QT_QPA_PLATFORM=offscreen bench_video [--seconds N] [--minutes M]
//
// --seconds: length of each throughput scene (default 60); --minutes: length of the memory
// run of 16 windows (default 10; its first minute is the baseline).

#include "gststartup.h"
#include "playgrid.h"
#include "playview.h"
#include "recordmgr.h"
#include "recordsource.h"
#include "simulatednvr.h"
#include "sourcerecordmgr.h"
#include "videoplayer.h"
#include "vxchannelparam.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gst/gst.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QDateTime kStart(QDate(2026, 12, 22), QTime(10, 0));

// Every channel plays the same file, a recording from kStart.
class FileSource : public RecordSource
{
public:
    FileSource(QString path, int seconds)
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

bool makeClip(const QString &path, int seconds)
{
    const QByteArray description =
        QByteArray("videotestsrc pattern=ball num-buffers=") + QByteArray::number(seconds * 25)
        + " ! video/x-raw,width=640,height=360,framerate=25/1 ! timeoverlay font-desc=\"Sans 24\" "
          "! videoconvert ! video/x-raw,format=I420 ! x264enc speed-preset=veryfast "
          "key-int-max=50 bframes=2 ! h264parse ! mp4mux ! filesink location=\""
        + QFile::encodeName(path) + "\"";
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        std::fprintf(stderr, "%s\n", error ? error->message : "no pipeline");
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *done = gst_bus_timed_pop_filtered(
        bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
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

double guiThreadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double residentMiB()
{
    FILE *statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void notify(PlayView &view, int code, void *param)
{
    ZEL::_NOTIFY_PARAM record;
    record.code = code;
    record.param = param;
    view.setNotify(&record);
}

// Frames decoded and shown per window, summed over the pipelines the window goes through
// (a window opens a new one at the next recording).
class FrameCounter
{
public:
    FrameCounter(const PlayView &view, int windows)
        : m_view(view)
        , m_windows(static_cast<size_t>(windows))
    {
        sample();
    }

    void sample()
    {
        for (size_t i = 0; i < m_windows.size(); ++i) {
            Window &window = m_windows[i];
            const VideoPlayer *video = PlayGrid::of(&m_view)->wndVideo(int(i));
            if (video != window.video) {
                window.video = video;
                window.last = 0;
            }
            const quint64 now = video ? video->counters().decoded : 0;
            window.decoded += now - window.last;
            window.last = now;
            window.shown = PlayGrid::of(&m_view)->wndFramesShown(int(i));
        }
    }

    struct Window
    {
        const VideoPlayer *video = nullptr;
        quint64 last = 0;
        quint64 decoded = 0;
        quint64 shown = 0;
    };
    std::vector<Window> windows() const { return m_windows; }

private:
    const PlayView &m_view;
    std::vector<Window> m_windows;
};

// A play view of 1280 x 720 with a channel in every window, in step, playing from kStart.
std::unique_ptr<PlayView> startScene(std::shared_ptr<RecordSource> source, int windows, int speed)
{
    auto view = std::make_unique<PlayView>();
    view->resize(1280, 720);
    view->setLayoutType(windows > 4 ? VxViewLayout4x4 : windows > 1 ? VxViewLayout2x2 : VxViewLayout1x1,
                        VxViewLayoutPropertyDefault);
    view->show();
    SourceRecordMgr::of(view.get())->setRecordSource(std::move(source));
    for (int i = 0; i < windows; ++i)
        PlayGrid::of(view.get())->openChannel(i, "nvr1/ch" + QByteArray::number(i + 1));
    view->syncControl = true;
    qint32 rate = speed;
    notify(*view, ZEL::NotifyPlaySpeed, &rate);
    QDateTime from = kStart.addSecs(5);
    notify(*view, ZEL::NotifyPlayFromTime, &from);
    runFor(3000); // every pipeline prerolled and playing
    return view;
}

void throughput(const char *name, std::shared_ptr<RecordSource> source, int windows, int speed,
                int seconds)
{
    auto view = startScene(std::move(source), windows, speed);
    FrameCounter counter(*view, windows);
    QTimer sampling;
    QObject::connect(&sampling, &QTimer::timeout, [&counter] { counter.sample(); });
    sampling.start(100);
    const std::vector<FrameCounter::Window> before = counter.windows();
    const double cpuBefore = guiThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    counter.sample();
    const double cpu = guiThreadCpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const std::vector<FrameCounter::Window> after = counter.windows();
    // Windows whose channel has no recording at that time wait in step and decode nothing;
    // the rates are those of the windows that played.
    quint64 decoded = 0;
    quint64 shown = 0;
    int playing = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        const quint64 windowDecoded = after[i].decoded - before[i].decoded;
        if (windowDecoded == 0)
            continue;
        ++playing;
        decoded += windowDecoded;
        shown += after[i].shown - before[i].shown;
    }
    const int divisor = std::max(1, playing);
    std::printf("| %s | %d of %d | %.1f | %.1f | %.2f %% | %llu | %.1f %% |\n", name, playing, windows,
                double(decoded) / divisor / elapsed, double(shown) / divisor / elapsed,
                decoded ? 100.0 * double(shown) / double(decoded) : 0.0,
                static_cast<unsigned long long>(decoded > shown ? decoded - shown : 0),
                100.0 * cpu / elapsed);
    std::fflush(stdout);
}

// Milliseconds until the window's next painted frame after action, measured repeatedly.
template<typename Action>
std::vector<double> latency(PlayView &view, int repetitions, Action action)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const quint64 shown = PlayGrid::of(&view)->wndFramesShown(0);
        QElapsedTimer timer;
        timer.start();
        action(i);
        while (PlayGrid::of(&view)->wndFramesShown(0) == shown && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        runFor(30);
    }
    std::sort(times.begin(), times.end());
    return times;
}

void printLatency(const char *name, const std::vector<double> &times)
{
    std::printf("| %s | %.1f | %.1f | %.1f |\n", name, times[times.size() / 2],
                times[times.size() * 9 / 10], times.back());
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of each scene."),
                                           QStringLiteral("N"), QStringLiteral("60"));
    const QCommandLineOption minutesOption(QStringLiteral("minutes"), QStringLiteral("Length of the memory run."),
                                           QStringLiteral("M"), QStringLiteral("10"));
    parser.addOption(secondsOption);
    parser.addOption(minutesOption);
    parser.process(app);
    const int seconds = std::max(5, parser.value(secondsOption).toInt());
    const int minutes = std::max(2, parser.value(minutesOption).toInt());

    QString error;
    if (!GstStartup::ensure(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    const int clipSeconds = seconds + 30;
    if (!makeClip(clip, clipSeconds))
        return 1;
    auto files = std::make_shared<FileSource>(clip, clipSeconds);
    auto simulated = std::make_shared<SimulatedNvr>();

    std::printf("| scene | windows playing | decoded per window per s | shown per window per s | shown / decoded | dropped | GUI thread, share of one core |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    throughput("simulated NVR, 1x", simulated, 16, ZEL::PlaySpeed1, seconds);
    throughput("simulated NVR, 8x", simulated, 4, ZEL::PlaySpeed8, seconds);
    throughput("640 x 360 H.264 files, 1x", files, 16, ZEL::PlaySpeed1, seconds);

    {
        auto view = startScene(files, 1, ZEL::PlaySpeed1);
        qint32 pause = ZEL::PlayPause;
        notify(*view, ZEL::NotifyPlayCommand, &pause);
        runFor(500);
        std::printf("\n| to the new frame on screen, ms | median | 90th percentile | worst |\n|---|---:|---:|---:|\n");
        printLatency("next frame", latency(*view, 40, [&view](int) {
                         qint32 next = ZEL::PlayNextFrame;
                         notify(*view, ZEL::NotifyPlayCommand, &next);
                     }));
        printLatency("play from a time, local file", latency(*view, 40, [&view, clipSeconds](int i) {
                         // Times spread over the file, between key frames as often as on them.
                         QDateTime at = kStart.addMSecs(qint64(i * 7919 % (clipSeconds * 1000 - 2000)));
                         notify(*view, ZEL::NotifyPlayFromTime, &at);
                         // Paused, so that the next frame painted is the one asked for.
                         qint32 pause = ZEL::PlayPause;
                         notify(*view, ZEL::NotifyPlayCommand, &pause);
                     }));
    }

    {
        auto view = startScene(simulated, 16, ZEL::PlaySpeed1);
        runFor(60 * 1000 - 3000);
        const double first = residentMiB();
        runFor((minutes - 1) * 60 * 1000);
        const double last = residentMiB();
        std::printf("\n| resident memory, 16 windows of the simulated NVR at 1x | MiB |\n|---|---:|\n");
        std::printf("| after 1 minute | %.1f |\n| after %d minutes | %.1f |\n| growth | %+.1f %% |\n",
                    first, minutes, last, 100.0 * (last - first) / first);
    }
    return 0;
}
