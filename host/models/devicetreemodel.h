#pragma once

#include "ctreenodeinfo.h"
#include "devicetreeobserver.h"
#include "videomodel.h"

#include <QByteArrayList>

class QMimeData;

// The camera tree model that zelVideoModel() hands out: devices with their channels, one
// column. It follows the client's device tree and resets whenever the client replaces it.
class DeviceTreeModel : public VideoModel, public DeviceTreeObserver
{
    Q_OBJECT

public:
    enum Role {
        ChannelKeyRole = Qt::UserRole + 1, // QByteArray; channels only
        NodeKindRole,                      // CTreeNodeInfo::Kind
        DeviceNameRole                     // QString
    };

    explicit DeviceTreeModel(QObject *parent = nullptr);
    ~DeviceTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // The mime type of dragged cameras: their channel keys, one per line.
    static QString channelKeyMimeType();
    static QMimeData *createChannelMimeData(const QByteArrayList &keys);
    static QByteArrayList channelKeys(const QMimeData *mime);
    // The skin picture of a device or camera row; no decoration where the skin has none.
    static QVariant nodePicture(CTreeNodeInfo::Kind kind);

    // Offered to the page by name: whether the device of the row can be started again (an NVR
    // that failed, where the application has installed a DeviceReconnector), and starting it.
    Q_INVOKABLE bool canReconnect(const QModelIndex &index) const;
    Q_INVOKABLE bool reconnect(const QModelIndex &index);

    void deviceTreeAboutToChange() override;
    void deviceTreeChanged() override;

private:
    CTreeNodeInfo *nodeOf(const QModelIndex &index) const;
    // The row of the index's device under the root; -1 for anything but a device.
    int deviceRowOf(const QModelIndex &index) const;

    CTreeNodeInfo *m_root = nullptr;
};

