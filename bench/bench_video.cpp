// Video playback in the play view: frames shown against frames decoded, the GUI thread's
// share of one core, resident memory over long runs (also through clip changes, against
// plain decode pipelines), how soon "next frame", "play from a time" and a click into
// another clip put their frames on screen, against the pipelines' own step and seek, and
// how late the GUI thread gets meanwhile.
//
//   QT_QPA_PLATFORM=offscreen bench_video [--seconds N] [--minutes M] [--hd]
//
// --seconds: length of each throughput scene and of the plain pipelines' run (default 60);
// --minutes: length of each memory run of 16 windows (default 10; its first minute is the
// baseline); --hd: the 1920 x 1080 scenes too (heavy; off by default).
//
//   QT_QPA_PLATFORM=offscreen bench_video --latency [--hd]
//
// Only how soon seeks, clicks into another clip and "next frame" put their frames on screen.
//
//   QT_QPA_PLATFORM=offscreen bench_video --two-cores [--seconds N]
//
// The whole process on the machine's first two cores, and only the scene of a small
// machine: 16 windows of 1920 x 1080 H.264 at 25 frames a second in step, per window the
// frames shown and decoded a second and how far it fell behind the time that passed.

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
#include <QProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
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

// Every channel records clips of the same file one after the other, from kStart: a window
// that plays on changes clips every clip's length.
class ClipsSource : public RecordSource
{
public:
    ClipsSource(QString path, int clipSeconds, int clips)
        : m_uri(QUrl::fromLocalFile(path).toString())
        , m_seconds(clipSeconds)
        , m_clips(clips)
    {
    }

    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &, const QDateTime &,
                                                 __enumVxRecordMode) override
    {
        std::vector<VxRecordElementParam> all;
        for (int i = 0; i < m_clips; ++i)
            all.emplace_back(QStringLiteral("clip %1").arg(i), kStart.addSecs(i * m_seconds),
                             kStart.addSecs((i + 1) * m_seconds), 2, 0);
        return all;
    }

    PlayItem playItem(const QByteArray &, const QDateTime &time) override
    {
        PlayItem item;
        const qint64 clip = std::max<qint64>(0, kStart.secsTo(time) / m_seconds);
        if (clip >= m_clips)
            return item;
        item.kind = PlayItem::Uri;
        item.uri = m_uri;
        item.start = kStart.addSecs(clip * m_seconds);
        item.stop = item.start.addSecs(m_seconds);
        return item;
    }

private:
    QString m_uri;
    int m_seconds;
    int m_clips;
};

bool makeClip(const QString &path, int seconds, int width = 640, int height = 360)
{
    const QByteArray description =
        QByteArray("videotestsrc pattern=ball num-buffers=") + QByteArray::number(seconds * 25)
        + " ! video/x-raw,width=" + QByteArray::number(width) + ",height=" + QByteArray::number(height)
        + ",framerate=25/1 ! timeoverlay font-desc=\"Sans 24\" "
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

int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return 0;
}

// How late the GUI thread runs a timer due every few milliseconds: the worst since reset().
class Lateness
{
public:
    Lateness()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double gap = double(m_since.nsecsElapsed()) / 1e6;
            m_since.start();
            m_worst = std::max(m_worst, gap - kIntervalMs);
        });
    }

    void reset()
    {
        m_worst = 0;
        m_since.start();
        m_timer.start();
    }

    double worstMs() const { return m_worst; }

private:
    static const int kIntervalMs = 4;
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_worst = 0;
};

// The same number of plain decode pipelines as windows (file, decoder, converter, scaler,
// sink at the clock), playing for the given time; prints their process's resident MiB.
int plainPipelines(const QString &path, int count, int seconds)
{
    std::vector<GstElement *> pipelines;
    const QByteArray description = "filesrc location=\"" + QFile::encodeName(path)
        + "\" ! decodebin ! videoconvert ! videoscale ! video/x-raw,width=316,height=176 ! "
          "appsink sync=true max-buffers=1 drop=true";
    for (int i = 0; i < count; ++i) {
        GstElement *pipeline = gst_parse_launch(description.constData(), nullptr);
        if (!pipeline)
            return 1;
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        pipelines.push_back(pipeline);
    }
    runFor(seconds * 1000);
    std::printf("%.1f %d\n", residentMiB(), threadCount());
    for (GstElement *pipeline : pipelines) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    return 0;
}

