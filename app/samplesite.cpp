#include "samplesite.h"

#include <QCoreApplication>

std::vector<__tagVxChannelParam> sampleSiteChannels()
{
    static const char *const places[] = {"Main Gate", "Parking", "Lobby",   "Corridor",
                                         "Warehouse", "Loading Dock", "Yard", "Back Door"};
    std::vector<__tagVxChannelParam> channels;
    for (int nvr = 1; nvr <= 2; ++nvr) {
        const QString device = QCoreApplication::translate("SampleSite", "NVR %1").arg(nvr);
        for (int ch = 1; ch <= 8; ++ch) {
            __tagVxChannelParam channel;
            channel.key = QStringLiteral("nvr%1/ch%2").arg(nvr).arg(ch, 2, 10, QLatin1Char('0')).toUtf8();
            channel.name = QStringLiteral("%1 %2").arg(QString::fromLatin1(places[ch - 1])).arg(nvr);
            channel.deviceName = device;
            channel.channelNo = ch;
            channels.push_back(channel);
        }
    }
    return channels;
}
