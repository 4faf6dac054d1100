#include "foldersource.h"
#include "gststartup.h"
#include "playgrid.h"
#include "playview.h"
#include "recordingsfolder.h"
#include "shownframe.h"
#include "sourcerecordmgr.h"
#include "testclip.h"
#include "videoplayer.h"
#include "wndzoom.h"

#include <QTemporaryDir>
#include <QtTest>

// A window's digital zoom: the wheel about the pointer, a drag pans, a double-click goes back.
class TestWndZoom : public QObject
{
    Q_OBJECT

private slots:
    void pointUnderThePointerStays_data();
    void pointUnderThePointerStays();
    void staysInsideTheFrame();
    void wheelDragAndDoubleClick();
};

void TestWndZoom::pointUnderThePointerStays_data()
{
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QList<double>>("steps");
    QTest::newRow("centre, one notch") << QPointF(200, 150) << QList<double>{1};
    QTest::newRow("off centre, in and out") << QPointF(260, 120) << QList<double>{2, 1, -1};
    QTest::newRow("near a corner, to the most") << QPointF(110, 60) << QList<double>{3, 3, 3};
    QTest::newRow("half notches of a fine wheel") << QPointF(300, 200) << QList<double>{0.5, 0.5, 0.25};
}

void TestWndZoom::pointUnderThePointerStays()
{
    QFETCH(QPointF, pos);
    QFETCH(QList<double>, steps);
    const QRectF picture(100, 50, 320, 180);
    WndZoom zoom;
    // A point away from the frame's edges, so that no clamping is needed.
    zoom.zoomAt(picture, QPointF(260, 140), 2);
    for (double step : steps) {
        const QPointF before = zoom.framePointAt(picture, pos);
        zoom.zoomAt(picture, pos, step);
        const QPointF after = zoom.framePointAt(picture, pos);
        QVERIFY2(qAbs(before.x() - after.x()) < 1e-9 && qAbs(before.y() - after.y()) < 1e-9,
                 qPrintable(QStringLiteral("%1,%2 -> %3,%4").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
    }
    QVERIFY(zoom.factor() <= WndZoom::kMaxFactor);
}

void TestWndZoom::staysInsideTheFrame()
{
    const QRectF picture(0, 0, 320, 180);
    WndZoom zoom;
    zoom.zoomAt(picture, QPointF(5, 5), 40);
    QCOMPARE(zoom.factor(), WndZoom::kMaxFactor);
    zoom.pan(picture, QPointF(10000, 10000));
    QCOMPARE(zoom.sourceRect(QSize(320, 180)), QRectF(0, 0, 40, 22.5));
    zoom.zoomAt(picture, QPointF(5, 5), -40);
    QVERIFY(!zoom.isActive());
    QCOMPARE(zoom.sourceRect(QSize(320, 180)), QRectF(0, 0, 320, 180));
}

// Frame 8 shows its bit 3 as the one white stripe of eight, between black ones: zoomed eight
// times about it, that stripe fills the picture.
void TestWndZoom::wheelDragAndDoubleClick()
{
    QString error;
    QVERIFY2(GstStartup::ensure(&error), qPrintable(error));
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    QCOMPARE(TestClip::write(clip, 20, 320, 180), QString());
    const QString root = dir.filePath(QStringLiteral("site"));
    QVERIFY(RecordingsFolder::place(root, QStringLiteral("cam/2026-12-22/08-00-00.mp4"), clip));
    FolderSource::Options options;
    options.indexPath = dir.filePath(QStringLiteral("index.txt"));
    auto source = std::make_shared<FolderSource>(QStringList{root}, options);
    source->index();
    std::vector<__tagVxChannelParam> channels = source->channels();
    QCOMPARE(channels.size(), size_t(1));

    PlayView view;
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    SourceRecordMgr *mgr = SourceRecordMgr::of(&view);
    mgr->setRecordSource(source);
    std::vector<__tagVxChannelParam *> pointers{&channels[0]};
    mgr->setChannelPtrVector(&pointers);
    const QDateTime day = QDate(2026, 12, 22).startOfDay();
    QVERIFY(mgr->searchNvrRecord(&day, VxRecordAll));
    QVERIFY(mgr->waitForSearch());
    PlayGrid *grid = PlayGrid::of(&view);
    QVERIFY(grid->openChannel(0, channels[0].key));
    QDateTime at = QDateTime(QDate(2026, 12, 22), QTime(8, 0)).addMSecs(8 * TestClip::kFrameMs);
    ZEL::_NOTIFY_PARAM play{ZEL::NotifyPlayFromTime, &at};
    view.setNotify(&play);
    qint32 pause = ZEL::PlayPause;
    ZEL::_NOTIFY_PARAM command{ZEL::NotifyPlayCommand, &pause};
    view.setNotify(&command);
    QTRY_VERIFY_WITH_TIMEOUT(grid->wndVideo(0) && grid->wndVideo(0)->isSettled() && ShownFrame::of(view, 0) == 8, 10000);

    const QRect picture = ShownFrame::pictureRect(view, 0);
    const int low = picture.top() + picture.height() * 3 / 4;
    const QPoint left(picture.left() + picture.width() / 8, low), middle(picture.center().x(), low),
        right(picture.left() + picture.width() * 7 / 8, low);
    // At 3/7 of the width the white stripe (3/8 to 4/8) is what eight times closer shows.
    const QPoint onWhite(picture.left() + picture.width() * 3 / 7, picture.center().y());
    auto grayAt = [&view](const QPoint &p) { return qGray(view.grab().toImage().pixel(p)); };
    QVERIFY(grayAt(left) < 60 && grayAt(right) < 60);

    for (int i = 0; i < 10; ++i) {
        QWheelEvent wheel(onWhite, view.mapToGlobal(onWhite), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &wheel);
    }
    QCOMPARE(grid->wndZoom(0).factor(), WndZoom::kMaxFactor);
    QVERIFY(grayAt(left) > 200 && grayAt(middle) > 200 && grayAt(right) > 200);
    // Zooming leaves the layout as it was.
    QCOMPARE(grid->layoutType(), VxViewLayout2x2);

    // Dragged right by half the picture: the black stripe before shows on the left half.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, middle);
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(picture.width() / 2, 0)),
                     QPointF(view.mapToGlobal(middle + QPoint(picture.width() / 2, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, middle + QPoint(picture.width() / 2, 0));
    QVERIFY(grayAt(left) < 60);
    QVERIFY(grayAt(right) > 200);

    // A double-click brings the whole frame back and keeps the layout.
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, middle);
    QVERIFY(!grid->wndZoom(0).isActive());
    QCOMPARE(grid->layoutType(), VxViewLayout2x2);
    QVERIFY(grayAt(left) < 60 && grayAt(right) < 60);
    QCOMPARE(ShownFrame::of(view, 0), 8);
}

QTEST_MAIN(TestWndZoom)
#include "tst_wndzoom.moc"
