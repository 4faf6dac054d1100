#include "recordintervals.h"

#include <QtTest>

#include <random>

class TestRecordIntervals : public QObject
{
    Q_OBJECT

private slots:
    void containsAsAScanWould_data();
    void containsAsAScanWould();
    void manyShuffledRecordings();
};

Q_DECLARE_METATYPE(VxRecordElementParam)

namespace {

VxRecordElementParam record(quint32 start, quint32 stop)
{
    VxRecordElementParam r;
    r.startSecs = start;
    r.stopSecs = stop;
    r.recordType = 2;
    return r;
}

bool scanContains(const std::vector<VxRecordElementParam> &records, quint32 secs)
{
    for (const VxRecordElementParam &r : records) {
        if (secs >= r.startSecs && secs < r.stopSecs)
            return true;
    }
    return false;
}

} // namespace

void TestRecordIntervals::containsAsAScanWould_data()
{
    QTest::addColumn<std::vector<VxRecordElementParam>>("records");
    QTest::newRow("none") << std::vector<VxRecordElementParam>{};
    QTest::newRow("one") << std::vector<VxRecordElementParam>{record(100, 200)};
    QTest::newRow("touching") << std::vector<VxRecordElementParam>{record(100, 200), record(200, 300)};
    QTest::newRow("gap of a second")
        << std::vector<VxRecordElementParam>{record(100, 200), record(201, 300)};
    QTest::newRow("nested, out of order")
        << std::vector<VxRecordElementParam>{record(150, 160), record(100, 300), record(120, 400)};
    QTest::newRow("empty and reversed")
        << std::vector<VxRecordElementParam>{record(100, 100), record(300, 200), record(500, 600)};
    QTest::newRow("at the ends of the range")
        << std::vector<VxRecordElementParam>{record(0, 2), record(0xfffffff0u, 0xffffffffu)};
}

// Every second near a span's edges answers as a scan over the recordings does.
void TestRecordIntervals::containsAsAScanWould()
{
    QFETCH(std::vector<VxRecordElementParam>, records);
    const RecordIntervals intervals(records);
    std::vector<quint32> probes{0, 1, 2, 0xfffffffeu, 0xffffffffu};
    for (const VxRecordElementParam &r : records) {
        for (qint64 d = -2; d <= 2; ++d) {
            probes.push_back(quint32(qint64(r.startSecs) + d));
            probes.push_back(quint32(qint64(r.stopSecs) + d));
        }
    }
    for (quint32 secs : probes)
        QVERIFY2(intervals.contains(secs) == scanContains(records, secs), qPrintable(QString::number(secs)));
}

void TestRecordIntervals::manyShuffledRecordings()
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<quint32> start(0, 86400);
    std::uniform_int_distribution<quint32> length(0, 120);
    std::vector<VxRecordElementParam> records;
    for (int i = 0; i < 2000; ++i) {
        const quint32 s = start(rng);
        records.push_back(record(s, s + length(rng)));
    }
    const RecordIntervals intervals(records);
    for (quint32 secs = 0; secs <= 86600; ++secs) {
        if (intervals.contains(secs) != scanContains(records, secs))
            QFAIL(qPrintable(QStringLiteral("second %1").arg(secs)));
    }
}

QTEST_APPLESS_MAIN(TestRecordIntervals)
#include "tst_recordintervals.moc"
