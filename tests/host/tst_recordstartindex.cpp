#include "recordings.h"
#include "recordstartindex.h"
#include "vxrecordelementparam.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

using namespace Recordings;

// count recordings within a day from s0, some long, some empty or reversed, with ties.
std::vector<VxRecordElementParam> recordings(QRandomGenerator &random, quint32 s0, int count,
                                             Order order)
{
    std::vector<VxRecordElementParam> records(size_t(qMax(0, count)));
    for (VxRecordElementParam &record : records) {
        record.startSecs = s0 + random.bounded(86400u) / 60 * 60; // whole minutes: ties
        const int kind = random.bounded(20);
        const qint64 length = kind == 0 ? -qint64(random.bounded(3600u))
            : kind == 1                 ? 0
            : kind == 2                 ? qint64(random.bounded(6 * 3600u))
                                        : qint64(1 + random.bounded(600u));
        record.stopSecs = quint32(qint64(record.startSecs) + length);
        record.recordType = 1 + random.bounded(5);
    }
    Recordings::arrange(records, order, random);
    return records;
}

} // namespace

class TestRecordStartIndex : public QObject
{
    Q_OBJECT

private slots:
    void reachingHoldsEveryRecordingThatReaches_data();
    void reachingHoldsEveryRecordingThatReaches();
    void boundToItsVector();
};

void TestRecordStartIndex::reachingHoldsEveryRecordingThatReaches_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("count");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("start order, 1") << int(StartOrder) << 1 << 11u;
    QTest::newRow("start order, 3000") << int(StartOrder) << 3000 << 12u;
    QTest::newRow("shuffled, 2") << int(Shuffled) << 2 << 13u;
    QTest::newRow("shuffled, 3000") << int(Shuffled) << 3000 << 14u;
    QTest::newRow("reversed, 3000") << int(Reversed) << 3000 << 15u;
}

// Against every recording: the positions found hold all that reach the span, in start order.
void TestRecordStartIndex::reachingHoldsEveryRecordingThatReaches()
{
    QFETCH(int, order);
    QFETCH(int, count);
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    const quint32 s0 = 1781481600;
    const std::vector<VxRecordElementParam> records =
        recordings(random, s0, count, Order(order));
    const RecordStartIndex index(records);
    QVERIFY(index.isFor(records));
    QCOMPARE(index.inStartOrder(),
             std::is_sorted(records.begin(), records.end(),
                            [](const VxRecordElementParam &a, const VxRecordElementParam &b) {
                                return a.startSecs < b.startSecs;
                            }));

    // The order is a permutation by start, ties in stored order.
    std::vector<quint32> seen;
    for (size_t p = 0; p < records.size(); ++p) {
        seen.push_back(index.at(p));
        if (p > 0) {
            const VxRecordElementParam &before = records[index.at(p - 1)];
            const VxRecordElementParam &now = records[index.at(p)];
            QVERIFY(before.startSecs < now.startSecs
                    || (before.startSecs == now.startSecs && index.at(p - 1) < index.at(p)));
        }
    }
    std::sort(seen.begin(), seen.end());
    std::vector<quint32> all(records.size());
    std::iota(all.begin(), all.end(), 0u);
    QCOMPARE(seen, all);

    for (int n = 0; n < 300; ++n) {
        const qint64 t0 = qint64(s0) - 3600 + random.bounded(26 * 3600);
        const qint64 t1 = t0 + 1 + random.bounded(n % 3 == 0 ? 60 : 6 * 3600);
        const auto reaching = index.reaching(records, t0, t1);
        QVERIFY(reaching.first <= reaching.second && reaching.second <= records.size());
        for (size_t p = 0; p < records.size(); ++p) {
            const VxRecordElementParam &record = records[index.at(p)];
            const bool reaches = qint64(record.startSecs) < t1 && qint64(record.stopSecs) > t0
                && record.stopSecs > record.startSecs;
            if (reaches && (p < reaching.first || p >= reaching.second)) {
                QFAIL(qPrintable(QStringLiteral("%1 to %2: the recording at %3 (%4 to %5) lies "
                                                "outside %6 to %7")
                                     .arg(t0)
                                     .arg(t1)
                                     .arg(p)
                                     .arg(record.startSecs)
                                     .arg(record.stopSecs)
                                     .arg(reaching.first)
                                     .arg(reaching.second)));
            }
        }
    }
}

void TestRecordStartIndex::boundToItsVector()
{
    QRandomGenerator random(7);
    std::vector<VxRecordElementParam> records = recordings(random, 1781481600, 50, Shuffled);
    const RecordStartIndex index(records);
    const std::vector<VxRecordElementParam> copy = records;
    QVERIFY(index.isFor(records));
    QVERIFY(!index.isFor(copy));
    QCOMPARE(index.reaching(copy, 0, 0xffffffffLL), std::make_pair(size_t(0), size_t(0)));
    records.pop_back();
    QVERIFY(!index.isFor(records));

    const RecordStartIndex none;
    const std::vector<VxRecordElementParam> empty;
    QVERIFY(none.isFor(empty));
    QCOMPARE(none.reaching(empty, 0, 100), std::make_pair(size_t(0), size_t(0)));
}

QTEST_MAIN(TestRecordStartIndex)
#include "tst_recordstartindex.moc"
