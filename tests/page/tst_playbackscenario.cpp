#include "exportdialogdriver.h"
#include "exportvideodialog.h"
#include "findbutton.h"
#include "novideo.h"
#include "nvrrecordlist.h"
#include "nvrtimeline.h"
#include "nvrtimelinebar.h"
#include "playgrid.h"
#include "playview.h"
#include "recordmgr.h"
#include "sourcerecordmgr.h"
#include "videowndrecord.h"
#include "vxchannelparam.h"
#include "zelnvrplaypage.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

} // namespace

// An operator's session on the page, through its real widgets: search, seek on the
// timeline, the control bar, the file list and an export.
class TestPlaybackScenario : public QObject
{
    Q_OBJECT

private slots:
    void searchSeekPlayAndExport();
};

void TestPlaybackScenario::searchSeekPlayAndExport()
{
    ZelNvrPlayPage page;
    page.resize(1400, 860);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *playView = page.playView();
    auto *timeline = page.timelineBar()->timeline();
    qint64 now = 0;
    PlayGrid::of(playView)->setClock([&now] { return now; });
    useRecordingsWithoutVideo(playView);

    std::vector<__tagVxChannelParam> channels = {
        {"nvr1/ch01", QStringLiteral("Gate"), QStringLiteral("NVR 1"), 1},
        {"nvr1/ch02", QStringLiteral("Yard"), QStringLiteral("NVR 1"), 2}};
    std::vector<__tagVxChannelParam *> pointers{&channels[0], &channels[1]};
    page.init(ZEL::TabPlayback, ZEL::StateShown, nullptr);
    QVERIFY(PlayGrid::of(playView)->openChannel(0, channels[0].key, channels[0].name));
    ZEL::_NOTIFY_PARAM notify;
    notify.code = ZEL::NotifyChannelList;
    notify.param = &pointers;
    page.setNotify(&notify);
    QVERIFY(SourceRecordMgr::of(playView)->waitForSearch());

    // A click on the first window row selects window 0 and plays it from the time clicked.
    const QPoint click(600, 36 + 12);
    const QDateTime clicked = timeline->timeAt(click.x());
    QTest::mouseMove(timeline, click);
    QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, click);
    QCOMPARE(timeline->selectedWndIndex(), 0);
    QVERIFY(videoWndInfo(playView, 0)->playing);
    QCOMPARE(qint64(videoWndInfo(playView, 0)->playTime), clicked.toSecsSinceEpoch());

    // Pause: the clock in the window stops where it was.
    now += 5000;
    buttonWithToolTip(&page, QStringLiteral("Pause"))->click();
    const quint32 pausedAt = videoWndInfo(playView, 0)->playTime;
    QCOMPARE(qint64(pausedAt), clicked.toSecsSinceEpoch() + 5);
    now += 5000;
    QCOMPARE(videoWndInfo(playView, 0)->playTime, pausedAt);
    buttonWithToolTip(&page, QStringLiteral("Forward"))->click();
    now += 3000;
    QCOMPARE(qint64(videoWndInfo(playView, 0)->playTime), clicked.toSecsSinceEpoch() + 8);

    // "Next record" jumps to the next recording of the window's channel after its play time.
    const QDateTime expectedNext = SourceRecordMgr::of(playView)->findRecordTime(
        QDateTime::fromSecsSinceEpoch(videoWndInfo(playView, 0)->playTime), RecordMgr::FindNext);
    QVERIFY(expectedNext.isValid());
    buttonWithToolTip(&page, QStringLiteral("Next record"))->click();
    QCOMPARE(qint64(videoWndInfo(playView, 0)->playTime), expectedNext.toSecsSinceEpoch());

    // The file list shows the recordings of the selected window's camera.
    buttonWithToolTip(&page, QStringLiteral("Show"))->click();
    auto *fileList = page.findChild<NvrRecordList *>();
    QVERIFY(fileList->isVisible());
    SourceRecordMgr *mgr = SourceRecordMgr::of(playView);
    mgr->lockRecordMap();
    const std::vector<VxRecordElementParam> recordings = mgr->recordMap.at(QStringLiteral("nvr1/ch01"));
    mgr->unlockRecordMap();
    QAbstractItemModel *model = fileList->findChild<QTableView *>()->model();
    QCOMPARE(model->rowCount(), int(recordings.size()));

    // Tick two files and export them into a folder of our own.
    QVERIFY(model->setData(model->index(3, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QTemporaryDir folder;
    ExportDialogDriver driver([&folder](ExportVideoDialog *dialog) {
        dialog->setExportName(QStringLiteral("evening"));
        dialog->setExportPath(folder.path());
        dialog->accept();
    });
    notify.code = ZEL::NotifyExport;
    notify.param = &page;
    page.setNotify(&notify);
    QVERIFY(driver.opened());

    const QStringList written = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(written.size(), 1);
    QFile task(folder.filePath(written.first()));
    QVERIFY(task.open(QIODevice::ReadOnly));
    const QByteArray json = task.readAll();
    QVERIFY2(json.contains(recordings[1].recordName().toUtf8()), json.constData());
    QVERIFY(json.contains(recordings[3].recordName().toUtf8()));
    QVERIFY(!json.contains(recordings[2].recordName().toUtf8()));

    // "Return" brings back the camera list and the search panel.
    buttonWithToolTip(&page, QStringLiteral("Return"))->click();
    QVERIFY(!fileList->isVisible());
    page.unInit(nullptr);
}

QTEST_MAIN(TestPlaybackScenario)
#include "tst_playbackscenario.moc"
