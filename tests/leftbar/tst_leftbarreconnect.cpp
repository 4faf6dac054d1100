#include "leftbarfixture.h"

#include "cclient.h"
#include "ctreenodeinfo.h"
#include "devicereconnector.h"
#include "playview.h"
#include "sitetree.h"
#include "videomodel.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>
#include <set>

namespace {

// Two NVRs of the sample site, the second of which failed; started again, it has its cameras.
std::unique_ptr<CTreeNodeInfo> siteTree(bool secondAnswers)
{
    auto root = std::make_unique<CTreeNodeInfo>(CTreeNodeInfo::RootNode);
    CTreeNodeInfo *first = root->addDevice(QStringLiteral("NVR 1"));
    CTreeNodeInfo *second = root->addDevice(secondAnswers ? QStringLiteral("NVR 2") : QStringLiteral("NVR 2 (login refused)"));
    for (const __tagVxChannelParam &channel : SiteTree::sampleChannels()) {
        if (channel.deviceName == QStringLiteral("NVR 1"))
            first->addChannel(channel);
        else if (secondAnswers)
            second->addChannel(channel);
    }
    return root;
}

// Offers the devices of failed rows; starting one gives the tree in which it answered.
class FakeReconnector : public QObject, public DeviceReconnector
{
    Q_OBJECT

public:
    explicit FakeReconnector(CClient *client)
        : client(client)
    {
    }
    bool canReconnect(int device) const override { return failed.count(device) > 0; }
    bool reconnect(int device) override
    {
        failed.erase(device);
        emit reconnectAsked(device);
        client->setDeviceTree(siteTree(true));
        return true;
    }

    std::set<int> failed;

signals:
    void reconnectAsked(int device);

private:
    CClient *client;
};

} // namespace

// The camera tree's "Connect again": offered by the tree model by name, for the devices the
// host can start again, and absent where the model offers nothing.
class TestLeftBarReconnect : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void menuOnlyForFailedDevices_data();
    void menuOnlyForFailedDevices();
    void connectAgainShowsTheCameras();
    void withoutTheHookNoMenu();

private:
    // The menu shown after a context menu event on the row; null where none is shown.
    QMenu *contextMenuOn(const QModelIndex &index);

    std::unique_ptr<CClient> client;
    std::unique_ptr<PlayView> playView;
    std::unique_ptr<NvrLeftBar> bar;
    std::unique_ptr<FakeReconnector> reconnector;
};

void TestLeftBarReconnect::init()
{
    client = std::make_unique<CClient>();
    client->setDeviceTree(siteTree(false));
    playView = std::make_unique<PlayView>();
    bar = std::make_unique<NvrLeftBar>(nullptr);
    bar->init(ZEL::TabPlayback, ZEL::StateShown, playView.get());
    bar->resize(275, 900);
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
}

void TestLeftBarReconnect::cleanup()
{
    for (QMenu *menu : bar->findChildren<QMenu *>())
        menu->hide();
    reconnector.reset();
    bar.reset();
    playView.reset();
    client.reset();
}

QMenu *TestLeftBarReconnect::contextMenuOn(const QModelIndex &index)
{
    QTreeView *tree = LeftBarParts(bar.get()).tree();
    const QPoint pos = tree->visualRect(index).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(tree->viewport(), &event);
    for (QMenu *menu : tree->findChildren<QMenu *>()) {
        if (menu->isVisible())
            return menu;
    }
    return nullptr;
}

void TestLeftBarReconnect::menuOnlyForFailedDevices_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("camera"); // -1: the device's own row
    QTest::addColumn<bool>("offered");
    QTest::newRow("failed NVR") << true << 1 << -1 << true;
    QTest::newRow("NVR that answered") << true << 0 << -1 << false;
    QTest::newRow("camera of an NVR that answered") << true << 0 << 2 << false;
    QTest::newRow("failed NVR, no reconnector installed") << false << 1 << -1 << false;
}

void TestLeftBarReconnect::menuOnlyForFailedDevices()
{
    QFETCH(bool, installed);
    QFETCH(int, device);
    QFETCH(int, camera);
    QFETCH(bool, offered);
    reconnector = std::make_unique<FakeReconnector>(client.get());
    reconnector->failed = {1};
    if (installed)
        DeviceReconnector::install(reconnector.get());
    QSignalSpy asked(reconnector.get(), SIGNAL(reconnectAsked(int)));
    QAbstractItemModel *model = zelVideoModel();
    const QModelIndex deviceIndex = model->index(device, 0);
    QMenu *menu = contextMenuOn(camera < 0 ? deviceIndex : model->index(camera, 0, deviceIndex));
    QCOMPARE(menu != nullptr, offered);
    if (menu) {
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Connect again"));
    }
    QCOMPARE(asked.count(), 0);
}

void TestLeftBarReconnect::connectAgainShowsTheCameras()
{
    reconnector = std::make_unique<FakeReconnector>(client.get());
    reconnector->failed = {1};
    DeviceReconnector::install(reconnector.get());
    QSignalSpy asked(reconnector.get(), SIGNAL(reconnectAsked(int)));
    QAbstractItemModel *model = zelVideoModel();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(model, SIGNAL(modelReset()));
    QCOMPARE(model->rowCount(model->index(1, 0)), 0);

    QMenu *menu = contextMenuOn(model->index(1, 0));
    QVERIFY(menu);
    QAction *action = menu->actions().first();
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toInt(), 1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("NVR 2"));
    QCOMPARE(model->rowCount(model->index(1, 0)), 8);
    // The new cameras can be seen and found by a search text.
    LeftBarParts parts(bar.get());
    QVERIFY(parts.tree()->isExpanded(model->index(1, 0)));
    QCOMPARE(parts.list()->model()->rowCount(), 16);
    // Answered, it offers the menu no more.
    QVERIFY(!contextMenuOn(model->index(1, 0)));
}

void TestLeftBarReconnect::withoutTheHookNoMenu()
{
    reconnector = std::make_unique<FakeReconnector>(client.get());
    reconnector->failed = {0, 1};
    DeviceReconnector::install(reconnector.get());
    // A client whose tree model offers no reconnect.
    QStandardItemModel plain;
    plain.appendRow(new QStandardItem(QStringLiteral("NVR 1")));
    plain.appendRow(new QStandardItem(QStringLiteral("NVR 2 (login refused)")));
    QTreeView *tree = LeftBarParts(bar.get()).tree();
    tree->setModel(&plain);
    QSignalSpy asked(reconnector.get(), SIGNAL(reconnectAsked(int)));
    QVERIFY(!contextMenuOn(plain.index(1, 0)));
    QVERIFY(!contextMenuOn(plain.index(0, 0)));
    QCOMPARE(asked.count(), 0);
    tree->setModel(zelVideoModel());
}

QTEST_MAIN(TestLeftBarReconnect)
#include "tst_leftbarreconnect.moc"
