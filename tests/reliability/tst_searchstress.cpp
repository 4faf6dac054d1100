#include "pagefixture.h"
#include "playgrid.h"
#include "sourcerecordmgr.h"

#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

namespace {

const int kPerChannel = 10000;
const int kChannels = 4;

// Every recording of one search carries the day searched in its name: a map, a file list
// or a painted row that mixes two searches shows two names.
class TaggedSource : public RecordSource
{
public:
    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &,
                                                 const QDateTime &dayStart,
                                                 __enumVxRecordMode) override
    {
        ++calls;
        const VxRecordElementParam first(tagOf(dayStart), dayStart, dayStart.addSecs(5), 2, 0);
        std::vector<VxRecordElementParam> result(kPerChannel, first);
        for (int i = 0; i < kPerChannel; ++i) {
            result[i].startSecs += quint32(i * 8);
            result[i].stopSecs += quint32(i * 8);
        }
        return result;
    }

    static QString tagOf(const QDateTime &day) { return day.date().toString(Qt::ISODate); }

    std::atomic<int> calls{0};
};

// The one tag of all records, or a description of the fault.
struct Whole
{
    bool ok = true;
    QString tag;
    QString fault;

    void take(const std::vector<VxRecordElementParam> &records, const QString &where)
    {
        if (!ok)
            return;
        if (records.size() != size_t(kPerChannel)) {
            ok = false;
            fault = QStringLiteral("%1 holds %2 recordings").arg(where).arg(records.size());
            return;
        }
        for (const VxRecordElementParam &record : records) {
            if (tag.isEmpty())
                tag = record.recordName();
            if (record.recordName() != tag) {
                ok = false;
                fault = QStringLiteral("%1 mixes %2 and %3").arg(where, tag, record.recordName());
                return;
            }
        }
    }
};

Whole inspectMap(SourceRecordMgr *mgr)
{
    Whole whole;
    mgr->lockRecordMap();
    if (!mgr->recordMap.empty() && mgr->recordMap.size() != size_t(kChannels)) {
        whole.ok = false;
        whole.fault = QStringLiteral("the map holds %1 channels").arg(mgr->recordMap.size());
    }
    for (const auto &entry : mgr->recordMap)
        whole.take(entry.second, entry.first);
    mgr->unlockRecordMap();
    return whole;
}

} // namespace

class TestSearchStress : public QObject
{
    Q_OBJECT

private slots:
    void searchesWhilePaintingAndRefilling();
};

