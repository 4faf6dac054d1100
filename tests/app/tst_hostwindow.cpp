#include "bookmarkdialog.h"
#include "bookmarkpanel.h"
#include "bookmarkstore.h"
#include "exportmanifest.h"
#include "exportqueue.h"
#include "exportqueuepanel.h"
#include "fileexportmodel.h"
#include "findbutton.h"
#include "decodedframe.h"
#include "foldersource.h"
#include "gststartup.h"
#include "hostwindow.h"
#include "nvrtimeline.h"
#include "nvrtimelinebar.h"
#include "novideo.h"
#include "playgrid.h"
#include "playview.h"
#include "playviewnotify.h"
#include "rangeexportdialog.h"
#include "recordingsfolder.h"
#include "recordlistmodel.h"
#include "recordmgr.h"
#include "shownframe.h"
#include "sourcerecordmgr.h"
#include "testclip.h"
#include "videoplayer.h"
#include "zelnvrplaypage.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace PlayViewNotify;

namespace {

// As a mouse does it: the first click's press, then the double-click.
void doubleClick(QWidget *widget, const QPoint &pos)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
}

} // namespace

// The host window's part in the page's work, as the client plays it.
class TestHostWindow : public QObject
{
    Q_OBJECT

private slots:
    void selectedWindowNamesTheSelectedChannel();
    void largerLayoutShowsTheNextCameras();
    void snapshotKeySavesTheFramesOnScreen_data();
    void snapshotKeySavesTheFramesOnScreen();
    void bookmarkKeyAndPanel();
    void storedBookmarkMarksTheTimeline();
    void newChannelsReachThePage();
    void dayWithoutRecordingsIsTold_data();
    void dayWithoutRecordingsIsTold();
    void fileListTicksKeptPerCamera();
    void bookmarkOfAMarkedRangeIsExported();
    void rangeMarksExportTheCameras_data();
    void rangeMarksExportTheCameras();
    void rangeDialogNamesASourceWithoutVideo();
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

void TestHostWindow::snapshotKeySavesTheFramesOnScreen_data()
{
    QTest::addColumn<bool>("inStep");
    QTest::newRow("the selected window alone") << false;
    QTest::newRow("every window in step") << true;
}

// S saves the frame on screen at the clip's own size into the configured folder: that of the
// selected window, or with Sync Control that of every window showing video, one PNG each.
void TestHostWindow::snapshotKeySavesTheFramesOnScreen()
{
    QFETCH(bool, inStep);
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    // The second camera's frames count from 100: each still shows whose it is.
    const QStringList cameras{QStringLiteral("gate"), QStringLiteral("yard")};
    const int firstFrames[] = {0, 100};
    QStringList clips;
    for (int i = 0; i < cameras.size(); ++i) {
        clips << dir.filePath(cameras[i] + QStringLiteral(".mp4"));
        QCOMPARE(TestClip::write(clips[i], 50, 320, 180, firstFrames[i]), QString());
        QVERIFY(RecordingsFolder::place(root, cameras[i] + QStringLiteral("/2026-12-22/08-00-00.mp4"), clips[i]));
    }
    FolderSource::Options options;
    options.indexPath = dir.filePath(QStringLiteral("index.txt"));
    auto source = std::make_shared<FolderSource>(QStringList{root}, options);
    source->index();
    QCOMPARE(int(source->channels().size()), 2);
    const QString ini = QCoreApplication::applicationDirPath() + QStringLiteral("/params.ini");
    QVERIFY(!QFile::exists(ini));
    const auto removeIni = qScopeGuard([ini] { QFile::remove(ini); });
    const QString stills = dir.filePath(QStringLiteral("stills"));
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("normal/snapshotPath"), stills);

