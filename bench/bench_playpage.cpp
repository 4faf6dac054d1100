// The playback page at scale: timeline repaints with up to a million recordings per row,
// one of them changed in place before every paint, the parts of their floor, a mouse move,
// filling the file list, and a search of four million recordings.
#include "benchscene.h"

#include "cclient.h"
#include "channeldatadrawer.h"
#include "nvrleftbar.h"
#include "nvrrecordlist.h"
#include "sourcerecordmgr.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace bench;

namespace {

const int kCounts[] = {0, 100, 1000, 10000, 100000, 1000000};
const int kRandomCounts[] = {0, 10000, 100000, 1000000};

// The day of recordings and the colours a scene is made of.
struct SceneKind
{
    const char *prefix; // of the benchmarks' names
    Day day;
    bool named;
    bool skin;
};

const SceneKind kInOrder = {"", Day::InOrder, false, true};
const SceneKind kRandomSkin = {"random/", Day::RandomStarts, true, true};
const SceneKind kRandomNoSkin = {"random_noskin/", Day::RandomStarts, true, false};

// One scene at a time: a million recordings in four rows take 128 MB and more with names.
// Freed before the application goes.
std::unique_ptr<TimelineScene> currentScene;

TimelineScene &sceneWith(int perChannel, const SceneKind &kind = kInOrder)
{
    if (!currentScene || currentScene->perChannel != perChannel || currentScene->day != kind.day
        || currentScene->skin != kind.skin) {
        currentScene.reset();
        currentScene = std::make_unique<TimelineScene>(perChannel, kind.named, kind.day, kind.skin);
    }
    return *currentScene;
}

// How the rows are painted: as the timeline does, or every recording with its own fill.
enum class Paint { AsUsual, EachRecord };

// One recording changed where it lies, under the lock and unannounced, as the platform may:
// each step another one, in another row.
void changeInPlace(SourceRecordMgr *mgr, const std::vector<QString> &keys, quint32 step)
{
    mgr->lockRecordMap();
    const auto it = mgr->recordMap.find(keys[step % keys.size()]);
    if (it != mgr->recordMap.end() && !it->second.empty()) {
        VxRecordElementParam &record = it->second[(step * 2654435761u) % it->second.size()];
        record.recordType = record.recordType == 2 ? 5 : 2;
    }
    mgr->unlockRecordMap();
}

// The pixels of the timeline that differ from painting every recording of the same map.
int wrongPixels(NvrTimeline &timeline)
{
    QImage actual(timeline.size(), QImage::Format_ARGB32_Premultiplied);
    QImage expected(timeline.size(), QImage::Format_ARGB32_Premultiplied);
    actual.fill(Qt::cyan);
    expected.fill(Qt::cyan);
    timeline.render(&actual);
    ChannelDataDrawer::setPaintEachRecord(true);
    timeline.render(&expected);
    ChannelDataDrawer::setPaintEachRecord(false);
    int wrong = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x)
            wrong += a[x] != e[x];
    }
    return wrong;
}

std::vector<QString> keysOf(const TimelineScene &scene)
{
    std::vector<QString> keys;
    for (const __tagVxChannelParam &channel : scene.channels)
        keys.push_back(QString::fromUtf8(channel.key));
    return keys;
}

