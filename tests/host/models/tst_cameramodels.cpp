#include "cclient.h"
#include "ctreenodeinfo.h"
#include "devicetreemodel.h"
#include "sitetree.h"
#include "skinmgr.h"
#include "skinstore.h"
#include "videolistmodel.h"
#include "videomodel.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestCameraModels : public QObject
{
    Q_OBJECT

private slots:
    void sampleSite();
    void treeFollowsClient();
    void treeRolesAndDrag();
    void listFilter_data();
    void listFilter();
    void listKeepsCopies();
    void listDragData();
    void mimeKeysParsing();
};

void TestCameraModels::sampleSite()
{
    CClient client;
    QCOMPARE(CClient::GetInstence(), &client);
    QCOMPARE(client.GetDeviceTree()->childCount(), 0);
    SiteTree::loadSample(client);

    CTreeNodeInfo *root = client.GetDeviceTree();
    QCOMPARE(root->kind(), CTreeNodeInfo::RootNode);
    QCOMPARE(root->childCount(), 2);
    QSet<QByteArray> keys;
    for (int d = 0; d < 2; ++d) {
        CTreeNodeInfo *device = root->child(d);
        QCOMPARE(device->kind(), CTreeNodeInfo::DeviceNode);
        QCOMPARE(device->name(), QStringLiteral("NVR %1").arg(d + 1));
        QCOMPARE(device->childCount(), 8);
        QCOMPARE(device->parent(), root);
        for (int c = 0; c < 8; ++c) {
            CTreeNodeInfo *channel = device->child(c);
            QCOMPARE(channel->kind(), CTreeNodeInfo::ChannelNode);
            QCOMPARE(channel->row(), c);
            QCOMPARE(channel->channel().channelNo, c + 1);
            QCOMPARE(channel->channel().deviceName, device->name());
            QCOMPARE(channel->name(), channel->channel().name);
            keys.insert(channel->channel().key);
        }
    }
    QCOMPARE(keys.size(), 16);
    QVERIFY(keys.contains("nvr1/ch01"));
    QVERIFY(keys.contains("nvr2/ch08"));
    QCOMPARE(SiteTree::channels(client).size(), size_t(16));
    QCOMPARE(root->findChannel("nvr2/ch03")->channel().channelNo, 3);
    QVERIFY(!root->findChannel("nvr3/ch01"));

    // A second client does not take the place of the first.
    CClient other;
    QCOMPARE(CClient::GetInstence(), &client);
}

void TestCameraModels::treeFollowsClient()
{
    QVERIFY(!CClient::GetInstence());
    DeviceTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);

    QSignalSpy resets(&model, SIGNAL(modelReset()));
    {
        auto client = std::make_unique<CClient>();
        SiteTree::loadSample(*client);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.rowCount(model.index(1, 0)), 8);

        // Replacing the tree resets the model before the old nodes go.
        std::vector<__tagVxChannelParam> channels = SiteTree::sampleChannels();
        channels.resize(3);
        SiteTree::setChannels(*client, channels);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowCount(model.index(0, 0)), 3);

        // A client that is not the instance is not shown.
        CClient other;
        SiteTree::loadSample(other);
        QCOMPARE(model.rowCount(), 1);
    }
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(resets.count() >= 4);

    // A model created after the client starts on its tree.
    CClient client;
    SiteTree::loadSample(client);
    DeviceTreeModel late;
    QAbstractItemModelTester lateTester(&late, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(late.rowCount(), 2);
}

void TestCameraModels::treeRolesAndDrag()
{
    CClient client;
    SiteTree::loadSample(client);
    DeviceTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    const QModelIndex device = model.index(1, 0);
    const QModelIndex channel = model.index(2, 0, device);
    QCOMPARE(model.columnCount(), 1);
    QCOMPARE(model.index(0, 1), QModelIndex());
    QCOMPARE(model.index(2, 0), QModelIndex());
    QCOMPARE(channel.parent(), device);
    QCOMPARE(device.parent(), QModelIndex());
    QCOMPARE(device.data().toString(), QStringLiteral("NVR 2"));
    QCOMPARE(channel.data().toString(), QStringLiteral("Office 2F"));
    QCOMPARE(channel.data(DeviceTreeModel::ChannelKeyRole).toByteArray(), QByteArray("nvr2/ch03"));
    QVERIFY(!device.data(DeviceTreeModel::ChannelKeyRole).isValid());
    QCOMPARE(channel.data(DeviceTreeModel::DeviceNameRole).toString(), QStringLiteral("NVR 2"));
    // Pictures from the built-in skin; a skin without them gives no decoration, not a null one.
    QVERIFY(!channel.data(Qt::DecorationRole).value<QPixmap>().isNull());
    QVERIFY(!device.data(Qt::DecorationRole).value<QPixmap>().isNull());
    QTemporaryDir emptySkin;
    SkinStore::instance()->setSkinRoot(emptySkin.path());
    QVERIFY(!channel.data(Qt::DecorationRole).isValid());
    SkinStore::instance()->setSkinRoot(QString());

    QVERIFY(model.flags(channel) & Qt::ItemIsDragEnabled);
    QVERIFY(model.flags(device) & Qt::ItemIsDragEnabled);
    QVERIFY(!(model.flags(channel) & Qt::ItemIsEditable));
    QCOMPARE(model.mimeTypes(), QStringList{QStringLiteral("application/x-zel-channel-key")});
    QCOMPARE(model.supportedDragActions(), Qt::CopyAction);

    const QModelIndex first = model.index(0, 0, model.index(0, 0));
    std::unique_ptr<QMimeData> mime(model.mimeData({channel, device, first, channel}));
    QVERIFY(mime);
    // A device carries its cameras, each camera once.
    QCOMPARE(mime->data(QStringLiteral("application/x-zel-channel-key")),
             QByteArray("nvr2/ch03\nnvr2/ch01\nnvr2/ch02\nnvr2/ch04\nnvr2/ch05\nnvr2/ch06\nnvr2/ch07\nnvr2/ch08\n"
                        "nvr1/ch01"));
    mime.reset(model.mimeData({device}));
    QCOMPARE(DeviceTreeModel::channelKeys(mime.get()).size(), 8);
    QVERIFY(!model.mimeData({}));
}