    HostWindow window(source->channels());
    PlayView *view = window.playView();
    SourceRecordMgr::of(view)->setRecordSource(source);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.startPlayback(QDateTime(QDate(2026, 12, 22), QTime(8, 0)).addMSecs(21 * TestClip::kFrameMs));
    QTRY_VERIFY_WITH_TIMEOUT(window.playbackStarted(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(*view, 0) >= 21 && ShownFrame::of(*view, 1) >= 121, 10000);
    QTest::keyClick(&window, Qt::Key_Space);
    PlayGrid *grid = PlayGrid::of(view);
    for (int i = 0; i < 2; ++i)
        QTRY_VERIFY(grid->wndVideo(i) && grid->wndVideo(i)->isSettled());
    if (!inStep) {
        window.page()->timelineBar()->setSyncControl(false);
        view->setSelectedWndIndex(1);
    }
    QVERIFY(view->syncControl == inStep);
    QMap<QString, int> shown; // camera -> frame of its clip on screen
    for (int i = inStep ? 0 : 1; i < 2; ++i) {
        QCOMPARE(grid->wndTitle(i), source->channels()[size_t(i)].name);
        shown[grid->wndTitle(i)] = TestClip::readFrame(grid->wndFrame(i), grid->wndFrame(i).rect()) - firstFrames[i];
    }

    QTest::keyClick(&window, Qt::Key_S);
    const QString message = inStep ? QStringLiteral("Snapshots saved: 2 of 2 in ") + stills : QStringLiteral("Snapshot saved: ");
    QTRY_VERIFY_WITH_TIMEOUT(window.statusBar()->currentMessage().startsWith(message), 10000);
    const QFileInfoList files = QDir(stills).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(files.size(), shown.size());
    for (const QFileInfo &file : files) {
        const QImage still(file.filePath());
        const QString camera = still.text(QStringLiteral("Title"));
        QVERIFY2(shown.contains(camera), qPrintable(camera));
        // Named by the camera and the shown frame's time.
        const QString time = QDateTime(QDate(2026, 12, 22), QTime(8, 0))
                                 .addMSecs(shown[camera] * TestClip::kFrameMs)
                                 .toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss.zzz"));
        QVERIFY2(file.fileName().startsWith(camera + QLatin1Char('_') + time), qPrintable(file.fileName()));
        QCOMPARE(still.size(), QSize(320, 180));
        const int clip = cameras.indexOf(camera);
        QCOMPARE(TestClip::readFrame(still, still.rect()), shown[camera] + firstFrames[clip]);
        QCOMPARE(still.convertToFormat(QImage::Format_RGB32), DecodedFrame::nth(clips[clip], shown[camera], 320, 180));
    }
    if (!inStep)
        QCOMPARE(window.statusBar()->currentMessage().mid(16), files.first().filePath());
}

// B names a bookmark of the selected window's time; a double-click in the panel plays from
// it, on another day after that day's search.
void TestHostWindow::bookmarkKeyAndPanel()
{
    std::vector<__tagVxChannelParam> channels;
    for (int i = 1; i <= 4; ++i) {
        channels.push_back({"nvr1/ch0" + QByteArray::number(i), QStringLiteral("Camera %1").arg(i),
                            QStringLiteral("NVR 1"), i});
    }
    QTemporaryDir dir;
    BookmarkStore store(dir.filePath(QStringLiteral("bookmarks.sqlite")));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    HostWindow window(channels);
    window.setBookmarkStore(&store);
    PlayView *view = window.playView();
    useRecordingsWithoutVideo(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QDateTime nine(QDate(2026, 12, 22), QTime(9, 0));
    window.startPlayback(nine);
    QTRY_VERIFY(window.playbackStarted());
    view->setSelectedWndIndex(1);

    QTest::keyClick(&window, Qt::Key_B);
    BookmarkDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<BookmarkDialog *>()) && dialog->isVisible());
    auto *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    QVERIFY(!ok->isEnabled());
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("bookmarkName")), QStringLiteral("Van"));
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("bookmarkTags")), QStringLiteral("vehicle, white"));
    QVERIFY(ok->isEnabled());
    const qint64 marked = PlayGrid::of(view)->wndPlayTimeMs(1);
    QTest::mouseClick(ok, Qt::LeftButton);

    auto stored = store.find(QString(), &error);
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored[0].channelKey, QByteArray("nvr1/ch02"));
    QCOMPARE(stored[0].camera, QStringLiteral("Camera 2"));
    QCOMPARE(stored[0].tags, (QStringList{QStringLiteral("vehicle"), QStringLiteral("white")}));
    QVERIFY(qAbs(stored[0].startMs - marked) < 1000);
    QTableView *list = window.bookmarkPanel()->view();
    QTRY_VERIFY(window.bookmarkPanel()->isVisible());
    QCOMPARE(list->model()->rowCount(), 1);

    // Elsewhere in the day, then back to the bookmark.
    QDateTime noon(QDate(2026, 12, 22), QTime(12, 0));
    notify(*view, ZEL::NotifyPlayFromTime, &noon);
    view->setSelectedWndIndex(3);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    doubleClick(list->viewport(), row.center());
    QCOMPARE(view->getSelectedWndIndex(), 1);
    QVERIFY(qAbs(qint64(info(*view, 1)->playTime) * 1000 - stored[0].startMs) < 2000);

    // A bookmark of another day: that day is searched and played.
    Bookmark other;
    other.channelKey = "nvr1/ch04";
    other.camera = QStringLiteral("Camera 4");
    other.name = QStringLiteral("Next day");
    other.startMs = QDateTime(QDate(2026, 12, 23), QTime(7, 30)).toMSecsSinceEpoch();
    other.stopMs = other.startMs;
    QVERIFY(store.save(&other, &error));
    window.bookmarkPanel()->reload();
    QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("Next day"));
    doubleClick(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
    SourceRecordMgr *mgr = SourceRecordMgr::of(view);
    QTRY_COMPARE(mgr->searchedDayStart().date(), QDate(2026, 12, 23));
    QTRY_VERIFY(qAbs(qint64(info(*view, 3)->playTime) * 1000 - other.startMs) < 2000);
    QCOMPARE(view->getSelectedWndIndex(), 3);
}

