/*
 * Runs ONVIF test servers inside the test process and drives discovery, the device tree and
 * recording searches against them. Each test fills the shared list of servers, builds the source
 * from their URLs in the same order, then spins the event loop until a callback or signal arrives.
 * That common order lets one index mean the same NVR in the server list, the source's status and
 * its channels. Concurrency is judged from outside, by sampling the servers' request counters
 * while waiting. The list is emptied after each test.
 */
#include "ctreenodeinfo.h"
#include "onvifsoapservice.h"
#include "onvifsource.h"
#include "sourcerecordmgr.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QDate kDay(2026, 12, 22);
// The whole-site test picks 16 cameras by i * kNvrs / 16 and offset i within an NVR, so both this
// and kCameras must stay at 16 or more for the picks to differ in NVR and stay in range.
const int kNvrs = 50;
const int kCameras = 16;

// Camera c of NVR n: (n + c) % 5 + 1 ten-minute clips from 01:00, an hour apart, so that a
// camera's spans tell which NVR and recording they came from.
int clipsOf(int nvr, int camera)
{
    // NVR 3, camera 4 gives 7 % 5 + 1 = 3 clips. The result lies between 1 and 5, so the last clip
    // starts at 05:00 at the latest and stays within kDay.
    return (nvr + camera) % 5 + 1;
}

qint64 clipStartMs(int clip)
{
    // Local time, like the kDay.startOfDay() the searches are given. Clip 2 starts two hours after
    // 01:00, at 03:00.
    return QDateTime(kDay, QTime(1, 0)).toMSecsSinceEpoch() + clip * 3600000LL;
}

TestNvrRecording recording(int nvr, int camera)
{
    TestNvrRecording r;
    // Tokens and names depend on the camera alone, so every NVR has the same ones; only the clip
    // count sets equal cameras of different NVRs apart.
    r.token = QStringLiteral("rec-%1").arg(camera);
    r.sourceName = QStringLiteral("Camera %1").arg(camera);
    for (int i = 0; i < clipsOf(nvr, camera); ++i)
        r.clips.push_back({QStringLiteral("/nonexistent/clip.mp4"), clipStartMs(i), clipStartMs(i) + 600000});
    return r;
}

} // namespace

// A site of many NVRs, served in this process by test NVRs on 127.0.0.1: all their cameras in
// the tree, a search over cameras of many NVRs, and the bound on NVRs started at once.
class TestOnvifSite : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void everyCameraOfTheSiteIsInTheTreeAndSearched();
    void startsNoMoreNvrsAtOnceThanTheBound_data();
    void startsNoMoreNvrsAtOnceThanTheBound();
    void cancelLeavesOutTheNvrsWaitingTheirTurn();
    void searchesTheNvrsAtOnceAndEachOnesCamerasInTurn();

private:
    // NVRs that take requests and never answer them.
    std::vector<OnvifSource::Nvr> startSilentNvrs(int count);
    // One entry per server, in the order of m_services. The tests call it once the servers listen.
    std::vector<OnvifSource::Nvr> nvrsOfServices() const;
    int askedNvrs() const;

    // Kept as a member so that the helpers can fill and count it; its order is the NVR index used
    // throughout.
    std::vector<std::unique_ptr<OnvifSoapService>> m_services;
};

void TestOnvifSite::cleanup()
{
    // Qt Test runs this after each test and each data row. Servers left over would otherwise join
    // the next test's NVR list and its counts.
    m_services.clear();
}

std::vector<OnvifSource::Nvr> TestOnvifSite::nvrsOfServices() const
{
    std::vector<OnvifSource::Nvr> nvrs;
    for (const auto &service : m_services) {
        OnvifSource::Nvr nvr;
        nvr.url = service->deviceUrl();
        nvrs.push_back(nvr);
    }
    return nvrs;
}

// Gives an empty list as soon as one server can't listen, which the callers catch by comparing the
// size with the count they asked for.
std::vector<OnvifSource::Nvr> TestOnvifSite::startSilentNvrs(int count)
{
    for (int i = 0; i < count; ++i) {
        m_services.push_back(std::make_unique<OnvifSoapService>());
        m_services.back()->setFault(QString(), OnvifSoapService::NoAnswer);
        if (!m_services.back()->listen())
            return {};
    }
    return nvrsOfServices();
}

