#include "clipexporter.h"
#include "clipprobe.h"
#include "ctreenodeinfo.h"
#include "exportedtimes.h"
#include "gststartup.h"
#include "onvifreplayserver.h"
#include "onvifsoapservice.h"
#include "onvifsource.h"
#include "playgrid.h"
#include "playview.h"
#include "playviewnotify.h"
#include "rangeexport.h"
#include "recordmgr.h"
#include "shownframe.h"
#include "sourcerecordmgr.h"
#include "testclip.h"
#include "videoplayerfactory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Our clock: the recordings are at 08:00 of this day.
const QDateTime kEight(QDate(2026, 12, 22), QTime(8, 0));
const QString kUser = QStringLiteral("operator");
const QString kPassword = QStringLiteral("s3cret pass");

// "type/subtype start-stop" per recording, in seconds after base.
QStringList describe(const std::vector<VxRecordElementParam> &records, const QDateTime &base)
{
    const qint64 baseSecs = base.toSecsSinceEpoch();
    QStringList out;
    for (const VxRecordElementParam &r : records) {
        out << QStringLiteral("%1/%2 %3-%4")
                   .arg(r.recordType)
                   .arg(r.recordSubType)
                   .arg(qint64(r.startSecs) - baseSecs)
                   .arg(qint64(r.stopSecs) - baseSecs);
    }
    return out;
}

} // namespace

// A site of ONVIF NVRs, served in this process by the test NVR's SOAP services and its RTSP
// replay server, listed, searched, played and exported through the record source as the page
// does.
class TestOnvifSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void recordingsBecomeChannelsOfTheirNvr();
    void namesFromTheNvrAreBoundedAndNeutral_data();
    void namesFromTheNvrAreBoundedAndNeutral();
    void daySearch_data();
    void daySearch();
    void playsFromATimeInStep();
    void failingNvrsAreNamedAndTheOthersGoOn_data();
    void failingNvrsAreNamedAndTheOthersGoOn();
    void reconnectStartsOnlyAFailedNvr();
    void spansKeptPerDay_data();
    void spansKeptPerDay();
    void replayCapabilitiesSayWhetherItPlaysBackward_data();
    void replayCapabilitiesSayWhetherItPlaysBackward();
    void previousItemIsTheSpanBefore();
    void daysWithRecordingsAreMarked();
    void busyDayShowsAllItsSpans_data();
    void busyDayShowsAllItsSpans();
    void searchAtItsBoundKeepsWhatItFound();
    void loginGoesOnlyToTheNvrsHost_data();
    void loginGoesOnlyToTheNvrsHost();
    void exportReplaysTheRecording_data();
    void exportReplaysTheRecording();
    void exportCancelledWhileTheRecorderIsSilent();
    void rangeExportReplaysPartOfARecording();

private:
    void startNvr(qint64 clockOffsetMs, const QString &gateName = QStringLiteral("Gate"));
    // One camera of clipCount 4 s clips, 4 s apart, from 00:01 of the day searched.
    void startBusyNvr(int clipCount);
    std::shared_ptr<OnvifSource> discover(const std::vector<OnvifSource::Nvr> &nvrs, int startupMs = 30000,
                                          bool cancelOnceFirstIsIn = false);
    std::shared_ptr<OnvifSource> discoverWith(const std::vector<OnvifSource::Nvr> &nvrs, const OnvifSource::Options &options,
                                              bool cancelOnceFirstIsIn = false);
    // For a busy day: a page of 1000 events takes seconds in the sanitizers' slowest settings.
    static OnvifSource::Options busyOptions(int searchMs);
    OnvifSource::Nvr nvr(const QString &password = kPassword) const;
    std::vector<__tagVxChannelParam> search(const std::shared_ptr<OnvifSource> &source, PlayView *view);

    QTemporaryDir m_dir;
    std::unique_ptr<OnvifReplayServer> m_replay;
    std::unique_ptr<OnvifSoapService> m_service;
};

void TestOnvifSource::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    // 08:00:00 frames 0-74, and after a gap 08:00:10 frames 150-199.
    QCOMPARE(TestClip::write(m_dir.filePath("a.mp4"), 75, 320, 180, 0), QString());
    QCOMPARE(TestClip::write(m_dir.filePath("b.mp4"), 50, 320, 180, 150), QString());
}

void TestOnvifSource::cleanup()
{
    m_service.reset();
    m_replay.reset();
}

