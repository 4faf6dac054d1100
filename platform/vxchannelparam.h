#pragma once

#include <QByteArray>
#include <QString>

// One camera channel of an NVR. The key is unique across the site, e.g. "nvr1/ch03".
struct __tagVxChannelParam
{
    QByteArray key;
    QString name;
    QString deviceName;
    int channelNo = 0;
};
