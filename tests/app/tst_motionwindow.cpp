/*
 * Drives motion search through a real host window with synthetic mouse and key events, and reads
 * the outcome from widgets, frames and rendered pixels. The clip is encoded once; each test then
 * places it in a folder of its own and builds a fixture, which indexes the folder, opens the
 * window on its channels and attaches the source. The usual path is to start playback, wait for a
 * frame, enter region mode, perhaps drag a rectangle, press start and wait until the tool has no
 * run left. Frames and hits arrive later than the calls that ask for them, so the tests poll.
 */
#include "catalogsource.h"
#include "foldersource.h"
#include "gststartup.h"
#include "hostwindow.h"
#include "motionpanel.h"
#include "motionscene.h"
#include "motionsearchbar.h"
#include "motionsearchrun.h"
#include "motionsearchtool.h"
#include "nvrtimeline.h"
#include "onvifsource.h"
#include "playgrid.h"
#include "playview.h"
#include "playviewnotify.h"
#include "recordingsfolder.h"
#include "simulatednvr.h"
#include "sourcerecordmgr.h"
#include "wndpainter.h"
#include "zelnvrplaypage.h"

#include <QAction>
#include <QCheckBox>
#include <QTimeEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace PlayViewNotify;

namespace {

// Local start of the first clip, matching the file name 08-00-00.mp4 in the day's folder; a time
// less kStart is the position in that clip.
const QDateTime kStart(QDate(2026, 12, 22), QTime(8, 0));
const QColor kMotionMark(0x40, 0x90, 0xff);
const QColor kOutline(255, 64, 160);
// The timeline's first window row begins here; the motion band lies 6..8 pixels below.
const int kFirstRowTop = 36;
// 36 + 7 = 43, the middle of the band's rows 42 to 44, which leaves a pixel either way.
const int kMotionBandY = kFirstRowTop + 7;

// The host window over a recordings folder of one camera, its first window showing video.
struct Fixture
{
    std::shared_ptr<FolderSource> source;
    // Declared after source, so the window is destroyed first, while the fixture still holds the
    // recordings source.
    std::unique_ptr<HostWindow> window;

    // The order counts: index() comes before channels(), from which the window is built, and the
    // view exists only once the window does, so the source is attached after that.
    Fixture(const QString &root, const QString &indexPath)
    {
        FolderSource::Options options;
        options.indexPath = indexPath;
        source = std::make_shared<FolderSource>(QStringList{root}, options);
        source->index();
        window = std::make_unique<HostWindow>(source->channels());
        SourceRecordMgr::of(view())->setRecordSource(source);
        window->show();
    }
    PlayView *view() const { return window->playView(); }
    PlayGrid *grid() const { return PlayGrid::of(view()); }
    MotionSearchTool *tool() const { return window->motionSearch(); }

    // Where a point of the recorded picture (320 x 180) shows in window wnd of the 2 x 2 grid,
    // measured on the frame: the letterboxing is where the frame is black.
    QPoint onScreen(int wnd, const QPointF &recorded) const
    {
        const QRect area = view()->contentsRect();
        const int w = area.width() / 2;
        const int h = area.height() / 2;
        // Windows are numbered row by row: wnd 3 is column 1, row 1. The cell loses one pixel on
        // each side before the picture is fitted.
        const QRect cell = QRect(area.x() + (wnd % 2) * w, area.y() + (wnd / 2) * h, w, h).adjusted(1, 1, -1, -1);
        const QImage frame = grid()->wndFrame(wnd);
        const QRect picture = WndPainter::pictureRect(cell, frame.size());
        const QRect content = litPart(frame);
        // Two scalings follow, recorded picture to lit part, then frame to widget. With a lit part
        // of 320 x 180 at (0, 100), the recorded point (20, 34) is (20, 134) in the frame; leaving
        // out the border would put it 100 rows too high.
        const QPointF inFrame(content.x() + recorded.x() * content.width() / MotionScene::kWidth,
                              content.y() + recorded.y() * content.height() / MotionScene::kHeight);
        return QPoint(int(picture.x() + inFrame.x() * picture.width() / frame.width()),
                      int(picture.y() + inFrame.y() * picture.height() / frame.height()));
    }

