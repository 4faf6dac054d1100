#include "novideo.h"
#include "nvrtimelinebar.h"
#include "playbackshortcuts.h"
#include "playgrid.h"
#include "playview.h"
#include "videowndrecord.h"
#include "zelnvrplaypage.h"

#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(Qt::Key)

// The player keys of the host window, on a real page: each reaches the play view as the
// control bar's own command.
class TestPlaybackShortcuts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keys_data();
    void keys();
    void spaceTogglesPlayAndPause();
    void commaPausesAndStepsBack();
    void backwardsAndForwardsAgain_data();
    void backwardsAndForwardsAgain();

private:
    const VideoWndInfo *selected() const
    {
        return static_cast<const VideoWndInfo *>(
            m_view->getVideoWndInfo(m_view->getSelectedWndIndex()));
    }

    std::unique_ptr<QMainWindow> m_window;
    ZelNvrPlayPage *m_page = nullptr;
    PlayView *m_view = nullptr;
};

void TestPlaybackShortcuts::init()
{
    m_window = std::make_unique<QMainWindow>();
    m_page = new ZelNvrPlayPage(m_window.get());
    m_window->setCentralWidget(m_page);
    m_view = m_page->playView();
    useRecordingsWithoutVideo(m_view);
    new PlaybackShortcuts(m_window.get(), m_page->timelineBar(), m_view);
    m_page->init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    PlayGrid::of(m_view)->openChannel(0, "nvr1/ch01");
    m_window->resize(1280, 800);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestPlaybackShortcuts::cleanup()
{
    m_page->unInit(nullptr);
    m_window.reset();
}

void TestPlaybackShortcuts::keys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::newRow(".") << Qt::Key_Period << int(ZEL::NotifyPlayCommand) << int(ZEL::PlayNextFrame);
    QTest::newRow("+") << Qt::Key_Plus << int(ZEL::NotifyPlaySpeed) << int(ZEL::PlaySpeed2);
    QTest::newRow("-") << Qt::Key_Minus << int(ZEL::NotifyPlaySpeed) << int(ZEL::PlaySpeed1_2);
}

void TestPlaybackShortcuts::keys()
{
    QFETCH(Qt::Key, key);
    QFETCH(int, code);
    QFETCH(int, value);
    QSignalSpy spy(PlayGrid::of(m_view), SIGNAL(notified(int)));
    QTest::keyClick(m_window.get(), key);
    QVERIFY(spy.count() >= 1);
    QCOMPARE(spy.last().at(0).toInt(), code);
    if (code == ZEL::NotifyPlaySpeed)
        QCOMPARE(selected()->playSpeed, value);
}

void TestPlaybackShortcuts::spaceTogglesPlayAndPause()
{
    QVERIFY(!selected()->playing);
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QVERIFY(selected()->playing);
    QVERIFY(!PlayGrid::of(m_view)->isWndPaused(0));
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QVERIFY(PlayGrid::of(m_view)->isWndPaused(0));
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QVERIFY(!PlayGrid::of(m_view)->isWndPaused(0));
}

void TestPlaybackShortcuts::commaPausesAndStepsBack()
{
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QVERIFY(!PlayGrid::of(m_view)->isWndPaused(0));
    QTest::keyClick(m_window.get(), Qt::Key_Comma);
    QVERIFY(PlayGrid::of(m_view)->isWndPaused(0));
    // Without video the clock goes back by a frame, as next frame moves it on by one.
    const qint64 paused = PlayGrid::of(m_view)->wndPlayTimeMs(0);
    QTest::keyClick(m_window.get(), Qt::Key_Comma);
    QCOMPARE(PlayGrid::of(m_view)->wndPlayTimeMs(0), paused - 40);
    QVERIFY(PlayGrid::of(m_view)->isWndPaused(0));
}

void TestPlaybackShortcuts::backwardsAndForwardsAgain_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<bool>("inStep");
    QTest::newRow("Shift+Space") << false << false;
    QTest::newRow("Shift+Space, in step") << false << true;
    QTest::newRow("the play view's menu") << true << false;
}

void TestPlaybackShortcuts::backwardsAndForwardsAgain()
{
    QFETCH(bool, fromMenu);
    QFETCH(bool, inStep);
    PlayGrid *grid = PlayGrid::of(m_view);
    grid->openChannel(1, "nvr1/ch02");
    m_view->syncControl = inStep;
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QVERIFY(!grid->isWndPaused(0));
    const qint64 forwards = grid->wndPlayTimeMs(0);
    QTRY_VERIFY(grid->wndPlayTimeMs(0) >= forwards + 100);

    if (fromMenu) {
        QAction *backwards = nullptr;
        for (QAction *action : grid->menu()->actions()) {
            if (action->text() == QStringLiteral("Play backwards"))
                backwards = action;
        }
        QVERIFY(backwards);
        backwards->trigger();
    } else {
        QTest::keyClick(m_window.get(), Qt::Key_Space, Qt::ShiftModifier);
    }
    QVERIFY(grid->isWndBackward(0));
    QVERIFY(!grid->isWndPaused(0));
    // The selected window, or every one in step.
    QCOMPARE(grid->isWndBackward(1), inStep);
    const qint64 turned = grid->wndPlayTimeMs(0);
    QTRY_VERIFY(grid->wndPlayTimeMs(0) <= turned - 200);
    if (inStep)
        QVERIFY(qAbs(grid->wndPlayTimeMs(1) - grid->wndPlayTimeMs(0)) < 100);

    // Space plays forwards again rather than pausing.
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QVERIFY(!grid->isWndBackward(0));
    QVERIFY(!grid->isWndBackward(1));
    QVERIFY(!grid->isWndPaused(0));
    const qint64 again = grid->wndPlayTimeMs(0);
    QTRY_VERIFY(grid->wndPlayTimeMs(0) >= again + 200);
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QVERIFY(grid->isWndPaused(0));
}

QTEST_MAIN(TestPlaybackShortcuts)
#include "tst_playbackshortcuts.moc"
