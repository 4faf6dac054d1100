#include "clipprobe.h"
#include "exportmodel.h"
#include "fileexportmodel.h"
#include "foldersource.h"
#include "gststartup.h"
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
}

void TestVideoExport::cleanup()
{
    FileExportModel::instance()->setRecordSource(nullptr);
    FileExportModel::instance()->setJoinTouching(false);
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
    QTest::newRow("one per recording")
        << false << QStringList{"Case_cam_20261222_080000.mp4", "Case_cam_20261222_080002.mp4", "Case_cam_20261222_080010.mp4"}
        << QList<qint64>{2000, 3000, 2000};
    QTest::newRow("one per run of touching recordings")
        << true << QStringList{"Case_cam_20261222_080000.mp4", "Case_cam_20261222_080010.mp4"}
        << QList<qint64>{5000, 2000};
}

void TestVideoExport::filesPerRecordingOrRun()
{
    QFETCH(bool, join);
    QFETCH(QStringList, files);
    QFETCH(QList<qint64>, durations);
    QTemporaryDir out;
    FileExportModel::instance()->setJoinTouching(join);
    QVERIFY(zelExportModel()->createExportTasks(records(), "Case", out.path()));
    QVERIFY2(FileExportModel::instance()->lastVideoFailures().isEmpty(), qPrintable(FileExportModel::instance()->lastVideoFailures().join('\n')));
    QStringList expected = files;
    expected << "Case.json";
    expected.sort();
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(FileExportModel::instance()->lastVideoFiles().at(i), out.filePath(files[i]));
        const qint64 ms = ClipProbe::probe(out.filePath(files[i])).durationMs;
        QVERIFY2(qAbs(ms - durations[i]) <= 100, qPrintable(QStringLiteral("%1: %2 ms").arg(files[i]).arg(ms)));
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
             QStringList({"Case.json", "Case_cam_20261222_080000.mp4", "Case_cam_20261222_080010.mp4"}));
}

QTEST_MAIN(TestVideoExport)
#include "tst_videoexport.moc"
