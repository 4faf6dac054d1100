#include "recordcoverage.h"
#include "recordings.h"
#include "vxrecordelementparam.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

constexpr quint32 kDay = 1781474400u; // 2026-06-15 00:00 in Berlin

// What a painter drawing the recordings one after another leaves at each second from
// first: the code of the last alarm, and of the last alarm or normal recording.
std::vector<quint16> paintedOneByOne(const std::vector<VxRecordElementParam> &records,
                                     qint64 first, size_t seconds)
{
    std::vector<quint16> codes(seconds, 0);
    for (const VxRecordElementParam &record : records) {
        const int type = record.recordType;
        if (type != 1 && type != 2 && type != 5)
            continue;
        const quint16 code = RecordCoverage::codeOf(type, record.recordSubType);
        for (qint64 s = record.startSecs; s < qint64(record.stopSecs); ++s) {
            quint16 &both = codes[size_t(s - first)];
            both = quint16((both & 0x00ff) | code << 8);
            if (type == 1)
                both = quint16((both & 0xff00) | code);
        }
    }
    return codes;
}

} // namespace

class TestRecordCoverage : public QObject
{
    Q_OBJECT

private slots:
    void lastRecordingAtEverySecond_data();
    void lastRecordingAtEverySecond();
    void builtOnlyWhereItPays_data();
    void builtOnlyWhereItPays();
    void codes_data();
    void codes();
};

void TestRecordCoverage::lastRecordingAtEverySecond_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("longest");
    using namespace Recordings;
    QTest::newRow("start order") << int(StartOrder) << 4000 << 600;
    QTest::newRow("shuffled") << int(Shuffled) << 4000 << 600;
    QTest::newRow("reversed") << int(Reversed) << 4000 << 600;
    QTest::newRow("shuffled, hours long") << int(Shuffled) << 3000 << 4 * 3600;
    QTest::newRow("one short recording") << int(StartOrder) << 1 << 15;
}

// Recordings of every type, some empty or reversed, over a few hours, in any order: the
// coverage holds at every second what painting them in stored order leaves there.
void TestRecordCoverage::lastRecordingAtEverySecond()
{
    QFETCH(int, order);
    QFETCH(int, count);
    QFETCH(int, longest);
    QRandomGenerator random(quint32(700 + order * 13 + count));
    static const int types[] = {0, 1, 1, 2, 2, 3, 5, 5, 6, -1};
    std::vector<VxRecordElementParam> records;
    for (int i = 0; i < count; ++i) {
        const quint32 start = kDay + random.bounded(6 * 3600u);
        const int kind = count == 1 ? 9 : random.bounded(10);
        const quint32 stop = kind == 0 ? start - random.bounded(600u)
            : kind == 1                ? start
                                       : start + 1 + random.bounded(quint32(longest));
        const int type = count == 1 ? 1 : types[random.bounded(int(sizeof types / sizeof types[0]))];
        records.push_back(Recordings::record(start, stop, type, random.bounded(6) - 1));
    }
    Recordings::arrange(records, order, random);

    const RecordCoverage coverage(records);
    QVERIFY(coverage.isFor(records));
    qint64 first = -1;
    qint64 last = -1;
    for (const VxRecordElementParam &record : records) {
        const int type = record.recordType;
        if ((type == 1 || type == 2 || type == 5) && record.stopSecs > record.startSecs) {
            first = first < 0 ? record.startSecs : std::min<qint64>(first, record.startSecs);
            last = std::max<qint64>(last, record.stopSecs);
        }
    }
    QCOMPARE(coverage.first(), first);
    QCOMPARE(coverage.seconds(), size_t(last - first));
    const std::vector<quint16> expected = paintedOneByOne(records, first, size_t(last - first));
    for (size_t s = 0; s < expected.size(); ++s) {
        if (coverage.codes()[s] != expected[s]) {
            QFAIL(qPrintable(QStringLiteral("second %1: %2 instead of %3")
                                 .arg(s)
                                 .arg(coverage.codes()[s], 4, 16, QLatin1Char('0'))
                                 .arg(expected[s], 4, 16, QLatin1Char('0'))));
        }
    }
    // The second after the last is covered by nothing, so a reader may clamp to it.
    QCOMPARE(coverage.codes()[coverage.seconds()], quint16(0));
}

void TestRecordCoverage::builtOnlyWhereItPays_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("span"); // seconds from the first start to the last stop
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("built");
    // Two bytes a second against 32 per recording: built from one recording per 16 s.
    QTest::newRow("one per 16 s") << 5400 << qint64(86400) << 2 << true;
    QTest::newRow("one fewer") << 5399 << qint64(86400) << 2 << false;
    QTest::newRow("three days") << 20000 << RecordCoverage::maxSeconds << 5 << true;
    QTest::newRow("over three days") << 20000 << RecordCoverage::maxSeconds + 1 << 5 << false;
    QTest::newRow("no type with a bar") << 5400 << qint64(86400) << 3 << false;
    QTest::newRow("none") << 0 << qint64(0) << 2 << false;
}

void TestRecordCoverage::builtOnlyWhereItPays()
{
    QFETCH(int, count);
    QFETCH(qint64, span);
    QFETCH(int, type);
    QFETCH(bool, built);
    std::vector<VxRecordElementParam> records;
    for (int i = 0; i < count; ++i) {
        const quint32 start = kDay + quint32(qint64(i) * (span - 60) / qMax(1, count - 1));
        records.push_back(Recordings::record(start, start + 60, type));
    }
    if (count > 0)
        records.back().stopSecs = kDay + quint32(span);
    const RecordCoverage coverage(records);
    QCOMPARE(coverage.isFor(records), built);
    // Bound to the very vector: a copy, however alike, has none.
    const std::vector<VxRecordElementParam> copy = records;
    QVERIFY(!coverage.isFor(copy));
}

void TestRecordCoverage::codes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("subType");
    QTest::addColumn<int>("storedSubType");
    QTest::newRow("alarm 0") << 1 << 0 << 0;
    QTest::newRow("alarm 2") << 1 << 2 << 2;
    QTest::newRow("normal 5") << 5 << 1 << 1;
    QTest::newRow("subtype 15") << 2 << 15 << 15;
    QTest::newRow("subtype over 15") << 1 << 40 << 15;
    QTest::newRow("negative subtype") << 1 << -1 << 15;
}

void TestRecordCoverage::codes()
{
    QFETCH(int, type);
    QFETCH(int, subType);
    QFETCH(int, storedSubType);
    const quint8 code = RecordCoverage::codeOf(type, subType);
    QVERIFY(code != 0);
    QCOMPARE(RecordCoverage::typeOf(code), type);
    QCOMPARE(RecordCoverage::subTypeOf(code), storedSubType);
}

QTEST_GUILESS_MAIN(TestRecordCoverage)
#include "tst_recordcoverage.moc"
