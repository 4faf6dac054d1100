#pragma once

// Starts a device of the client's tree again, e.g. an NVR whose login was refused or that
// could not be reached. The camera tree model asks the one installed, if any: only the
// application knows how its devices are started and where their passwords come from.
class DeviceReconnector
{
public:
    virtual ~DeviceReconnector();
    // device: the device's row under the tree's root.
    virtual bool canReconnect(int device) const = 0;
    // Starts it; the tree is replaced once it has answered or failed. False where it cannot.
    virtual bool reconnect(int device) = 0;

    // Null where none is installed; the installed one uninstalls itself when it goes.
    static DeviceReconnector *installed();
    static void install(DeviceReconnector *reconnector);
};
