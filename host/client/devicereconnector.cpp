#include "devicereconnector.h"

namespace {

DeviceReconnector *s_installed = nullptr;

} // namespace

DeviceReconnector::~DeviceReconnector()
{
    if (s_installed == this)
        s_installed = nullptr;
}

DeviceReconnector *DeviceReconnector::installed()
{
    return s_installed;
}

void DeviceReconnector::install(DeviceReconnector *reconnector)
{
    s_installed = reconnector;
}
