#include "localzone.h"
#include "novideo.h"
#include "playcontroller.h"
#include "playgrid.h"
#include "playview.h"
#include "recordmaplock.h"
#include "recordmgr.h"
#include "simulatednvr.h"
#include "sourcerecordmgr.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <stdexcept>

namespace {

// Returns one recording per channel, named after the day, and remembers its thread.
// Searches for the blocked day wait until the test releases them.
class GatedSource : public RecordSource
{
public:
    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &dayStart,
                                                 __enumVxRecordMode) override
    {
        thread = QThread::currentThread();
        if (dayStart.date() == blockedDay)
            gate.acquire();
        const QString name = QString::fromUtf8(channel.key) + QLatin1Char('@')
            + dayStart.date().toString(Qt::ISODate);
        return {VxRecordElementParam(name, dayStart.addSecs(3600), dayStart.addSecs(7200), 2, 0)};
    }

    QDate blockedDay;
    QSemaphore gate;
    std::atomic<QThread *> thread{nullptr};
};

std::vector<__tagVxChannelParam> sampleChannels()
{
    return {{"nvr1/ch01", QStringLiteral("Gate"), QStringLiteral("NVR 1"), 1},
            {"nvr1/ch02", QStringLiteral("Yard"), QStringLiteral("NVR 1"), 2}};
}

// Counts how often the map lock is taken and given back.
class CountingMgr : public SourceRecordMgr
{
public:
    CountingMgr()
        : SourceRecordMgr(nullptr)
    {
    }
    void lockRecordMap() override
    {
        ++locks;
        SourceRecordMgr::lockRecordMap();
    }
    void unlockRecordMap() override
    {
        ++unlocks;
        SourceRecordMgr::unlockRecordMap();
    }
    int locks = 0;
    int unlocks = 0;
};

int g_warnings = 0;
QtMessageHandler g_previousHandler = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg)
        ++g_warnings;
    g_previousHandler(type, context, text);
}

} // namespace

class TestRecordMgr : public QObject
{
    Q_OBJECT

private slots:
    void searchPublishesOneResultOffTheGuiThread();
    void newerSearchSupersedesOlder();
    void nullOrInvalidDaySearchesNothing();
    void channelsAreCopied();
    void recordModesFilterTypes_data();
    void recordModesFilterTypes();
    void simulatedNvrRepeatsItsDay();
    void simulatedNvrHoldsNothingAfterNow_data();
    void simulatedNvrHoldsNothingAfterNow();
    void searchCoversTheLocalDay_data();
    void searchCoversTheLocalDay();
    void findRecordTime_data();
    void findRecordTime();
    void findRecordTimeInStep_data();
    void findRecordTimeInStep();
    void nullOwnerHasNoManager();
    void mapLockIsReleasedOnEveryWayOut();
};

