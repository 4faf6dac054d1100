#include "exportmanifest.h"
#include "exportqueue.h"
#include "exportqueuepanel.h"
#include "fileexportmodel.h"
#include "foldersource.h"
#include "gststartup.h"
#include "rangeexport.h"
#include "rangeexportjob.h"
#include "recordingsfolder.h"
#include "simulatednvr.h"
#include "testclip.h"

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const QDateTime kEight(QDate(2026, 12, 22), QTime(8, 0));

QDateTime afterTheTestedDays()
{
    return QDateTime(QDate(2100, 1, 1), QTime(0, 0));
}

QStringList videoFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.mp4"), QStringLiteral("*.mkv")}, QDir::Files, QDir::Name);
}

// Part files are hidden beside the finished ones.
QStringList hiddenEntries(const QString &folder)
{
    QStringList hidden;
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(QLatin1Char('.')))
            hidden << name;
    }
    return hidden;
}

QStringList manifestFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.manifest.json")}, QDir::Files, QDir::Name);
}

// The names of the files the manifest lists, sorted; empty with a failure where it is unreadable.
QStringList namesIn(const QString &manifestPath)
{
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable: ") + manifestPath};
    ExportManifest manifest;
    QString error;
    if (!ExportManifest::fromJson(file.readAll(), &manifest, &error))
        return {error};
    QStringList names;
    for (const ExportManifest::File &listed : manifest.files)
        names << listed.name;
    names.sort();
    return names;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Takes the URLs the desktop would open, so that the test opens nothing.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

// The window's export queue: its jobs one after another off the GUI thread, each file's
// progress and end, a cancel that keeps only what was written, and a retry that adds the file.
class TestExportQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void queuedJobsRunInTurn();
    void cancelKeepsTheFinishedFiles();
    void failedFileIsWrittenOnRetry_data();
    void failedFileIsWrittenOnRetry();
    void pageExportIsAJob_data();
    void pageExportIsAJob();

private:
    std::shared_ptr<RangeExport> gateAndYard(const QDateTime &from, const QDateTime &to) const;
    // A job of the simulated recorder's picture that takes seconds to write.
    ExportQueue::Job slowJob(const QString &folder) const;
    QString keys() const { return m_dir.filePath(QStringLiteral("keys")); }

    QTemporaryDir m_dir;
    std::shared_ptr<FolderSource> m_folders;
    std::vector<RangeExport::Camera> m_cameras; // gate and yard
};

void TestExportQueue::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    const QString root = m_dir.filePath(QStringLiteral("site"));
    for (const QString &name : {QStringLiteral("gate"), QStringLiteral("yard")}) {
        const QString clip = m_dir.filePath(name + QStringLiteral(".mp4"));
        QCOMPARE(TestClip::write(clip, 100), QString());
        QVERIFY(RecordingsFolder::place(root, name + QStringLiteral("/2026-12-22/08-00-00.mp4"), clip));
    }
    FolderSource::Options options;
    options.indexPath = m_dir.filePath(QStringLiteral("index.txt"));
    m_folders = std::make_shared<FolderSource>(QStringList{root}, options);
    m_folders->index();
    for (const __tagVxChannelParam &channel : m_folders->channels())
        m_cameras.push_back({channel.key, channel.name});
    QCOMPARE(int(m_cameras.size()), 2);
    QCOMPARE(m_cameras.back().name, QStringLiteral("yard"));
}

std::shared_ptr<RangeExport> TestExportQueue::gateAndYard(const QDateTime &from, const QDateTime &to) const
{
    return std::make_shared<RangeExport>(m_folders, from, to);
}

ExportQueue::Job TestExportQueue::slowJob(const QString &folder) const
{
    auto simulated = std::make_shared<SimulatedNvr>(SimulatedNvr::WithVideo, afterTheTestedDays);
    // Both channels record without a break from a quarter past midnight for 25 minutes at least.
    const QDateTime from = kEight.date().startOfDay().addSecs(1000);
    auto range = std::make_shared<RangeExport>(simulated, from, from.addSecs(120));
    return RangeExportJob::of(range, {{"nvr1/ch01", QStringLiteral("Gate")}, {"nvr1/ch02", QStringLiteral("Yard")}},
                              folder, keys());
}