// Two cameras; the fixture's times are on the NVR's clock, clockOffsetMs ahead of ours.
void TestOnvifSource::startNvr(qint64 clockOffsetMs, const QString &gateName)
{
    const qint64 eight = kEight.toMSecsSinceEpoch() + clockOffsetMs;
    TestNvrRecording gate;
    gate.token = QStringLiteral("rec-gate");
    gate.sourceName = gateName;
    gate.clips = {{m_dir.filePath("a.mp4"), eight, eight + 3000}, {m_dir.filePath("b.mp4"), eight + 10000, eight + 12000}};
    gate.events = {{eight + 1000, TestNvrEvent::Motion, true}, {eight + 2000, TestNvrEvent::Motion, false},
                   {eight + 10500, TestNvrEvent::Alarm, true}, {eight + 11000, TestNvrEvent::Alarm, false}};
    TestNvrRecording yard;
    yard.token = QStringLiteral("rec-yard");
    yard.sourceName = QStringLiteral("Yard");
    yard.clips = {{m_dir.filePath("a.mp4"), eight, eight + 3000}};

    m_replay.reset(new OnvifReplayServer);
    m_replay->setCredentials(kUser, kPassword);
    QString error;
    QVERIFY2(m_replay->start(&error), qPrintable(error));
    m_service.reset(new OnvifSoapService);
    m_service->setCredentials(kUser, kPassword);
    m_service->setClockOffsetMs(clockOffsetMs);
    m_service->setRecordings({gate, yard});
    m_service->setReplayUri(gate.token, m_replay->addRecording(gate));
    m_service->setReplayUri(yard.token, m_replay->addRecording(yard));
    QVERIFY(m_service->listen());
}

OnvifSource::Nvr TestOnvifSource::nvr(const QString &password) const
{
    OnvifSource::Nvr nvr;
    nvr.url = m_service->deviceUrl();
    nvr.user = kUser;
    nvr.password = password;
    return nvr;
}

void TestOnvifSource::startBusyNvr(int clipCount)
{
    const qint64 first = kEight.date().startOfDay().toMSecsSinceEpoch() + 60000;
    TestNvrRecording busy;
    busy.token = QStringLiteral("rec-busy");
    busy.sourceName = QStringLiteral("Busy");
    for (int i = 0; i < clipCount; ++i)
        busy.clips.push_back({m_dir.filePath("a.mp4"), first + i * 8000, first + i * 8000 + 4000});
    m_service.reset(new OnvifSoapService);
    m_service->setCredentials(kUser, kPassword);
    m_service->setRecordings({busy});
    // Never played here: no replay server is needed behind the address.
    m_service->setReplayUri(busy.token, QStringLiteral("rtsp://127.0.0.1:9/replay/rec-busy"));
    QVERIFY(m_service->listen());
}

std::shared_ptr<OnvifSource> TestOnvifSource::discover(const std::vector<OnvifSource::Nvr> &nvrs, int startupMs,
                                                       bool cancelOnceFirstIsIn)
{
    OnvifSource::Options options;
    options.timeoutMs = 2000;
    options.startupTimeoutMs = startupMs;
    return discoverWith(nvrs, options, cancelOnceFirstIsIn);
}

OnvifSource::Options TestOnvifSource::busyOptions(int searchMs)
{
    OnvifSource::Options options;
    options.timeoutMs = 10000;
    options.searchTimeMs = searchMs;
    return options;
}

std::shared_ptr<OnvifSource> TestOnvifSource::discoverWith(const std::vector<OnvifSource::Nvr> &nvrs,
                                                           const OnvifSource::Options &options, bool cancelOnceFirstIsIn)
{
    auto source = std::make_shared<OnvifSource>(nvrs, options);
    bool done = false;
    source->discover(this, [&done] { done = true; });
    if (cancelOnceFirstIsIn) {
        [&] { QTRY_COMPARE_WITH_TIMEOUT(source->startedNvrs(), 1, 15000); }();
                source->cancelDiscovery();
    }
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 15000); }();
    return source;
}

std::vector<__tagVxChannelParam> TestOnvifSource::search(const std::shared_ptr<OnvifSource> &source, PlayView *view)
{
    std::vector<__tagVxChannelParam> channels = source->channels();
    std::vector<__tagVxChannelParam *> pointers;
    for (__tagVxChannelParam &channel : channels)
        pointers.push_back(&channel);
    SourceRecordMgr *mgr = SourceRecordMgr::of(view);
    mgr->setRecordSource(source);
    mgr->setChannelPtrVector(&pointers);
    const QDateTime day = kEight.date().startOfDay();
    [&] {
        QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
        QVERIFY(mgr->waitForSearch());
    }();
    return channels;
}

void TestOnvifSource::recordingsBecomeChannelsOfTheirNvr()
{
    startNvr(0);
    auto source = discover({nvr()});
    QVERIFY(source->errors().isEmpty());
    const std::vector<__tagVxChannelParam> channels = source->channels();
    QCOMPARE(channels.size(), size_t(2));
    QCOMPARE(channels[0].name, QStringLiteral("Gate"));
    QCOMPARE(channels[1].name, QStringLiteral("Yard"));
    QVERIFY(channels[0].key != channels[1].key);
    const std::unique_ptr<CTreeNodeInfo> tree = source->deviceTree();
    QCOMPARE(tree->childCount(), 1);
    QCOMPARE(tree->child(0)->name(), QStringLiteral("127.0.0.1:%1").arg(m_service->port()));
    QCOMPARE(tree->child(0)->childCount(), 2);
}