// Searches run back to back on the manager's worker threads while the GUI thread paints
// the timeline and refills the file list from the map that they replace.
void TestSearchStress::searchesWhilePaintingAndRefilling()
{
    ZelNvrPlayPage page;
    PageParts parts(&page);
    page.resize(1280, 800);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.init(ZEL::TabPlayback, ZEL::StateShown, nullptr);

    auto source = std::make_shared<TaggedSource>();
    parts.mgr()->setRecordSource(source);
    HostChannels host(kChannels);
    for (int i = 0; i < kChannels; ++i)
        PlayGrid::of(parts.playView)->openChannel(i, host.channels[i].key);
    // The host's channel list comes first; on the active page it starts a search itself.
    notifyPage(page, ZEL::NotifyChannelList, &host.pointers);
    QVERIFY(parts.mgr()->waitForSearch(60000));
    // The finest scale: every recording is its own bar.
    for (int i = 0; i < 5; ++i)
        parts.timelineButton(QStringLiteral("Zoom In"))->click();
    QCOMPARE(parts.timeline->zoomLevel(), 5);
    parts.leftButton(QStringLiteral("Show"))->click();
    QVERIFY(parts.fileListShown());

    // Whenever a search is announced, the map holds that search, whole.
    QStringList announcementFaults;
    QVERIFY(!inspectMap(parts.mgr()).tag.isEmpty());
    int announced = 0;
    connect(parts.mgr(), &RecordMgr::recordDataChangeded, &page,
            [&](const QDateTime *st, const QDateTime *) {
                ++announced;
                const Whole whole = inspectMap(parts.mgr());
                if (!whole.ok)
                    announcementFaults << whole.fault;
                else if (whole.tag.isEmpty())
                    announcementFaults << QStringLiteral("an announcement with an empty map");
                else if (whole.tag != TaggedSource::tagOf(*st))
                    announcementFaults << QStringLiteral("%1 announced, map holds %2")
                                              .arg(TaggedSource::tagOf(*st), whole.tag);
            });

    const QDate firstDay(2026, 3, 1);
    const int searches = 120;
    QDate lastDay;
    int renders = 0;
    int refills = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < searches; ++i) {
        lastDay = firstDay.addDays(i);
        const QDateTime day = lastDay.startOfDay();
        // Three ways into a search: the manager, the Search button, a new channel list.
        switch (i % 3) {
        case 0:
            QVERIFY(parts.mgr()->searchNvrRecord(&day, VxRecordAll));
            break;
        case 1:
            page.findChild<QCalendarWidget *>()->setSelectedDate(lastDay);
            parts.leftButton(QStringLiteral("Search"))->click();
            break;
        default:
            page.findChild<QCalendarWidget *>()->setSelectedDate(lastDay);
            notifyPage(page, ZEL::NotifyChannelList, &host.pointers);
            break;
        }
        QVERIFY(parts.mgr()->isSearching());

        // Every other search is overtaken by the next one at once.
        const int rounds = i % 2 == 0 ? 0 : 6;
        for (int k = 0; k < rounds && parts.mgr()->isSearching(); ++k) {
            parts.renderTimeline();
            ++renders;
            parts.leftBar->updateRecordList();
            ++refills;
            const std::vector<VxRecordElementParam> &shown = parts.recordList->recordList();
            if (!shown.empty()) {
                Whole list;
                list.take(shown, QStringLiteral("the file list"));
                QVERIFY2(list.ok, qPrintable(list.fault));
            }
            const Whole map = inspectMap(parts.mgr());
            QVERIFY2(map.ok, qPrintable(map.fault));
            QCoreApplication::processEvents();
        }
    }
    QVERIFY(parts.mgr()->waitForSearch(60000));
    QVERIFY2(announcementFaults.isEmpty(), qPrintable(announcementFaults.join(QLatin1Char('\n'))));
    QVERIFY(announced >= 1);
    QVERIFY(announced <= searches);

    // The newest search is the one that stays, in the map, the list and the picture.
    const Whole map = inspectMap(parts.mgr());
    QVERIFY2(map.ok, qPrintable(map.fault));
    QCOMPARE(map.tag, lastDay.toString(Qt::ISODate));
    parts.leftBar->updateRecordList();
    QCOMPARE(parts.recordList->recordList().size(), size_t(kPerChannel));
    QCOMPARE(parts.recordList->recordList().front().recordName(), lastDay.toString(Qt::ISODate));
    QCOMPARE(parts.timeline->visibleStartTime(), uint(lastDay.startOfDay().toSecsSinceEpoch()));
    const QImage image = parts.renderTimeline();
    // Normal recordings fill the lower half of each window row from 00:00 on.
    for (int row = 0; row < 4; ++row) {
        const int y = 12 + 24 * (row + 1) + 15;
        bool green = false;
        for (int x = 90; x < 200 && !green; ++x)
            green = image.pixelColor(x, y) == QColor(0, 240, 0);
        QVERIFY2(green, qPrintable(QStringLiteral("window row %1 shows no recording").arg(row)));
    }
    qInfo("%d searches (%d channel lists built), %d announced, %d renders, %d refills in %lld ms",
          searches, source->calls.load(), announced, renders, refills, qint64(elapsed.elapsed()));
    page.unInit(nullptr);
}

QTEST_MAIN(TestSearchStress)
#include "tst_searchstress.moc"
