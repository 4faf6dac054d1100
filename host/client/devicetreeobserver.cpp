#include "devicetreeobserver.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<DeviceTreeObserver *> &observers()
{
    static std::vector<DeviceTreeObserver *> list;
    return list;
}

} // namespace

DeviceTreeObserver::~DeviceTreeObserver()
{
    remove(this);
}

void DeviceTreeObserver::add(DeviceTreeObserver *observer)
{
    if (observer && std::find(observers().begin(), observers().end(), observer) == observers().end())
        observers().push_back(observer);
}

void DeviceTreeObserver::remove(DeviceTreeObserver *observer)
{
    auto &list = observers();
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
}

void DeviceTreeObserver::notifyAboutToChange()
{
    const auto list = observers();
    for (DeviceTreeObserver *observer : list)
        observer->deviceTreeAboutToChange();
}

void DeviceTreeObserver::notifyChanged()
{
    const auto list = observers();
    for (DeviceTreeObserver *observer : list)
        observer->deviceTreeChanged();
}
