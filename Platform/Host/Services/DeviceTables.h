#pragma once

// Facts about the device the host runs on, and the tables that derive the
// device generation and screen density from its hardware model string.

#include <cstdint>
#include <string>

// What the host reports about its device. The headless host describes a
// fixed device; tests change it freely.
struct DeviceProfile
{
    std::string model = "iPhone7,2";
    std::string systemName = "iOS";
    std::string systemVersion = "9.3";
    // Generated once per installation (see the host's identifier functions);
    // empty until then.
    std::string vendorIdentifier;
    float screenWidth = 750.0f;
    float screenHeight = 1334.0f;
};

DeviceProfile& GetDeviceProfile();

// The generation code of a hardware model string; 0 for an unknown family.
int DeviceGenerationFromModel(const char* model);
// Dots per inch of a generation; -1 when the table has no entry.
float ScreenDpiFromGeneration(int generation);
