// A site of many NVRs over ONVIF: the time from start until every NVR's cameras are in the camera
// tree, then a day's search of 16 shown cameras spread over the NVRs until their spans are in
// the record map, and the GUI thread's worst lateness meanwhile. The test NVRs answer from a few
// threads of their own on 127.0.0.1, as recorders on the network would.
//
//   bench_manynvrs [--nvrs N] [--cameras N] [--starting N] [--nvr-threads N] [--delay MS]
//
// --starting: NVRs started at once (OnvifSource's own bound by default); --delay: each NVR takes
// up each request that long after it arrived, as over a link of that round trip.

#include "ctreenodeinfo.h"
#include "onvifsoapservice.h"
#include "onvifsource.h"
#include "sourcerecordmgr.h"
#include "testnvrrecording.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QDate kDay(2026, 12, 22);
const int kShown = 16;
const qint64 kTreeTargetMs = 5000;
const qint64 kSearchTargetMs = 2000;
const double kLatenessTargetMs = 16;
// A day of 12-minute clips 15 minutes apart from 00:05: 90 spans, 180 events a camera.
const int kClipsPerCamera = 90;

TestNvrRecording camera(int number)
{
    const qint64 first = QDateTime(kDay, QTime(0, 5)).toMSecsSinceEpoch();
    TestNvrRecording r;
    r.token = QStringLiteral("rec-%1").arg(number);
    r.sourceName = QStringLiteral("Camera %1").arg(number);
    for (int i = 0; i < kClipsPerCamera; ++i)
        r.clips.push_back({QStringLiteral("/nonexistent/clip.mp4"), first + i * 900000, first + i * 900000 + 720000});
    return r;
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

// The test NVRs, spread over threads of their own.
class Site
{
public:
    Site(int nvrs, int cameras, int threads, int delayMs)
    {
        for (int t = 0; t < threads; ++t) {
            m_threads.push_back(std::make_unique<QThread>());
            m_contexts.push_back(std::make_unique<QObject>());
            m_contexts.back()->moveToThread(m_threads.back().get());
            m_threads.back()->start();
        }
        std::vector<TestNvrRecording> recordings;
        for (int c = 0; c < cameras; ++c)
            recordings.push_back(camera(c + 1));
        for (int n = 0; n < nvrs; ++n) {
            onThreadOf(n, [&] {
                auto *service = new OnvifSoapService;
                service->setRecordings(recordings);
                service->setAnswerDelayMs(delayMs);
                for (const TestNvrRecording &r : recordings)
                    service->setReplayUri(r.token, QStringLiteral("rtsp://127.0.0.1:9/replay/") + r.token);
                if (service->listen())
                    m_urls.push_back(service->deviceUrl());
                m_services.push_back(service);
            });
        }
    }

    ~Site()
    {
        for (size_t n = 0; n < m_services.size(); ++n)
            onThreadOf(n, [&] { delete m_services[n]; });
        for (const auto &thread : m_threads) {
            thread->quit();
            thread->wait();
        }
    }

    const std::vector<QUrl> &urls() const { return m_urls; }

private:
    void onThreadOf(size_t nvr, const std::function<void()> &f)
    {
        QMetaObject::invokeMethod(m_contexts[nvr % m_contexts.size()].get(), f, Qt::BlockingQueuedConnection);
    }

    std::vector<std::unique_ptr<QThread>> m_threads;
    std::vector<std::unique_ptr<QObject>> m_contexts;
    std::vector<OnvifSoapService *> m_services;
    std::vector<QUrl> m_urls;
};

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption nvrsOption(QStringLiteral("nvrs"), QStringLiteral("NVRs (default 50)."), QStringLiteral("N"),
                                        QStringLiteral("50"));
    const QCommandLineOption camerasOption(QStringLiteral("cameras"), QStringLiteral("Cameras per NVR (default 16)."),
                                           QStringLiteral("N"), QStringLiteral("16"));
    const QCommandLineOption startingOption(QStringLiteral("starting"),
                                            QStringLiteral("NVRs started at once (default: the record source's)."),
                                            QStringLiteral("N"));
    const QCommandLineOption threadsOption(QStringLiteral("nvr-threads"),
                                           QStringLiteral("Threads the test NVRs answer on (default 4)."),
                                           QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption delayOption(QStringLiteral("delay"),
                                         QStringLiteral("Milliseconds each request waits at the NVR (default 0)."),
                                         QStringLiteral("MS"), QStringLiteral("0"));
    parser.addOption(nvrsOption);
    parser.addOption(delayOption);
    parser.addOption(camerasOption);
    parser.addOption(startingOption);
    parser.addOption(threadsOption);
    parser.addHelpOption();
    parser.process(app);
    const int nvrCount = std::max(1, parser.value(nvrsOption).toInt());
    const int cameras = std::max(1, parser.value(camerasOption).toInt());
    OnvifSource::Options options;
    if (parser.isSet(startingOption))
        options.maxStartingNvrs = std::max(1, parser.value(startingOption).toInt());

    const int delayMs = std::max(0, parser.value(delayOption).toInt());
    Site site(nvrCount, cameras, std::max(1, parser.value(threadsOption).toInt()), delayMs);
    if (site.urls().size() != size_t(nvrCount)) {
        std::fprintf(stderr, "The test NVRs cannot all listen on 127.0.0.1\n");
        return 1;
    }
    std::vector<OnvifSource::Nvr> nvrs;
    for (const QUrl &url : site.urls()) {
        OnvifSource::Nvr nvr;
        nvr.url = url;
        nvrs.push_back(nvr);
    }
    std::printf("%d test NVRs of %d cameras on 127.0.0.1, %d started at once, requests taken up after %d ms\n",
                nvrCount, cameras, options.maxStartingNvrs, delayMs);

    Lateness lateness;
    lateness.reset();
    QElapsedTimer clock;
    clock.start();
    auto source = std::make_shared<OnvifSource>(nvrs, options);
    bool discovered = false;
    source->discover(&app, [&discovered] { discovered = true; });
    while (!discovered && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const std::unique_ptr<CTreeNodeInfo> tree = source->deviceTree();
    const qint64 treeMs = clock.elapsed();
    int devices = 0, channelsInTree = 0;
    for (int d = 0; d < tree->childCount(); ++d) {
        ++devices;
        channelsInTree += tree->child(d)->childCount();
    }
    const bool treeWhole = discovered && source->errors().isEmpty() && devices == nvrCount
        && channelsInTree == nvrCount * cameras;
    const double treeLateness = lateness.worstMs();
    // The NVRs run on our clock: an offset found is a round trip of GetSystemDateAndTime that
    // took long enough to put the estimate a second off.
    int offClock = 0;
    for (int d = 0; d < tree->childCount(); ++d) {
        if (tree->child(d)->childCount() > 0 && source->clockOffsetMs(tree->child(d)->child(0)->channel().key) != 0)
            ++offClock;
    }

    // The shown cameras, one on each of 16 NVRs spread over the site (some twice on a small one).
    std::vector<__tagVxChannelParam> all = source->channels();
    std::vector<__tagVxChannelParam> shown;
    if (treeWhole) {
        for (int i = 0; i < kShown; ++i)
            shown.push_back(all[size_t((i * nvrCount / kShown) * cameras + i % cameras)]);
    }
    std::vector<__tagVxChannelParam *> pointers;
    for (__tagVxChannelParam &channel : shown)
        pointers.push_back(&channel);
    QObject owner;
    SourceRecordMgr *mgr = SourceRecordMgr::of(&owner);
    mgr->setRecordSource(source);
    mgr->setChannelPtrVector(&pointers);

    lateness.reset();
    const QDateTime day = kDay.startOfDay();
    clock.restart();
    const bool searched = treeWhole && mgr->searchNvrRecord(&day, VxRecordAll) && mgr->waitForSearch(60000);
    const qint64 searchMs = clock.elapsed();
    const double searchLateness = lateness.worstMs();
    size_t camerasWithSpans = 0, records = 0;
    mgr->lockRecordMap();
    for (const auto &channel : mgr->recordMap) {
        records += channel.second.size();
        if (channel.second.size() == size_t(kClipsPerCamera))
            ++camerasWithSpans;
    }
    mgr->unlockRecordMap();
    const bool searchWhole = searched && camerasWithSpans == shown.size() && shown.size() == size_t(kShown);

    const double worstLateness = std::max(treeLateness, searchLateness);
    const bool treeMet = treeWhole && treeMs <= kTreeTargetMs;
    const bool searchMet = searchWhole && searchMs <= kSearchTargetMs;
    const bool latenessMet = worstLateness <= kLatenessTargetMs;
    std::printf("camera tree: %d devices, %d channels in %lld ms (target %lld ms: %s)\n", devices, channelsInTree,
                static_cast<long long>(treeMs), static_cast<long long>(kTreeTargetMs), verdict(treeMet));
    std::printf("NVRs whose clock was found a second or more off ours: %d\n", offClock);
    std::printf("day search of %zu cameras on %d NVRs: %zu records, %zu cameras whole, in %lld ms (target %lld ms: %s)\n",
                shown.size(), std::min(nvrCount, kShown), records, camerasWithSpans, static_cast<long long>(searchMs),
                static_cast<long long>(kSearchTargetMs), verdict(searchMet));
    std::printf("GUI thread late by at most %.1f ms (start-up %.1f, search %.1f; target %.0f ms: %s)\n", worstLateness,
                treeLateness, searchLateness, kLatenessTargetMs, verdict(latenessMet));
    for (const QString &error : source->errors())
        std::fprintf(stderr, "%s\n", qPrintable(error));
    mgr->setChannelPtrVector(nullptr);
    return treeWhole && searchWhole ? 0 : 1;
}
