#include "cclient.h"

#include "ctreenodeinfo.h"
#include "devicetreeobserver.h"

namespace {

CClient *s_instance = nullptr;

} // namespace

CClient::CClient()
    : m_root(std::make_unique<CTreeNodeInfo>(CTreeNodeInfo::RootNode))
{
    if (s_instance)
        return;
    DeviceTreeObserver::notifyAboutToChange();
    s_instance = this;
    DeviceTreeObserver::notifyChanged();
}

CClient::~CClient()
{
    if (s_instance != this)
        return;
    DeviceTreeObserver::notifyAboutToChange();
    s_instance = nullptr;
    DeviceTreeObserver::notifyChanged();
}

CClient *CClient::GetInstence()
{
    return s_instance;
}

CTreeNodeInfo *CClient::GetDeviceTree()
{
    return m_root.get();
}

void CClient::setDeviceTree(std::unique_ptr<CTreeNodeInfo> root)
{
    // Only the instance's tree is shown anywhere.
    const bool shown = s_instance == this;
    if (shown)
        DeviceTreeObserver::notifyAboutToChange();
    m_root = root ? std::move(root) : std::make_unique<CTreeNodeInfo>(CTreeNodeInfo::RootNode);
    if (shown)
        DeviceTreeObserver::notifyChanged();
}