void TestRecordMgr::searchPublishesOneResultOffTheGuiThread()
{
    QObject owner;
    SourceRecordMgr *mgr = SourceRecordMgr::of(&owner);
    QCOMPARE(zelRecordMgr(&owner), mgr);
    auto source = std::make_shared<GatedSource>();
    mgr->setRecordSource(source);
    auto channels = sampleChannels();
    std::vector<__tagVxChannelParam *> pointers{&channels[0], &channels[1]};
    mgr->setChannelPtrVector(&pointers);

    QSignalSpy spy(mgr, SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)));
    const QDateTime day(QDate(2026, 12, 22), QTime(15, 30));
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());

    QCOMPARE(spy.count(), 1);
    const auto *st = spy.at(0).at(0).value<const QDateTime *>();
    QVERIFY(st);
    QCOMPARE(*st, QDate(2026, 12, 22).startOfDay());
    QVERIFY(source->thread.load() != QThread::currentThread());

    mgr->lockRecordMap();
    QCOMPARE(mgr->recordMap.size(), size_t(2));
    QCOMPARE(mgr->recordMap.at(QStringLiteral("nvr1/ch02")).front().recordName(),
             QStringLiteral("nvr1/ch02@2026-12-22"));
    mgr->unlockRecordMap();

    // A second search replaces it.
    const QDateTime next = day.addDays(1);
    QVERIFY(mgr->searchNvrRecord(&next, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    mgr->lockRecordMap();
    QCOMPARE(mgr->recordMap.at(QStringLiteral("nvr1/ch01")).front().recordName(),
             QStringLiteral("nvr1/ch01@2026-12-23"));
    mgr->unlockRecordMap();
}

void TestRecordMgr::newerSearchSupersedesOlder()
{
    QObject owner;
    SourceRecordMgr *mgr = SourceRecordMgr::of(&owner);
    auto source = std::make_shared<GatedSource>();
    source->blockedDay = QDate(2026, 12, 1);
    mgr->setRecordSource(source);
    auto channels = sampleChannels();
    std::vector<__tagVxChannelParam *> pointers{&channels[0]};
    mgr->setChannelPtrVector(&pointers);
    QSignalSpy spy(mgr, SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)));

    const QDateTime older = QDate(2026, 12, 1).startOfDay();
    const QDateTime newer = QDate(2026, 12, 2).startOfDay();
    QVERIFY(mgr->searchNvrRecord(&older, VxRecordAll));
    QVERIFY(mgr->searchNvrRecord(&newer, VxRecordAll));
    // The newer search finishes first; the older one is let go only afterwards.
    QTRY_COMPARE(spy.count(), 1);
    source->gate.release();
    QVERIFY(mgr->waitForSearch());

    QCOMPARE(spy.count(), 1);
    QCOMPARE(*spy.at(0).at(0).value<const QDateTime *>(), newer);
    mgr->lockRecordMap();
    QCOMPARE(mgr->recordMap.at(QStringLiteral("nvr1/ch01")).front().recordName(),
             QStringLiteral("nvr1/ch01@2026-12-02"));
    mgr->unlockRecordMap();
}

void TestRecordMgr::nullOrInvalidDaySearchesNothing()
{
    QObject owner;
    SourceRecordMgr *mgr = SourceRecordMgr::of(&owner);
    auto source = std::make_shared<GatedSource>();
    mgr->setRecordSource(source);
    auto channels = sampleChannels();
    std::vector<__tagVxChannelParam *> pointers{&channels[0]};
    mgr->setChannelPtrVector(&pointers);
    QSignalSpy spy(mgr, SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)));

    const QDateTime invalid;
    QVERIFY(!mgr->searchNvrRecord(nullptr, VxRecordAll));
    QVERIFY(!mgr->searchNvrRecord(&invalid, VxRecordAll));
    QVERIFY(!mgr->isSearching());
    QVERIFY(mgr->waitForSearch(0));
    QCOMPARE(spy.count(), 0);
    QVERIFY(source->thread.load() == nullptr);
}

void TestRecordMgr::channelsAreCopied()
{
    QObject owner;
    SourceRecordMgr *mgr = SourceRecordMgr::of(&owner);
    {
        auto channels = sampleChannels();
        std::vector<__tagVxChannelParam *> pointers{&channels[0], nullptr, &channels[1]};
        mgr->setChannelPtrVector(&pointers);
        mgr->setSelectedChannel(&channels[1]);
    }
    // The host's records are gone; the manager still has its own copies.
    QCOMPARE(mgr->channels().size(), size_t(2));
    QCOMPARE(mgr->channels()[1].key, QByteArray("nvr1/ch02"));
    QVERIFY(mgr->hasSelectedChannel());
    QCOMPARE(mgr->selectedChannel().name, QStringLiteral("Yard"));

    mgr->setChannelPtrVector(nullptr);
    mgr->setSelectedChannel(nullptr);
    QVERIFY(mgr->channels().empty());
    QVERIFY(!mgr->hasSelectedChannel());
}

void TestRecordMgr::recordModesFilterTypes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("types");
    QTest::newRow("normal") << int(VxRecordNormal) << QList<int>{2, 5};
    QTest::newRow("alarm") << int(VxRecordAlarm) << QList<int>{1};
    QTest::newRow("all") << int(VxRecordAll) << QList<int>{1, 2, 5};
}