// Two jobs: the second starts only once the first has ended, both off this thread; each file
// reaches 100 %, and each job's summary counts its files and bytes in its folder, whose
// "Open folder" hands the desktop that folder.
void TestExportQueue::queuedJobsRunInTurn()
{
    ExportQueue queue;
    QAbstractItemModelTester tester(&queue);
    ExportQueuePanel panel(&queue);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // Each job's state as it changes, in order.
    QVector<QPair<int, int>> states;
    connect(&queue, &ExportQueue::dataChanged, this, [&](const QModelIndex &topLeft) {
        if (topLeft.parent().isValid())
            return;
        const int state = topLeft.data(ExportQueue::StateRole).toInt();
        const int row = topLeft.row();
        if (std::none_of(states.begin(), states.end(), [&](const QPair<int, int> &seen) { return seen == qMakePair(row, state); }))
            states.append({row, state});
    });
    std::mutex threadsMutex;
    std::vector<std::thread::id> finishThreads;
    const QStringList folders{m_dir.filePath(QStringLiteral("turn/first")), m_dir.filePath(QStringLiteral("turn/second"))};
    const std::vector<std::vector<RangeExport::Camera>> cameras{m_cameras, {m_cameras.front()}};
    for (int i = 0; i < 2; ++i) {
        QVERIFY(QDir().mkpath(folders[i]));
        ExportQueue::Job job = RangeExportJob::of(gateAndYard(kEight.addMSecs(500 + 200 * i), kEight.addSecs(3)),
                                                  cameras[size_t(i)], folders[i], keys());
        QCOMPARE(int(job.files.size()), int(cameras[size_t(i)].size()));
        const ExportQueue::Finish manifest = job.finish;
        job.finish = [&, manifest](const QString &folder, const std::vector<ClipExporter::Result> &results) {
            {
                std::lock_guard<std::mutex> lock(threadsMutex);
                finishThreads.push_back(std::this_thread::get_id());
            }
            return manifest(folder, results);
        };
        QCOMPARE(queue.enqueue(std::move(job)), i);
    }
    QCOMPARE(queue.state(1), ExportQueue::Waiting);
    QTRY_VERIFY_WITH_TIMEOUT(queue.isIdle(), 30000);

    const QVector<QPair<int, int>> inTurn{{0, ExportQueue::Running}, {0, ExportQueue::Done},
                                          {1, ExportQueue::Running}, {1, ExportQueue::Done}};
    QCOMPARE(states, inTurn);
    {
        std::lock_guard<std::mutex> lock(threadsMutex);
        QCOMPARE(int(finishThreads.size()), 2);
        for (const std::thread::id &id : finishThreads)
            QVERIFY(id != std::this_thread::get_id());
    }
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    for (int row = 0; row < 2; ++row) {
        const QModelIndex job = queue.index(row, 0);
        QCOMPARE(queue.rowCount(job), int(cameras[size_t(row)].size()));
        qint64 bytes = 0;
        for (int file = 0; file < queue.rowCount(job); ++file) {
            QCOMPARE(queue.index(file, 0, job).data(ExportQueue::StateRole).toInt(), int(ExportQueue::Done));
            QCOMPARE(queue.index(file, 0, job).data(ExportQueue::ProgressRole).toInt(), 100);
            bytes += QFileInfo(queue.filePath(row, file)).size();
        }
        QCOMPARE(videoFiles(folders[row]).size(), queue.rowCount(job));
        QVERIFY(bytes > 0);
        const QString files = row == 0 ? QStringLiteral("2 files") : QStringLiteral("1 file");
        const QString summary = QStringLiteral("%1, %2, in %3")
                                    .arg(files, QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeSIFormat),
                                         QDir::toNativeSeparators(folders[row]));
        QCOMPARE(queue.summary(row), summary);
        QCOMPARE(queue.index(row, ExportQueue::StatusColumn).data().toString(), summary);
        QCOMPARE(namesIn(QDir(folders[row]).filePath(manifestFiles(folders[row]).value(0))), videoFiles(folders[row]));
        QPushButton *open = panel.openButton(row);
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(catcher.urls.value(row), QUrl::fromLocalFile(folders[row]));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// The simulated recorder's picture is encoded, slowly enough to cancel the second camera's
// file while it is written: the first stays, the second leaves nothing, and the manifest names
// the first alone.
void TestExportQueue::cancelKeepsTheFinishedFiles()
{
    const QString folder = m_dir.filePath(QStringLiteral("cancelled"));
    QVERIFY(QDir().mkpath(folder));
    ExportQueue::Job job = slowJob(folder);
    QCOMPARE(int(job.files.size()), 2);

    ExportQueue queue;
    QAbstractItemModelTester tester(&queue);
    ExportQueuePanel panel(&queue);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const int row = queue.enqueue(std::move(job));
    const QModelIndex files = queue.index(row, 0);
    const QModelIndex second = queue.index(1, 0, files);
    QTRY_VERIFY_WITH_TIMEOUT(second.data(ExportQueue::ProgressRole).toInt() > 0, 60000);
    QCOMPARE(queue.index(0, 0, files).data(ExportQueue::StateRole).toInt(), int(ExportQueue::Done));
    QCOMPARE(second.data(ExportQueue::StateRole).toInt(), int(ExportQueue::Running));
    auto *cancel = panel.findChild<QPushButton *>(QStringLiteral("queueCancel"));
    panel.view()->setCurrentIndex(second);
    QVERIFY(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(queue.isIdle(), 30000);

    QCOMPARE(queue.state(row), ExportQueue::Cancelled);
    QCOMPARE(second.data(ExportQueue::StateRole).toInt(), int(ExportQueue::Cancelled));
    QVERIFY(second.data(ExportQueue::ProgressRole).toInt() < 100);
    QVERIFY(!cancel->isEnabled());
    const QString first = QFileInfo(queue.filePath(row, 0)).fileName();
    QCOMPARE(videoFiles(folder), QStringList{first});
    QCOMPARE(hiddenEntries(folder), QStringList());
    QCOMPARE(manifestFiles(folder).size(), 1);
    QCOMPARE(namesIn(QDir(folder).filePath(manifestFiles(folder).front())), QStringList{first});
    QVERIFY2(queue.summary(row).startsWith(QStringLiteral("1 file, ")), qPrintable(queue.summary(row)));
}

void TestExportQueue::failedFileIsWrittenOnRetry_data()
{
    QTest::addColumn<bool>("removed");  // the clip is gone, else its bytes are no video
    QTest::addColumn<bool>("nameTaken"); // the file's name is taken before the retry
    QTest::newRow("clip removed") << true << false;
    QTest::newRow("clip spoilt, its name then taken") << false << true;
}

// The yard's clip fails after the job was planned: its file is shown failed and the manifest
// names the gate's alone. Once the clip is back, Retry writes the yard's file into the same
// folder, beside what is there and replacing nothing, and a new manifest names both.
void TestExportQueue::failedFileIsWrittenOnRetry()
{
    QFETCH(bool, removed);
    QFETCH(bool, nameTaken);
    const QString folder = m_dir.filePath(QStringLiteral("retry/%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    ExportQueue::Job job = RangeExportJob::of(gateAndYard(kEight.addMSecs(500), kEight.addSecs(3)), m_cameras, folder, keys());
    QCOMPARE(int(job.files.size()), 2);
    const QString clip = job.files[1].clips.value(0);
    const QString kept = m_dir.filePath(QStringLiteral("kept.mp4"));
    QFile::remove(kept);
    QVERIFY(QFile::copy(clip, kept));
    const auto restore = [&] { return (!QFile::exists(clip) || QFile::remove(clip)) && QFile::copy(kept, clip); };
    if (removed) {
        QVERIFY(QFile::remove(clip));
    } else {
        QFile spoilt(clip);
        QVERIFY(spoilt.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(spoilt.write(QByteArray(4096, 'x')) == 4096);
    }
    const QString yardBase = job.files[1].baseName;

    ExportQueue queue;
    QAbstractItemModelTester tester(&queue);
    ExportQueuePanel panel(&queue);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const int row = queue.enqueue(std::move(job));
    QTRY_VERIFY_WITH_TIMEOUT(queue.isIdle(), 30000);
    const QModelIndex files = queue.index(row, 0);
    const QModelIndex yard = queue.index(1, 0, files);
    QCOMPARE(queue.state(row), ExportQueue::Failed);
    QCOMPARE(queue.index(0, 0, files).data(ExportQueue::StateRole).toInt(), int(ExportQueue::Done));
    QCOMPARE(yard.data(ExportQueue::StateRole).toInt(), int(ExportQueue::Failed));
    const QString failed = queue.index(1, ExportQueue::StatusColumn, files).data().toString();
    QVERIFY2(failed.startsWith(QStringLiteral("Failed: ")) && failed.size() > 8, qPrintable(failed));
    const QString gate = QFileInfo(queue.filePath(row, 0)).fileName();
    QCOMPARE(videoFiles(folder), QStringList{gate});
    QCOMPARE(manifestFiles(folder).size(), 1);
    const QString firstManifest = QDir(folder).filePath(manifestFiles(folder).front());
    QCOMPARE(namesIn(firstManifest), QStringList{gate});
    const QByteArray firstManifestBytes = contentOf(firstManifest);
    const QByteArray gateBytes = contentOf(QDir(folder).filePath(gate));

    // A written file cannot be retried; the failed one can, once its clip is back.
    auto *retry = panel.findChild<QPushButton *>(QStringLiteral("queueRetry"));
    panel.view()->setCurrentIndex(queue.index(0, ExportQueue::StatusColumn, files));
    QVERIFY(!retry->isEnabled());
    panel.view()->setCurrentIndex(queue.index(1, ExportQueue::StatusColumn, files));
    QVERIFY(retry->isEnabled());
    QVERIFY(restore());
    const QString taken = QDir(folder).filePath(yardBase + QStringLiteral(".mp4"));
    if (nameTaken)
        QVERIFY(RecordingsFolder::write(folder, yardBase + QStringLiteral(".mp4"), "someone else's"));
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(!retry->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(queue.isIdle(), 30000);

    QCOMPARE(queue.state(row), ExportQueue::Done);
    QCOMPARE(yard.data(ExportQueue::ProgressRole).toInt(), 100);
    const QString written = queue.filePath(row, 1);
    QCOMPARE(written, nameTaken ? QDir(folder).filePath(yardBase + QStringLiteral(" (2).mp4")) : taken);
    if (nameTaken)
        QCOMPARE(contentOf(taken), QByteArray("someone else's"));
    QCOMPARE(contentOf(QDir(folder).filePath(gate)), gateBytes);
    QCOMPARE(contentOf(firstManifest), firstManifestBytes);
    QCOMPARE(hiddenEntries(folder), QStringList());
    const QStringList manifests = manifestFiles(folder);
    QCOMPARE(manifests.size(), 2);
    QStringList both{gate, QFileInfo(written).fileName()};
    both.sort();
    for (const QString &name : manifests) {
        if (QDir(folder).filePath(name) != firstManifest)
            QCOMPARE(namesIn(QDir(folder).filePath(name)), both);
    }
    QVERIFY2(queue.summary(row).startsWith(QStringLiteral("2 files, ")), qPrintable(queue.summary(row)));
}

void TestExportQueue::pageExportIsAJob_data()
{
    QTest::addColumn<bool>("cancelled"); // while it waits behind a job that takes long
    QTest::newRow("written") << false;
    QTest::newRow("cancelled while it waits") << true;
}

// The page's export of ticked recordings, with a queue set, is a job of it that waits its turn:
// the call returns at once, and the job's end writes the task list of what was written and
// its manifest; cancelled before its turn it writes no video and a list that says so.
void TestExportQueue::pageExportIsAJob()
{
    QFETCH(bool, cancelled);
    const QString folder = m_dir.filePath(QStringLiteral("page/%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString slowFolder = m_dir.filePath(QStringLiteral("page/slow %1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(slowFolder));
    __tagVxChannelParam gate;
    gate.key = m_cameras.front().key;
    gate.name = m_cameras.front().name;
    const std::vector<VxRecordElementParam> records = m_folders->recordings(gate, kEight.date().startOfDay(), VxRecordAll);
    QCOMPARE(int(records.size()), 1);

    ExportQueue queue;
    QAbstractItemModelTester tester(&queue);
    FileExportModel model;
    model.setRecordSource(m_folders);
    const QByteArray key = gate.key;
    model.setRecordsChannel([key] { return key; });
    model.setManifestKeyFolder(keys());
    model.setQueue(&queue);
    const int slow = queue.enqueue(slowJob(slowFolder));
    QVERIFY(model.createExportTasks(records, QStringLiteral("case 17"), folder));
    QCOMPARE(queue.rowCount(), 2);
    QCOMPARE(queue.state(1), ExportQueue::Waiting);
    QCOMPARE(queue.rowCount(queue.index(1, 0)), 1);
    if (cancelled)
        queue.cancel(1);
    queue.cancel(slow);
    QTRY_VERIFY_WITH_TIMEOUT(queue.isIdle(), 60000);

    QCOMPARE(queue.state(1), cancelled ? ExportQueue::Cancelled : ExportQueue::Done);
    QCOMPARE(hiddenEntries(folder), QStringList());
    const QStringList lists = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files).filter(QStringLiteral("case 17.json"));
    QCOMPARE(lists, QStringList{QStringLiteral("case 17.json")});
    const QJsonArray tasks = QJsonDocument::fromJson(contentOf(QDir(folder).filePath(lists.front()))).object().value(QStringLiteral("tasks")).toArray();
    QCOMPARE(tasks.size(), 1);
    const QJsonObject task = tasks.first().toObject();
    if (cancelled) {
        QCOMPARE(videoFiles(folder), QStringList());
        QCOMPARE(manifestFiles(folder), QStringList());
        QVERIFY(!task.contains(QStringLiteral("video")));
        QCOMPARE(task.value(QStringLiteral("notExported")).toString(), QStringLiteral("cancelled"));
        return;
    }
    const QString written = QFileInfo(queue.filePath(1, 0)).fileName();
    QCOMPARE(videoFiles(folder), QStringList{written});
    QCOMPARE(task.value(QStringLiteral("video")).toString(), written);
    QCOMPARE(manifestFiles(folder).size(), 1);
    QCOMPARE(namesIn(QDir(folder).filePath(manifestFiles(folder).front())), QStringList{written});
    QVERIFY2(queue.summary(1).startsWith(QStringLiteral("1 file, ")), qPrintable(queue.summary(1)));
}

QTEST_MAIN(TestExportQueue)
#include "tst_exportqueue.moc"