// A full repaint after one recording changed in place; then the rows must show the map.
void repaint(benchmark::State &state, int perChannel, int level, Paint paint,
             const SceneKind &kind)
{
    TimelineScene &scene = sceneWith(perChannel, kind);
    scene.setZoomLevel(level);
    SourceRecordMgr *mgr = SourceRecordMgr::of(&scene.view);
    const std::vector<QString> keys = keysOf(scene);
    ChannelDataDrawer::setPaintEachRecord(paint == Paint::EachRecord);
    QImage image(1920, 132, QImage::Format_ARGB32_Premultiplied);
    quint32 step = 0;
    for (auto _ : state) {
        changeInPlace(mgr, keys, step++);
        scene.timeline.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    ChannelDataDrawer::setPaintEachRecord(false);
    if (paint == Paint::AsUsual) {
        const int wrong = wrongPixels(scene.timeline);
        if (wrong)
            state.SkipWithError((std::to_string(wrong) + " pixels differ from the reference").c_str());
    }
}

// Parts of what no painter can go below. The same rows read under the same lock, only the
// four fields a bar is made of:
void floorRead(benchmark::State &state, int perChannel, const SceneKind &kind)
{
    TimelineScene &scene = sceneWith(perChannel, kind);
    SourceRecordMgr *mgr = SourceRecordMgr::of(&scene.view);
    const std::vector<QString> keys = keysOf(scene);
    for (auto _ : state) {
        quint32 sum = 0;
        mgr->lockRecordMap();
        for (const QString &key : keys) {
            const auto it = mgr->recordMap.find(key);
            if (it == mgr->recordMap.end())
                continue;
            for (const VxRecordElementParam &record : it->second)
                sum += quint32(record.recordType) ^ quint32(record.recordSubType) ^ record.startSecs
                    ^ record.stopSecs;
        }
        mgr->unlockRecordMap();
        benchmark::DoNotOptimize(sum);
    }
}

// and the four rows' finished pixels drawn as one opaque image into the timeline's.
void floorImage(benchmark::State &state)
{
    QImage rows(1920, 4 * 24, QImage::Format_RGB32);
    for (int y = 0; y < rows.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(rows.scanLine(y));
        for (int x = 0; x < rows.width(); ++x)
            line[x] = qRgb(x & 0xff, y * 2, (x >> 3) & 0xff);
    }
    QImage image(1920, 132, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.drawImage(0, 36, rows);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void mouseMove(benchmark::State &state, int perChannel)
{
    TimelineScene &scene = sceneWith(perChannel);
    scene.setZoomLevel(0);
    scene.timeline.show();
    // Paints reach the screen only once the window is mapped and exposed. It stays shown
    // for the rest of the run: the framework calls this more than once.
    while (!scene.timeline.testAttribute(Qt::WA_Mapped) || !scene.timeline.windowHandle()
           || !scene.timeline.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    int step = 0;
    for (auto _ : state) {
        const QPoint pos(400 + (step++ % 2) * 900, 70);
        QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(scene.timeline.mapToGlobal(pos)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&scene.timeline, &event);
        scene.timeline.repaint();
    }
}

void recordListFill(benchmark::State &state)
{
    const std::vector<VxRecordElementParam> records = dayOfRecordings(0, 100000, true);
    NvrRecordList panel(nullptr);
    panel.resize(275, 900);
    panel.show();
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        panel.setRecordList(records);
        panel.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void leftBarUpdate(benchmark::State &state)
{
    CClient client;
    TimelineScene scene(100000, true);
    scene.view.setSelectedWndIndex(0);
    NvrLeftBar bar(nullptr);
    bar.init(ZEL::TabPlayback, ZEL::StateShown, &scene.view);
    bar.resize(275, 900);
    bar.show();
    QMetaObject::invokeMethod(&bar, "onShowRecordListBtnClicked");
    for (auto _ : state)
        bar.updateRecordList();
    bar.unInit(&scene.view);
}

// What a search of four million recordings costs: the time to its announcement, the peak
// of the process's resident memory over what it held before, and the longest that a
// repeating 4 ms timer on the GUI thread came late meanwhile.
struct SearchFigures
{
    bool measured = false;
    double msToAnnouncement = 0;
    double peakBytesPerRecord = 0;
    double maxLateMs = 0;
};

SearchFigures firstSearch;     // into an empty map
SearchFigures replacingSearch; // replacing a map of the same size, freed meanwhile

const int kSearchPerChannel = 1000000;

// A field of /proc/self/status in bytes; -1 where there is none.
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            const QList<QByteArray> words = line.simplified().split(' ');
            return words.size() >= 2 ? words.at(1).toLongLong() * 1024 : -1;
        }
    }
    return -1;
}

SearchFigures timedSearch(SourceRecordMgr *mgr, qint64 records)
{
#ifdef __GLIBC__
    malloc_trim(0); // what earlier work freed goes back, so that the peak counts this search
#endif
    const qint64 before = statusBytes("VmRSS:");
    {
        // Linux: "5" resets the high-water mark of the resident set.
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
    }
    QEventLoop loop;
    QObject::connect(mgr, SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)),
                     &loop, SLOT(quit()));
    QTimer::singleShot(600000, &loop, SLOT(quit()));
    const int interval = 4;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(interval);
    QElapsedTimer clock;
    qint64 last = 0;
    double maxLate = 0;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        const qint64 now = clock.nsecsElapsed();
        maxLate = std::max(maxLate, double(now - last) / 1e6 - interval);
        last = now;
    });
    const QDateTime day = benchDay();
    clock.start();
    tick.start();
    mgr->searchNvrRecord(&day, VxRecordAll);
    loop.exec();
    SearchFigures figures;
    figures.msToAnnouncement = double(clock.nsecsElapsed()) / 1e6;
    // The announcement comes from inside the GUI thread's handling of the finished search:
    // a stall there shows only in the next tick.
    QEventLoop after;
    QTimer::singleShot(50, &after, SLOT(quit()));
    after.exec();
    tick.stop();
    mgr->waitForSearch(600000);
    const qint64 peak = statusBytes("VmHWM:");
    figures.measured = before >= 0 && peak >= 0;
    figures.peakBytesPerRecord = double(peak - before) / double(records);
    figures.maxLateMs = maxLate;
    return figures;
}