void TestRecordMgr::recordModesFilterTypes()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, types);
    SimulatedNvr nvr(SimulatedNvr::WithVideo, afterEveryTestedDay);
    const __tagVxChannelParam channel{"nvr2/ch05", QStringLiteral("Hall"), QStringLiteral("NVR 2"), 5};
    const QDateTime day = QDate(2026, 3, 14).startOfDay();
    QSet<int> seen;
    for (const VxRecordElementParam &record :
         nvr.recordings(channel, day, static_cast<__enumVxRecordMode>(mode))) {
        seen.insert(record.recordType);
        QVERIFY(record.startSecs < record.stopSecs);
        QCOMPARE(record.startTime().date(), day.date());
    }
    QCOMPARE(seen, QSet<int>(types.begin(), types.end()));
}

void TestRecordMgr::simulatedNvrRepeatsItsDay()
{
    SimulatedNvr nvr(SimulatedNvr::WithVideo, afterEveryTestedDay);
    const __tagVxChannelParam channel{"nvr1/ch03", QStringLiteral("Door"), QStringLiteral("NVR 1"), 3};
    const QDateTime day = QDate(2026, 12, 22).startOfDay();
    const auto first = nvr.recordings(channel, day, VxRecordAll);
    const auto again = nvr.recordings(channel, day, VxRecordAll);
    const auto otherDay = nvr.recordings(channel, day.addDays(1), VxRecordAll);
    QVERIFY(first.size() > 20);
    QCOMPARE(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        QCOMPARE(again[i].recordName(), first[i].recordName());
        QCOMPARE(again[i].stopSecs, first[i].stopSecs);
    }
    QVERIFY(otherDay.size() != first.size() || otherDay.front().startSecs - 86400 != first.front().startSecs);
    QVERIFY(first.front().recordName().startsWith(QLatin1String("ch03_20261222_")));
}

void TestRecordMgr::simulatedNvrHoldsNothingAfterNow_data()
{
    const QDate day(2026, 12, 22);
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDate>("searched");
    QTest::newRow("today, at noon") << QDateTime(day, QTime(12, 0)) << day;
    QTest::newRow("today, just after midnight") << QDateTime(day, QTime(0, 0, 1)) << day;
    QTest::newRow("today, at its very end") << QDateTime(day, QTime(23, 59, 59)) << day;
    QTest::newRow("yesterday") << QDateTime(day, QTime(12, 0)) << day.addDays(-1);
    QTest::newRow("tomorrow") << QDateTime(day, QTime(12, 0)) << day.addDays(1);
    QTest::newRow("a week on") << QDateTime(day, QTime(12, 0)) << day.addDays(7);
}

// Today ends now, later days are empty, and what lies before now is the day as always.
void TestRecordMgr::simulatedNvrHoldsNothingAfterNow()
{
    QFETCH(QDateTime, now);
    QFETCH(QDate, searched);
    const __tagVxChannelParam channel{"nvr1/ch03", QStringLiteral("Door"), QStringLiteral("NVR 1"), 3};
    SimulatedNvr atNow(SimulatedNvr::WithVideo, [now] { return now; });
    SimulatedNvr whole(SimulatedNvr::RecordingsOnly, afterEveryTestedDay);
    const auto seen = atNow.recordings(channel, searched.startOfDay(), VxRecordAll);
    const auto full = whole.recordings(channel, searched.startOfDay(), VxRecordAll);
    const quint32 nowSecs = quint32(now.toSecsSinceEpoch());

    std::vector<VxRecordElementParam> expected;
    for (const VxRecordElementParam &record : full) {
        if (record.startSecs < nowSecs)
            expected.push_back(record);
    }
    QCOMPARE(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen[i].recordName(), expected[i].recordName());
        QCOMPARE(seen[i].startSecs, expected[i].startSecs);
        QCOMPARE(seen[i].stopSecs, std::min(expected[i].stopSecs, nowSecs));
        QVERIFY(seen[i].stopTime() <= now);
    }
    if (searched > now.date())
        QVERIFY(seen.empty());
    if (searched < now.date())
        QVERIFY(seen.size() == full.size() && !seen.empty());
    // What plays follows the same day: nothing after now.
    QVERIFY(atNow.playItem(channel.key, now.addSecs(60)).isNull());
}