    // The part of the frame that is not black border.
    static QRect litPart(const QImage &frame)
    {
        // Grows into the bounding rectangle of the pixels brighter than 40, so dark spots inside
        // the picture do no harm and nearly black borders stay out. A null or wholly dark frame
        // gives an empty rectangle.
        QRect lit;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                if (qGray(frame.pixel(x, y)) > 40)
                    lit |= QRect(x, y, 1, 1);
            }
        }
        return lit;
    }

    void drag(const QPoint &from, const QPoint &to) const
    {
        QTest::mousePress(view(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view(), (from + to) / 2);
        QTest::mouseMove(view(), to);
        QTest::mouseRelease(view(), Qt::LeftButton, Qt::NoModifier, to);
    }

    // Looks the action up by object name and clicks its button on the bar, so the test takes the
    // user's way and not a direct trigger.
    void click(QToolBar *bar, const char *action) const
    {
        QAction *found = bar->findChild<QAction *>(QLatin1String(action));
        QVERIFY(found);
        QTest::mouseClick(bar->widgetForAction(found), Qt::LeftButton);
    }

    QImage renderTimeline() const
    {
        auto *timeline = window->page()->findChild<NvrTimeline *>();
        QImage image(timeline->size(), QImage::Format_ARGB32);
        // Cyan is not the mark's colour, so a spot the timeline leaves unpainted cannot pass for a
        // hit mark.
        image.fill(Qt::cyan);
        timeline->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }

    int timelineX(qint64 ms) const
    {
        auto *timeline = window->page()->findChild<NvrTimeline *>();
        // Works back from the time the timeline itself gives for x = 90, so the result follows its
        // scroll and scale. At 1000 ms per pixel, a moment 10 s after that one is at x = 100.
        return 90 + int((ms - timeline->timeAt(90).toMSecsSinceEpoch()) / timeline->msPerPixel());
    }
};

// Looks at the 3 x 3 pixels around the point, which absorbs the rounding of onScreen() to whole
// pixels.
bool anyPixel(const QImage &image, const QPoint &around, const QColor &color)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (image.pixelColor(around + QPoint(dx, dy)) == color)
                return true;
        }
    }
    return false;
}

} // namespace

// Motion search from a window of the host window: rectangles dragged on the picture, the
// hits in the panel and on the timeline, playing from one, cancel.
class TestMotionWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void offeredWhereTheSearchCanRead_data();
    void offeredWhereTheSearchCanRead();
    void regionDraggedOnThePictureFindsTheSquare();
    void spanOfTheSearch_data();
    void spanOfTheSearch();
    void escapeLeavesRegionMode();
    void cancelLeavesNoWorker();

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

void TestMotionWindow::initTestCase()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath(QStringLiteral("scene.mp4"));
    QCOMPARE(MotionScene::encodeScene(m_clip), QString());
}

void TestMotionWindow::offeredWhereTheSearchCanRead_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("offered");
    QTest::newRow("recordings folder") << QStringLiteral("folder") << true;
    QTest::newRow("catalogue") << QStringLiteral("catalogue") << false;
    QTest::newRow("simulated NVR") << QStringLiteral("simulated") << false;
    QTest::newRow("ONVIF NVRs") << QStringLiteral("onvif") << true;
}

