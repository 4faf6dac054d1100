#pragma once

#include "vxchannelparam.h"

#include <QAbstractListModel>

#include <vector>

class CTreeNodeInfo;
class QMimeData;

// The channels of a device tree as a flat list, optionally filtered by a text. It keeps
// copies of the channels, so the tree it was given may go away.
class VideoListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit VideoListModel(QObject *parent = nullptr);

    // Takes the channels below node; null empties the list.
    void reSetDeviceTreeNode(CTreeNodeInfo *node);
    // Keeps the channels whose name or device name contains text, ignoring case; an
    // empty text keeps all of them.
    void setFilter(const QString &text);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    void applyFilter();

    std::vector<__tagVxChannelParam> m_channels;
    std::vector<__tagVxChannelParam> m_shown;
    QString m_filter;
};
