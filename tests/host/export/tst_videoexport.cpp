#include "clipprobe.h"
#include "exportedtimes.h"
#include "exportmanifest.h"
#include "exportmodel.h"
#include "fileexportmodel.h"
#include "foldersource.h"
#include "gststartup.h"
#include "manifestverifier.h"
#include "recordingsfolder.h"
#include "testclip.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The export model over a recordings folder: the ticked recordings written as video files
// beside the task list.
class TestVideoExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void filesPerRecordingOrRun_data();
    void filesPerRecordingOrRun();
    void taskListNamesTheCamera();
    void failedRecordingIsNamedOthersKept();
    void manifestListsWhatWasWritten();
    void sameClipInTwoFolders_data();
    void sameClipInTwoFolders();

private:
    std::vector<VxRecordElementParam> records() const;

    QTemporaryDir m_dir;
    std::shared_ptr<FolderSource> m_source;
};

void TestVideoExport::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QCOMPARE(TestClip::write(m_dir.filePath("two.mp4"), 50, 320, 180), QString());
    QCOMPARE(TestClip::write(m_dir.filePath("three.mp4"), 75, 320, 180), QString());
}

void TestVideoExport::init()
{
    const QString root = m_dir.filePath("site");
    QDir(root).removeRecursively();
    // Two touching recordings and one after a gap.
    QVERIFY(RecordingsFolder::place(root, "cam/2026-12-22/08-00-00.mp4", m_dir.filePath("two.mp4")));
    QVERIFY(RecordingsFolder::place(root, "cam/2026-12-22/08-00-02.mp4", m_dir.filePath("three.mp4")));
    QVERIFY(RecordingsFolder::place(root, "cam/2026-12-22/08-00-10.mp4", m_dir.filePath("two.mp4")));
    FolderSource::Options options;
    options.indexPath = m_dir.filePath("index.txt");
    m_source = std::make_shared<FolderSource>(QStringList{root}, options);
    m_source->index();
    FileExportModel::instance()->setRecordSource(m_source);
    FileExportModel::instance()->setManifestKeyFolder(m_dir.filePath("keys"));
}

void TestVideoExport::cleanup()
{
    FileExportModel::instance()->setRecordSource(nullptr);
    FileExportModel::instance()->setJoinTouching(false);
    FileExportModel::instance()->setManifestKeyFolder(QString());
}

std::vector<VxRecordElementParam> TestVideoExport::records() const
{
    return m_source->recordings(m_source->channels().at(0), QDate(2026, 12, 22).startOfDay(), VxRecordAll);
}

void TestVideoExport::filesPerRecordingOrRun_data()
{
    QTest::addColumn<bool>("join");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<qint64>>("durations");
    QTest::addColumn<QList<QStringList>>("times"); // each file's subtitles, one a second
    const QStringList eight{"2026-12-22 08:00:00 cam", "2026-12-22 08:00:01 cam"};
    const QStringList two{"2026-12-22 08:00:02 cam", "2026-12-22 08:00:03 cam", "2026-12-22 08:00:04 cam"};
    const QStringList ten{"2026-12-22 08:00:10 cam", "2026-12-22 08:00:11 cam"};
    QTest::newRow("one per recording")
        << false << QStringList{"Case_cam_20261222_080000.mp4", "Case_cam_20261222_080002.mp4", "Case_cam_20261222_080010.mp4"}
        << QList<qint64>{2000, 3000, 2000} << QList<QStringList>{eight, two, ten};
    QTest::newRow("one per run of touching recordings")
        << true << QStringList{"Case_cam_20261222_080000.mp4", "Case_cam_20261222_080010.mp4"}
        << QList<qint64>{5000, 2000} << QList<QStringList>{eight + two, ten};
}

