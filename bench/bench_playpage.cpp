// The playback page at scale: timeline repaints with up to a million recordings per row,
// the floor of reading them once, a mouse move, and filling the file list.
#include "benchscene.h"

#include "cclient.h"
#include "channeldatadrawer.h"
#include "nvrleftbar.h"
#include "nvrrecordlist.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using namespace bench;

namespace {

const int kCounts[] = {0, 100, 1000, 10000, 100000, 1000000};

// One scene at a time: a million recordings in four rows take 128 MB. Freed before the
// application goes.
std::unique_ptr<TimelineScene> currentScene;

TimelineScene &sceneWith(int perChannel)
{
    if (!currentScene || currentScene->perChannel != perChannel) {
        currentScene.reset();
        currentScene = std::make_unique<TimelineScene>(perChannel);
    }
    return *currentScene;
}

void repaint(benchmark::State &state, int perChannel, int level, bool eachRecord)
{
    TimelineScene &scene = sceneWith(perChannel);
    scene.setZoomLevel(level);
    ChannelDataDrawer::setPaintEachRecord(eachRecord);
    QImage image(1920, 132, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        scene.timeline.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    ChannelDataDrawer::setPaintEachRecord(false);
}

// What no painter can go below: one pass over the same rows under the same lock, reading
// the four fields a bar is made of.
void floorPass(benchmark::State &state, int perChannel)
{
    TimelineScene &scene = sceneWith(perChannel);
    RecordMgr *mgr = zelRecordMgr(&scene.view);
    for (auto _ : state) {
        quint32 sum = 0;
        mgr->lockRecordMap();
        for (const __tagVxChannelParam &channel : scene.channels) {
            const auto it = mgr->recordMap.find(QString::fromUtf8(channel.key));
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
        ratio("10^5 per row, level 0: reference / columns", "repaint_reference/level:0/per_row:100000",
              "repaint/level:0/per_row:100000", 30, true);
        for (int level : {0, 5}) {
            const std::string l = std::to_string(level);
            ratio("10^4 per row, level " + l + ": repaint / repaint with none",
                  "repaint/level:" + l + "/per_row:10000", "repaint/level:" + l + "/per_row:0", 2,
                  false);
            ratio("10^6 per row, level " + l + ": repaint / floor",
                  "repaint/level:" + l + "/per_row:1000000", "floor/per_row:1000000", 3, false);
        }
        const auto fill = micros.find("record_list_set_and_paint/records:100000");
        if (fill != micros.end()) {
            std::printf("  %-52s %10.2f ms   target < 50 ms: %s\n", "setRecordList + paint, 10^5",
                        fill->second / 1000, fill->second < 50000 ? "met" : "NOT met");
        }
    }

private:
    void ratio(const std::string &what, const std::string &a, const std::string &b, double limit,
               bool atLeast)
    {
        const auto x = micros.find(a);
        const auto y = micros.find(b);
        if (x == micros.end() || y == micros.end() || y->second <= 0)
            return;
        const double r = x->second / y->second;
        const bool met = atLeast ? r >= limit : r <= limit;
        std::printf("  %-52s %10.2f x   target %s %g x: %s\n", what.c_str(), r,
                    atLeast ? ">=" : "<=", limit, met ? "met" : "NOT met");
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

void registerAll()
{
    // Grouped by count, so each scene is built once.
    for (int n : kCounts) {
        const std::string count = "per_row:" + std::to_string(n);
        benchmark::RegisterBenchmark(("floor/" + count).c_str(), floorPass, n)->Apply(settle);
        for (int level : {0, 5}) {
            const std::string l = "level:" + std::to_string(level) + "/";
            benchmark::RegisterBenchmark(("repaint/" + l + count).c_str(), repaint, n, level, false)
                ->Apply(settle);
            benchmark::RegisterBenchmark(("repaint_reference/" + l + count).c_str(), repaint, n,
                                         level, true)
                ->Apply(settle);
        }
        if (n == 0 || n == 100000 || n == 1000000) {
            benchmark::RegisterBenchmark(("mouse_move/level:0/" + count).c_str(), mouseMove, n)
                ->Apply(settle);
        }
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