void TestCameraModels::listFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("empty keeps all") << QString() << QStringList();
    QTest::newRow("name, any case") << QStringLiteral("PARKING")
                                    << QStringList{QStringLiteral("Parking North"),
                                                   QStringLiteral("Parking South")};
    QTest::newRow("inside a name") << QStringLiteral("idor")
                                   << QStringList{QStringLiteral("Corridor 1F"),
                                                  QStringLiteral("Corridor 2F")};
    QTest::newRow("device name") << QStringLiteral("nvr 2")
                                 << QStringList{QStringLiteral("Warehouse A"), QStringLiteral("Warehouse B"),
                                                QStringLiteral("Office 2F"), QStringLiteral("Corridor 2F"),
                                                QStringLiteral("Server Room"), QStringLiteral("Canteen"),
                                                QStringLiteral("Roof East"), QStringLiteral("Roof West")};
    QTest::newRow("no match") << QStringLiteral("garden") << QStringList();
}

void TestCameraModels::listFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, names);

    CClient client;
    SiteTree::loadSample(client);
    VideoListModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    model.reSetDeviceTreeNode(client.GetDeviceTree());
    QCOMPARE(model.rowCount(), 16);

    QSignalSpy resets(&model, SIGNAL(modelReset()));
    model.setFilter(filter);
    QCOMPARE(resets.count(), 1);
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.index(row).data().toString();
    if (filter.isEmpty())
        QCOMPARE(shown.size(), 16);
    else
        QCOMPARE(shown, names);

    model.setFilter(QString());
    QCOMPARE(model.rowCount(), 16);
}

void TestCameraModels::listKeepsCopies()
{
    VideoListModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    {
        CClient client;
        SiteTree::loadSample(client);
        model.setFilter(QStringLiteral("lobby"));
        model.reSetDeviceTreeNode(client.GetDeviceTree()->child(0));
        QCOMPARE(model.rowCount(), 1);
    }
    // The tree is gone; the list still reads its own copies.
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("Lobby"));
    QCOMPARE(model.index(0).data(DeviceTreeModel::ChannelKeyRole).toByteArray(), QByteArray("nvr1/ch02"));
    model.reSetDeviceTreeNode(nullptr);
    QCOMPARE(model.rowCount(), 0);
}

void TestCameraModels::listDragData()
{
    CClient client;
    SiteTree::loadSample(client);
    VideoListModel model(nullptr);
    model.reSetDeviceTreeNode(client.GetDeviceTree());
    model.setFilter(QStringLiteral("roof"));
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.flags(model.index(0)) & Qt::ItemIsDragEnabled);
    QCOMPARE(model.mimeTypes(), QStringList{QStringLiteral("application/x-zel-channel-key")});
    std::unique_ptr<QMimeData> mime(model.mimeData({model.index(1), model.index(0)}));
    QVERIFY(mime);
    QCOMPARE(mime->data(QStringLiteral("application/x-zel-channel-key")),
             QByteArray("nvr2/ch08\nnvr2/ch07"));
    QVERIFY(!model.mimeData({}));
}

void TestCameraModels::mimeKeysParsing()
{
    QMimeData mime;
    QVERIFY(DeviceTreeModel::channelKeys(&mime).isEmpty());
    mime.setData(DeviceTreeModel::channelKeyMimeType(), "nvr1/ch01\r\n\n nvr1/ch02 \n");
    QCOMPARE(DeviceTreeModel::channelKeys(&mime), (QByteArrayList{"nvr1/ch01", "nvr1/ch02"}));
    QVERIFY(DeviceTreeModel::channelKeys(nullptr).isEmpty());
}

QTEST_MAIN(TestCameraModels)
#include "tst_cameramodels.moc"
