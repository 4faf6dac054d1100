#include "foldersource.h"
#include "gststartup.h"
#include "playgrid.h"
#include "playview.h"
#include "playviewnotify.h"
#include "recordingsfolder.h"
#include "sourcerecordmgr.h"
#include "testclip.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace PlayViewNotify;

namespace {

const QDateTime kEight(QDate(2026, 12, 22), QTime(8, 0));

} // namespace

// Windows in step over recordings with gaps between them: a gap that every window in step
// is in is crossed at once, not sat through in real time, forwards and backwards.
class TestPlayInStep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sharedGapIsCrossedAtOnce_data();
    void sharedGapIsCrossedAtOnce();

private:
    QTemporaryDir m_dir;
};

void TestPlayInStep::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QCOMPARE(TestClip::write(m_dir.filePath("two.mp4"), 50, 320, 180, 0), QString());
    // gate: 08:00:00 to 08:00:02, then 08:03:00; yard: 08:00:00 to 08:00:02, then 08:05:00.
    const QString root = m_dir.filePath("site");
    for (const char *clip : {"gate/2026-12-22/08-00-00.mp4", "gate/2026-12-22/08-03-00.mp4",
                             "yard/2026-12-22/08-00-00.mp4", "yard/2026-12-22/08-05-00.mp4"})
        QVERIFY(RecordingsFolder::place(root, clip, m_dir.filePath("two.mp4")));
}

void TestPlayInStep::sharedGapIsCrossedAtOnce_data()
{
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("fromSecs");     // after 08:00:00
    QTest::addColumn<int>("reachedSecs");  // where the windows go on, after 08:00:00
    QTest::newRow("from before every recording") << false << -3600 << 0;
    QTest::newRow("through the gap both are in") << false << 1 << 180;
    // Gate plays its second recording back to its start, then both are in the gap.
    QTest::newRow("backwards through the gap both are in") << true << 181 << 2;
}

void TestPlayInStep::sharedGapIsCrossedAtOnce()
{
    QFETCH(bool, backward);
    QFETCH(int, fromSecs);
    QFETCH(int, reachedSecs);
    FolderSource::Options options;
    options.indexPath = m_dir.filePath("index.txt");
    auto source = std::make_shared<FolderSource>(QStringList{m_dir.filePath("site")}, options);
    source->index();
    std::vector<__tagVxChannelParam> channels = source->channels();
    QCOMPARE(channels.size(), size_t(2));

    PlayView view;
    view.resize(640, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->setRecordSource(source);
    std::vector<__tagVxChannelParam *> pointers{&channels[0], &channels[1]};
    mgr->setChannelPtrVector(&pointers);
    view.init(ZEL::TabPlayback, ZEL::StateShown, &view);
    const QDateTime day = kEight.date().startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    PlayGrid *grid = PlayGrid::of(&view);
    QVERIFY(grid->openChannel(0, channels[0].key));
    QVERIFY(grid->openChannel(1, channels[1].key));
    view.syncControl = true;
    QDateTime from = kEight.addSecs(fromSecs);
    notify(view, ZEL::NotifyPlayFromTime, &from);
    if (backward)
        grid->playBackward();

    // In real time the gap would take minutes; the windows are past it within seconds.
    const qint64 reached = kEight.addSecs(reachedSecs).toMSecsSinceEpoch();
    // How far the window's time has gone past reached the way it plays.
    const auto beyond = [grid, reached, backward](int index) {
        return backward ? reached - grid->wndPlayTimeMs(index) : grid->wndPlayTimeMs(index) - reached;
    };
    QTRY_VERIFY_WITH_TIMEOUT(beyond(0) >= 0 && beyond(1) >= 0, 8000);
    QVERIFY(beyond(0) < 5000);
    // Still in step: one clock for both.
    QVERIFY2(qAbs(grid->wndPlayTimeMs(0) - grid->wndPlayTimeMs(1)) < 1000,
             qPrintable(QStringLiteral("%1 against %2").arg(grid->wndPlayTimeMs(0)).arg(grid->wndPlayTimeMs(1))));
    QTRY_VERIFY_WITH_TIMEOUT(grid->wndFramesShown(0) > 0, 5000);
}

QTEST_MAIN(TestPlayInStep)
#include "tst_playinstep.moc"
