#include "ctreenodeinfo.h"

CTreeNodeInfo::CTreeNodeInfo(Kind kind, const QString &name)
    : m_kind(kind)
    , m_name(name)
{
}

CTreeNodeInfo::~CTreeNodeInfo() = default;

int CTreeNodeInfo::childCount() const
{
    return int(m_children.size());
}

CTreeNodeInfo *CTreeNodeInfo::child(int row) const
{
    if (row < 0 || row >= childCount())
        return nullptr;
    return m_children[size_t(row)].get();
}

int CTreeNodeInfo::row() const
{
    if (!m_parent)
        return 0;
    for (int i = 0; i < m_parent->childCount(); ++i) {
        if (m_parent->child(i) == this)
            return i;
    }
    return 0;
}

CTreeNodeInfo *CTreeNodeInfo::addDevice(const QString &name)
{
    return addChild(std::make_unique<CTreeNodeInfo>(DeviceNode, name));
}

CTreeNodeInfo *CTreeNodeInfo::addChannel(const __tagVxChannelParam &channel)
{
    auto node = std::make_unique<CTreeNodeInfo>(ChannelNode, channel.name);
    node->m_channel = channel;
    return addChild(std::move(node));
}

CTreeNodeInfo *CTreeNodeInfo::addChild(std::unique_ptr<CTreeNodeInfo> node)
{
    node->m_parent = this;
    m_children.push_back(std::move(node));
    return m_children.back().get();
}

std::vector<__tagVxChannelParam> CTreeNodeInfo::channels() const
{
    std::vector<__tagVxChannelParam> result;
    if (m_kind == ChannelNode)
        result.push_back(m_channel);
    for (const auto &node : m_children) {
        const std::vector<__tagVxChannelParam> below = node->channels();
        result.insert(result.end(), below.begin(), below.end());
    }
    return result;
}

const CTreeNodeInfo *CTreeNodeInfo::findChannel(const QByteArray &key) const
{
    if (m_kind == ChannelNode && m_channel.key == key)
        return this;
    for (const auto &node : m_children) {
        if (const CTreeNodeInfo *found = node->findChannel(key))
            return found;
    }
    return nullptr;
}