void searchAtScale(benchmark::State &state)
{
    currentScene.reset();
    PlayView view;
    std::vector<__tagVxChannelParam> channels = fourChannels();
    std::vector<__tagVxChannelParam *> pointers;
    for (__tagVxChannelParam &channel : channels)
        pointers.push_back(&channel);
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->setRecordSource(
        std::make_shared<DayOfRecordings>(kSearchPerChannel, true, Day::RandomStarts));
    mgr->setChannelPtrVector(&pointers);
    const qint64 records = qint64(kSearchPerChannel) * qint64(channels.size());
    for (auto _ : state) {
        firstSearch = timedSearch(mgr, records);
        replacingSearch = timedSearch(mgr, records);
    }
    state.counters["first_ms"] = firstSearch.msToAnnouncement;
    state.counters["first_bytes_per_rec"] = firstSearch.peakBytesPerRecord;
    state.counters["first_late_ms"] = firstSearch.maxLateMs;
    state.counters["replacing_ms"] = replacingSearch.msToAnnouncement;
    state.counters["replacing_bytes_per_rec"] = replacingSearch.peakBytesPerRecord;
    state.counters["replacing_late_ms"] = replacingSearch.maxLateMs;
}

// The console table, then the ratios the targets are stated in, from this same run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Plain text: the table goes into the README as it stands.
    RatioReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                micros[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nTargets\n");
        // The targets are stated for the random days; the day in order is shown beside them.
        for (const SceneKind *kind : {&kRandomSkin, &kRandomNoSkin, &kInOrder})
            sceneTargets(*kind, kind != &kInOrder);
        const auto fill = micros.find("record_list_set_and_paint/records:100000");
        if (fill != micros.end()) {
            std::printf("  %-62s %10.2f ms   target < 50 ms: %s\n", "setRecordList + paint, 10^5",
                        fill->second / 1000, fill->second < 50000 ? "met" : "NOT met");
        }
        searchTargets("first search", firstSearch);
        searchTargets("replacing search", replacingSearch);
    }

