#include "hostwindow.h"
#include "novideo.h"
#include "playgrid.h"
#include "playview.h"
#include "playviewnotify.h"
#include "recordmgr.h"
#include "sourcerecordmgr.h"

#include <QSignalSpy>
#include <QTest>

using namespace PlayViewNotify;

// The host window's part in the page's work, as the client plays it.
class TestHostWindow : public QObject
{
    Q_OBJECT

private slots:
    void selectedWindowNamesTheSelectedChannel();
    void largerLayoutShowsTheNextCameras();
    void newChannelsReachThePage();
};

void TestHostWindow::selectedWindowNamesTheSelectedChannel()
{
    std::vector<__tagVxChannelParam> channels;
    for (int i = 1; i <= 4; ++i) {
        channels.push_back({"nvr1/ch0" + QByteArray::number(i), QStringLiteral("Camera %1").arg(i),
                            QStringLiteral("NVR 1"), i});
    }
    HostWindow window(channels);
    PlayView *view = window.playView();
    useRecordingsWithoutVideo(view);
    window.resize(1400, 860);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.startPlayback();
    SourceRecordMgr *mgr = SourceRecordMgr::of(view);
    QCOMPARE(mgr->selectedChannel().key, QByteArray("nvr1/ch01"));

    QDateTime from(QDate(2026, 12, 22), QTime(9, 0));
    view->setSelectedWndIndex(2);
    notify(*view, ZEL::NotifyPlayFromTime, &from);
    QVERIFY(info(*view, 2)->playing);

    // A click on the lower left window (window 2) selects its camera.
    const QPoint lowerLeft(view->width() / 4, view->height() * 3 / 4);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, lowerLeft);
    QCOMPARE(view->getSelectedWndIndex(), 2);
    QCOMPARE(mgr->selectedChannel().key, QByteArray("nvr1/ch03"));
    // ... and the window plays on: naming its own camera does not open it anew.
    QVERIFY(info(*view, 2)->playing);
    QCOMPARE(QByteArray(info(*view, 2)->channelKey), QByteArray("nvr1/ch03"));

    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() * 3 / 4, 10));
    QCOMPARE(mgr->selectedChannel().key, QByteArray("nvr1/ch02"));
}

// The four windows show the first four cameras; the sixteen windows show the next ones in
// the windows that have none, and keep what the others show.
void TestHostWindow::largerLayoutShowsTheNextCameras()
{
    std::vector<__tagVxChannelParam> channels;
    for (int i = 1; i <= 10; ++i) {
        channels.push_back({"nvr1/ch" + QByteArray::number(i), QStringLiteral("Camera %1").arg(i),
                            QStringLiteral("NVR 1"), i});
    }
    HostWindow window(channels);
    PlayView *view = window.playView();
    useRecordingsWithoutVideo(view);
    window.startPlayback();
    // A camera of the site moved by hand into the second window.
    QVERIFY(PlayGrid::of(view)->openChannel(1, "nvr1/ch7"));
    view->setLayoutType(VxViewLayout4x4, VxViewLayoutPropertyDefault);
    const QByteArrayList expected{"nvr1/ch1", "nvr1/ch7", "nvr1/ch3", "nvr1/ch4", "nvr1/ch2", "nvr1/ch5",
                                  "nvr1/ch6", "nvr1/ch8", "nvr1/ch9", "nvr1/ch10"};
    for (int i = 0; i < 16; ++i) {
        const VideoWndInfo *wnd = info(*view, i);
        QVERIFY(wnd);
        QCOMPARE(QByteArray(wnd->channelKey), i < expected.size() ? expected[i] : QByteArray());
    }
}

// The cameras of an NVR that answered late (started again from the camera tree) reach the
// search manager, are searched at once and can be selected.
void TestHostWindow::newChannelsReachThePage()
{
    std::vector<__tagVxChannelParam> channels{{"nvr1/ch1", QStringLiteral("Gate"), QStringLiteral("NVR 1"), 1}};
    HostWindow window(channels);
    PlayView *view = window.playView();
    useRecordingsWithoutVideo(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.startPlayback();
    SourceRecordMgr *mgr = SourceRecordMgr::of(view);
    QVERIFY(mgr->waitForSearch());
    QCOMPARE(mgr->channels().size(), size_t(1));
    QSignalSpy searched(mgr, SIGNAL(recordDataChangeded(const QDateTime *, const QDateTime *)));

    channels.push_back({"nvr2/ch1", QStringLiteral("Lane"), QStringLiteral("NVR 2"), 1});
    window.setChannels(channels);
    QCOMPARE(mgr->channels().size(), size_t(2));
    QCOMPARE(mgr->channels()[1].key, QByteArray("nvr2/ch1"));
    QTRY_COMPARE(searched.count(), 1);
    QVERIFY(PlayGrid::of(view)->openChannel(1, "nvr2/ch1"));
    // A click on the upper right window (window 1) selects its camera.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() * 3 / 4, 10));
    QCOMPARE(mgr->selectedChannel().key, QByteArray("nvr2/ch1"));
    QCOMPARE(mgr->selectedChannel().name, QStringLiteral("Lane"));
}

QTEST_MAIN(TestHostWindow)
#include "tst_hostwindow.moc"