void TestVideoExport::filesPerRecordingOrRun()
{
    QFETCH(bool, join);
    QFETCH(QStringList, files);
    QFETCH(QList<qint64>, durations);
    QFETCH(QList<QStringList>, times);
    QTemporaryDir out;
    FileExportModel::instance()->setJoinTouching(join);
    QVERIFY(zelExportModel()->createExportTasks(records(), "Case", out.path()));
    QVERIFY2(FileExportModel::instance()->lastVideoFailures().isEmpty(), qPrintable(FileExportModel::instance()->lastVideoFailures().join('\n')));
    QStringList expected = files;
    expected << "Case.json" << "Case.manifest.json" << "Case.manifest.json.sig" << "Case.manifest.pub.pem";
    expected.sort();
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(FileExportModel::instance()->lastVideoFiles().at(i), out.filePath(files[i]));
        const qint64 ms = ClipProbe::probe(out.filePath(files[i])).durationMs;
        QVERIFY2(qAbs(ms - durations[i]) <= 100, qPrintable(QStringLiteral("%1: %2 ms").arg(files[i]).arg(ms)));
        // Dated by the recording's first frame, and saying when each second was recorded.
        const QDateTime first = QDateTime::fromString(times[i].first().left(19), "yyyy-MM-dd HH:mm:ss");
        QCOMPARE(ExportedTimes::created(out.filePath(files[i])), first.toUTC());
        QStringList said;
        for (const ExportedTimes::Text &text : ExportedTimes::texts(out.filePath(files[i])))
            said << text.text;
        QCOMPARE(said, times[i]);
    }
}

void TestVideoExport::taskListNamesTheCamera()
{
    QTemporaryDir out;
    QVERIFY(zelExportModel()->createExportTasks(records(), "Case", out.path()));
    QFile file(FileExportModel::instance()->lastTaskFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray tasks = QJsonDocument::fromJson(file.readAll()).object().value("tasks").toArray();
    QCOMPARE(tasks.size(), 3);
    const QJsonObject task = tasks.at(1).toObject();
    QCOMPARE(task.value("name").toString(), QStringLiteral("cam_20261222_080002"));
    QCOMPARE(task.value("camera").toString(), QStringLiteral("cam"));
    QCOMPARE(task.value("channel").toString(), QStringLiteral("site/cam"));
    QCOMPARE(task.value("device").toString(), QStringLiteral("site"));
    QCOMPARE(task.value("channelNo").toInt(), 1);
}

// The signed manifest names each file written with its camera, source and times, and holds
// until a byte of a file changes; a second export of the name keeps the first one's.
void TestVideoExport::manifestListsWhatWasWritten()
{
    QTemporaryDir out;
    FileExportModel::instance()->setJoinTouching(true);
    QVERIFY(zelExportModel()->createExportTasks(records(), "Case", out.path()));
    QCOMPARE(FileExportModel::instance()->lastManifestFile(), out.filePath("Case.manifest.json"));
    QFile file(out.filePath("Case.manifest.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    ExportManifest manifest;
    QString error;
    QVERIFY2(ExportManifest::fromJson(file.readAll(), &manifest, &error), qPrintable(error));
    QCOMPARE(manifest.files.size(), 2);
    const ExportManifest::File &first = manifest.files.at(0);
    QCOMPARE(first.name, QStringLiteral("Case_cam_20261222_080000.mp4"));
    QCOMPARE(first.camera, QStringLiteral("cam"));
    QCOMPARE(first.sourceKind, QStringLiteral("folder"));
    QCOMPARE(first.source, QFileInfo(m_dir.filePath("site/cam/2026-12-22")).absoluteFilePath());
    QCOMPARE(first.firstFrame, QDateTime(QDate(2026, 12, 22), QTime(8, 0)));
    QCOMPARE(first.lastFrame, QDateTime(QDate(2026, 12, 22), QTime(8, 0, 5)));
    QCOMPARE(first.size, QFileInfo(out.filePath(first.name)).size());
    ManifestVerifier::Report report = ManifestVerifier::verifyFolder(out.path(), m_dir.filePath("keys"));
    QVERIFY2(report.holds, qPrintable(report.lines.join('\n')));
    QVERIFY(report.lines.join('\n').contains("(this installation's key)"));

    QVERIFY(zelExportModel()->createExportTasks(records(), "Case", out.path()));
    QCOMPARE(FileExportModel::instance()->lastManifestFile(), out.filePath("Case (2).manifest.json"));

    QFile video(out.filePath(first.name));
    QVERIFY(video.open(QIODevice::ReadWrite));
    video.seek(video.size() / 2);
    const char byte = video.peek(1).at(0);
    video.write(QByteArray(1, char(byte ^ 1)));
    video.close();
    report = ManifestVerifier::verifyFolder(out.path(), m_dir.filePath("keys"));
    QVERIFY(!report.holds);
    QVERIFY2(report.lines.join('\n').contains("CHANGED Case_cam_20261222_080000.mp4"), qPrintable(report.lines.join('\n')));
}

void TestVideoExport::failedRecordingIsNamedOthersKept()
{
    // The second clip is damaged after it was indexed.
    QVERIFY(RecordingsFolder::write(m_dir.filePath("site"), "cam/2026-12-22/08-00-02.mp4", QByteArray(30000, 'x')));
    QTemporaryDir out;
    QVERIFY(zelExportModel()->createExportTasks(records(), "Case", out.path()));
    const QStringList failures = FileExportModel::instance()->lastVideoFailures();
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.at(0).startsWith("cam_20261222_080002: "), qPrintable(failures.at(0)));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"Case.json", "Case.manifest.json", "Case.manifest.json.sig", "Case.manifest.pub.pem",
                          "Case_cam_20261222_080000.mp4", "Case_cam_20261222_080010.mp4"}));

    // The list tells which file holds each recording, and names the one not written as such.
    QFile file(FileExportModel::instance()->lastTaskFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray tasks = QJsonDocument::fromJson(file.readAll()).object().value("tasks").toArray();
    QCOMPARE(tasks.size(), 3);
    QCOMPARE(tasks.at(0).toObject().value("video").toString(), QStringLiteral("Case_cam_20261222_080000.mp4"));
    QCOMPARE(tasks.at(2).toObject().value("video").toString(), QStringLiteral("Case_cam_20261222_080010.mp4"));
    const QJsonObject failed = tasks.at(1).toObject();
    QVERIFY(!failed.contains("video"));
    QCOMPARE(QStringLiteral("cam_20261222_080002: ") + failed.value("notExported").toString(), failures.at(0));
    QVERIFY(!tasks.at(0).toObject().contains("notExported"));
}

