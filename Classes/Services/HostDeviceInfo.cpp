/*
 * Answers questions about the device, its folders and its identity, through C functions that
 * return raw pointers or numbers and C++ functions that return strings. Most C functions ask the
 * platform once and keep the answer in a static of their own; an answer that counts as unknown is
 * asked for again on the next call. The string functions wrap the C ones and turn a null pointer
 * into an empty text. Kept texts are not freed, so callers can hold the pointers but must not free
 * them.
 */
#include "Classes/Services/HostDeviceInfo.h"

#include "Platform/Host/HostDevice.h"
#include "Platform/Host/Services/DeviceIdentity.h"
#include "Platform/Host/Services/DeviceTables.h"
#include "Platform/Host/Services/Digest.h"
#include "Platform/Host/Services/SandboxFolders.h"

#include <cstdio>
#include <cstring>

namespace
{
// The kept text, computed and kept as a heap copy on the first call that
// obtains one; an empty answer counts as none and is asked for again.
template<class Compute>
const char* KeptText(const char*& kept, Compute compute)
{
    if (kept == nullptr)
    {
        // The computed string dies at the end of this block, hence the heap copy. With an empty
        // answer no copy is made and the caller gets null.
        const std::string text = compute();
        if (!text.empty())
            kept = strdup(text.c_str());
    }
    return kept;
}

// Needed because a std::string must not be built from a null pointer.
std::string OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}
} // namespace

extern "C"
{
    const char* HostGetBundlePath()
    {
        static const char* kept = nullptr;
        return KeptText(kept, [] { return std::string(GetSandboxBundlePath()); });
    }

    const char* HostGetDocumentsPath()
    {
        static const char* kept = nullptr;
        return KeptText(kept, [] { return std::string(GetSandboxDocumentsPath()); });
    }

    const char* HostGetLibraryPath()
    {
        static const char* kept = nullptr;
        return KeptText(kept, [] { return std::string(GetSandboxLibraryPath()); });
    }

    const char* HostGetCachesPath()
    {
        static const char* kept = nullptr;
        return KeptText(kept, [] { return std::string(GetSandboxCachesPath()); });
    }

    const char* HostGetDeviceModel()
    {
        static const char* kept = nullptr;
        return KeptText(kept, [] { return std::string(GetDeviceProfile().model); });
    }

    const char* HostGetSystemName()
    {
        static const char* kept = nullptr;
        return KeptText(kept, [] { return std::string(GetDeviceProfile().systemName); });
    }

    const char* HostGetSystemVersion()
    {
        static const char* kept = nullptr;
        return KeptText(kept, [] { return std::string(GetDeviceProfile().systemVersion); });
    }

    const char* HostGetVendorIdentifier()
    {
        static const char* kept = nullptr;
        return KeptText(kept, [] { return std::string(GetVendorIdentifier()); });
    }

    const char* HostGetDeviceUniqueIdentifier()
    {
        static const char* kept = nullptr;
        if (kept != nullptr)
            return kept;
        uint8_t address[6];
        // Below system version 7.0 the identifier is derived from the hardware address of "en0";
        // from 7.0 on, or when that address can't be read, the vendor identifier is used.
        if (!IsSystemVersionAtLeast("7.0") && QueryHardwareAddress("en0", address))
            kept = strdup(DeviceIdentifierFromHardwareAddress(address).c_str());
        else
            kept = HostGetVendorIdentifier();
        return kept;
    }

    bool HostSetExcludedFromBackup(const char* path, bool excluded)
    {
        return SetFileExcludedFromBackup(path, excluded);
    }

    const char* const* HostGetFallbackFontNames()
    {
        // The null entry ends the list; no count is returned, so readers have to stop there.
        static const char* const names[] = {"Hiragino Kaku Gothic ProN",
                                            "Heiti TC",
                                            "Heiti SC",
                                            "AppleSDGothic Neo",
                                            ".Sukhumvit Set UI",
                                            "AppleGothic",
                                            "Noto Sans Yi",
                                            "Helvetica",
                                            ".LastResort",
                                            nullptr};
        return names;
    }

    int HostGetProcessorCount()
    {
        static int kept = 0;
        // A count of zero or less is returned as it is but not treated as final: the next call
        // queries again.
        if (kept <= 0)
            kept = QueryProcessorCount();
        return kept;
    }

    int HostGetDeviceGeneration()
    {
        static int kept = 0;
        // Zero stands for not yet known, so a model that maps to 0 is looked up on each call.
        if (kept == 0)
            kept = DeviceGenerationFromModel(HostGetDeviceModel());
        return kept;
    }

    float HostGetScreenDpi()
    {
        static float kept = -1.0f;
        // A negative value marks the density as not yet known; zero counts as an answer and is
        // kept.
        if (kept < 0.0f)
            kept = ScreenDpiFromGeneration(HostGetDeviceGeneration());
        return kept;
    }
}

// The digest is taken over the address as text, with upper-case hex digits and colons; lower-case
// digits there would give a different identifier for the same device.
std::string DeviceIdentifierFromHardwareAddress(const uint8_t address[6])
{
    char text[18];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3],
                  address[4], address[5]);
    uint8_t digest[16];
    // Six pairs of digits and five colons make 17 characters; the terminator, the 18th byte of the
    // buffer, is left out of the digest.
    ComputeMD5(text, 17, digest);
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 32);
}

std::string GetDeviceModel()
{
    return OrEmpty(HostGetDeviceModel());
}

std::string GetDeviceUniqueIdentifier()
{
    return OrEmpty(HostGetDeviceUniqueIdentifier());
}

std::string GetSystemName()
{
    return OrEmpty(HostGetSystemName());
}

std::string GetSystemVersion()
{
    return OrEmpty(HostGetSystemVersion());
}

std::string GetDocumentsPath()
{
    return OrEmpty(HostGetDocumentsPath());
}

std::string GetSystemNameAndVersion()
{
    // The space is added even when a part is empty, so two unknown parts give a single space.
    return GetSystemName() + " " + GetSystemVersion();
}

std::string GetProcessorArchitectureName()
{
    const std::string name = QueryProcessorArchitecture();
    return name.empty() ? "UNKNOWN" : name;
}

int GetPhysicalMemoryMB()
{
    // Converts bytes to units of 1024 x 1024 and drops the remainder: 1073741824 bytes give 1024.
    // The division comes before the cast because the byte count may not fit an int.
    static const int kept = int(QueryPhysicalMemoryBytes() / 1048576ull);
    return kept;
}