void TestOnvifSource::namesFromTheNvrAreBoundedAndNeutral_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("Gate") << QStringLiteral("Gate");
    QTest::newRow("1 MB") << QString(1024 * 1024, QLatin1Char('x')) << QString(255, QLatin1Char('x')) + QChar(0x2026);
    QTest::newRow("right-to-left override") << QStringLiteral("Gate\u202Egpj.exe") << QStringLiteral("Gategpj.exe");
    QTest::newRow("isolates and marks") << QStringLiteral("\u2067Gate\u2069\u200F") << QStringLiteral("Gate");
    QTest::newRow("control characters and line breaks") << QStringLiteral("Gate\r\nEvil\x01\u2028!") << QStringLiteral("Gate Evil !");
}

// What the NVR calls a camera reaches the tree, the captions and the recordings' names bounded
// to 256 characters, on one line and unable to reorder the text around it.
void TestOnvifSource::namesFromTheNvrAreBoundedAndNeutral()
{
    QFETCH(QString, sourceName);
    QFETCH(QString, shown);
    startNvr(0, sourceName);
    auto source = discover({nvr()});
    const std::vector<__tagVxChannelParam> channels = source->channels();
    QCOMPARE(channels.size(), size_t(2));
    QCOMPARE(channels[0].name, shown);
    QCOMPARE(source->deviceTree()->child(0)->child(0)->name(), shown);
}

void TestOnvifSource::daySearch_data()
{
    QTest::addColumn<qint64>("clockOffsetMs");
    QTest::addColumn<bool>("ignoreIncluded"); // the NVR answers with every recording's events
    QTest::newRow("clocks agree") << qint64(0) << false;
    QTest::newRow("NVR 90 s ahead") << qint64(90000) << false;
    QTest::newRow("NVR an hour behind") << qint64(-3600000) << false;
    QTest::newRow("NVR ignores IncludedRecordings") << qint64(0) << true;
}

// Bars at our clock's times whatever the NVR's clock says: gaps, motion and alarms.
void TestOnvifSource::daySearch()
{
    QFETCH(qint64, clockOffsetMs);
    QFETCH(bool, ignoreIncluded);
    startNvr(clockOffsetMs);
    m_service->setIgnoreIncludedRecordings(ignoreIncluded);
    auto source = discover({nvr()});
    PlayView view;
    const std::vector<__tagVxChannelParam> channels = search(source, &view);
    // The NVR tells its time in whole seconds: its offset is known to a second, and the bars
    // are where that offset puts them.
    const qint64 errorMs = source->clockOffsetMs(channels[0].key) - clockOffsetMs;
    QVERIFY2(qAbs(errorMs) <= 1000, qPrintable(QString::number(errorMs)));
    const QDateTime eight = kEight.addMSecs(-errorMs);
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->lockRecordMap();
    const QStringList gate = describe(mgr->recordMap[QString::fromUtf8(channels[0].key)], eight);
    const QStringList yard = describe(mgr->recordMap[QString::fromUtf8(channels[1].key)], eight);
    mgr->unlockRecordMap();
    QCOMPARE(gate, (QStringList{"2/0 0-3", "1/1 1-2", "2/0 10-12", "1/2 10-11"}));
    QCOMPARE(yard, QStringList{"2/0 0-3"});
    // A span listed as a normal and as an alarm recording: the names say which is which.
    QStringList names;
    mgr->lockRecordMap();
    for (const VxRecordElementParam &r : mgr->recordMap[QString::fromUtf8(channels[0].key)])
        names << r.recordName();
    mgr->unlockRecordMap();
    const auto at = [&](int secs) { return eight.addSecs(secs).toString(QStringLiteral("HH:mm:ss")); };
    QCOMPARE(names, (QStringList{"Gate " + at(0), "Gate motion " + at(1), "Gate " + at(10), "Gate alarm " + at(10)}));
}

// Both cameras from 08:00:01 in step: the frame of that time in each window, and the windows'
// clocks together while they play.
void TestOnvifSource::playsFromATimeInStep()
{
    startNvr(90000);
    auto source = discover({nvr()});
    PlayView view;
    view.resize(640, 480);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const std::vector<__tagVxChannelParam> channels = search(source, &view);
    QVERIFY(PlayGrid::of(&view)->openChannel(0, channels[0].key));
    QVERIFY(PlayGrid::of(&view)->openChannel(1, channels[1].key));
    view.syncControl = true;
    QDateTime from = kEight.addMSecs(1000 + TestClip::kFrameMs / 2);
    QElapsedTimer sincePlay;
    sincePlay.start();
    PlayViewNotify::notify(view, ZEL::NotifyPlayFromTime, &from);
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(view, 0) >= 25 && ShownFrame::of(view, 1) >= 25, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(view, 0) >= 40, 10000);
    // The windows' clocks come from the stream's own timestamps, on our clock: from the time
    // asked for, as far on as the shared clock has run since (a replay slow to start, as
    // under a sanitizer, joins that clock where it has got to).
    const qint64 gateMs = PlayGrid::of(&view)->wndPlayTimeMs(0) - kEight.toMSecsSinceEpoch();
    const qint64 yardMs = PlayGrid::of(&view)->wndPlayTimeMs(1) - kEight.toMSecsSinceEpoch();
    QVERIFY2(gateMs >= 1000 && gateMs < 2000 + sincePlay.elapsed(),
             qPrintable(QStringLiteral("%1 ms after %2 ms").arg(gateMs).arg(sincePlay.elapsed())));
    QVERIFY2(qAbs(gateMs - yardMs) < 500, qPrintable(QStringLiteral("%1 %2").arg(gateMs).arg(yardMs)));
}

