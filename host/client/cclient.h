#pragma once

#include "vxchannelparam.h"

#include <memory>
#include <vector>

class CTreeNodeInfo;

// The client's data: its device tree of NVRs and their channels. The host application
// creates one client; until then GetInstence() is null.
class CClient
{
public:
    // Told before and after the instance's device tree is replaced, created or destroyed,
    // so models over the tree can reset without touching freed nodes.
    class TreeObserver
    {
    public:
        virtual ~TreeObserver();
        virtual void deviceTreeAboutToChange() = 0;
        virtual void deviceTreeChanged() = 0;
    };

    // The first client created becomes the instance; it starts with an empty tree.
    CClient();
    ~CClient();

    CClient(const CClient &) = delete;
    CClient &operator=(const CClient &) = delete;

    static CClient *GetInstence();

    // The root of the device tree; never null while the client lives.
    CTreeNodeInfo *GetDeviceTree();

    // Replaces the tree; a null root means an empty tree.
    void setDeviceTree(std::unique_ptr<CTreeNodeInfo> root);
    // Builds the tree from channels, one device per device name in order of appearance.
    void setChannels(const std::vector<__tagVxChannelParam> &channels);
    // Two NVRs of eight channels each.
    void loadSampleSite();

    // Every channel of the tree, in tree order.
    std::vector<__tagVxChannelParam> channels() const;

    static std::vector<__tagVxChannelParam> sampleSiteChannels();

    static void addTreeObserver(TreeObserver *observer);
    static void removeTreeObserver(TreeObserver *observer);

private:
    static void notifyAboutToChange();
    static void notifyChanged();

    std::unique_ptr<CTreeNodeInfo> m_root;
};