// The cameras of an NVR that answered late (started again from the camera tree) reach the
// search manager, are searched at once and can be selected.
// A bookmark stored shows on its camera's timeline row once the store says so.
void TestHostWindow::storedBookmarkMarksTheTimeline()
{
    std::vector<__tagVxChannelParam> channels;
    for (int i = 1; i <= 4; ++i) {
        channels.push_back({"nvr1/ch0" + QByteArray::number(i), QStringLiteral("Camera %1").arg(i),
                            QStringLiteral("NVR 1"), i});
    }
    QTemporaryDir dir;
    BookmarkStore store(dir.filePath(QStringLiteral("bookmarks.sqlite")));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    HostWindow window(channels);
    window.setBookmarkStore(&store);
    PlayView *view = window.playView();
    useRecordingsWithoutVideo(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QDateTime nine(QDate(2026, 12, 22), QTime(9, 0));
    window.startPlayback(nine);
    QTRY_VERIFY(window.playbackStarted());
    auto *timeline = window.page()->findChild<NvrTimeline *>();
    QVERIFY(timeline);
    const auto render = [timeline] {
        QImage image(timeline->size(), QImage::Format_ARGB32);
        image.fill(Qt::cyan);
        timeline->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    const QColor mark(0xff, 0xc0, 0x00);
    Bookmark bookmark;
    bookmark.channelKey = "nvr1/ch02";
    bookmark.camera = QStringLiteral("Camera 2");
    bookmark.startMs = nine.addSecs(1800).toMSecsSinceEpoch();
    bookmark.stopMs = bookmark.startMs;
    bookmark.name = QStringLiteral("Van");
    const qint64 t0Ms = timeline->timeAt(90).toMSecsSinceEpoch();
    const int x = 90 + int((bookmark.startMs - t0Ms) / timeline->msPerPixel());
    const int row = 60; // the second window's
    QVERIFY(render().pixelColor(x, row) != mark);

    QSignalSpy changed(&store, SIGNAL(changed()));
    QVERIFY2(store.save(&bookmark, &error), qPrintable(error));
    QCOMPARE(changed.count(), 1);
    const QImage marked = render();
    QCOMPARE(marked.pixelColor(x, row), mark);
    QVERIFY(marked.pixelColor(x, 36) != mark);

    QVERIFY2(store.remove(bookmark.id, &error), qPrintable(error));
    QVERIFY(render().pixelColor(x, row) != mark);
}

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

void TestHostWindow::dayWithoutRecordingsIsTold_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("told");
    QTest::newRow("a day with a recording") << QDate(2026, 12, 22) << false;
    QTest::newRow("the day after") << QDate(2026, 12, 23) << true;
}

// The status line says when none of the cameras searched recorded on the day, once.
void TestHostWindow::dayWithoutRecordingsIsTold()
{
    QFETCH(QDate, day);
    QFETCH(bool, told);
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    QCOMPARE(TestClip::write(clip, 25, 160, 90), QString());
    const QString root = dir.filePath(QStringLiteral("site"));
    QVERIFY(RecordingsFolder::place(root, QStringLiteral("gate/2026-12-22/08-00-00.mp4"), clip));
    QVERIFY(RecordingsFolder::place(root, QStringLiteral("yard/2026-12-22/09-00-00.mp4"), clip));
    FolderSource::Options options;
    options.indexPath = dir.filePath(QStringLiteral("index.txt"));
    auto source = std::make_shared<FolderSource>(QStringList{root}, options);
    source->index();

    HostWindow window(source->channels());
    SourceRecordMgr *mgr = SourceRecordMgr::of(window.playView());
    mgr->setRecordSource(source);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.startPlayback(QDateTime(), day);
    QVERIFY(mgr->waitForSearch());
    const QString message = QStringLiteral("No recordings on %1 by the cameras searched (2).")
                                .arg(QLocale().toString(day, QLocale::LongFormat));
    QTRY_COMPARE(window.statusBar()->currentMessage(), told ? message : QString());

    // The same day searched again, as a folder that grew is: not told twice.
    window.statusBar()->clearMessage();
    QVERIFY(mgr->searchAgain());
    QVERIFY(mgr->waitForSearch());
    QCoreApplication::processEvents();
    QCOMPARE(window.statusBar()->currentMessage(), QString());
}

// Ticks of the file list stay with their camera while other windows are selected and the
// list is shown again, until another day is searched; "Tick all files" ticks every file.
void TestHostWindow::fileListTicksKeptPerCamera()
{
    std::vector<__tagVxChannelParam> channels{{"nvr1/ch01", QStringLiteral("Gate"), QStringLiteral("NVR 1"), 1},
                                              {"nvr1/ch02", QStringLiteral("Yard"), QStringLiteral("NVR 1"), 2}};
    HostWindow window(channels);
    PlayView *view = window.playView();
    useRecordingsWithoutVideo(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QDate day(2026, 12, 22);
    window.startPlayback(QDateTime(), day);
    SourceRecordMgr *mgr = SourceRecordMgr::of(view);
    QVERIFY(mgr->waitForSearch());
    QCoreApplication::processEvents();
    RecordListModel *files = window.fileListModel();
    QVERIFY(files);
    QPushButton *show = buttonWithToolTip(window.page(), QStringLiteral("Show"));
    QVERIFY(show);
    QTest::mouseClick(show, Qt::LeftButton);
    QVERIFY(files->rowCount() >= 3);
    const auto ticked = [files] {
        QVector<int> rows;
        for (int row = 0; row < files->rowCount(); ++row) {
            if (files->data(files->index(row, 0), Qt::CheckStateRole).toInt() == Qt::Checked)
                rows << row;
        }
        return rows;
    };
    const auto tick = [files](int row) { files->setData(files->index(row, 0), Qt::Checked, Qt::CheckStateRole); };
    // As the operator selects a window: a click on it.
    const auto select = [view](int wnd) {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() * (wnd == 0 ? 1 : 3) / 4, 10));
    };
    tick(1);
    tick(2);
    tick(2); // and off again

    select(1);
    QCOMPARE(mgr->selectedChannel().key, QByteArray("nvr1/ch02"));
    QCOMPARE(ticked(), QVector<int>());
    tick(0);
    select(0);
    QCOMPARE(ticked(), QVector<int>{1});
    select(1);
    QCOMPARE(ticked(), QVector<int>{0});

    auto *tickAll = window.findChild<QAction *>(QStringLiteral("tickAllAction"));
    QVERIFY(tickAll);
    tickAll->trigger();
    QCOMPARE(ticked().size(), files->rowCount());

    // The same day searched again keeps them; another day's recordings start without.
    QVERIFY(mgr->searchAgain());
    QVERIFY(mgr->waitForSearch());
    QCoreApplication::processEvents();
    select(0);
    QCOMPARE(ticked(), QVector<int>{1});
    window.startPlayback(QDateTime(), day.addDays(-1));
    QVERIFY(mgr->waitForSearch());
    QCoreApplication::processEvents();
    select(1);
    select(0);
    QCOMPARE(ticked(), QVector<int>());
}