void TestOnvifSource::failingNvrsAreNamedAndTheOthersGoOn_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong password") << -1 << "login refused";
    QTest::newRow("nobody listens") << -2 << "cannot be reached";
    QTest::newRow("malformed answer") << int(OnvifSoapService::MalformedAnswer) << "malformed answer";
    QTest::newRow("oversized answer") << int(OnvifSoapService::OversizedAnswer) << "answer too large";
    QTest::newRow("no answer") << int(OnvifSoapService::NoAnswer) << "no answer in time";
    QTest::newRow("SOAP fault") << int(OnvifSoapService::SoapFaultAnswer) << "refused a request";
    QTest::newRow("always searching") << -3 << "start-up not done within 3 s";
    QTest::newRow("always searching, cancelled") << -4 << "start-up cancelled";
}

// A second NVR that fails is shown in the camera tree with why; the first one's cameras stay.
void TestOnvifSource::failingNvrsAreNamedAndTheOthersGoOn()
{
    QFETCH(int, fault);
    QFETCH(QString, reason);
    startNvr(0);
    OnvifSoapService broken;
    broken.setCredentials(kUser, kPassword);
    if (fault >= 0)
        broken.setFault(QStringLiteral("FindRecordings"), OnvifSoapService::Fault(fault));
    QVERIFY(broken.listen());
    OnvifSource::Nvr second = nvr(fault == -1 ? QStringLiteral("guess") : kPassword);
    second.url = broken.deviceUrl();
    broken.setAlwaysSearching(fault <= -3);
    if (fault == -2) {
        // A port that was free a moment ago and that nobody listens on now.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        second.url.setPort(probe.serverPort());
    }
    QElapsedTimer clock;
    clock.start();
    auto source = discover({nvr(), second}, fault == -4 ? 60000 : 3000, fault == -4);
    const qint64 elapsedMs = clock.elapsed();
    QVERIFY2(elapsedMs < 8000, qPrintable(QStringLiteral("%1 ms").arg(elapsedMs)));
    const QString name = QStringLiteral("127.0.0.1:%1").arg(second.url.port());
    QCOMPARE(source->errors(), QStringList{name + QStringLiteral(" (") + reason + QLatin1Char(')')});
    QCOMPARE(source->channels().size(), size_t(2));
    const std::unique_ptr<CTreeNodeInfo> tree = source->deviceTree();
    QCOMPARE(tree->childCount(), 2);
    QCOMPARE(tree->child(1)->name(), source->errors().at(0));
    QCOMPARE(tree->child(1)->childCount(), 0);
}

// A failed NVR started again with the right password joins the NVR that answered; one that
// answered or is starting is not started again.
void TestOnvifSource::reconnectStartsOnlyAFailedNvr()
{
    startNvr(0);
    OnvifSoapService second;
    second.setCredentials(kUser, kPassword);
    TestNvrRecording lane;
    lane.token = QStringLiteral("rec-lane");
    lane.sourceName = QStringLiteral("Lane");
    lane.clips = {{m_dir.filePath("a.mp4"), kEight.toMSecsSinceEpoch(), kEight.toMSecsSinceEpoch() + 3000}};
    second.setRecordings({lane});
    QVERIFY(second.listen());
    OnvifSource::Nvr refused = nvr(QStringLiteral("guess"));
    refused.url = second.deviceUrl();
    auto source = discover({nvr(), refused});
    const std::vector<__tagVxChannelParam> before = source->channels();
    QCOMPARE(before.size(), size_t(2));
    QVERIFY(!source->status(0).failed);
    QVERIFY(source->status(1).failed);
    QVERIFY(source->status(1).loginRefused);
    QVERIFY(source->triedWith(1, QStringLiteral("guess")));

    bool done = false;
    QVERIFY(!source->reconnect(0, this, [&done] { done = true; }));
    QVERIFY(source->reconnect(1, kPassword, this, [&done] { done = true; }));
    QVERIFY(source->status(1).starting);
    QVERIFY(!source->status(1).failed);
    QVERIFY(!source->reconnect(1, this, [] {}));
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);

    QVERIFY(source->errors().isEmpty());
    QVERIFY(!source->status(1).failed);
    QVERIFY(!source->triedWith(1, QStringLiteral("guess")));
    QCOMPARE(source->startedNvrs(), 2);
    const std::vector<__tagVxChannelParam> after = source->channels();
    QCOMPARE(after.size(), size_t(3));
    QCOMPARE(after[0].key, before[0].key);
    QCOMPARE(after[2].name, QStringLiteral("Lane"));
    QCOMPARE(after[2].deviceName, QStringLiteral("127.0.0.1:%1").arg(second.port()));
    const std::unique_ptr<CTreeNodeInfo> tree = source->deviceTree();
    QCOMPARE(tree->child(1)->name(), after[2].deviceName);
    QCOMPARE(tree->child(1)->childCount(), 1);
    // Its camera is searched as the others are.
    PlayView view;
    search(source, &view);
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->lockRecordMap();
    const QStringList found = describe(mgr->recordMap[QString::fromUtf8(after[2].key)], kEight);
    mgr->unlockRecordMap();
    QCOMPARE(found, QStringList{QStringLiteral("2/0 0-3")});
}