// Where the search cannot read the source, the menu entry is disabled and says why, and
// asking for it anyway tells so.
void TestMotionWindow::offeredWhereTheSearchCanRead()
{
    QFETCH(QString, source);
    QFETCH(bool, offered);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    QVERIFY(RecordingsFolder::place(root, QStringLiteral("gate/2026-12-22/08-00-00.mp4"), m_clip));
    // Every row starts on the folder source; the others replace it afterwards, so the menu has to
    // follow a change of source.
    Fixture fixture(root, dir.filePath(QStringLiteral("index.txt")));
    SourceRecordMgr *mgr = SourceRecordMgr::of(fixture.view());
    if (source == QLatin1String("catalogue")) {
        QString error;
        const QByteArray json = R"({ "channels": [ { "key": "nvr1/ch01", "name": "Gate", "device": "NVR 1",
            "channel": 1, "recordings": [ { "name": "gate_0800", "start": "2026-12-22T08:00:00",
            "stop": "2026-12-22T08:30:00", "type": 2, "subtype": 0 } ] } ] })";
        const std::shared_ptr<CatalogSource> catalogue = CatalogSource::parse(json, QStringLiteral("test"), &error);
        QVERIFY2(catalogue, qPrintable(error));
        mgr->setRecordSource(catalogue);
    } else if (source == QLatin1String("simulated")) {
        mgr->setRecordSource(std::make_shared<SimulatedNvr>());
    } else if (source == QLatin1String("onvif")) {
        // No NVR is listed, yet the entry must be enabled: the kind of source decides, not whether
        // there is anything to search.
        mgr->setRecordSource(std::make_shared<OnvifSource>(std::vector<OnvifSource::Nvr>()));
    }
    QAction *action = fixture.tool()->action();
    auto *menu = static_cast<QMenu *>(fixture.view()->menu());
    QVERIFY(menu->actions().contains(action));
    // Emits the menu's signal without opening it, so that anything brought up to date on showing
    // is current when the action is read.
    QVERIFY(QMetaObject::invokeMethod(menu, "aboutToShow"));
    QCOMPARE(action->isEnabled(), offered);
    QCOMPARE(action->toolTip().contains(QStringLiteral("not offered")), !offered);
    if (!offered) {
        // Called directly, as triggering a disabled action does nothing. The refusal must leave no
        // window in region mode, which regionWnd() tells by -1, and no bar.
        fixture.tool()->enterRegionMode();
        QVERIFY(fixture.window->statusBar()->currentMessage().startsWith(
            QStringLiteral("Motion search is not offered for this source")));
        QCOMPARE(fixture.grid()->regionWnd(), -1);
        QVERIFY(!fixture.tool()->bar()->isVisible());
    }
}

