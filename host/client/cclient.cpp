#include "cclient.h"

#include "ctreenodeinfo.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

CClient *s_instance = nullptr;

std::vector<CClient::TreeObserver *> &observers()
{
    static std::vector<CClient::TreeObserver *> list;
    return list;
}

} // namespace

CClient::TreeObserver::~TreeObserver()
{
    CClient::removeTreeObserver(this);
}

CClient::CClient()
    : m_root(std::make_unique<CTreeNodeInfo>(CTreeNodeInfo::RootNode))
{
    if (s_instance)
        return;
    notifyAboutToChange();
    s_instance = this;
    notifyChanged();
}

CClient::~CClient()
{
    if (s_instance != this)
        return;
    notifyAboutToChange();
    s_instance = nullptr;
    notifyChanged();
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
        notifyAboutToChange();
    m_root = root ? std::move(root) : std::make_unique<CTreeNodeInfo>(CTreeNodeInfo::RootNode);
    if (shown)
        notifyChanged();
}

void CClient::setChannels(const std::vector<__tagVxChannelParam> &channels)
{
    auto root = std::make_unique<CTreeNodeInfo>(CTreeNodeInfo::RootNode);
    std::vector<std::pair<QString, CTreeNodeInfo *>> devices;
    for (const __tagVxChannelParam &channel : channels) {
        auto it = std::find_if(devices.begin(), devices.end(),
                               [&channel](const std::pair<QString, CTreeNodeInfo *> &device) {
                                   return device.first == channel.deviceName;
                               });
        if (it == devices.end()) {
            devices.emplace_back(channel.deviceName, root->addDevice(channel.deviceName));
            it = devices.end() - 1;
        }
        it->second->addChannel(channel);
    }
    setDeviceTree(std::move(root));
}

void CClient::loadSampleSite()
{
    setChannels(sampleSiteChannels());
}

std::vector<__tagVxChannelParam> CClient::channels() const
{
    return m_root->channels();
}

std::vector<__tagVxChannelParam> CClient::sampleSiteChannels()
{
    static const char *const names[2][8] = {
        {QT_TRANSLATE_NOOP("CClient", "Front Gate"), QT_TRANSLATE_NOOP("CClient", "Lobby"),
         QT_TRANSLATE_NOOP("CClient", "Reception"), QT_TRANSLATE_NOOP("CClient", "Corridor 1F"),
         QT_TRANSLATE_NOOP("CClient", "Stairs 1F"), QT_TRANSLATE_NOOP("CClient", "Parking North"),
         QT_TRANSLATE_NOOP("CClient", "Parking South"), QT_TRANSLATE_NOOP("CClient", "Loading Bay")},
        {QT_TRANSLATE_NOOP("CClient", "Warehouse A"), QT_TRANSLATE_NOOP("CClient", "Warehouse B"),
         QT_TRANSLATE_NOOP("CClient", "Office 2F"), QT_TRANSLATE_NOOP("CClient", "Corridor 2F"),
         QT_TRANSLATE_NOOP("CClient", "Server Room"), QT_TRANSLATE_NOOP("CClient", "Canteen"),
         QT_TRANSLATE_NOOP("CClient", "Roof East"), QT_TRANSLATE_NOOP("CClient", "Roof West")}};

    std::vector<__tagVxChannelParam> result;
    for (int nvr = 0; nvr < 2; ++nvr) {
        const QString device = QCoreApplication::translate("CClient", "NVR %1").arg(nvr + 1);
        for (int ch = 0; ch < 8; ++ch) {
            __tagVxChannelParam channel;
            channel.key = QStringLiteral("nvr%1/ch%2")
                              .arg(nvr + 1)
                              .arg(ch + 1, 2, 10, QLatin1Char('0'))
                              .toUtf8();
            channel.name = QCoreApplication::translate("CClient", names[nvr][ch]);
            channel.deviceName = device;
            channel.channelNo = ch + 1;
            result.push_back(channel);
        }
    }
    return result;
}

void CClient::addTreeObserver(TreeObserver *observer)
{
    if (observer && std::find(observers().begin(), observers().end(), observer) == observers().end())
        observers().push_back(observer);
}

void CClient::removeTreeObserver(TreeObserver *observer)
{
    auto &list = observers();
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

void CClient::notifyAboutToChange()
{
    const auto list = observers();
    for (TreeObserver *observer : list)
        observer->deviceTreeAboutToChange();
}

void CClient::notifyChanged()
{
    const auto list = observers();
    for (TreeObserver *observer : list)
        observer->deviceTreeChanged();
}
