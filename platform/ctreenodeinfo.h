#pragma once

#include "vxchannelparam.h"

#include <QString>

#include <memory>
#include <vector>

// One node of the client's device tree: the root, an NVR or one of its channels.
// A node owns its children.
class CTreeNodeInfo
{
public:
    enum Kind { RootNode = 0, DeviceNode = 1, ChannelNode = 2 };

    explicit CTreeNodeInfo(Kind kind, const QString &name = QString());
    ~CTreeNodeInfo();

    CTreeNodeInfo(const CTreeNodeInfo &) = delete;
    CTreeNodeInfo &operator=(const CTreeNodeInfo &) = delete;

    Kind kind() const { return m_kind; }
    QString name() const { return m_name; }
    CTreeNodeInfo *parent() const { return m_parent; }

    int childCount() const;
    CTreeNodeInfo *child(int row) const;
    // Position among the parent's children; 0 for the root.
    int row() const;

    CTreeNodeInfo *addDevice(const QString &name);
    // The channel's name becomes the node's name.
    CTreeNodeInfo *addChannel(const __tagVxChannelParam &channel);

    // Meaningful for channel nodes only.
    const __tagVxChannelParam &channel() const { return m_channel; }

    // Every channel below this node, in tree order.
    std::vector<__tagVxChannelParam> channels() const;
    // The channel node with this key below this node, or null.
    const CTreeNodeInfo *findChannel(const QByteArray &key) const;

private:
    CTreeNodeInfo *addChild(std::unique_ptr<CTreeNodeInfo> node);

    Kind m_kind;
    QString m_name;
    __tagVxChannelParam m_channel;
    CTreeNodeInfo *m_parent = nullptr;
    std::vector<std::unique_ptr<CTreeNodeInfo>> m_children;
};
