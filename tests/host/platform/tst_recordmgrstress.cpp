#include "recordmgr.h"
#include "sourcerecordmgr.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Every recording of one search carries the search's day in its name, so a reader can
// tell whether the map it sees mixes two searches.
class TaggedSource : public RecordSource
{
public:
    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &,
                                                 const QDateTime &dayStart,
                                                 __enumVxRecordMode) override
    {
        const VxRecordElementParam first(dayStart.date().toString(Qt::ISODate), dayStart,
                                         dayStart.addSecs(5), 2, 0);
        std::vector<VxRecordElementParam> result(kPerChannel, first);
        for (int i = 0; i < kPerChannel; ++i) {
            result[i].startSecs += quint32(i * 8);
            result[i].stopSecs += quint32(i * 8);
        }
        return result;
    }

    static const int kPerChannel = 10000;
};

} // namespace

class TestRecordMgrStress : public QObject
{
    Q_OBJECT

private slots:
    void backToBackSearchesPublishWholeResults();
};

void TestRecordMgrStress::backToBackSearchesPublishWholeResults()
{
    QObject owner;
    SourceRecordMgr *mgr = SourceRecordMgr::of(&owner);
    mgr->setRecordSource(std::make_shared<TaggedSource>());
    std::vector<__tagVxChannelParam> channels;
    for (int i = 0; i < 4; ++i)
        channels.push_back({QByteArray("nvr1/ch0") + QByteArray::number(i), QString(), QString(), i});
    std::vector<__tagVxChannelParam *> pointers;
    for (auto &channel : channels)
        pointers.push_back(&channel);
    mgr->setChannelPtrVector(&pointers);
    QSignalSpy spy(mgr, SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)));

    const int searches = 40;
    for (int i = 0; i < searches; ++i) {
        const QDateTime day = QDate(2026, 1, 1).addDays(i).startOfDay();
        QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
        // Read the map the way the painters do while searches come and go.
        for (int k = 0; k < 3; ++k) {
            QCoreApplication::processEvents();
            mgr->lockRecordMap();
            QString tag;
            for (const auto &entry : mgr->recordMap) {
                QCOMPARE(entry.second.size(), size_t(TaggedSource::kPerChannel));
                for (const VxRecordElementParam &record : entry.second) {
                    if (tag.isEmpty())
                        tag = record.recordName();
                    if (record.recordName() != tag) {
                        mgr->unlockRecordMap();
                        QFAIL("the map mixes two searches");
                    }
                }
            }
            QVERIFY(mgr->recordMap.empty() || mgr->recordMap.size() == channels.size());
            mgr->unlockRecordMap();
        }
    }
    QVERIFY(mgr->waitForSearch());
    QVERIFY(spy.count() >= 1);
    QVERIFY(spy.count() <= searches);
    // The last announcement is the newest search.
    QCOMPARE(*spy.last().at(0).value<const QDateTime *>(), QDate(2026, 1, 1).addDays(searches - 1).startOfDay());
    mgr->lockRecordMap();
    QCOMPARE(mgr->recordMap.begin()->second.front().recordName(), QStringLiteral("2026-02-09"));
    mgr->unlockRecordMap();
}

QTEST_MAIN(TestRecordMgrStress)
#include "tst_recordmgrstress.moc"