// A rectangle dragged over the first square's path finds it, and only it, within a sample
// interval of its true start (2 s into the clip); the outline shows over the video while it
// is drawn; the hit marks the camera's timeline row; a double-click plays the window from a
// second before the hit.
void TestMotionWindow::regionDraggedOnThePictureFindsTheSquare()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    QVERIFY(RecordingsFolder::place(root, QStringLiteral("gate/2026-12-22/08-00-00.mp4"), m_clip));
    Fixture fixture(root, dir.filePath(QStringLiteral("index.txt")));
    // Windows far taller than the picture: it has black borders above and below.
    fixture.window->resize(1100, 1400);
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    fixture.window->startPlayback(kStart.addMSecs(500));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.window->playbackStarted(), 10000);
    // A frame may arrive before it has any picture in it, and onScreen() needs a lit part to
    // measure.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.grid()->wndFrame(0).isNull() && !Fixture::litPart(fixture.grid()->wndFrame(0)).isEmpty(),
                             10000);
    // Space pauses playback, so that the frame measured by onScreen() stays the one on screen.
    QTest::keyClick(fixture.window.get(), Qt::Key_Space);
    QTRY_VERIFY(fixture.grid()->isWndPaused(0));
    const QImage frame = fixture.grid()->wndFrame(0);
    // Makes sure that the borders are there: without them the drag below would prove nothing about
    // the mapping.
    QVERIFY2(Fixture::litPart(frame).height() < frame.height() * 3 / 4,
             qPrintable(QStringLiteral("%1 of %2").arg(Fixture::litPart(frame).height()).arg(frame.height())));
    fixture.view()->setSelectedWndIndex(0);
    QVERIFY(fixture.renderTimeline().pixelColor(fixture.timelineX(kStart.addSecs(2).toMSecsSinceEpoch()), kMotionBandY)
            != kMotionMark);

    fixture.tool()->action()->trigger();
    QCOMPARE(fixture.grid()->regionWnd(), 0);
    QVERIFY(fixture.tool()->bar()->isVisible());
    // A band along the first square's path (40..64 down), none of the second's: where the
    // borders were taken for picture it would lie off the path.
    const QPoint from = fixture.onScreen(0, QPointF(20, 34));
    const QPoint to = fixture.onScreen(0, QPointF(140, 70));
    fixture.drag(from, to);
    QCOMPARE(fixture.grid()->regions().size(), 1);
    QImage shown(fixture.view()->size(), QImage::Format_ARGB32);
    fixture.view()->render(&shown);
    QVERIFY(anyPixel(shown, QPoint(from.x(), (from.y() + to.y()) / 2), kOutline));
    QVERIFY(anyPixel(shown, QPoint((from.x() + to.x()) / 2, to.y()), kOutline));

    fixture.click(fixture.tool()->bar(), "motionStart");
    QCOMPARE(fixture.grid()->regionWnd(), -1);
    MotionPanel *panel = fixture.tool()->panel();
    QVERIFY(panel->isVisible());
    QTableWidget *hits = panel->hitsView();
    // Listed as soon as it is found; a search that ends without it has failed.
    QTRY_VERIFY_WITH_TIMEOUT(hits->rowCount() >= 1 || !fixture.tool()->run(), 30000);
    QVERIFY2(hits->rowCount() >= 1, qPrintable(panel->status()));
    // The hit can be listed while the search still runs; the final status and count hold only once
    // run() is null.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.tool()->run(), 30000);
    QVERIFY2(panel->status().contains(QStringLiteral("done; hits: 1")), qPrintable(panel->status()));
    QCOMPARE(hits->rowCount(), 1);
    const qint64 startMs = hits->item(0, 0)->data(Qt::UserRole).toLongLong();
    // The hit's start travels in the first cell as milliseconds since the epoch. A start of
    // 08:00:02.150 gives 2150, off by 150, and passes; 200 is the limit.
    const qint64 intoClip = startMs - kStart.toMSecsSinceEpoch();
    QVERIFY2(qAbs(intoClip - 2000) <= 200, qPrintable(QString::number(intoClip)));
    // The thumbnail of the peak shows the white square over the grey.
    const QImage thumbnail = hits->item(0, 3)->data(Qt::DecorationRole).value<QPixmap>().toImage();
    QVERIFY(!thumbnail.isNull());
    int brightest = 0;
    for (int y = 0; y < thumbnail.height(); ++y) {
        for (int x = 0; x < thumbnail.width(); ++x)
            brightest = qMax(brightest, qGray(thumbnail.pixel(x, y)));
    }
    QVERIFY2(brightest > 200, qPrintable(QString::number(brightest)));

    // Elsewhere, another window selected; then the hit.
    QDateTime later = kStart.addSecs(7);
    // Playback at 7 s and window 1 selected are both wrong for the hit, so the checks after the
    // double-click can pass only if it changed them.
    notify(*fixture.view(), ZEL::NotifyPlayFromTime, &later);
    fixture.view()->setSelectedWndIndex(1);
    // visualItemRect() is in viewport coordinates, hence the events go to the viewport and not the
    // table.
    const QRect row = hits->visualItemRect(hits->item(0, 0));
    QTest::mouseClick(hits->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(hits->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QCOMPARE(fixture.view()->getSelectedWndIndex(), 0);
    // For a hit at 08:00:02 the play time must come within 400 ms of 08:00:01; it is polled, since
    // the window may take a while to get there.
    QTRY_VERIFY2(qAbs(fixture.grid()->wndPlayTimeMs(0) - (startMs - 1000)) < 400,
                 qPrintable(QString::number(fixture.grid()->wndPlayTimeMs(0) - (startMs - 1000))));

    // On the camera's row (the first), not on the second window's; the play marker away.
    QDateTime noon(kStart.date(), QTime(12, 0));
    notify(*fixture.view(), ZEL::NotifyPlayFromTime, &noon);
    const QImage marked = fixture.renderTimeline();
    const int x = fixture.timelineX(startMs);
    QCOMPARE(marked.pixelColor(x, kMotionBandY), kMotionMark);
    // In turn: 24 pixels down is the second window's row, 4 pixels up is above the band, and
    // 600000 ms is ten minutes after the hit, where nothing was found.
    QVERIFY(marked.pixelColor(x, kMotionBandY + 24) != kMotionMark);
    QVERIFY(marked.pixelColor(x, kMotionBandY - 4) != kMotionMark);
    QVERIFY(marked.pixelColor(fixture.timelineX(startMs + 600000), kMotionBandY) != kMotionMark);

    // The results stay until the window's next search, which clears them first.
    QCOMPARE(hits->rowCount(), 1);
    QDateTime back = kStart.addMSecs(500);
    // Noon lies outside the clip, so playback returns into it and window 0 must have a frame
    // before region mode is entered again.
    notify(*fixture.view(), ZEL::NotifyPlayFromTime, &back);
    QTRY_VERIFY(!fixture.grid()->wndFrame(0).isNull());
    fixture.tool()->action()->trigger();
    QCOMPARE(fixture.grid()->regionWnd(), 0);
    fixture.click(fixture.tool()->bar(), "motionStart");
    QCOMPARE(hits->rowCount(), 0);
    QVERIFY(fixture.renderTimeline().pixelColor(x, kMotionBandY) != kMotionMark);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.tool()->run(), 30000);
}

