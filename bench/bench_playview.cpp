// The play view's repaint with every window showing a busy camera: 16 windows, each
// channel with 10^6 recordings of 1 to 600 s starting anywhere in the day, every window
// playing inside the day, so that each one asks whether its time lies in a recording.
#include "elementnotify.h"
#include "playgrid.h"
#include "playview.h"
#include "recordsource.h"
#include "sourcerecordmgr.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const int kWnds = 16;

QDateTime benchDay()
{
    return QDate(2026, 6, 15).startOfDay();
}

// Recordings without video: the windows' clocks run, their OSD is what is painted.
class NoVideo : public RecordSource
{
public:
    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &, const QDateTime &,
                                                 __enumVxRecordMode) override
    {
        return {};
    }
};

std::vector<VxRecordElementParam> busyDay(int channel, int count)
{
    QRandomGenerator random(quint32(7000 + channel));
    const quint32 s0 = quint32(benchDay().toSecsSinceEpoch());
    std::vector<VxRecordElementParam> records(static_cast<size_t>(count));
    for (VxRecordElementParam &record : records) {
        record.recordType = random.bounded(10) < 3 ? 1 : 2;
        record.startSecs = s0 + quint32(random.bounded(86400));
        record.stopSecs = record.startSecs + 1 + quint32(random.bounded(600));
    }
    return records;
}

// Every window open on a camera of its own at a time inside the day; half of them in
// the gaps between recordings a sparse camera leaves, so both answers are painted.
struct Scene
{
    explicit Scene(int perChannel)
    {
        view.resize(1600, 1200);
        SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
        mgr->setRecordSource(std::make_shared<NoVideo>());
        view.init(ZEL::TabPlayback, ZEL::StateShown, &view);
        view.setLayoutType(VxViewLayout4x4, VxViewLayoutPropertyDefault);
        mgr->lockRecordMap();
        for (int i = 0; i < kWnds; ++i) {
            const QString key = QStringLiteral("nvr1/ch%1").arg(i + 1);
            mgr->recordMap[key] = busyDay(i, i % 2 ? 100 : perChannel);
        }
        mgr->unlockRecordMap();
        ZEL::notify(&view, ZEL::NotifyRecordsChanged);
        PlayGrid *grid = PlayGrid::of(&view);
        for (int i = 0; i < kWnds; ++i) {
            grid->openChannel(i, "nvr1/ch" + QByteArray::number(i + 1));
            view.setSelectedWndIndex(i);
            QDateTime at = benchDay().addSecs(3600 * (i + 1));
            ZEL::notify(&view, ZEL::NotifyPlayFromTime, &at);
        }
    }

    PlayView view;
};

void repaint(benchmark::State &state)
{
    Scene scene(int(state.range(0)));
    QImage image(scene.view.size(), QImage::Format_ARGB32_Premultiplied);
    // The first paint builds the windows' answers after the change; the others reuse them.
    scene.view.render(&image);
    for (auto _ : state) {
        scene.view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["per_row"] = double(state.range(0));
}

} // namespace

BENCHMARK(repaint)->ArgName("per_row")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