void TestOnvifSource::spansKeptPerDay_data()
{
    QTest::addColumn<int>("otherDay"); // days from the one shown
    QTest::newRow("a day before ends last") << -1;
    QTest::newRow("a day after ends last") << 1;
}

// A search of another day that ends after the day shown was searched (one it overtook) leaves
// the day shown its spans: play and export answer for the day of the time asked.
void TestOnvifSource::spansKeptPerDay()
{
    QFETCH(int, otherDay);
    startNvr(0);
    auto source = discover({nvr()});
    PlayView view;
    const std::vector<__tagVxChannelParam> channels = search(source, &view);
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->lockRecordMap();
    const VxRecordElementParam record = mgr->recordMap[QString::fromUtf8(channels[0].key)].front();
    mgr->unlockRecordMap();
    const QDateTime other = kEight.addDays(otherDay);
    QVERIFY(source->recordings(channels[0], other.date().startOfDay(), VxRecordAll).empty());
    const PlayItem item = source->playItem(channels[0].key, kEight.addSecs(1));
    QCOMPARE(item.kind, PlayItem::Replay);
    // The NVR's clock is known to a second (see daySearch).
    QVERIFY2(qAbs(item.start.msecsTo(kEight)) <= 1000, qPrintable(item.start.toString(Qt::ISODateWithMs)));
    QVERIFY(!source->exportItem(record, nullptr).isNull());
    // The other day has no data, whatever the day shown has.
    QVERIFY(source->playItem(channels[0].key, other.addSecs(1)).isNull());
    QVERIFY(source->playItem(channels[0].key, kEight.addDays(-2)).isNull());
}

void TestOnvifSource::replayCapabilitiesSayWhetherItPlaysBackward_data()
{
    QTest::addColumn<bool>("offered");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("backward");
    QTest::newRow("ReversePlayback true") << true << int(OnvifSoapService::NoFault) << true;
    QTest::newRow("ReversePlayback false") << false << int(OnvifSoapService::NoFault) << false;
    QTest::newRow("capabilities refused") << true << int(OnvifSoapService::SoapFaultAnswer) << false;
    QTest::newRow("capabilities malformed") << true << int(OnvifSoapService::MalformedAnswer) << false;
}

// The replay service's capabilities decide whether its replays play backwards; an NVR that
// does not answer them replays forwards only, and still replays.
void TestOnvifSource::replayCapabilitiesSayWhetherItPlaysBackward()
{
    QFETCH(bool, offered);
    QFETCH(int, fault);
    QFETCH(bool, backward);
    startNvr(0);
    m_service->setReversePlayback(offered);
    m_service->setFault(QStringLiteral("GetServiceCapabilities"), OnvifSoapService::Fault(fault));
    auto source = discover({nvr()});
    QVERIFY(source->errors().isEmpty());
    QCOMPARE(m_service->requestCount(QStringLiteral("GetServiceCapabilities")), 1);
    PlayView view;
    const std::vector<__tagVxChannelParam> channels = search(source, &view);
    const PlayItem item = source->playItem(channels[0].key, kEight.addSecs(1));
    QCOMPARE(item.kind, PlayItem::Replay);
    QCOMPARE(item.reversePlayback, backward);
    QCOMPARE(VideoPlayerFactory::playsBackward(item), backward);
}

