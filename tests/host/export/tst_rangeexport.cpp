#include "catalogsource.h"
#include "exportmanifest.h"
#include "foldersource.h"
#include "gststartup.h"
#include "manifestverifier.h"
#include "rangeexport.h"
#include "recordingsfolder.h"
#include "simulatednvr.h"
#include "testclip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(std::shared_ptr<RecordSource>)

namespace {

const QDateTime kEight(QDate(2026, 12, 22), QTime(8, 0));

QDateTime afterTheTestedDays()
{
    return QDateTime(QDate(2100, 1, 1), QTime(0, 0));
}

} // namespace

// What a range export makes of each camera and source, and the manifest of what it wrote.
class TestRangeExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plan_data();
    void plan();
    void simulatedRangeIsWrittenAndSigned();

private:
    QTemporaryDir m_dir;
    std::shared_ptr<FolderSource> m_folders;
};

void TestRangeExport::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    const QString made = m_dir.filePath(QStringLiteral("made.mp4"));
    QCOMPARE(TestClip::write(made, 100), QString());
    const QString root = m_dir.filePath(QStringLiteral("site"));
    for (const char *relative : {"gate/2026-12-22/08-00-00.mp4", "gate/2026-12-22/08-00-04.mp4",
                                 "gate/2026-12-22/08-00-20.mp4", "door/2026-12-22/09-00-00.mp4"})
        QVERIFY(RecordingsFolder::place(root, QString::fromLatin1(relative), made));
    FolderSource::Options options;
    options.indexPath = m_dir.filePath(QStringLiteral("index.txt"));
    m_folders = std::make_shared<FolderSource>(QStringList{root}, options);
    m_folders->index();
    QCOMPARE(int(m_folders->channels().size()), 2);
}

void TestRangeExport::plan_data()
{
    QTest::addColumn<std::shared_ptr<RecordSource>>("source");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<qint64>("fromMs"); // after 08:00
    QTest::addColumn<qint64>("toMs");
    QTest::addColumn<int>("clips");     // of the job; -1: a replay or generated picture, no job: 0
    QTest::addColumn<QString>("refused");

    const std::shared_ptr<RecordSource> folders = m_folders;
    QTest::newRow("clips across a boundary") << folders << QByteArray("site/gate") << qint64(3000) << qint64(5000) << 2
                                             << QString();
    QTest::newRow("clips across a gap") << folders << QByteArray("site/gate") << qint64(3000) << qint64(21000) << 3
                                        << QString();
    QTest::newRow("a range in a gap") << folders << QByteArray("site/gate") << qint64(9000) << qint64(19000) << 0
                                      << QStringLiteral("gate: no recording between 2026-12-22 08:00:09 and 2026-12-22 08:00:19");
    QTest::newRow("an end before the start") << folders << QByteArray("site/gate") << qint64(5000) << qint64(3000) << 0
                                             << QStringLiteral("gate: the range needs a start before its end");
    QTest::newRow("more than a month") << folders << QByteArray("site/gate") << qint64(0) << qint64(40) * 86400000 << 0
                                       << QStringLiteral("at most 31 days");

    QString error;
    const std::shared_ptr<RecordSource> catalogue = CatalogSource::parse(
        R"({ "channels": [ { "key": "nvr1/ch01", "name": "Gate", "device": "NVR 1", "channel": 1,
             "recordings": [ { "name": "gate_0800", "start": "2026-12-22T08:00:00",
                               "stop": "2026-12-22T08:30:00", "type": 2, "subtype": 0 } ] } ] })",
        QStringLiteral("test"), &error);
    QVERIFY2(catalogue, qPrintable(error));
    QTest::newRow("a catalogue, which has no video") << catalogue << QByteArray("nvr1/ch01") << qint64(60000)
                                                     << qint64(120000) << 0
                                                     << QStringLiteral("Gate: its source does not offer its video for export");

    auto simulated = std::make_shared<SimulatedNvr>(SimulatedNvr::WithVideo, afterTheTestedDays);
    __tagVxChannelParam channel;
    channel.key = "nvr1/ch01";
    const std::vector<VxRecordElementParam> day = simulated->recordings(channel, kEight.date().startOfDay(), VxRecordAll);
    QVERIFY(day.size() >= 2);
    const VxRecordElementParam &first = day[0];
    const qint64 inFirst = kEight.msecsTo(first.startTime()) + 1500;
    QTest::newRow("within one of an NVR's recordings") << std::shared_ptr<RecordSource>(simulated) << channel.key << inFirst
                                                       << inFirst + 4000 << -1 << QString();
    QTest::newRow("across two of an NVR's recordings")
        << std::shared_ptr<RecordSource>(simulated) << channel.key << kEight.msecsTo(first.stopTime()) - 1000
        << kEight.msecsTo(day[1].startTime()) + 1000 << 0 << QStringLiteral("is not offered; export them one by one");
}

