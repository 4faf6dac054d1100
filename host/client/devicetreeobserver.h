#pragma once

// Told before and after the client instance's device tree is replaced, created or
// destroyed, so that models over the tree can reset without touching freed nodes.
class DeviceTreeObserver
{
public:
    virtual ~DeviceTreeObserver();
    virtual void deviceTreeAboutToChange() = 0;
    virtual void deviceTreeChanged() = 0;

    static void add(DeviceTreeObserver *observer);
    static void remove(DeviceTreeObserver *observer);
    static void notifyAboutToChange();
    static void notifyChanged();
};
