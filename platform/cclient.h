#pragma once

#include <memory>

class CTreeNodeInfo;

// The client's data: its device tree of NVRs and their channels. The host application
// creates one client; until then GetInstence() is null.
class CClient
{
public:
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

private:
    std::unique_ptr<CTreeNodeInfo> m_root;
};
