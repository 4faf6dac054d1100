#include "gststartup.h"
#include "motionscene.h"
#include "motionsearch.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

// Motion search over the motion scene: the square inside the region found, the one outside,
// the light and the noise not.
class TestMotionSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hits_data();
    void hits();
    void damagedClipIsNamedAndSkipped();
    void cancelEndsTheSearch();

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

namespace {

using namespace MotionScene;

const QDateTime kStart(QDate(2026, 12, 22), QTime(8, 0));
using Spans = QVector<QPair<int, int>>; // ms from the clip's start

QString describe(const QVector<MotionDetector::Hit> &hits)
{
    QStringList lines;
    for (const MotionDetector::Hit &hit : hits) {
        lines << QStringLiteral("%1-%2 ms (peak %3)")
                     .arg(hit.startMs - kStart.toMSecsSinceEpoch())
                     .arg(hit.endMs - kStart.toMSecsSinceEpoch())
                     .arg(hit.peak);
    }
    return lines.join(QStringLiteral(", "));
}

} // namespace

void TestMotionSearch::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath(QStringLiteral("scene.mp4"));
    QCOMPARE(encodeScene(m_clip), QString());
}

void TestMotionSearch::hits_data()
{
    QTest::addColumn<QVector<QRect>>("regions");
    QTest::addColumn<Spans>("expected");

    const Spans inside{{2000, 4000}};
    QTest::newRow("the region the first square crosses") << QVector<QRect>{QRect(20, 20, 120, 120)} << inside;
    QTest::newRow("a few pixels on its path") << QVector<QRect>{QRect(70, 48, 6, 6)} << Spans{{2400, 3200}};
    QTest::newRow("the whole picture") << QVector<QRect>() << Spans{{2000, 4000}, {5000, 6000}};
    QTest::newRow("where nothing moves") << QVector<QRect>{QRect(150, 10, 160, 60)} << Spans();
}

void TestMotionSearch::hits()
{
    QFETCH(QVector<QRect>, regions);
    QFETCH(Spans, expected);
    MotionSearch::Options options;
    options.regions = regions;
    options.sensitivity = MotionDetector::Medium;
    int told = 0;
    const MotionSearch::Result result =
        MotionSearch::run({{m_clip, kStart}}, options, [&told](const MotionDetector::Hit &) { ++told; });
    QVERIFY(result.skipped.isEmpty());
    QCOMPARE(told, result.hits.size());
    QVERIFY2(result.hits.size() == expected.size(), qPrintable(QStringLiteral("%1 hits: %2").arg(result.hits.size()).arg(describe(result.hits))));
    // Within one sample interval of the truth, which a few pixels see for a shorter while.
    const int slack = 1000 / options.samplesPerSecond + (regions.size() == 1 && regions[0].width() < 10 ? 400 : 0);
    for (int i = 0; i < expected.size(); ++i) {
        const qint64 start = result.hits[i].startMs - kStart.toMSecsSinceEpoch();
        const qint64 end = result.hits[i].endMs - kStart.toMSecsSinceEpoch();
        QVERIFY2(qAbs(start - expected[i].first) <= slack && qAbs(end - expected[i].second) <= slack,
                 qPrintable(describe(result.hits)));
        QVERIFY(result.hits[i].peak > 0);
    }
}

void TestMotionSearch::damagedClipIsNamedAndSkipped()
{
    const QString damaged = m_dir.filePath(QStringLiteral("damaged.mp4"));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(20000, 'x'));
    file.close();
    MotionSearch::Options options;
    options.regions = {QRect(20, 20, 120, 120)};
    const MotionSearch::Result result =
        MotionSearch::run({{m_clip, kStart}, {damaged, kStart.addSecs(10)}, {m_clip, kStart.addSecs(20)}}, options, nullptr);
    QCOMPARE(result.skipped.size(), 1);
    QVERIFY2(result.skipped.first().startsWith(damaged + QLatin1String(": ")), qPrintable(result.skipped.first()));
    QCOMPARE(result.hits.size(), 2);
    QVERIFY(qAbs(result.hits[1].startMs - kStart.addSecs(22).toMSecsSinceEpoch()) <= 200);
}

void TestMotionSearch::cancelEndsTheSearch()
{
    std::atomic<bool> cancel{false};
    MotionSearch::Options options;
    // Cancelled at the first hit: the clips after it are not read.
    const MotionSearch::Result result = MotionSearch::run(
        {{m_clip, kStart}, {m_clip, kStart.addSecs(20)}, {m_clip, kStart.addSecs(40)}}, options,
        [&cancel](const MotionDetector::Hit &) { cancel = true; }, &cancel);
    QVERIFY(result.cancelled);
    QCOMPARE(result.hits.size(), 1);
}

QTEST_GUILESS_MAIN(TestMotionSearch)
#include "tst_motionsearch.moc"
