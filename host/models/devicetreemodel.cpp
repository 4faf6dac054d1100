#include "devicetreemodel.h"

#include "cclient.h"
#include "ctreenodeinfo.h"
#include "devicereconnector.h"
#include "skinmgr.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QSize>

QVariant DeviceTreeModel::nodePicture(CTreeNodeInfo::Kind kind)
{
    if (kind == CTreeNodeInfo::RootNode)
        return QVariant();
    const QPixmap picture = zelSkinMgr()->getPixmap(
        QStringLiteral("Common"),
        kind == CTreeNodeInfo::DeviceNode ? QStringLiteral("device.png") : QStringLiteral("camera.png"),
        QSize(), -1, -1);
    return picture.isNull() ? QVariant() : QVariant(picture);
}

DeviceTreeModel::DeviceTreeModel(QObject *parent)
    : VideoModel(parent)
{
    if (CClient *client = CClient::GetInstence())
        m_root = client->GetDeviceTree();
    DeviceTreeObserver::add(this);
}

DeviceTreeModel::~DeviceTreeModel() = default;

void DeviceTreeModel::deviceTreeAboutToChange()
{
    beginResetModel();
    m_root = nullptr;
}

void DeviceTreeModel::deviceTreeChanged()
{
    CClient *client = CClient::GetInstence();
    m_root = client ? client->GetDeviceTree() : nullptr;
    endResetModel();
}

CTreeNodeInfo *DeviceTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<CTreeNodeInfo *>(index.internalPointer()) : m_root;
}

int DeviceTreeModel::deviceRowOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || !m_root)
        return -1;
    const CTreeNodeInfo *node = nodeOf(index);
    return node->kind() == CTreeNodeInfo::DeviceNode && node->parent() == m_root ? index.row() : -1;
}

bool DeviceTreeModel::canReconnect(const QModelIndex &index) const
{
    const DeviceReconnector *reconnector = DeviceReconnector::installed();
    const int row = deviceRowOf(index);
    return reconnector && row >= 0 && reconnector->canReconnect(row);
}

bool DeviceTreeModel::reconnect(const QModelIndex &index)
{
    DeviceReconnector *reconnector = DeviceReconnector::installed();
    const int row = deviceRowOf(index);
    return reconnector && row >= 0 && reconnector->canReconnect(row) && reconnector->reconnect(row);
}

QModelIndex DeviceTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    const CTreeNodeInfo *parentNode = nodeOf(parent);
    CTreeNodeInfo *node = parentNode ? parentNode->child(row) : nullptr;
    return node ? createIndex(row, 0, node) : QModelIndex();
}

QModelIndex DeviceTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    CTreeNodeInfo *up = nodeOf(child)->parent();
    if (!up || up == m_root)
        return QModelIndex();
    return createIndex(up->row(), 0, up);
}

int DeviceTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const CTreeNodeInfo *node = nodeOf(parent);
    return node ? node->childCount() : 0;
}

int DeviceTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant DeviceTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const CTreeNodeInfo *node = nodeOf(index);
    const bool isChannel = node->kind() == CTreeNodeInfo::ChannelNode;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return node->name();
    case Qt::DecorationRole:
        return nodePicture(node->kind());
    case ChannelKeyRole:
        return isChannel ? QVariant(node->channel().key) : QVariant();
    case NodeKindRole:
        return int(node->kind());
    case DeviceNameRole:
        return isChannel ? node->channel().deviceName : node->name();
    default:
        return QVariant();
    }
}

Qt::ItemFlags DeviceTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A device drags all its cameras.
    if (nodeOf(index)->kind() != CTreeNodeInfo::RootNode)
        result |= Qt::ItemIsDragEnabled;
    return result;
}

QStringList DeviceTreeModel::mimeTypes() const
{
    return QStringList{channelKeyMimeType()};
}

QMimeData *DeviceTreeModel::mimeData(const QModelIndexList &indexes) const
{
    QByteArrayList keys;
    for (const QModelIndex &index : indexes) {
        const CTreeNodeInfo *node = index.isValid() && index.model() == this ? nodeOf(index) : nullptr;
        if (!node || node->kind() == CTreeNodeInfo::RootNode)
            continue;
        for (const __tagVxChannelParam &channel : node->channels()) {
            if (!keys.contains(channel.key))
                keys.append(channel.key);
        }
    }
    return createChannelMimeData(keys);
}

Qt::DropActions DeviceTreeModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

QString DeviceTreeModel::channelKeyMimeType()
{
    return QStringLiteral("application/x-zel-channel-key");
}

QMimeData *DeviceTreeModel::createChannelMimeData(const QByteArrayList &keys)
{
    if (keys.isEmpty())
        return nullptr;
    auto *mime = new QMimeData;
    mime->setData(channelKeyMimeType(), keys.join('\n'));
    return mime;
}

QByteArrayList DeviceTreeModel::channelKeys(const QMimeData *mime)
{
    QByteArrayList keys;
    if (!mime)
        return keys;
    const QByteArrayList lines = mime->data(channelKeyMimeType()).split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray key = line.trimmed();
        if (!key.isEmpty())
            keys.append(key);
    }
    return keys;
}

VideoModel *zelVideoModel()
{
    // Parented to the application so it goes before the toolkit does.
    static QPointer<DeviceTreeModel> instance;
    if (!instance)
        instance = new DeviceTreeModel(QCoreApplication::instance());
    return instance;
}