void TestRecordMgr::searchCoversTheLocalDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("hours");
    QTest::newRow("UTC") << QByteArray("UTC") << QDate(2026, 6, 15) << 24;
    QTest::newRow("Europe/Berlin, summer") << QByteArray("Europe/Berlin") << QDate(2026, 6, 15) << 24;
    QTest::newRow("Europe/Berlin, clocks back") << QByteArray("Europe/Berlin") << QDate(2026, 10, 25) << 25;
    QTest::newRow("Europe/Berlin, clocks forward") << QByteArray("Europe/Berlin") << QDate(2026, 3, 29) << 23;
    // Midnight itself is skipped on these: the day runs from 01:00.
    QTest::newRow("America/Santiago") << QByteArray("America/Santiago") << QDate(2026, 9, 6) << 23;
    QTest::newRow("Asia/Beirut") << QByteArray("Asia/Beirut") << QDate(2026, 3, 29) << 23;
    QTest::newRow("America/Havana") << QByteArray("America/Havana") << QDate(2026, 3, 8) << 23;
}

// A search announces the day from its first instant to its last and the simulated NVR
// fills that day, however long it is, and nothing of the next.
void TestRecordMgr::searchCoversTheLocalDay()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(int, hours);
    const LocalZone local(zone.constData());

    QObject owner;
    SourceRecordMgr *mgr = SourceRecordMgr::of(&owner);
    mgr->setRecordSource(std::make_shared<SimulatedNvr>(SimulatedNvr::WithVideo, afterEveryTestedDay));
    std::vector<__tagVxChannelParam> channels;
    for (int i = 1; i <= 8; ++i)
        channels.push_back({"nvr1/ch0" + QByteArray::number(i), QStringLiteral("Camera"), QStringLiteral("NVR 1"), i});
    std::vector<__tagVxChannelParam *> pointers;
    for (auto &channel : channels)
        pointers.push_back(&channel);
    mgr->setChannelPtrVector(&pointers);
    QSignalSpy spy(mgr, SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)));
    const QDateTime noon(date, QTime(12, 0));
    QVERIFY(mgr->searchNvrRecord(&noon, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    QCOMPARE(spy.count(), 1);

    const QDateTime st = *spy.at(0).at(0).value<const QDateTime *>();
    const QDateTime et = *spy.at(0).at(1).value<const QDateTime *>();
    QVERIFY(st.isValid());
    QCOMPARE(st, date.startOfDay());
    QCOMPARE(et.date(), date);
    QCOMPARE(st.msecsTo(et) + 1, qint64(hours) * 3600000);

    const qint64 from = st.toSecsSinceEpoch();
    const qint64 to = from + qint64(hours) * 3600;
    qint64 latestStop = 0;
    mgr->lockRecordMap();
    for (const auto &channel : mgr->recordMap) {
        for (const VxRecordElementParam &record : channel.second) {
            QVERIFY2(record.startSecs >= from && record.stopSecs <= to, qPrintable(record.recordName()));
            latestStop = qMax<qint64>(latestStop, record.stopSecs);
        }
    }
    mgr->unlockRecordMap();
    // Some camera records into the day's last hour.
    QVERIFY(latestStop > to - 3600);
}

void TestRecordMgr::findRecordTime_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("fromHour");
    QTest::addColumn<int>("fromSecs"); // after fromHour
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("expectedHour"); // -1: no such recording
    const int normal = ZEL::PlaySpeed1;
    QTest::newRow("first") << int(RecordMgr::FindFirst) << 12 << 0 << normal << 2;
    QTest::newRow("last") << int(RecordMgr::FindLast) << 1 << 0 << normal << 20;
    QTest::newRow("next") << int(RecordMgr::FindNext) << 8 << 0 << normal << 14;
    QTest::newRow("next at a start") << int(RecordMgr::FindNext) << 2 << 0 << normal << 8;
    QTest::newRow("no next") << int(RecordMgr::FindNext) << 21 << 0 << normal << -1;
    QTest::newRow("previous") << int(RecordMgr::FindPrevious) << 15 << 0 << normal << 14;
    QTest::newRow("no previous") << int(RecordMgr::FindPrevious) << 2 << 0 << normal << -1;
    // Pressed again right after a jump, previous goes on to the recording before, at any speed.
    QTest::newRow("previous, 2 s into a recording") << int(RecordMgr::FindPrevious) << 14 << 2 << normal << 8;
    QTest::newRow("previous, 10 s into a recording") << int(RecordMgr::FindPrevious) << 14 << 10 << normal << 14;
    QTest::newRow("previous, 10 s into a recording at 8x") << int(RecordMgr::FindPrevious) << 14 << 10 << int(ZEL::PlaySpeed8) << 8;
    QTest::newRow("previous, a minute into a recording at 8x") << int(RecordMgr::FindPrevious) << 14 << 60 << int(ZEL::PlaySpeed8) << 14;
    QTest::newRow("previous, 2 s into a recording at 1/8x") << int(RecordMgr::FindPrevious) << 14 << 2 << int(ZEL::PlaySpeed1_8) << 8;
}