// Backwards a window goes on with the span that holds the time, else the last one of the
// day before it.
void TestOnvifSource::previousItemIsTheSpanBefore()
{
    startNvr(0);
    auto source = discover({nvr()});
    PlayView view;
    const std::vector<__tagVxChannelParam> channels = search(source, &view);
    const QByteArray key = channels[0].key;
    const PlayItem second = source->playItem(key, kEight.addSecs(11));
    const PlayItem first = source->playItem(key, kEight.addSecs(1));
    QVERIFY(!first.isNull() && !second.isNull() && first.stop < second.start);
    const PlayItem inSecond = source->previousPlayItem(key, kEight.addSecs(11));
    QCOMPARE(inSecond.start, second.start);
    QCOMPARE(inSecond.stop, second.stop);
    const PlayItem beforeSecond = source->previousPlayItem(key, second.start.addMSecs(-1));
    QCOMPARE(beforeSecond.start, first.start);
    QCOMPARE(beforeSecond.stop, first.stop);
    QCOMPARE(source->previousPlayItem(key, first.stop.addSecs(2)).start, first.start);
    QVERIFY(source->previousPlayItem(key, first.start.addMSecs(-1)).isNull());
}

// The calendar's marks: from the recordings' data ranges before a day is searched, from the
// day's spans after.
void TestOnvifSource::daysWithRecordingsAreMarked()
{
    startNvr(0);
    auto source = discover({nvr()});
    const QByteArray gate = source->channels().front().key;
    const QDate day = kEight.toLocalTime().date();
    QVERIFY(source->hasRecordingsOn(gate, day));
    QVERIFY(!source->hasRecordingsOn(gate, day.addDays(-1)));
    QVERIFY(!source->hasRecordingsOn(gate, day.addDays(1)));
    QVERIFY(!source->hasRecordingsOn("no such camera", day));

    PlayView view;
    search(source, &view);
    QVERIFY(source->hasRecordingsOn(gate, day));
    const std::vector<__tagVxChannelParam> channels = source->channels();
    QVERIFY(source->recordings(channels.front(), day.addDays(1).startOfDay(), VxRecordAll).empty());
    QVERIFY(!source->hasRecordingsOn(gate, day.addDays(1)));
}

void TestOnvifSource::busyDayShowsAllItsSpans_data()
{
    QTest::addColumn<int>("pageCap");
    QTest::newRow("NVR gives what is asked") << 1000;
    QTest::newRow("NVR pages by 100") << 100;
    QTest::newRow("NVR pages by 8") << 8;
}

// A day of 10,000 events, 5,000 clips each its own span: every one becomes a bar, however small
// the NVR's pages.
void TestOnvifSource::busyDayShowsAllItsSpans()
{
    QFETCH(int, pageCap);
#ifdef ZEL_SANITIZED
    // Every allocation is unwound there: a tenth of the day still takes several pages.
    const int clips = 500;
#else
    const int clips = 5000;
#endif
    startBusyNvr(clips);
    m_service->setEventPageCap(pageCap);
    auto source = discoverWith({nvr()}, busyOptions(50000));
    PlayView view;
    const std::vector<__tagVxChannelParam> channels = search(source, &view);
    QCOMPARE(channels.size(), size_t(1));
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->lockRecordMap();
    const std::vector<VxRecordElementParam> records = mgr->recordMap[QString::fromUtf8(channels[0].key)];
    mgr->unlockRecordMap();
    QCOMPARE(int(records.size()), clips);
    // The NVR's clock is known to a second (see daySearch).
    const qint64 errorMs = source->clockOffsetMs(channels[0].key);
    QVERIFY2(qAbs(errorMs) <= 1000, qPrintable(QString::number(errorMs)));
    const QDateTime first = kEight.date().startOfDay().addSecs(60).addMSecs(-errorMs);
    QCOMPARE(records.front().startTime(), first);
    QCOMPARE(records.back().startTime(), first.addSecs(qint64(clips - 1) * 8));
    QCOMPARE(records.back().stopTime(), first.addSecs(qint64(clips - 1) * 8 + 4));
    QVERIFY(!source->dayIncomplete(channels[0].key, kEight.date().startOfDay()));
    // Two events a clip and the start state, in as few polls as the NVR's pages allow.
    const int events = 2 * clips + 1;
    const int page = std::min(pageCap, 1000);
    QCOMPARE(m_service->requestCount(QStringLiteral("GetEventSearchResults")), (events + page - 1) / page);
}

// An NVR that takes its time: at the search's bound the bars found until then are shown, in
// their places, and the log names the NVR and the camera.
void TestOnvifSource::searchAtItsBoundKeepsWhatItFound()
{
    const int clips = 1000;
    startBusyNvr(clips);
    m_service->setEventSearchMs(60000);
    const QString nvrName = QRegularExpression::escape(QStringLiteral("127.0.0.1:%1").arg(m_service->port()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Camera Busy, 2026-12-22: NVR %1, GetEventSearchResults: the search did not complete within 1 s; the \\d+ events found until then are shown, the day is incomplete$")
                                                              .arg(nvrName)));
    auto source = discoverWith({nvr()}, busyOptions(1000));
    PlayView view;
    QElapsedTimer clock;
    clock.start();
    const std::vector<__tagVxChannelParam> channels = search(source, &view);
    // Ended at its bound, a second and the poll then held: not at the source's wait.
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->lockRecordMap();
    const std::vector<VxRecordElementParam> records = mgr->recordMap[QString::fromUtf8(channels[0].key)];
    mgr->unlockRecordMap();
    // A second of a minute's search: the first few bars, each where the NVR has it.
    QVERIFY2(!records.empty() && int(records.size()) < clips, qPrintable(QString::number(records.size())));
    const qint64 errorMs = source->clockOffsetMs(channels[0].key);
    QVERIFY2(qAbs(errorMs) <= 1000, qPrintable(QString::number(errorMs)));
    const QDateTime first = kEight.date().startOfDay().addSecs(60).addMSecs(-errorMs);
    for (size_t i = 0; i < records.size(); ++i) {
        QCOMPARE(records[i].startTime(), first.addSecs(qint64(i) * 8));
        QVERIFY(records[i].stopTime() <= first.addSecs(qint64(i) * 8 + 4));
    }
    QVERIFY(source->dayIncomplete(channels[0].key, kEight.date().startOfDay()));
}