// A job for each camera with video in the range, cut to it; the others named with why.
void TestRangeExport::plan()
{
    QFETCH(std::shared_ptr<RecordSource>, source);
    QFETCH(QByteArray, key);
    QFETCH(qint64, fromMs);
    QFETCH(qint64, toMs);
    QFETCH(int, clips);
    QFETCH(QString, refused);
    const QDateTime from = kEight.addMSecs(fromMs);
    const QDateTime to = kEight.addMSecs(toMs);
    RangeExport range(source, from, to);
    const QString name = key.endsWith("gate") ? QStringLiteral("gate") : QStringLiteral("Gate");
    const std::vector<ExportWorker::Job> jobs = range.plan({{key, name}});
    if (clips == 0) {
        QVERIFY(jobs.empty());
        QCOMPARE(range.refused().size(), 1);
        QVERIFY2(range.refused().front().contains(refused), qPrintable(range.refused().front()));
        return;
    }
    QCOMPARE(range.refused(), QStringList());
    QCOMPARE(int(jobs.size()), 1);
    const ExportWorker::Job &job = jobs.front();
    QCOMPARE(job.label, name);
    QCOMPARE(job.baseName, range.jobName() + QLatin1Char('_') + name);
    if (clips < 0) {
        QVERIFY(job.clips.isEmpty());
        QCOMPARE(job.replay.start, from);
        QCOMPARE(job.replay.stop, to);
        return;
    }
    QCOMPARE(job.clips.size(), clips);
    QCOMPARE(int(job.recorded.starts.size()), clips);
    // Each clip by its own start, so that a gap stays a gap in the recorded times.
    for (const QDateTime &start : job.recorded.starts)
        QVERIFY(start.isValid());
    QCOMPARE(job.recorded.in, from);
    QCOMPARE(job.recorded.out, to);
}

// The simulated NVR's picture of a range within a recording: written, and its manifest tells
// the range and is accepted by the check.
void TestRangeExport::simulatedRangeIsWrittenAndSigned()
{
    auto simulated = std::make_shared<SimulatedNvr>(SimulatedNvr::WithVideo, afterTheTestedDays);
    __tagVxChannelParam channel;
    channel.key = "nvr1/ch01";
    const std::vector<VxRecordElementParam> day = simulated->recordings(channel, kEight.date().startOfDay(), VxRecordAll);
    QVERIFY(!day.empty());
    const QDateTime from = day[0].startTime().addMSecs(1500);
    const QDateTime to = from.addSecs(3);
    RangeExport range(simulated, from, to);
    const std::vector<ExportWorker::Job> jobs = range.plan({{channel.key, QStringLiteral("Gate")}});
    QCOMPARE(int(jobs.size()), 1);
    QTemporaryDir out;
    ExportWorker worker(jobs, out.path());
    // The worker signals from its own thread: the end is taken on this one, queued.
    bool finished = false;
    connect(&worker, &ExportWorker::finished, this, [&finished] { finished = true; }, Qt::QueuedConnection);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
    const std::vector<ClipExporter::Result> results = worker.results();
    QVERIFY2(results.front().ok, qPrintable(results.front().error));
    QString error;
    const QString keys = m_dir.filePath(QStringLiteral("keys"));
    const QString manifestFile = range.writeManifest(out.path(), results, keys, &error);
    QVERIFY2(!manifestFile.isEmpty(), qPrintable(error));
    QFile file(manifestFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    ExportManifest manifest;
    QVERIFY2(ExportManifest::fromJson(file.readAll(), &manifest, &error), qPrintable(error));
    QCOMPARE(manifest.rangeFrom, from);
    QCOMPARE(manifest.rangeTo, to);
    QCOMPARE(manifest.files.size(), 1);
    QCOMPARE(manifest.files.front().sourceKind, QStringLiteral("simulated"));
    QCOMPARE(manifest.files.front().firstFrame, from);
    QCOMPARE(manifest.files.front().lastFrame, to);
    const ManifestVerifier::Report report = ManifestVerifier::verifyFolder(out.path(), keys);
    QVERIFY2(report.holds, qPrintable(report.lines.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestRangeExport)
#include "tst_rangeexport.moc"
