#include "videolistmodel.h"

#include "ctreenodeinfo.h"
#include "devicetreemodel.h"

#include <QMimeData>

VideoListModel::VideoListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void VideoListModel::reSetDeviceTreeNode(CTreeNodeInfo *node)
{
    beginResetModel();
    m_channels = node ? node->channels() : std::vector<__tagVxChannelParam>();
    applyFilter();
    endResetModel();
}

void VideoListModel::setFilter(const QString &text)
{
    beginResetModel();
    m_filter = text;
    applyFilter();
    endResetModel();
}

void VideoListModel::applyFilter()
{
    m_shown.clear();
    for (const __tagVxChannelParam &channel : m_channels) {
        if (channel.name.contains(m_filter, Qt::CaseInsensitive)
            || channel.deviceName.contains(m_filter, Qt::CaseInsensitive))
            m_shown.push_back(channel);
    }
}

int VideoListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant VideoListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const __tagVxChannelParam &channel = m_shown[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return channel.name;
    case Qt::ToolTipRole:
        return channel.deviceName.isEmpty() ? channel.name
                                            : channel.deviceName + QStringLiteral(" / ") + channel.name;
    case Qt::DecorationRole:
        return DeviceTreeModel::nodePicture(CTreeNodeInfo::ChannelNode);
    case DeviceTreeModel::ChannelKeyRole:
        return channel.key;
    case DeviceTreeModel::NodeKindRole:
        return int(CTreeNodeInfo::ChannelNode);
    case DeviceTreeModel::DeviceNameRole:
        return channel.deviceName;
    default:
        return QVariant();
    }
}

Qt::ItemFlags VideoListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList VideoListModel::mimeTypes() const
{
    return QStringList{DeviceTreeModel::channelKeyMimeType()};
}

QMimeData *VideoListModel::mimeData(const QModelIndexList &indexes) const
{
    QByteArrayList keys;
    for (const QModelIndex &index : indexes) {
        if (!index.isValid() || index.model() != this || index.row() >= rowCount())
            continue;
        const QByteArray &key = m_shown[size_t(index.row())].key;
        if (!keys.contains(key))
            keys.append(key);
    }
    return DeviceTreeModel::createChannelMimeData(keys);
}

Qt::DropActions VideoListModel::supportedDragActions() const
{
    return Qt::CopyAction;
}