void TestOnvifSource::loginGoesOnlyToTheNvrsHost_data()
{
    QTest::addColumn<QString>("replayHost");
    QTest::addColumn<bool>("played");
    QTest::newRow("the NVR's host") << QStringLiteral("127.0.0.1") << true;
    QTest::newRow("another host") << QStringLiteral("127.0.0.2") << false;
}

// A replay address on a host other than the NVR's is refused, naming both: the login would go
// there with it.
void TestOnvifSource::loginGoesOnlyToTheNvrsHost()
{
    QFETCH(QString, replayHost);
    QFETCH(bool, played);
    startNvr(0);
    m_service->setReplayHost(replayHost);
    if (!played) {
        const QString nvrName = QStringLiteral("127.0.0.1:%1").arg(m_service->port());
        for (const char *token : {"rec-gate", "rec-yard"})
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("NVR %1, GetReplayUri: the replay of %2 is on another host, %3:\\d+")
                                                                      .arg(QRegularExpression::escape(nvrName), QLatin1String(token),
                                                                           QRegularExpression::escape(replayHost))));
    }
    auto source = discover({nvr()});
    PlayView view;
    const std::vector<__tagVxChannelParam> channels = search(source, &view);
    const PlayItem item = source->playItem(channels[0].key, kEight.addSecs(1));
    QCOMPARE(!item.isNull(), played);
    if (played) {
        QCOMPARE(QUrl(item.uri).host(), replayHost);
        QCOMPARE(item.user, kUser);
    }
}

void TestOnvifSource::exportReplaysTheRecording_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<int>("beyondEndSecs"); // asked for past the recording's end
    QTest::newRow("whole") << false << 0;
    QTest::newRow("cancelled") << true << 0;
    QTest::newRow("recorder ends before the asked end") << false << 5;
}

// A ticked recording of the NVR is replayed into a file of its length; a cancel leaves nothing,
// and so does a replay that ends short of what it was to hold.
void TestOnvifSource::exportReplaysTheRecording()
{
    QFETCH(bool, cancel);
    QFETCH(int, beyondEndSecs);
    startNvr(90000);
    auto source = discover({nvr()});
    PlayView view;
    const std::vector<__tagVxChannelParam> channels = search(source, &view);
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->lockRecordMap();
    const VxRecordElementParam record = mgr->recordMap[QString::fromUtf8(channels[0].key)].front();
    mgr->unlockRecordMap();
    __tagVxChannelParam channel;
    PlayItem item = source->exportItem(record, &channel);
    QCOMPARE(item.kind, PlayItem::Replay);
    QCOMPARE(channel.key, channels[0].key);
    // A name that is no camera's, or a time without data, is nobody's recording.
    QVERIFY(source->exportItem(VxRecordElementParam(QStringLiteral("Porch 08:00:00"), record.startTime(),
                                                    record.stopTime(), 2, 0), nullptr).isNull());
    QVERIFY(source->exportItem(VxRecordElementParam(record.recordName(), kEight.addSecs(4), kEight.addSecs(9), 2, 0),
                               nullptr).isNull());
    // Asked for in another camera's channel, the recording is not that camera's.
    __tagVxChannelParam other = channels[1];
    QVERIFY(source->exportItem(record, &other).isNull());
    QCOMPARE(other.key, channels[1].key);
    __tagVxChannelParam own;
    own.key = channels[0].key;
    QCOMPARE(source->exportItem(record, &own).kind, PlayItem::Replay);

    QTemporaryDir out;
    item.stop = item.stop.addSecs(beyondEndSecs);
    const ClipExporter::Result result = ClipExporter::writeReplay(
        item, out.path(), QStringLiteral("gate"), [cancel](qint64) { return !cancel; }, channels[0].name);
    const QStringList files = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
    if (cancel) {
        QVERIFY(!result.ok);
        QVERIFY(result.cancelled);
        QCOMPARE(files, QStringList());
        return;
    }
    if (beyondEndSecs > 0) {
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(out.filePath("gate.mkv") + ": the written file holds "), qPrintable(result.error));
        QCOMPARE(files, QStringList());
        return;
    }
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(files, QStringList{QStringLiteral("gate.mkv")});
    const ClipProbe::Result probed = ClipProbe::probe(result.file);
    QVERIFY2(probed.durationMs >= 2800 && probed.durationMs <= 3100,
             qPrintable(QStringLiteral("%1 ms: %2").arg(probed.durationMs).arg(probed.error)));
    // Dated by the first frame the recorder sent, and saying when each second was recorded.
    const QDateTime created = ExportedTimes::created(result.file);
    QVERIFY2(qAbs(created.secsTo(record.startTime())) <= 1, qPrintable(created.toString(Qt::ISODate)));
    const QVector<ExportedTimes::Text> texts = ExportedTimes::texts(result.file);
    QCOMPARE(texts.size(), 3);
    for (int i = 0; i < texts.size(); ++i) {
        QVERIFY2(qAbs(texts[i].ms - i * 1000) <= 50, qPrintable(QString::number(texts[i].ms)));
        QCOMPARE(texts[i].text, created.addSecs(i).toLocalTime().toString("yyyy-MM-dd HH:mm:ss") + ' ' + channels[0].name);
    }
}