void TestMotionWindow::spanOfTheSearch_data()
{
    QTest::addColumn<bool>("wholeDay");
    QTest::addColumn<QTime>("from");
    QTest::addColumn<QTime>("to");
    QTest::addColumn<int>("expected");
    // No rectangle: the whole picture, where both squares move (2..4 s and 5..6 s).
    QTest::newRow("the searched day") << true << QTime() << QTime() << 2;
    // 1 s to 4 s takes in the first motion and ends before the second begins at 5 s.
    QTest::newRow("a span that holds the first") << false << QTime(8, 0, 1) << QTime(8, 0, 4) << 1;
    QTest::newRow("a span after both") << false << QTime(8, 0, 7) << QTime(8, 0, 8) << 0;
}

// The bar's span is what is searched: the whole searched day, or from..to on it.
void TestMotionWindow::spanOfTheSearch()
{
    QFETCH(bool, wholeDay);
    QFETCH(QTime, from);
    QFETCH(QTime, to);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    QVERIFY(RecordingsFolder::place(root, QStringLiteral("gate/2026-12-22/08-00-00.mp4"), m_clip));
    Fixture fixture(root, dir.filePath(QStringLiteral("index.txt")));
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    fixture.window->startPlayback(kStart.addMSecs(500));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.grid()->wndFrame(0).isNull(), 10000);
    fixture.tool()->action()->trigger();
    MotionSearchBar *bar = fixture.tool()->bar();
    auto *whole = bar->findChild<QCheckBox *>(QStringLiteral("motionWholeDay"));
    QVERIFY(whole && whole->isChecked());
    if (!wholeDay) {
        // Clicks near the left edge, where the box itself is: the middle of the widget may lie
        // beyond the label and toggle nothing.
        QTest::mouseClick(whole, Qt::LeftButton, Qt::NoModifier, QPoint(5, whole->height() / 2));
        QVERIFY(!whole->isChecked());
        bar->findChild<QTimeEdit *>(QStringLiteral("motionFrom"))->setTime(from);
        bar->findChild<QTimeEdit *>(QStringLiteral("motionTo"))->setTime(to);
    }
    fixture.click(bar, "motionStart");
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.tool()->run(), 30000);
    MotionPanel *panel = fixture.tool()->panel();
    QVERIFY2(panel->status().contains(QStringLiteral("done; hits: %1").arg(expected)), qPrintable(panel->status()));
    QCOMPARE(panel->hitsView()->rowCount(), expected);
}

