#include "sitetree.h"

#include "cclient.h"
#include "ctreenodeinfo.h"

#include <QCoreApplication>

#include <algorithm>
#include <memory>

void SiteTree::setChannels(CClient &client, const std::vector<__tagVxChannelParam> &channels)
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
    client.setDeviceTree(std::move(root));
}

void SiteTree::loadSample(CClient &client)
{
    setChannels(client, sampleChannels());
}

std::vector<__tagVxChannelParam> SiteTree::channels(CClient &client)
{
    return client.GetDeviceTree()->channels();
}

std::vector<__tagVxChannelParam> SiteTree::sampleChannels()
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
