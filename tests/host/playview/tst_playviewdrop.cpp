#include "cclient.h"
#include "devicetreemodel.h"
#include "playview.h"
#include "sitetree.h"
#include "videomodel.h"

#include <QDropEvent>
#include <QMimeData>
#include <QtTest>

#include <memory>

namespace {

const VideoWndInfo *infoOf(PlayView &view, int index)
{
    return static_cast<const VideoWndInfo *>(view.getVideoWndInfo(index));
}

QByteArray keyOf(PlayView &view, int index)
{
    const VideoWndInfo *info = infoOf(view, index);
    return info && info->channelKey ? QByteArray(info->channelKey) : QByteArray();
}

// Runs enter, move and drop at pos as a drag would; true if the drop was accepted.
bool dropAt(PlayView &view, const QPoint &pos, QMimeData *mime, bool *entered = nullptr)
{
    QDragEnterEvent enter(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    if (entered)
        *entered = enter.isAccepted();
    QDropEvent drop(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &drop);
    return drop.isAccepted();
}

} // namespace

class TestPlayViewDrop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void dropOpensInTargetWindow_data();
    void dropOpensInTargetWindow();
    void severalCamerasFillFollowingWindows();
    void foreignDataIgnored();
    void droppedDeviceFillsWindows();
};

void TestPlayViewDrop::init()
{
    QVERIFY(!CClient::GetInstence());
}

void TestPlayViewDrop::dropOpensInTargetWindow_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("wnd");
    // 400 x 300 in 2 x 2: windows of 200 x 150.
    QTest::newRow("top left") << QPoint(50, 50) << 0;
    QTest::newRow("top right") << QPoint(350, 20) << 1;
    QTest::newRow("bottom left") << QPoint(10, 290) << 2;
    QTest::newRow("bottom right") << QPoint(250, 200) << 3;
}

void TestPlayViewDrop::dropOpensInTargetWindow()
{
    QFETCH(QPoint, pos);
    QFETCH(int, wnd);
    CClient client;
    SiteTree::loadSample(client);
    PlayView view;
    view.setFrameStyle(QFrame::NoFrame);
    view.resize(400, 300);
    QVERIFY(view.acceptDrops());

    QMimeData mime;
    mime.setData(QStringLiteral("application/x-zel-channel-key"), "nvr2/ch05");
    bool entered = false;
    QVERIFY(dropAt(view, pos, &mime, &entered));
    QVERIFY(entered);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(keyOf(view, i), i == wnd ? QByteArray("nvr2/ch05") : QByteArray());
    QCOMPARE(view.getSelectedWndIndex(), 0);
}

void TestPlayViewDrop::severalCamerasFillFollowingWindows()
{
    PlayView view;
    view.setFrameStyle(QFrame::NoFrame);
    view.resize(400, 300);
    QMimeData mime;
    mime.setData(DeviceTreeModel::channelKeyMimeType(), "nvr1/ch01\nnvr1/ch02\nnvr1/ch03");
    QVERIFY(dropAt(view, QPoint(250, 200), &mime));
    // Dropped on the last window of four: only the first key fits.
    QCOMPARE(keyOf(view, 3), QByteArray("nvr1/ch01"));
    QCOMPARE(keyOf(view, 0), QByteArray());

    QVERIFY(dropAt(view, QPoint(250, 20), &mime));
    QCOMPARE(keyOf(view, 1), QByteArray("nvr1/ch01"));
    QCOMPARE(keyOf(view, 2), QByteArray("nvr1/ch02"));
    QCOMPARE(keyOf(view, 3), QByteArray("nvr1/ch03"));
}

void TestPlayViewDrop::foreignDataIgnored()
{
    PlayView view;
    view.setFrameStyle(QFrame::NoFrame);
    view.resize(400, 300);
    QMimeData text;
    text.setText(QStringLiteral("nvr1/ch01"));
    bool entered = true;
    QVERIFY(!dropAt(view, QPoint(50, 50), &text, &entered));
    QVERIFY(!entered);
    QMimeData empty;
    empty.setData(DeviceTreeModel::channelKeyMimeType(), "\n");
    QVERIFY(!dropAt(view, QPoint(50, 50), &empty));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(keyOf(view, i), QByteArray());
}

// A device dragged from the camera tree fills the windows from the one it lands on with
// its cameras, named as the tree names them.
void TestPlayViewDrop::droppedDeviceFillsWindows()
{
    CClient client;
    SiteTree::loadSample(client);
    DeviceTreeModel model;
    PlayView view;
    view.setFrameStyle(QFrame::NoFrame);
    view.resize(400, 300);
    std::unique_ptr<QMimeData> mime(model.mimeData({model.index(1, 0)}));
    QVERIFY(mime);
    QVERIFY(dropAt(view, QPoint(250, 20), mime.get()));
    QCOMPARE(keyOf(view, 0), QByteArray());
    QCOMPARE(keyOf(view, 1), QByteArray("nvr2/ch01"));
    QCOMPARE(keyOf(view, 2), QByteArray("nvr2/ch02"));
    QCOMPARE(keyOf(view, 3), QByteArray("nvr2/ch03"));
}

QTEST_MAIN(TestPlayViewDrop)
#include "tst_playviewdrop.moc"