// A plain pipeline of the window's elements, paused, and its own one-frame step.
class PlainStepper
{
public:
    explicit PlainStepper(const QString &path)
    {
        const QByteArray description = "uridecodebin uri=" + QUrl::fromLocalFile(path).toEncoded()
            + " ! videoconvert ! videoscale ! video/x-raw,width=636,height=356 ! appsink name=sink "
              "max-buffers=1 drop=true";
        m_pipeline = gst_parse_launch(description.constData(), nullptr);
        GstElement *sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_preroll = [](GstAppSink *appsink, gpointer self) {
            gst_sample_unref(gst_app_sink_pull_preroll(appsink));
            auto *stepper = static_cast<PlainStepper *>(self);
            std::lock_guard<std::mutex> lock(stepper->m_mutex);
            ++stepper->m_prerolls;
            stepper->m_prerolled.notify_all();
            return GST_FLOW_OK;
        };
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        gst_object_unref(sink);
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        gst_element_get_state(m_pipeline, nullptr, nullptr, 10 * GST_SECOND);
        gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                5 * GST_SECOND);
        gst_element_get_state(m_pipeline, nullptr, nullptr, 10 * GST_SECOND);
    }

    ~PlainStepper()
    {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }

    // Milliseconds from the step event to the next frame in the sink.
    double step()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int before = m_prerolls;
        QElapsedTimer timer;
        timer.start();
        lock.unlock();
        gst_element_send_event(m_pipeline, gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE));
        lock.lock();
        m_prerolled.wait_for(lock, std::chrono::seconds(5), [this, before] { return m_prerolls > before; });
        return double(timer.nsecsElapsed()) / 1e6;
    }

private:
    GstElement *m_pipeline = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_prerolled;
    int m_prerolls = 0;
};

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

// 16 windows of 1080p in step on a machine that cannot decode all their frames: each should
// show what it can at the shared time, not fall behind it.
void smallMachine(const QString &clip, int clipSeconds, int seconds)
{
    const int windows = 16;
    auto view = startScene(std::make_shared<ClipsSource>(clip, clipSeconds, 30), windows, ZEL::PlaySpeed1);
    // Two cores take longer than the scene's start allows to have every window playing.
    runFor(7000);
    PlayGrid *grid = PlayGrid::of(view.get());
    FrameCounter counter(*view, windows);
    qint64 worstSpreadMs = 0;
    QTimer sampling;
    QObject::connect(&sampling, &QTimer::timeout, [&] {
        counter.sample();
        qint64 least = std::numeric_limits<qint64>::max();
        qint64 most = std::numeric_limits<qint64>::min();
        for (int i = 0; i < windows; ++i) {
            least = std::min(least, grid->wndPlayTimeMs(i));
            most = std::max(most, grid->wndPlayTimeMs(i));
        }
        worstSpreadMs = std::max(worstSpreadMs, most - least);
    });
    sampling.start(100);
    Lateness lateness;
    lateness.reset();
    std::vector<qint64> from;
    for (int i = 0; i < windows; ++i)
        from.push_back(grid->wndPlayTimeMs(i));
    const std::vector<FrameCounter::Window> before = counter.windows();
    const double cpuBefore = guiThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    counter.sample();
    const double elapsed = double(wall.elapsed()) / 1000.0;
    const double cpu = guiThreadCpuSeconds() - cpuBefore;
    const std::vector<FrameCounter::Window> after = counter.windows();
    std::printf("\n| 16 windows of 1920 x 1080 H.264 at 25 fps, in step, on two cores: window | shown per s | "
                "decoded per s | behind the time passed, ms |\n|---|---:|---:|---:|\n");
    qint64 worstBehind = 0;
    for (int i = 0; i < windows; ++i) {
        const qint64 behind = qint64(elapsed * 1000) - (grid->wndPlayTimeMs(i) - from[size_t(i)]);
        worstBehind = std::max(worstBehind, behind);
        std::printf("| %d | %.1f | %.1f | %lld |\n", i + 1,
                    double(after[size_t(i)].shown - before[size_t(i)].shown) / elapsed,
                    double(after[size_t(i)].decoded - before[size_t(i)].decoded) / elapsed,
                    static_cast<long long>(behind));
    }
    std::printf("| worst window behind the time passed | %lld ms | | |\n| windows apart, at most | %lld ms | | |\n"
                "| GUI thread, share of one core | %.1f %% | | |\n| GUI thread late by at most | %.1f ms | | |\n",
                static_cast<long long>(worstBehind), static_cast<long long>(worstSpreadMs), 100.0 * cpu / elapsed,
                lateness.worstMs());
    std::fflush(stdout);
}