// A recorder that takes the replay's connection and never answers its login question: a
// cancel ends the export at once, not when that question would time out.
void TestOnvifSource::exportCancelledWhileTheRecorderIsSilent()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    PlayItem item;
    item.kind = PlayItem::Replay;
    item.uri = QStringLiteral("rtsp://127.0.0.1:%1/replay").arg(silent.serverPort());
    item.user = QStringLiteral("operator");
    item.password = QStringLiteral("secret");
    item.start = kEight;
    item.stop = kEight.addSecs(3);
    QTemporaryDir out;
    QElapsedTimer elapsed;
    elapsed.start();
    const ClipExporter::Result result = ClipExporter::writeReplay(
        item, out.path(), QStringLiteral("gate"), [&elapsed](qint64) { return elapsed.elapsed() < 300; },
        QStringLiteral("Gate"));
    QVERIFY(!result.ok);
    QVERIFY2(result.cancelled, qPrintable(result.error));
    QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(silent.hasPendingConnections()); // the question was asked
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A range within one of the NVR's recordings is its replay from the in to the out mark; one
// across two is named as not offered.
void TestOnvifSource::rangeExportReplaysPartOfARecording()
{
    startNvr(90000);
    auto source = discover({nvr()});
    PlayView view;
    const std::vector<__tagVxChannelParam> channels = search(source, &view);
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->lockRecordMap();
    const std::vector<VxRecordElementParam> recordings = mgr->recordMap[QString::fromUtf8(channels[0].key)];
    mgr->unlockRecordMap();
    QVERIFY(!recordings.empty());
    const auto searched = [&recordings](const RangeExport::Camera &) { return recordings; };
    const QDateTime from = recordings.front().startTime().addSecs(1);
    const QDateTime to = recordings.front().stopTime();
    RangeExport range(source, from, to, searched);
    const std::vector<ExportWorker::Job> jobs = range.plan({{channels[0].key, channels[0].name}});
    QVERIFY2(range.refused().isEmpty(), qPrintable(range.refused().join('\n')));
    QCOMPARE(int(jobs.size()), 1);
    QCOMPARE(jobs.front().replay.kind, PlayItem::Replay);
    QCOMPARE(jobs.front().replay.start, from);
    QCOMPARE(jobs.front().replay.stop, to);
    QTemporaryDir out;
    const ClipExporter::Result result =
        ClipExporter::writeReplay(jobs.front().replay, out.path(), jobs.front().baseName, {}, channels[0].name);
    QVERIFY2(result.ok, qPrintable(result.error));
    const ClipProbe::Result probed = ClipProbe::probe(result.file);
    QVERIFY2(qAbs(probed.durationMs - from.msecsTo(to)) <= 1000, qPrintable(QString::number(probed.durationMs)));
    const QDateTime created = ExportedTimes::created(result.file);
    QVERIFY2(qAbs(created.secsTo(from)) <= 1, qPrintable(created.toString(Qt::ISODate)));

    // 08:00:00 to 08:00:03 with a motion event inside, 08:00:10 to 08:00:12 with an alarm.
    QCOMPARE(int(recordings.size()), 4);
    const VxRecordElementParam &later = recordings[2];
    QVERIFY(later.startTime() > recordings[0].stopTime());
    RangeExport across(source, recordings[0].stopTime().addSecs(-1), later.startTime().addSecs(1), searched);
    QVERIFY(across.plan({{channels[0].key, channels[0].name}}).empty());
    QVERIFY2(across.refused().value(0).contains(QStringLiteral("not offered")), qPrintable(across.refused().join('\n')));
}

QTEST_MAIN(TestOnvifSource)
#include "tst_onvifsource.moc"
