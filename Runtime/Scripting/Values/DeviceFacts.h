#pragma once

// What the host knows about the device and its network, as the script API's
// natives ask for it. The host installs its answers when it starts; until
// then the null facts are an unknown device (generation 0) without an
// identifier or a network.

#include <cstdint>
#include <string>

class DeviceFacts
{
public:
    virtual ~DeviceFacts() = default;
    // The device-generation code of the hardware model; 0 when unknown.
    virtual int32_t GetDeviceGeneration() = 0;
    virtual std::string GetDeviceUniqueIdentifier() = 0;
    // 0 not reachable, 1 through the carrier's data network, 2 through a local network.
    virtual int32_t GetInternetReachability() = 0;
};

DeviceFacts& GetDeviceFacts();
// Null installs the null facts again.
void SetDeviceFacts(DeviceFacts* facts);