int TestOnvifSite::askedNvrs() const
{
    int asked = 0;
    // Adds 0 or 1 for each server, so repeated requests to one NVR don't raise the count.
    for (const auto &service : m_services)
        asked += service->requestCount(QStringLiteral("GetSystemDateAndTime")) > 0;
    return asked;
}

void TestOnvifSite::everyCameraOfTheSiteIsInTheTreeAndSearched()
{
    for (int n = 0; n < kNvrs; ++n) {
        std::vector<TestNvrRecording> recordings;
        for (int c = 1; c <= kCameras; ++c)
            recordings.push_back(recording(n, c));
        m_services.push_back(std::make_unique<OnvifSoapService>());
        m_services.back()->setRecordings(recordings);
        for (const TestNvrRecording &r : recordings)
            m_services.back()->setReplayUri(r.token, QStringLiteral("rtsp://127.0.0.1:9/replay/") + r.token);
        QVERIFY(m_services.back()->listen());
    }
    auto source = std::make_shared<OnvifSource>(nvrsOfServices());
    bool done = false;
    source->discover(this, [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    QCOMPARE(source->errors(), QStringList());

    const std::unique_ptr<CTreeNodeInfo> tree = source->deviceTree();
    QCOMPARE(tree->childCount(), kNvrs);
    // A set drops duplicates, so it reaches 50 * 16 = 800 only if no two cameras share a key,
    // although their tokens repeat from NVR to NVR.
    QSet<QByteArray> keys;
    for (int n = 0; n < kNvrs; ++n) {
        const CTreeNodeInfo *device = tree->child(n);
        QCOMPARE(device->name(), QStringLiteral("127.0.0.1:%1").arg(m_services[size_t(n)]->port()));
        QCOMPARE(device->childCount(), kCameras);
        for (int c = 0; c < kCameras; ++c) {
            QCOMPARE(device->child(c)->channel().name, QStringLiteral("Camera %1").arg(c + 1));
            keys.insert(device->child(c)->channel().key);
        }
    }
    QCOMPARE(keys.size(), kNvrs * kCameras);

    // 16 shown cameras, each of another NVR and another recording, over the whole site.
    const std::vector<__tagVxChannelParam> all = source->channels();
    QCOMPARE(all.size(), size_t(kNvrs * kCameras));
    std::vector<__tagVxChannelParam> shown;
    std::vector<int> shownNvrs;
    for (int i = 0; i < 16; ++i) {
        // Spreads the picks over the site: i = 1 gives NVR 3 and index 3 * 16 + 1 = 49, its second
        // camera; i = 15 gives NVR 46. This relies on the channels being listed NVR by NVR.
        const int n = i * kNvrs / 16;
        shownNvrs.push_back(n);
        shown.push_back(all[size_t(n * kCameras + i)]);
    }
    // Taken only once shown is complete, as a later push_back could move the elements and leave
    // these pointers dangling.
    std::vector<__tagVxChannelParam *> pointers;
    for (__tagVxChannelParam &channel : shown)
        pointers.push_back(&channel);
    QObject owner;
    SourceRecordMgr *mgr = SourceRecordMgr::of(&owner);
    mgr->setRecordSource(source);
    mgr->setChannelPtrVector(&pointers);
    const QDateTime day = kDay.startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch(60000));

    // Copied under the lock and checked afterwards: a failing QCOMPARE returns from the function
    // at once and would leave the map locked.
    mgr->lockRecordMap();
    const std::map<QString, std::vector<VxRecordElementParam>> map = mgr->recordMap;
    mgr->unlockRecordMap();
    mgr->setChannelPtrVector(nullptr);
    QCOMPARE(map.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto found = map.find(QString::fromUtf8(shown[i].key));
        QVERIFY2(found != map.end(), shown[i].key.constData());
        // Channel i within an NVR is camera i + 1, since the recordings are numbered from 1.
        const int clips = clipsOf(shownNvrs[i], int(i) + 1);
        QCOMPARE(found->second.size(), size_t(clips));
        // The NVRs run on our clock, but a round trip slowed by the others' answers may put the
        // one found for an NVR a second off; its spans are on our clock through that offset.
        const qint64 offsetSecs = source->clockOffsetMs(shown[i].key) / 1000;
        // Clip 1 is expected from 02:00:00 to 02:10:00 with no offset, and a second earlier at
        // both ends with an offset of 1000 ms. An offset below a second divides down to 0.
        for (int k = 0; k < clips; ++k) {
            QCOMPARE(qint64(found->second[size_t(k)].startSecs), clipStartMs(k) / 1000 - offsetSecs);
            QCOMPARE(qint64(found->second[size_t(k)].stopSecs), clipStartMs(k) / 1000 + 600 - offsetSecs);
        }
    }
}

void TestOnvifSite::startsNoMoreNvrsAtOnceThanTheBound_data()
{
    QTest::addColumn<int>("bound");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("three at once") << 3;
}

// Each silent NVR holds its place until its start-up time is up: the NVRs asked and not yet
// ended are those starting.
void TestOnvifSite::startsNoMoreNvrsAtOnceThanTheBound()
{
    QFETCH(int, bound);
    // Six NVRs exceed both bounds, so some must wait for a place in either row.
    const std::vector<OnvifSource::Nvr> nvrs = startSilentNvrs(6);
    QCOMPARE(nvrs.size(), size_t(6));
    OnvifSource::Options options;
    // Far longer than the start-up limit below, so that it is the latter that ends each silent
    // NVR, as the error text checked at the end confirms.
    options.timeoutMs = 60000;
    options.startupTimeoutMs = 1000;
    options.maxStartingNvrs = bound;
    OnvifSource source(nvrs, options);
    bool done = false;
    source.discover(this, [&done] { done = true; });
    int peak = 0;
    // Being asked stays true once an NVR has ended, while its starting flag drops; both together
    // count only those under way now.
    const auto observe = [&] {
        int starting = 0;
        for (size_t i = 0; i < m_services.size(); ++i)
            starting += m_services[i]->requestCount(QStringLiteral("GetSystemDateAndTime")) > 0 && source.status(i).starting;
        peak = std::max(peak, starting);
        return done;
    };
    // The macro evaluates observe() again and again between turns of the event loop, which is what
    // samples the peak.
    QTRY_VERIFY_WITH_TIMEOUT(observe(), 60000);
    // Equality checks both sides: the bound is never seen exceeded, and it is actually reached.
    QCOMPARE(peak, bound);
    QCOMPARE(askedNvrs(), 6);
    const QStringList errors = source.errors();
    QCOMPARE(errors.size(), 6);
    for (const QString &error : errors)
        QVERIFY2(error.endsWith(QLatin1String("(start-up not done within 1 s)")), qPrintable(error));
}

void TestOnvifSite::cancelLeavesOutTheNvrsWaitingTheirTurn()
{
    const std::vector<OnvifSource::Nvr> nvrs = startSilentNvrs(5);
    QCOMPARE(nvrs.size(), size_t(5));
    OnvifSource::Options options;
    options.timeoutMs = 60000;
    options.startupTimeoutMs = 60000;
    options.maxStartingNvrs = 2;
    OnvifSource source(nvrs, options);
    bool done = false;
    source.discover(this, [&done] { done = true; });
    // Cancelling only once two have been asked gives both cases: two NVRs in mid start-up and
    // three still waiting.
    QTRY_COMPARE_WITH_TIMEOUT(askedNvrs(), 2, 15000);
    source.cancelDiscovery();
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    // NVRs cancelled before their turn count here too, and each has an error of its own below.
    QCOMPARE(source.startedNvrs(), 5);
    const QStringList errors = source.errors();
    QCOMPARE(errors.size(), 5);
    for (const QString &error : errors)
        QVERIFY2(error.endsWith(QLatin1String("(start-up cancelled)")), qPrintable(error));
    // The first two were asked; the others never began.
    QCOMPARE(m_services[0]->requestCount(QStringLiteral("GetSystemDateAndTime")), 1);
    QCOMPARE(m_services[1]->requestCount(QStringLiteral("GetSystemDateAndTime")), 1);
    for (size_t i = 2; i < m_services.size(); ++i)
        QCOMPARE(m_services[i]->requestCount(QStringLiteral("GetSystemDateAndTime")), 0);
    for (size_t i = 0; i < m_services.size(); ++i)
        QVERIFY(!source.status(i).starting);
}

// Each NVR's event searches take their time: the searches open at each NVR and at how many NVRs
// at once show whether they overlap.
void TestOnvifSite::searchesTheNvrsAtOnceAndEachOnesCamerasInTurn()
{
    const int nvrCount = 4, cameras = 3;
    for (int n = 0; n < nvrCount; ++n) {
        std::vector<TestNvrRecording> recordings;
        for (int c = 1; c <= cameras; ++c)
            recordings.push_back(recording(n, c));
        m_services.push_back(std::make_unique<OnvifSoapService>());
        m_services.back()->setRecordings(recordings);
        m_services.back()->setEventSearchMs(1500);
        for (const TestNvrRecording &r : recordings)
            m_services.back()->setReplayUri(r.token, QStringLiteral("rtsp://127.0.0.1:9/replay/") + r.token);
        QVERIFY(m_services.back()->listen());
    }
    auto source = std::make_shared<OnvifSource>(nvrsOfServices());
    bool done = false;
    source->discover(this, [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QCOMPARE(source->errors(), QStringList());
    std::vector<__tagVxChannelParam> shown = source->channels();
    QCOMPARE(shown.size(), size_t(nvrCount * cameras));
    std::vector<__tagVxChannelParam *> pointers;
    for (__tagVxChannelParam &channel : shown)
        pointers.push_back(&channel);
    QObject owner;
    SourceRecordMgr *mgr = SourceRecordMgr::of(&owner);
    mgr->setRecordSource(source);
    mgr->setChannelPtrVector(&pointers);
    // Must be in place before the search starts, or its signal could be missed and the wait below
    // would run out.
    QSignalSpy published(mgr, SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)));
    // The recordings' search at start-up ended with an EndSearch of its own.
    std::vector<int> endedBefore;
    for (const auto &service : m_services)
        endedBefore.push_back(service->requestCount(QStringLiteral("EndSearch")));
    const QDateTime day = kDay.startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));

    int peakAtOneNvr = 0, peakNvrs = 0;
    const auto observe = [&] {
        int nvrsSearching = 0;
        for (size_t n = 0; n < m_services.size(); ++n) {
            // With one EndSearch from start-up, two FindEvents and two EndSearch in all leave 2 -
            // (2 - 1) = 1 search open. Without the baseline it would come out as 0.
            const int open = m_services[n]->requestCount(QStringLiteral("FindEvents"))
                - (m_services[n]->requestCount(QStringLiteral("EndSearch")) - endedBefore[n]);
            peakAtOneNvr = std::max(peakAtOneNvr, open);
            nvrsSearching += open > 0;
        }
        peakNvrs = std::max(peakNvrs, nvrsSearching);
        return !published.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(observe(), 60000);
    // One open search at most per NVR shows its cameras go in turn; all four NVRs searching in one
    // sample shows they overlap.
    QCOMPARE(peakAtOneNvr, 1);
    QCOMPARE(peakNvrs, nvrCount);
    // One search per camera, each closed by the time the result is published.
    for (size_t n = 0; n < m_services.size(); ++n)
        QCOMPARE(m_services[n]->requestCount(QStringLiteral("EndSearch")) - endedBefore[n], cameras);

    mgr->lockRecordMap();
    const std::map<QString, std::vector<VxRecordElementParam>> map = mgr->recordMap;
    mgr->unlockRecordMap();
    mgr->setChannelPtrVector(nullptr);
    QCOMPARE(map.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto found = map.find(QString::fromUtf8(shown[i].key));
        QVERIFY2(found != map.end(), shown[i].key.constData());
        // Channel 7 is NVR 7 / 3 = 2, camera 7 % 3 + 1 = 2, hence (2 + 2) % 5 + 1 = 5 clips.
        QCOMPARE(found->second.size(), size_t(clipsOf(int(i) / cameras, int(i) % cameras + 1)));
    }
}

// Provides the event loop the waits need without a GUI. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestOnvifSite)
#include "tst_onvifsite.moc"