void TestHostWindow::rangeMarksExportTheCameras_data()
{
    QTest::addColumn<bool>("inStep");
    QTest::addColumn<QStringList>("cameras"); // whose files are written
    QTest::newRow("Sync Control on: every window's camera") << true << QStringList{"gate", "yard"};
    QTest::newRow("Sync Control off: the selected window's") << false << QStringList{"yard"};
}

// [ and ] mark the selected window's times; the dialog then offers the windows in step (or
// the selected one) and writes a file per camera from the key frame before the in mark to the
// frame covering the out mark, with the marks in the manifest.
void TestHostWindow::rangeMarksExportTheCameras()
{
    QFETCH(bool, inStep);
    QFETCH(QStringList, cameras);
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    const QStringList names{QStringLiteral("gate"), QStringLiteral("yard")};
    for (int i = 0; i < names.size(); ++i) {
        const QString clip = dir.filePath(names[i] + QStringLiteral(".mp4"));
        QCOMPARE(TestClip::write(clip, 100, 320, 180, 100 * i), QString());
        QVERIFY(RecordingsFolder::place(root, names[i] + QStringLiteral("/2026-12-22/08-00-00.mp4"), clip));
    }
    FolderSource::Options options;
    options.indexPath = dir.filePath(QStringLiteral("index.txt"));
    auto source = std::make_shared<FolderSource>(QStringList{root}, options);
    source->index();
    FileExportModel::instance()->setManifestKeyFolder(dir.filePath(QStringLiteral("keys")));
    const auto keys = qScopeGuard([] { FileExportModel::instance()->setManifestKeyFolder(QString()); });

    HostWindow window(source->channels());
    PlayView *view = window.playView();
    SourceRecordMgr::of(view)->setRecordSource(source);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QDateTime eight(QDate(2026, 12, 22), QTime(8, 0));
    window.startPlayback(eight.addMSecs(30 * TestClip::kFrameMs));
    QTRY_VERIFY_WITH_TIMEOUT(window.playbackStarted(), 10000);
    if (!inStep) {
        window.page()->timelineBar()->setSyncControl(false);
        view->setSelectedWndIndex(1);
    }
    PlayGrid *grid = PlayGrid::of(view);
    const int selected = view->getSelectedWndIndex();
    QTRY_VERIFY_WITH_TIMEOUT(ShownFrame::of(*view, selected) >= 100 * selected + 30, 10000);
    QTest::keyClick(&window, Qt::Key_BracketLeft);
    QVERIFY(window.markIn().isValid());
    QVERIFY(qAbs(window.markIn().toMSecsSinceEpoch() - grid->wndPlayTimeMs(selected)) < 1000);
    // A second of video later: the out mark, and the dialog opens.
    QTRY_VERIFY_WITH_TIMEOUT(grid->wndPlayTimeMs(selected) > window.markIn().toMSecsSinceEpoch() + 1000, 10000);
    QTest::keyClick(&window, Qt::Key_BracketRight);
    QVERIFY(window.markOut() > window.markIn());
    RangeExportDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<RangeExportDialog *>()) && dialog->isVisible());
    QCOMPARE(dialog->from(), window.markIn());
    QCOMPARE(dialog->to(), window.markOut());
    std::vector<RangeExport::Camera> chosen = dialog->cameras();
    QCOMPARE(int(chosen.size()), cameras.size());
    for (size_t i = 0; i < chosen.size(); ++i)
        QCOMPARE(chosen[i].name, cameras[int(i)]);
    QLineEdit *folderEdit = dialog->findChild<QLineEdit *>(QStringLiteral("rangeFolder"));
    const QString folder = dir.filePath(QStringLiteral("exports"));
    folderEdit->clear();
    QTest::keyClicks(folderEdit, folder);
    auto *exportButton = dialog->findChild<QPushButton *>(QStringLiteral("rangeExport"));
    QVERIFY(exportButton->isEnabled());
    const QDateTime in = window.markIn();
    const QDateTime out = window.markOut();
    QTest::mouseClick(exportButton, Qt::LeftButton);
    // A job of the export queue, which the window shows; its end is told in the status bar.
    ExportQueue *queue = window.exportQueue();
    QCOMPARE(queue->rowCount(), 1);
    QVERIFY(window.exportQueuePanel()->isVisible());
    QCOMPARE(queue->rowCount(queue->index(0, 0)), cameras.size());
    QTRY_VERIFY_WITH_TIMEOUT(queue->isIdle(), 20000);
    QCOMPARE(queue->state(0), ExportQueue::Done);
    const QString written = cameras.size() == 1 ? QStringLiteral("1 file,") : QStringLiteral("%1 files,").arg(cameras.size());
    QVERIFY2(window.statusBar()->currentMessage().startsWith(QStringLiteral("Exported: ") + written),
             qPrintable(window.statusBar()->currentMessage()));

    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files | QDir::Hidden).size(), cameras.size());
    const QStringList manifests = QDir(folder).entryList({QStringLiteral("*.manifest.json")}, QDir::Files);
    QCOMPARE(manifests.size(), 1);
    QFile file(QDir(folder).filePath(manifests.front()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    ExportManifest manifest;
    QVERIFY2(ExportManifest::fromJson(file.readAll(), &manifest, &error), qPrintable(error));
    QCOMPARE(manifest.rangeFrom, in);
    QCOMPARE(manifest.rangeTo, out);
    QCOMPARE(manifest.files.size(), cameras.size());
    for (const ExportManifest::File &entry : manifest.files) {
        QVERIFY(cameras.contains(entry.camera));
        // Key frames every 16 frames: at most 15 frames before the in mark; the out mark's
        // frame is the last of the range.
        QVERIFY2(entry.firstFrame <= in && entry.firstFrame > in.addMSecs(-16 * TestClip::kFrameMs),
                 qPrintable(entry.firstFrame.toString(Qt::ISODateWithMs)));
        QVERIFY2(entry.lastFrame > out && entry.lastFrame <= out.addMSecs(TestClip::kFrameMs),
                 qPrintable(entry.lastFrame.toString(Qt::ISODateWithMs)));
        const int first = TestClip::readFrame(DecodedFrame::nth(QDir(folder).filePath(entry.name), 0, 320, 180),
                                              QRect(0, 0, 320, 180));
        QCOMPARE(first % 100 % 16, 0);
        QCOMPARE(eight.addMSecs((first % 100) * TestClip::kFrameMs), entry.firstFrame);
    }
}

// A source that has recordings but no video for them: the dialog says so and offers nothing.
void TestHostWindow::rangeDialogNamesASourceWithoutVideo()
{
    std::vector<__tagVxChannelParam> channels{{"nvr1/ch01", QStringLiteral("Camera 1"), QStringLiteral("NVR 1"), 1}};
    HostWindow window(channels);
    PlayView *view = window.playView();
    useRecordingsWithoutVideo(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.startPlayback(QDateTime(QDate(2026, 12, 22), QTime(9, 0)));
    QTRY_VERIFY(window.playbackStarted());
    window.exportRange();
    RangeExportDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<RangeExportDialog *>()) && dialog->isVisible());
    const QString note = dialog->findChild<QLabel *>(QStringLiteral("rangeNote"))->text();
    QVERIFY2(note.contains(QStringLiteral("Camera 1: its source does not offer its video for export")), qPrintable(note));
    QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("rangeExport"))->isEnabled());
    // A range whose end comes first is refused by itself.
    auto *to = dialog->findChild<QDateTimeEdit *>(QStringLiteral("rangeTo"));
    to->setDateTime(dialog->from().addSecs(-5));
    QVERIFY2(dialog->findChild<QLabel *>(QStringLiteral("rangeNote"))->text().contains(QStringLiteral("a start before its end")),
             qPrintable(dialog->findChild<QLabel *>(QStringLiteral("rangeNote"))->text()));
    dialog->reject();
}

