#pragma once

// The host's answers to the engine about the application's folders, the
// device and its identifiers. Functions returning text compute it once and
// keep it for the life of the process; a null answer is not kept. The two
// answers the host's own code asks too (the device generation, the screen's
// density) are declared with the entry points.

#include "Classes/Engine/EngineEntryPoints.h"

#include <cstdint>
#include <string>

extern "C"
{
    const char* HostGetBundlePath();
    const char* HostGetDocumentsPath();
    const char* HostGetLibraryPath();
    const char* HostGetCachesPath();
    bool HostSetExcludedFromBackup(const char* path, bool excluded);
    // Null-terminated list of font family names for fallback text.
    const char* const* HostGetFallbackFontNames();

    int HostGetProcessorCount();
    const char* HostGetDeviceModel();
    const char* HostGetSystemName();
    const char* HostGetSystemVersion();
    const char* HostGetVendorIdentifier();
    // Before system version 7.0, the digest of the hardware address of the
    // network interface "en0" (DeviceIdentifierFromHardwareAddress); from 7.0
    // on, or without that address, the vendor identifier. Kept once known.
    const char* HostGetDeviceUniqueIdentifier();
}

// The address written "%02X:%02X:%02X:%02X:%02X:%02X" (17 characters), and
// the MD5 digest of those characters as 32 lower-case hexadecimal digits.
std::string DeviceIdentifierFromHardwareAddress(const uint8_t address[6]);

std::string GetDeviceModel();
std::string GetDeviceUniqueIdentifier();
std::string GetSystemName();
std::string GetSystemVersion();
std::string GetDocumentsPath();
// "<name> <version>".
std::string GetSystemNameAndVersion();
// "UNKNOWN" when the platform does not say.
std::string GetProcessorArchitectureName();
// Physical memory in MiB, kept after the first call.
int GetPhysicalMemoryMB();