private:
    void sceneTargets(const SceneKind &kind, bool target)
    {
        const std::string p = kind.prefix;
        const std::string scene = p.empty() ? "in order: " : p.substr(0, p.size() - 1) + ": ";
        for (int level : {0, 5}) {
            const std::string l = std::to_string(level);
            ratio(scene + "10^5, level " + l + ": reference / repaint",
                  value(p + "repaint_reference/level:" + l + "/per_row:100000"),
                  value(p + "repaint/level:" + l + "/per_row:100000"), 30, true,
                  target && level == 0);
        }
        for (int level : {0, 5}) {
            const std::string l = std::to_string(level);
            const std::pair<const char *, const char *> counts[] = {
                {"10000", "10^4"}, {"100000", "10^5"}, {"1000000", "10^6"}};
            for (const auto &count : counts) {
                ratio(scene + count.second + ", level " + l + ": repaint / floor",
                      value(p + "repaint/level:" + l + "/per_row:" + count.first),
                      floor(p, l, count.first), 1.5, false, target);
            }
        }
    }

    // The floor of a repaint: the empty repaint at that level, the read of every
    // recording and the rows drawn as one image.
    double floor(const std::string &p, const std::string &level, const std::string &n) const
    {
        const double parts[] = {value(p + "repaint/level:" + level + "/per_row:0"),
                                value(p + "floor_read/per_row:" + n), value("floor_image")};
        for (double part : parts) {
            if (part < 0)
                return -1;
        }
        return parts[0] + parts[1] + parts[2];
    }

    double value(const std::string &name) const
    {
        const auto it = micros.find(name);
        return it == micros.end() ? -1 : it->second;
    }

    static void searchTargets(const char *what, const SearchFigures &figures)
    {
        if (!figures.measured)
            return;
        std::printf("  %s of 4 x 10^6: %.0f ms to the announcement, peak %.1f bytes per "
                    "recording (sizeof(VxRecordElementParam) %d)\n",
                    what, figures.msToAnnouncement, figures.peakBytesPerRecord,
                    int(sizeof(VxRecordElementParam)));
        std::printf("  %-62s %10.2f ms   target <= 16 ms: %s\n",
                    (std::string(what) + ": GUI timer late by at most").c_str(), figures.maxLateMs,
                    figures.maxLateMs <= 16 ? "met" : "NOT met");
    }

    // A ratio against its target's limit; one that is not a target itself is shown against
    // the limit of the target it sits beside.
    static void ratio(const std::string &what, double a, double b, double limit, bool atLeast,
                      bool target = true)
    {
        if (a < 0 || b <= 0)
            return;
        const double r = a / b;
        const bool met = atLeast ? r >= limit : r <= limit;
        std::printf("  %-62s %10.2f x   %s %s %g x: %s\n", what.c_str(), r,
                    target ? "target" : "beside", atLeast ? ">=" : "<=", limit,
                    met ? (target ? "met" : "within") : (target ? "NOT met" : "over"));
    }

    std::map<std::string, double> micros;
};

// The machine is shared: each figure is the fastest of five repetitions' means.
void settle(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double> &v) {
            return *std::min_element(v.begin(), v.end());
        });
}

void registerScene(const SceneKind &kind, int n)
{
    const std::string p = kind.prefix;
    const std::string count = "per_row:" + std::to_string(n);
    benchmark::RegisterBenchmark((p + "floor_read/" + count).c_str(), floorRead, n, kind)
        ->Apply(settle);
    for (int level : {0, 5}) {
        const std::string l = "level:" + std::to_string(level) + "/";
        benchmark::RegisterBenchmark((p + "repaint/" + l + count).c_str(), repaint, n, level,
                                     Paint::AsUsual, kind)
            ->Apply(settle);
        benchmark::RegisterBenchmark((p + "repaint_reference/" + l + count).c_str(), repaint, n,
                                     level, Paint::EachRecord, kind)
            ->Apply(settle);
    }
}

void registerAll()
{
    // First, while the process holds little memory.
    benchmark::RegisterBenchmark("search/records:4000000", searchAtScale)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::RegisterBenchmark("floor_image", floorImage)->Apply(settle);
    // Grouped by scene and count, so each scene is built once.
    for (int n : kCounts) {
        registerScene(kInOrder, n);
        if (n == 0 || n == 100000 || n == 1000000) {
            benchmark::RegisterBenchmark(("mouse_move/level:0/per_row:" + std::to_string(n)).c_str(),
                                         mouseMove, n)
                ->Apply(settle);
        }
    }
    for (const SceneKind *kind : {&kRandomSkin, &kRandomNoSkin}) {
        for (int n : kRandomCounts)
            registerScene(*kind, n);
    }
    benchmark::RegisterBenchmark("record_list_set_and_paint/records:100000", recordListFill)
        ->Apply(settle);
    benchmark::RegisterBenchmark("left_bar_update_record_list/records:100000", leftBarUpdate)
        ->Apply(settle);
}

} // namespace

QtMessageHandler standardHandler = nullptr;

// Widgets shown on the offscreen platform make it say so at every show.
void quietOffscreen(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (standardHandler)
        standardHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char *argv[])
{
    // Days of 24 hours, and no display needed.
    qputenv("TZ", "UTC");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    standardHandler = qInstallMessageHandler(quietOffscreen);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    currentScene.reset();
    return 0;
}