void TestMotionWindow::escapeLeavesRegionMode()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    QVERIFY(RecordingsFolder::place(root, QStringLiteral("gate/2026-12-22/08-00-00.mp4"), m_clip));
    Fixture fixture(root, dir.filePath(QStringLiteral("index.txt")));
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    fixture.window->startPlayback(kStart.addMSecs(500));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.grid()->wndFrame(0).isNull(), 10000);
    fixture.tool()->action()->trigger();
    QCOMPARE(fixture.grid()->regionWnd(), 0);
    fixture.drag(fixture.onScreen(0, QPointF(20, 20)), fixture.onScreen(0, QPointF(100, 100)));
    QCOMPARE(fixture.grid()->regions().size(), 1);
    QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
    QCOMPARE(fixture.grid()->regionWnd(), -1);
    QVERIFY(fixture.grid()->regions().isEmpty());
    QVERIFY(!fixture.tool()->bar()->isVisible());
    // Out of the mode a drag draws nothing.
    fixture.drag(fixture.onScreen(0, QPointF(20, 20)), fixture.onScreen(0, QPointF(100, 100)));
    QVERIFY(fixture.grid()->regions().isEmpty());
}

// Cancel in the panel stops the search: its thread ends and the run goes, no hit comes after.
void TestMotionWindow::cancelLeavesNoWorker()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("site"));
    // Twelve clips at 10 s steps, from 08-00-00 to 08-01-50, give the search enough work to be
    // still running when it is cancelled.
    for (int i = 0; i < 12; ++i) {
        const QString name = kStart.addSecs(10 * i).toString(QStringLiteral("HH-mm-ss"));
        QVERIFY(RecordingsFolder::place(root, QStringLiteral("gate/2026-12-22/%1.mp4").arg(name), m_clip));
    }
    Fixture fixture(root, dir.filePath(QStringLiteral("index.txt")));
    QVERIFY(QTest::qWaitForWindowExposed(fixture.window.get()));
    fixture.window->startPlayback(kStart.addMSecs(500));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.grid()->wndFrame(0).isNull(), 10000);
    fixture.tool()->action()->trigger();
    fixture.click(fixture.tool()->bar(), "motionStart");
    // QPointer turns null when the run is deleted. The tool lets go of the run at once on cancel,
    // but the object may live on until its thread has ended, hence two separate checks below.
    QPointer<MotionSearchRun> run = fixture.tool()->run();
    QVERIFY(run);
    QVERIFY(run->isRunning());
    MotionPanel *panel = fixture.tool()->panel();
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    QVERIFY(!fixture.tool()->run());
    QVERIFY2(panel->status().contains(QStringLiteral("cancelled")), qPrintable(panel->status()));
    // Counted after the cancel and compared again once the run is gone, so a hit delivered in
    // between would show.
    const int rows = panel->hitsView()->rowCount();
    QTRY_VERIFY_WITH_TIMEOUT(!run, 10000);
    QVERIFY(fixture.tool()->findChildren<MotionSearchRun *>().isEmpty());
    QCOMPARE(panel->hitsView()->rowCount(), rows);
    // Two hits in each of twelve clips would make 24, so fewer than 12 shows that the search was
    // cut short.
    QVERIFY(rows < 12);
}

// Widgets are built in this process, so a full QApplication is needed.
QTEST_MAIN(TestMotionWindow)
#include "tst_motionwindow.moc"
