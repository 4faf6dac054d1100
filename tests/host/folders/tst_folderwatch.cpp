#include "foldersource.h"
#include "folderwatcher.h"
#include "gststartup.h"
#include "localzone.h"
#include "recordingsfolder.h"
#include "sourcerecordmgr.h"
#include "testclip.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Recorders that go on writing while the program runs: new clips, days and cameras appear
// without a new start, and a clip still being written is taken only once it is whole.
class TestFolderWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void appearsWhileRunning_data();
    void appearsWhileRunning();
    void clipBeingWrittenIsTakenWhole();

private:
    QString clip(const QString &name) const { return m_clips.filePath(name); }
    // A folder of one camera with one clip written an hour ago, read and watched.
    void startWatching(const QTemporaryDir &dir);

    LocalZone m_zone{"Europe/Berlin"};
    QTemporaryDir m_clips;
    std::shared_ptr<FolderSource> m_source;
    std::unique_ptr<FolderWatcher> m_watcher;
    QString m_root;
};

namespace {

const qint64 kSettleMs = 800;
const QDateTime kDay = QDate(2026, 12, 22).startOfDay();

bool backdate(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
}

__tagVxChannelParam channelOf(FolderSource &source, const QString &camera)
{
    for (const __tagVxChannelParam &channel : source.channels())
        if (channel.name == camera)
            return channel;
    return __tagVxChannelParam();
}

QStringList startsOf(FolderSource &source, const QString &camera, const QDateTime &day)
{
    QStringList starts;
    const __tagVxChannelParam channel = channelOf(source, camera);
    if (channel.key.isEmpty())
        return starts;
    for (const VxRecordElementParam &record : source.recordings(channel, day, VxRecordAll))
        starts << record.startTime().toString(QStringLiteral("HH:mm:ss"));
    return starts;
}

} // namespace

void TestFolderWatch::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_clips.isValid());
    QCOMPARE(TestClip::write(clip("two.mp4"), 50, 320, 180), QString());
}

void TestFolderWatch::startWatching(const QTemporaryDir &dir)
{
    m_root = dir.filePath(QStringLiteral("site"));
    QVERIFY(RecordingsFolder::place(m_root, QStringLiteral("front/2026-12-22/08-00-00.mp4"), clip("two.mp4")));
    QVERIFY(backdate(m_root + QStringLiteral("/front/2026-12-22/08-00-00.mp4")));
    FolderSource::Options options;
    options.layout = FolderScanner::MotionLayout;
    options.indexPath = dir.filePath(QStringLiteral("index.txt"));
    options.settleMs = kSettleMs;
    m_source = std::make_shared<FolderSource>(QStringList(m_root), options);
    m_source->index();
    QCOMPARE(startsOf(*m_source, QStringLiteral("front"), kDay), QStringList(QStringLiteral("08:00:00")));
    m_watcher.reset(new FolderWatcher(m_source));
    m_watcher->start();
}

void TestFolderWatch::appearsWhileRunning_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QDateTime>("day");
    QTest::addColumn<QStringList>("starts");

    QTest::newRow("a clip in a known day") << QStringLiteral("front/2026-12-22/08-10-00.mp4") << QStringLiteral("front")
                                           << kDay << QStringList{QStringLiteral("08:00:00"), QStringLiteral("08:10:00")};
    QTest::newRow("a new day") << QStringLiteral("front/2026-12-23/09-00-00.mp4") << QStringLiteral("front")
                               << kDay.addDays(1) << QStringList{QStringLiteral("09:00:00")};
    QTest::newRow("a new camera") << QStringLiteral("back/2026-12-22/07-00-00.mp4") << QStringLiteral("back") << kDay
                                  << QStringList{QStringLiteral("07:00:00")};
}

void TestFolderWatch::appearsWhileRunning()
{
    QFETCH(QString, relative);
    QFETCH(QString, camera);
    QFETCH(QDateTime, day);
    QFETCH(QStringList, starts);

    QTemporaryDir dir;
    startWatching(dir);
    // The record manager, told again as the application tells it, has the clip too.
    QObject owner;
    SourceRecordMgr *mgr = SourceRecordMgr::of(&owner);
    mgr->setRecordSource(m_source);
    connect(m_watcher.get(), &FolderWatcher::recordingsChanged, mgr, &SourceRecordMgr::searchAgain);

    QVERIFY(RecordingsFolder::place(m_root, relative, clip("two.mp4")));
    QTRY_COMPARE_WITH_TIMEOUT(startsOf(*m_source, camera, day), starts, 5000);
    QVERIFY(m_source->watchedFolders().contains(m_root + QLatin1Char('/') + relative.section(QLatin1Char('/'), 0, 1)));

    __tagVxChannelParam channel = channelOf(*m_source, camera);
    std::vector<__tagVxChannelParam *> pointers{&channel};
    mgr->setChannelPtrVector(&pointers);
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    // Another clip of that day while the day is shown.
    const QString later = relative.section(QLatin1Char('/'), 0, 1) + QStringLiteral("/12-00-00.mp4");
    QVERIFY(RecordingsFolder::place(m_root, later, clip("two.mp4")));
    const auto recordingsShown = [mgr, &channel] {
        mgr->lockRecordMap();
        const auto found = mgr->recordMap.find(QString::fromLatin1(channel.key));
        const int count = found == mgr->recordMap.end() ? 0 : int(found->second.size());
        mgr->unlockRecordMap();
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(recordingsShown(), starts.size() + 1, 5000);
}

void TestFolderWatch::clipBeingWrittenIsTakenWhole()
{
    QTemporaryDir dir;
    startWatching(dir);
    QFile whole(clip("two.mp4"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();

    // The recorder writes the first half now and the rest a moment later.
    const QString path = m_root + QStringLiteral("/front/2026-12-22/08-20-00.mp4");
    QVERIFY(RecordingsFolder::write(m_root, QStringLiteral("front/2026-12-22/08-20-00.mp4"), bytes.left(bytes.size() / 2)));
    QSignalSpy changed(m_watcher.get(), SIGNAL(recordingsChanged()));
    QTRY_VERIFY(changed.count() >= 1);
    QCOMPARE(startsOf(*m_source, QStringLiteral("front"), kDay), QStringList(QStringLiteral("08:00:00")));

    QFile rest(path);
    QVERIFY(rest.open(QIODevice::Append));
    QCOMPARE(rest.write(bytes.mid(bytes.size() / 2)), qint64(bytes.size() - bytes.size() / 2));
    rest.close();
    QElapsedTimer sinceWritten;
    sinceWritten.start();
    QTRY_COMPARE_WITH_TIMEOUT(startsOf(*m_source, QStringLiteral("front"), kDay),
                              (QStringList{QStringLiteral("08:00:00"), QStringLiteral("08:20:00")}), 5000);
    QVERIFY2(sinceWritten.elapsed() >= kSettleMs - 50, qPrintable(QString::number(sinceWritten.elapsed())));
    // Read whole: the clip's full two seconds, not what the first half held.
    const __tagVxChannelParam channel = channelOf(*m_source, QStringLiteral("front"));
    const auto records = m_source->recordings(channel, kDay, VxRecordAll);
    QCOMPARE(records.size(), size_t(2));
    QCOMPARE(qint64(records[1].stopSecs) - qint64(records[1].startSecs), qint64(2));
}

QTEST_MAIN(TestFolderWatch)
#include "tst_folderwatch.moc"