void TestRecordMgr::findRecordTime()
{
    QFETCH(int, type);
    QFETCH(int, fromHour);
    QFETCH(int, fromSecs);
    QFETCH(int, speed);
    QFETCH(int, expectedHour);

    class HoursSource : public RecordSource
    {
        std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &,
                                                     const QDateTime &day,
                                                     __enumVxRecordMode) override
        {
            std::vector<VxRecordElementParam> result;
            for (int hour : {14, 2, 20, 8}) // out of order on purpose
                result.emplace_back(QString::number(hour), day.addSecs(hour * 3600),
                                    day.addSecs(hour * 3600 + 600), 2, 0);
            return result;
        }
    };

    PlayView view;
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->setRecordSource(std::make_shared<HoursSource>());
    __tagVxChannelParam channel{"nvr1/ch01", QStringLiteral("Gate"), QStringLiteral("NVR 1"), 1};
    std::vector<__tagVxChannelParam *> pointers{&channel};
    mgr->setChannelPtrVector(&pointers);
    const QDateTime day = QDate(2026, 6, 1).startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());

    const QDateTime from = day.addSecs(fromHour * 3600 + fromSecs);
    const auto findType = static_cast<RecordMgr::FindType>(type);
    // No channel in the selected window: nothing to find.
    QVERIFY(!mgr->findRecordTime(from, findType).isValid());

    QVERIFY(PlayGrid::of(&view)->openChannel(0, channel.key));
    ZEL::_NOTIFY_PARAM speedChange;
    speedChange.code = ZEL::NotifyPlaySpeed;
    speedChange.param = &speed;
    view.setNotify(&speedChange);
    const QDateTime found = mgr->findRecordTime(from, findType);
    if (expectedHour < 0)
        QVERIFY(!found.isValid());
    else
        QCOMPARE(found, day.addSecs(expectedHour * 3600));
}

void TestRecordMgr::findRecordTimeInStep_data()
{
    QTest::addColumn<bool>("inStep");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("fromMinute");
    QTest::addColumn<int>("expectedMinute"); // -1: none
    // The selected window's camera records at minutes 0, 20 and 40, another window's at 3
    // and 50, a third window's none; a camera in no window at 10.
    QTest::newRow("next, alone") << false << int(RecordMgr::FindNext) << 1 << 20;
    QTest::newRow("next, in step") << true << int(RecordMgr::FindNext) << 1 << 3;
    QTest::newRow("previous, in step") << true << int(RecordMgr::FindPrevious) << 55 << 50;
    QTest::newRow("previous, alone") << false << int(RecordMgr::FindPrevious) << 55 << 40;
    QTest::newRow("last, in step") << true << int(RecordMgr::FindLast) << 0 << 50;
    QTest::newRow("first, in step") << true << int(RecordMgr::FindFirst) << 30 << 0;
    QTest::newRow("next after all, in step") << true << int(RecordMgr::FindNext) << 51 << -1;
}