void TestVideoExport::sameClipInTwoFolders_data()
{
    // Whose recording is exported, as the file list's channel tells; the duration of the
    // file written tells whose clip it holds (-1: none written).
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("told");
    QTest::addColumn<qint64>("writtenMs");
    QTest::newRow("the second folder's camera") << 1 << 1 << qint64(3000);
    QTest::newRow("the first folder's camera") << 0 << 0 << qint64(2000);
    QTest::newRow("no channel told: not the one") << 1 << -1 << qint64(-1);
}

// Two folders with a camera of one name and a clip of one name and start: each exports its
// own clip, never the other's.
void TestVideoExport::sameClipInTwoFolders()
{
    QFETCH(int, listed);
    QFETCH(int, told);
    QFETCH(qint64, writtenMs);
    const QStringList roots{m_dir.filePath("north"), m_dir.filePath("south")};
    for (const QString &root : roots)
        QDir(root).removeRecursively();
    QVERIFY(RecordingsFolder::place(roots[0], "front/2026-12-22/08-00-00.mp4", m_dir.filePath("two.mp4")));
    QVERIFY(RecordingsFolder::place(roots[1], "front/2026-12-22/08-00-00.mp4", m_dir.filePath("three.mp4")));
    FolderSource::Options options;
    options.indexPath = m_dir.filePath("index.txt");
    auto source = std::make_shared<FolderSource>(roots, options);
    source->index();
    QCOMPARE(source->channels().size(), size_t(2));
    const __tagVxChannelParam channel = source->channels().at(size_t(listed));
    const std::vector<VxRecordElementParam> records =
        source->recordings(channel, QDate(2026, 12, 22).startOfDay(), VxRecordAll);
    QCOMPARE(records.size(), size_t(1));
    FileExportModel::instance()->setRecordSource(source);
    const QByteArray key = told >= 0 ? source->channels().at(size_t(told)).key : QByteArray();
    FileExportModel::instance()->setRecordsChannel([key] { return key; });

    QTemporaryDir out;
    QVERIFY(zelExportModel()->createExportTasks(records, "Case", out.path()));
    FileExportModel::instance()->setRecordsChannel(nullptr);
    const QStringList files = FileExportModel::instance()->lastVideoFiles();
    if (writtenMs < 0) {
        QVERIFY(files.isEmpty());
        QCOMPARE(FileExportModel::instance()->lastVideoFailures().size(), 1);
        return;
    }
    QCOMPARE(files.size(), 1);
    const qint64 ms = ClipProbe::probe(files.at(0)).durationMs;
    QVERIFY2(qAbs(ms - writtenMs) <= 100, qPrintable(QString::number(ms)));
}

QTEST_MAIN(TestVideoExport)
#include "tst_videoexport.moc"
