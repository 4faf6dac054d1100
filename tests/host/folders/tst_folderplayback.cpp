#include "foldersource.h"
#include "gststartup.h"
#include "playgrid.h"
#include "playview.h"
#include "recordingsfolder.h"
#include "recordmgr.h"
#include "shownframe.h"
#include "sourcerecordmgr.h"
#include "testclip.h"
#include "videoplayer.h"
#include "videowndrecord.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QDateTime kEight(QDate(2026, 12, 22), QTime(8, 0));

void notify(PlayView &view, int code, void *param)
{
    ZEL::_NOTIFY_PARAM record;
    record.code = code;
    record.param = param;
    view.setNotify(&record);
}

void playFrom(PlayView &view, QDateTime time)
{
    notify(view, ZEL::NotifyPlayFromTime, &time);
}

void pause(PlayView &view)
{
    qint32 value = ZEL::PlayPause;
    notify(view, ZEL::NotifyPlayCommand, &value);
}

} // namespace

// A camera's clip files played as one recording: the frames of the clips are numbered on
// from one clip to the next, so frame n belongs to 08:00:00 + n x 40 ms.
class TestFolderPlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void playsOnAcrossTheClipBoundary_data();
    void playsOnAcrossTheClipBoundary();
    void seekLandsInTheRightFileAndFrame_data();
    void seekLandsInTheRightFileAndFrame();

private:
    void open(int firstClipFrames);

    QTemporaryDir m_dir;
    std::unique_ptr<PlayView> m_view;
    std::shared_ptr<FolderSource> m_source;
    std::vector<__tagVxChannelParam> m_channels;
};

void TestFolderPlayback::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    // 08:00:00 frames 0-49 (or 0-50, a frame into the next clip), 08:00:02 frames 50-124,
    // and after a gap 08:00:10 frames 150-199.
    QCOMPARE(TestClip::write(m_dir.filePath("a50.mp4"), 50, 320, 180, 0), QString());
    QCOMPARE(TestClip::write(m_dir.filePath("a51.mp4"), 51, 320, 180, 0), QString());
    QCOMPARE(TestClip::write(m_dir.filePath("b.mp4"), 75, 320, 180, 50), QString());
    QCOMPARE(TestClip::write(m_dir.filePath("c.mp4"), 50, 320, 180, 150), QString());
}

void TestFolderPlayback::init()
{
    m_view.reset(new PlayView);
    m_view->resize(640, 480);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestFolderPlayback::cleanup()
{
    m_view.reset();
    m_source.reset();
}

void TestFolderPlayback::open(int firstClipFrames)
{
    QTemporaryDir *site = new QTemporaryDir;
    site->setAutoRemove(true);
    const QString root = site->filePath("site");
    QVERIFY(RecordingsFolder::place(root, "cam/2026-12-22/08-00-00.mp4",
                                    m_dir.filePath(QStringLiteral("a%1.mp4").arg(firstClipFrames))));
    QVERIFY(RecordingsFolder::place(root, "cam/2026-12-22/08-00-02.mp4", m_dir.filePath("b.mp4")));
    QVERIFY(RecordingsFolder::place(root, "cam/2026-12-22/08-00-10.mp4", m_dir.filePath("c.mp4")));
    FolderSource::Options options;
    options.indexPath = site->filePath("index.txt");
    m_source = std::make_shared<FolderSource>(QStringList{root}, options);
    m_source->index();
    connect(m_view.get(), &QObject::destroyed, [site] { delete site; });
    m_channels = m_source->channels();
    QCOMPARE(m_channels.size(), size_t(1));
    std::vector<__tagVxChannelParam *> pointers{&m_channels[0]};
    SourceRecordMgr *mgr = SourceRecordMgr::of(m_view.get());
    mgr->setRecordSource(m_source);
    mgr->setChannelPtrVector(&pointers);
    const QDateTime day = kEight.date().startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    QVERIFY(PlayGrid::of(m_view.get())->openChannel(0, m_channels[0].key));
}

void TestFolderPlayback::playsOnAcrossTheClipBoundary_data()
{
    QTest::addColumn<int>("firstClipFrames");
    QTest::newRow("clips that touch") << 50;
    // The first clip holds a frame more than the time to the next one.
    QTest::newRow("clips that overlap") << 51;
}

void TestFolderPlayback::playsOnAcrossTheClipBoundary()
{
    QFETCH(int, firstClipFrames);
    open(firstClipFrames);
    playFrom(*m_view, kEight.addMSecs(30 * TestClip::kFrameMs));
    QTRY_VERIFY(ShownFrame::of(*m_view, 0) >= 30);
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(*m_view, 0) >= 60, 8000);
    QVERIFY(ShownFrame::of(*m_view, 0) < 125);
    pause(*m_view);
    QTRY_VERIFY(PlayGrid::of(m_view.get())->wndVideo(0) && PlayGrid::of(m_view.get())->wndVideo(0)->isSettled());
    // The frame on screen is the one of the window's clock.
    const qint64 at = PlayGrid::of(m_view.get())->wndPlayTimeMs(0) - kEight.toMSecsSinceEpoch();
    const int frame = ShownFrame::of(*m_view, 0);
    QVERIFY2(qAbs(frame - int(at / TestClip::kFrameMs)) <= 1,
             qPrintable(QStringLiteral("frame %1 at %2 ms").arg(frame).arg(at)));
}

void TestFolderPlayback::seekLandsInTheRightFileAndFrame_data()
{
    QTest::addColumn<qint64>("atMs"); // after 08:00:00
    QTest::addColumn<int>("frame");
    QTest::newRow("first clip") << qint64(10 * 40 + 15) << 10;
    QTest::newRow("second clip, its first frame") << qint64(2000 + 5) << 50;
    QTest::newRow("second clip, late") << qint64(4800 + 15) << 120;
    QTest::newRow("in the gap: the next clip") << qint64(7000) << 150;
    QTest::newRow("third clip") << qint64(10000 + 20 * 40 + 15) << 170;
}

void TestFolderPlayback::seekLandsInTheRightFileAndFrame()
{
    QFETCH(qint64, atMs);
    QFETCH(int, frame);
    open(50);
    playFrom(*m_view, kEight.addMSecs(atMs));
    pause(*m_view);
    QTRY_COMPARE(ShownFrame::of(*m_view, 0), frame);
    QVERIFY(static_cast<const VideoWndInfo *>(m_view->getVideoWndInfo(0))->playing);
}

QTEST_MAIN(TestFolderPlayback)
#include "tst_folderplayback.moc"