// With a range marked, B bookmarks the range; the bookmark panel offers a bookmark's range to
// the range export, for its camera, and nothing for a bookmark of a moment.
void TestHostWindow::bookmarkOfAMarkedRangeIsExported()
{
    std::vector<__tagVxChannelParam> channels{{"nvr1/ch01", QStringLiteral("Gate"), QStringLiteral("NVR 1"), 1},
                                              {"nvr1/ch02", QStringLiteral("Yard"), QStringLiteral("NVR 1"), 2}};
    QTemporaryDir dir;
    BookmarkStore store(dir.filePath(QStringLiteral("bookmarks.sqlite")));
    QString error;
    QVERIFY2(store.open(&error), qPrintable(error));
    HostWindow window(channels);
    window.setBookmarkStore(&store);
    PlayView *view = window.playView();
    useRecordingsWithoutVideo(view);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.startPlayback(QDateTime(QDate(2026, 12, 22), QTime(9, 0)));
    QTRY_VERIFY(window.playbackStarted());
    view->setSelectedWndIndex(1);
    QTest::keyClick(&window, Qt::Key_BracketLeft);
    QDateTime later(QDate(2026, 12, 22), QTime(9, 5));
    notify(*view, ZEL::NotifyPlayFromTime, &later);
    QTest::keyClick(&window, Qt::Key_BracketRight);
    const QDateTime in = window.markIn();
    const QDateTime out = window.markOut();
    QVERIFY(in.isValid() && out.isValid() && in < out);
    RangeExportDialog *range = nullptr;
    QTRY_VERIFY((range = window.findChild<RangeExportDialog *>()) && range->isVisible());
    range->reject();
    QTRY_VERIFY(!window.findChild<RangeExportDialog *>());

    window.findChild<QAction *>(QStringLiteral("bookmarkAction"))->trigger();
    BookmarkDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<BookmarkDialog *>()) && dialog->isVisible());
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("bookmarkName")), QStringLiteral("Van"));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    std::vector<Bookmark> stored = store.find(QString(), &error);
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored[0].startMs, in.toMSecsSinceEpoch());
    QCOMPARE(stored[0].stopMs, out.toMSecsSinceEpoch());
    QCOMPARE(stored[0].channelKey, QByteArray("nvr1/ch02"));

    Bookmark moment;
    moment.channelKey = "nvr1/ch01";
    moment.camera = QStringLiteral("Gate");
    moment.name = QStringLiteral("Aa moment");
    moment.startMs = moment.stopMs = in.toMSecsSinceEpoch();
    QVERIFY(store.save(&moment, &error));
    window.bookmarkPanel()->reload();
    QTableView *list = window.bookmarkPanel()->view();
    auto *exportButton = window.bookmarkPanel()->findChild<QPushButton *>(QStringLiteral("bookmarkExport"));
    QVERIFY(exportButton);
    const auto rowNamed = [list](const QString &name) {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->index(row, 0).data().toString() == name)
                return row;
        }
        return -1;
    };
    list->setCurrentIndex(list->model()->index(rowNamed(QStringLiteral("Aa moment")), 0));
    QVERIFY(!exportButton->isEnabled());
    list->setCurrentIndex(list->model()->index(rowNamed(QStringLiteral("Van")), 0));
    QVERIFY(exportButton->isEnabled());
    QTest::mouseClick(exportButton, Qt::LeftButton);
    QTRY_VERIFY((range = window.findChild<RangeExportDialog *>()) && range->isVisible());
    QCOMPARE(range->from(), in);
    QCOMPARE(range->to(), out);
    const std::vector<RangeExport::Camera> cameras = range->cameras();
    QCOMPARE(cameras.size(), size_t(1));
    QCOMPARE(cameras[0].key, QByteArray("nvr1/ch02"));
    QCOMPARE(cameras[0].name, QStringLiteral("Yard"));
    range->reject();
}

QTEST_MAIN(TestHostWindow)
#include "tst_hostwindow.moc"