// With the windows in step, jumps go to the nearest recording of any of their cameras, not
// of the selected one alone, and never to a camera no window shows.
void TestRecordMgr::findRecordTimeInStep()
{
    QFETCH(bool, inStep);
    QFETCH(int, type);
    QFETCH(int, fromMinute);
    QFETCH(int, expectedMinute);
    PlayView view;
    view.setLayoutType(VxViewLayout2x2, VxViewLayoutPropertyDefault);
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    const quint32 base = quint32(QDateTime(QDate(2026, 6, 1), QTime(8, 0)).toSecsSinceEpoch());
    auto at = [base](std::initializer_list<int> minutes) {
        std::vector<VxRecordElementParam> records;
        for (int minute : minutes) {
            VxRecordElementParam record;
            record.recordType = 2;
            record.startSecs = base + quint32(minute * 60);
            record.stopSecs = record.startSecs + 60;
            records.push_back(record);
        }
        return records;
    };
    mgr->lockRecordMap();
    mgr->recordMap[QStringLiteral("nvr1/ch01")] = at({40, 0, 20});
    mgr->recordMap[QStringLiteral("nvr1/ch02")] = at({50, 3});
    mgr->recordMap[QStringLiteral("nvr1/ch03")] = {};
    mgr->recordMap[QStringLiteral("nvr1/ch09")] = at({10});
    mgr->unlockRecordMap();
    PlayGrid *grid = PlayGrid::of(&view);
    QVERIFY(grid->openChannel(0, "nvr1/ch01"));
    QVERIFY(grid->openChannel(1, "nvr1/ch02"));
    QVERIFY(grid->openChannel(2, "nvr1/ch03"));
    // Shown in no window of this layout.
    QVERIFY(grid->openChannel(7, "nvr1/ch09"));
    view.syncControl = inStep;
    const QDateTime found = mgr->findRecordTime(QDateTime::fromSecsSinceEpoch(base + fromMinute * 60),
                                                static_cast<RecordMgr::FindType>(type));
    if (expectedMinute < 0)
        QVERIFY(!found.isValid());
    else
        QCOMPARE(found, QDateTime::fromSecsSinceEpoch(base + expectedMinute * 60));
}

// A manager or controller is tied to its owner's life; for no owner there is none, and the
// caller hears of it once rather than quietly sharing an application-wide one.
void TestRecordMgr::nullOwnerHasNoManager()
{
    g_warnings = 0;
    g_previousHandler = qInstallMessageHandler(countWarnings);
    RecordMgr *first = zelRecordMgr(nullptr);
    RecordMgr *second = zelRecordMgr(nullptr);
    PlayController *controller = zelPlayController(nullptr);
    zelPlayController(nullptr);
    qInstallMessageHandler(g_previousHandler);
    QCOMPARE(first, static_cast<RecordMgr *>(nullptr));
    QCOMPARE(second, static_cast<RecordMgr *>(nullptr));
    QCOMPARE(controller, static_cast<PlayController *>(nullptr));
    QCOMPARE(g_warnings, 2);
    QVERIFY(!qApp->findChild<RecordMgr *>());
    QVERIFY(!qApp->findChild<PlayController *>());
}

void TestRecordMgr::mapLockIsReleasedOnEveryWayOut()
{
    CountingMgr mgr;
    auto findOrThrow = [&mgr](const QString &key) {
        const RecordMapLock lock(&mgr);
        if (mgr.recordMap.find(key) == mgr.recordMap.end())
            throw std::out_of_range("no such channel");
        return mgr.recordMap.at(key).size();
    };
    mgr.recordMap[QStringLiteral("nvr1/ch01")] = {};
    QCOMPARE(findOrThrow(QStringLiteral("nvr1/ch01")), size_t(0));
    QVERIFY_EXCEPTION_THROWN(findOrThrow(QStringLiteral("nvr1/ch09")), std::out_of_range);
    QCOMPARE(mgr.locks, 2);
    QCOMPARE(mgr.unlocks, 2);
    // Free again: a search can swap its result in.
    auto channels = sampleChannels();
    std::vector<__tagVxChannelParam *> pointers{&channels[0]};
    mgr.setChannelPtrVector(&pointers);
    mgr.setRecordSource(std::make_shared<GatedSource>());
    const QDateTime day = QDate(2026, 12, 22).startOfDay();
    QVERIFY(mgr.searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr.waitForSearch());
    QCOMPARE(mgr.recordMap.size(), size_t(1));

    const RecordMapLock none(nullptr); // takes nothing, releases nothing
}

QTEST_MAIN(TestRecordMgr)
#include "tst_recordmgr.moc"