// Milliseconds until each of the first windows has painted its next frame after action,
// measured repeatedly; the GUI thread's worst lateness meanwhile goes to late.
template<typename Action>
std::vector<double> latency(PlayView &view, int repetitions, Action action, int windows = 1, double *late = nullptr)
{
    std::vector<double> times;
    Lateness lateness;
    double worst = 0;
    for (int i = 0; i < repetitions; ++i) {
        std::vector<quint64> shown;
        for (int w = 0; w < windows; ++w)
            shown.push_back(PlayGrid::of(&view)->wndFramesShown(w));
        const auto waiting = [&view, &shown] {
            for (size_t w = 0; w < shown.size(); ++w) {
                if (PlayGrid::of(&view)->wndFramesShown(int(w)) == shown[w])
                    return true;
            }
            return false;
        };
        lateness.reset();
        QElapsedTimer timer;
        timer.start();
        action(i);
        while (waiting() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        runFor(30);
        worst = std::max(worst, lateness.worstMs());
    }
    if (late)
        *late = worst;
    std::sort(times.begin(), times.end());
    return times;
}

double median(const std::vector<double> &times)
{
    return times[times.size() / 2];
}

void printLatency(const char *name, const std::vector<double> &times, double late = -1)
{
    std::printf("| %s | %.1f | %.1f | %.1f |", name, median(times), times[times.size() * 9 / 10], times.back());
    if (late >= 0)
        std::printf(" %.1f |", late);
    std::printf("\n");
    std::fflush(stdout);
}

// In step, paused: four windows seek within their clip, then click into other clips; then
// next frame through one window against the plain pipeline's own step.
void clickAndStep(const char *label, const QString &clip, int clipSeconds, int clips)
{
    auto source = std::make_shared<ClipsSource>(clip, clipSeconds, clips);
    auto view = startScene(source, 4, ZEL::PlaySpeed1);
    qint32 pause = ZEL::PlayPause;
    notify(*view, ZEL::NotifyPlayCommand, &pause);
    runFor(500);
    const auto jump = [&view](qint64 ms) {
        QDateTime at = kStart.addMSecs(ms);
        notify(*view, ZEL::NotifyPlayFromTime, &at);
        qint32 paused = ZEL::PlayPause;
        notify(*view, ZEL::NotifyPlayCommand, &paused);
    };
    const qint64 clipMs = qint64(clipSeconds) * 1000;
    // Offsets inside a clip spread over it, between key frames as often as on them.
    const auto offset = [clipMs](int i) { return 1000 + qint64(i * 7919) % (clipMs - 3000); };
    double seekLate = 0;
    double clickLate = 0;
    const std::vector<double> seeks =
        latency(*view, 30, [&](int i) { jump(offset(i)); }, 4, &seekLate);
    const std::vector<double> clicks = latency(
        *view, 30, [&](int i) { jump(((i + 1) % clips) * clipMs + offset(i)); }, 4, &clickLate);
    view->syncControl = false;
    jump(5000);
    runFor(500);
    double stepLate = 0;
    const std::vector<double> steps = latency(*view, 40, [&view](int) {
        qint32 next = ZEL::PlayNextFrame;
        notify(*view, ZEL::NotifyPlayCommand, &next);
    }, 1, &stepLate);
    // Back over the frames just stepped, across a key frame: each a seek decoding its group.
    double backLate = 0;
    const std::vector<double> backs = latency(*view, 40, [&view](int) { PlayGrid::of(view.get())->frameBack(); }, 1,
                                              &backLate);
    view.reset();
    PlainStepper stepper(clip);
    std::vector<double> plainSteps;
    for (int i = 0; i < 40; ++i)
        plainSteps.push_back(stepper.step());
    std::sort(plainSteps.begin(), plainSteps.end());

    std::printf("\n| %s, to the frames on screen, ms | median | 90th percentile | worst | GUI thread late by at most, ms |\n"
                "|---|---:|---:|---:|---:|\n", label);
    printLatency("4 windows in step, accurate seek in their clip", seeks, seekLate);
    printLatency("4 windows in step, click into another clip", clicks, clickLate);
    printLatency("next frame, one window", steps, stepLate);
    printLatency("next frame, the plain pipeline's step event", plainSteps);
    printLatency("frame back, one window", backs, backLate);
    std::printf("| click / seek, medians | %.2f | | | |\n| next frame / step event, medians | %.2f | | | |\n",
                median(clicks) / median(seeks), median(steps) / median(plainSteps));
    std::printf("| frame back within 150 ms, 90th percentile | %s | | | |\n",
                backs[backs.size() * 9 / 10] <= 150 ? "met" : "missed");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before any thread starts, so that every thread inherits it.
    const bool twoCores = std::any_of(argv + 1, argv + argc, [](const char *arg) { return std::strcmp(arg, "--two-cores") == 0; });
    if (twoCores) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(0, &set);
        CPU_SET(1, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) {
            std::perror("sched_setaffinity");
            return 1;
        }
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of each scene."),
                                           QStringLiteral("N"), QStringLiteral("60"));
    const QCommandLineOption minutesOption(QStringLiteral("minutes"), QStringLiteral("Length of the memory run."),
                                           QStringLiteral("M"), QStringLiteral("10"));
    const QCommandLineOption hdOption(QStringLiteral("hd"), QStringLiteral("The 1920 x 1080 scenes too."));
    const QCommandLineOption plainOption(QStringLiteral("plain"), QStringLiteral("Internal: plain pipelines of a file."),
                                         QStringLiteral("path"));
    parser.addOption(secondsOption);
    parser.addOption(minutesOption);
    parser.addOption(hdOption);
    parser.addOption(plainOption);
    parser.addOption(QCommandLineOption(QStringLiteral("two-cores"), QStringLiteral("Only the scene of a small machine, on two cores.")));
    const QCommandLineOption latencyOption(QStringLiteral("latency"),
                                           QStringLiteral("Only the seeks, clicks and steps of four windows in step."));
    parser.addOption(latencyOption);
    parser.process(app);
    const int seconds = std::max(5, parser.value(secondsOption).toInt());
    const int minutes = std::max(2, parser.value(minutesOption).toInt());

    QString error;
    if (!GstStartup::ensure(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet(plainOption))
        return plainPipelines(parser.value(plainOption), 16, seconds);
    QTemporaryDir dir;
    if (twoCores) {
        const QString hdClip = dir.filePath(QStringLiteral("hd.mp4"));
        if (!makeClip(hdClip, 20, 1920, 1080))
            return 1;
        smallMachine(hdClip, 20, seconds);
        return 0;
    }
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    const int clipSeconds = seconds + 30;
    if (!makeClip(clip, clipSeconds))
        return 1;
    auto files = std::make_shared<FileSource>(clip, clipSeconds);
    auto simulated = std::make_shared<SimulatedNvr>();
    // Clips of 20 s, one after the other, for the clip changes.
    const int shortSeconds = 20;
    const QString shortClip = dir.filePath(QStringLiteral("short.mp4"));
    if (!makeClip(shortClip, shortSeconds))
        return 1;

    if (parser.isSet(latencyOption)) {
        clickAndStep("640 x 360", shortClip, shortSeconds, 30);
        if (parser.isSet(hdOption)) {
            const QString hdClip = dir.filePath(QStringLiteral("hd.mp4"));
            if (!makeClip(hdClip, shortSeconds, 1920, 1080))
                return 1;
            clickAndStep("1920 x 1080", hdClip, shortSeconds, 30);
        }
        return 0;
    }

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

    clickAndStep("640 x 360", shortClip, shortSeconds, 30);
    QString hdClip;
    if (parser.isSet(hdOption)) {
        hdClip = dir.filePath(QStringLiteral("hd.mp4"));
        if (!makeClip(hdClip, shortSeconds, 1920, 1080))
            return 1;
        throughput("1920 x 1080 H.264 clips of 20 s, 1x", std::make_shared<ClipsSource>(hdClip, shortSeconds, 30), 4,
                   ZEL::PlaySpeed1, seconds);
        clickAndStep("1920 x 1080", hdClip, shortSeconds, 30);
    }

    {
        // The plain pipelines run in a process of their own, so that neither run's heap
        // counts in the other's figure.
        QProcess plain;
        plain.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--plain"), clip, QStringLiteral("--seconds"), QString::number(seconds)});
        plain.waitForFinished(seconds * 1000 + 60000);
        const QList<QByteArray> figures = plain.readAllStandardOutput().trimmed().split(' ');
        const double plainMiB = figures.value(0).toDouble();

        auto view = startScene(std::make_shared<ClipsSource>(shortClip, shortSeconds, 200), 16, ZEL::PlaySpeed1);
        runFor(60 * 1000 - 3000);
        const double first = residentMiB();
        const int firstThreads = threadCount();
        runFor((minutes - 1) * 60 * 1000);
        const double last = residentMiB();
        std::printf("\n| 16 windows of 640 x 360 H.264 clips of %d s at 1x, in step | MiB | threads |\n|---|---:|---:|\n",
                    shortSeconds);
        std::printf("| 16 plain decode pipelines of the same file, after %d s | %.1f | %s |\n", seconds, plainMiB,
                    figures.value(1).constData());
        std::printf("| after 1 minute | %.1f | %d |\n| after %d minutes (%d clip changes) | %.1f | %d |\n", first,
                    firstThreads, minutes, (minutes * 60 - 5) / shortSeconds, last, threadCount());
        std::printf("| growth | %+.1f %% | |\n| after %d minutes / plain pipelines | %.2f | |\n",
                    100.0 * (last - first) / first, minutes, plainMiB > 0 ? last / plainMiB : 0.0);
        std::fflush(stdout);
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
