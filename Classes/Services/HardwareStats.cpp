/*
 * Builds the hardware report as one form-encoded text and posts it through a WWW request that the
 * caller's holder keeps. The send function checks whether a report is due, sets the done mark,
 * collects the device and graphics values, hashes some of them and appends the fields. The
 * reporter object at the end of the unnamed namespace lets the player call the send and release
 * functions through an interface, once it has been installed.
 */
#include "Classes/Services/HardwareStats.h"

#include "Classes/Services/HostDeviceInfo.h"
#include "Platform/Host/Services/Digest.h"
#include "Runtime/Core/Modules/CommandLine.h"
#include "Runtime/Core/Preferences/PreferenceHelpers.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Serialize/SerializedFile/EngineVersion.h"

#include <cstdio>
#include <cstring>

namespace
{
// The key is stored with the player's preferences; under another name, installations that have
// already reported would report again.
constexpr char kStatsDoneKey[] = "StatsDone";
constexpr char kStatsPath[] = "/HWStats.cgi";
// Sizes both tables below, which are read with the same index: entry i of the flags sets the bit
// in entry i of the bit list.
constexpr int kEngineFeatureFlagCount = 9;
// The report's flag bits for the engine's feature flags, in their order.
constexpr int kFeatureFlagBits[kEngineFeatureFlagCount] = {8, 9, 10, 12, 13, 14, 15, 16, 17};
// Set in every report: bits 1, 6, 11, 30 and 31 (the number is negative).
constexpr uint32_t kAlwaysSetFlags = (1u << 1) | (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);

// Stand-in: the engine sets none of its nine feature flags yet; they stay clear.
constexpr bool kEngineFeatureFlags[kEngineFeatureFlagCount] = {};

// With no optional bit the result is 0xC0000842: bits 1, 6 and 11 give 0x842, bits 30 and 31 give
// 0xC0000000. Bit 24 alone would make it 0xC1000842.
uint32_t ComputeFlags(const GraphicsCaps& caps)
{
    uint32_t flags = kAlwaysSetFlags;
    for (int i = 0; i < kEngineFeatureFlagCount; ++i)
    {
        if (kEngineFeatureFlags[i])
            flags |= 1u << kFeatureFlagBits[i];
    }
    // The render-texture flags are one 32-bit capability word: its low byte
    // gives bit 24, its third byte bit 25.
    if (caps.renderTextureFlags[0])
        flags |= 1u << 24;
    if (caps.renderTextureFlags[2])
        flags |= 1u << 25;
    return flags;
}

// The driver text is taken out of the version text it ends, with the one
// character before it; a version that begins with it stays as it is.
std::string VersionWithoutDriver(std::string version, const std::string& driver)
{
    if (driver.empty() || driver.size() > version.size())
        return version;
    const size_t at = version.find(driver);
    // For version "4.1 ABC" and driver "ABC" the match is at 4, so four characters from 3 on are
    // erased and "4.1" remains. A match at 0 or 1 changes nothing, and text after the driver is
    // kept.
    if (at != std::string::npos && at >= 2)
        version.erase(at - 1, driver.size() + 1);
    return version;
}

std::string MD5Hex(const std::string& text)
{
    uint8_t digest[16];
    ComputeMD5(text.data(), text.size(), digest);
    // Room for 32 digits and the terminator. Each step writes two digits and a terminator that the
    // next step overwrites; the last one lands at index 32.
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 32);
}

std::string Number(int value)
{
    return std::to_string(value);
}

// Forwards to the free functions of the same names. The leading :: is needed, since a plain name
// would find the member itself; the send uses the default endpoint.
class HostHardwareStatsReporter final : public HardwareStatsReporter
{
public:
    void SendHardwareStatsReport(WWW*& holder) override { ::SendHardwareStatsReport(holder); }
    void ReleaseHardwareStatsRequest(WWW*& holder) override { ::ReleaseHardwareStatsRequest(holder); }
};
HostHardwareStatsReporter gHostHardwareStatsReporter;
} // namespace

const HardwareStatsEndpoint& GetBuildHardwareStatsEndpoint()
{
    static const HardwareStatsEndpoint endpoint{ORVEX_HWSTATS_HOST, ORVEX_HWSTATS_HASH_PREFIX};
    return endpoint;
}

// Works byte by byte: "a b&c" becomes "a+b%26c", and a two-byte UTF-8 character becomes two
// escapes.
std::string FormEscape(const std::string& text)
{
    static constexpr char kEscaped[] = "@&;:<>=?\"'/\\!#%+";
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text)
    {
        // Unsigned, so that bytes above 0x7F compare as large values and the shift below gives a
        // digit index from 0 to 15.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ')
            escaped += '+';
        else if (byte < 0x20 || byte > 0x7E || std::strchr(kEscaped, c) != nullptr)
            escaped.append({'%', kHex[byte >> 4], kHex[byte & 15]});
        else
            escaped += c;
    }
    return escaped;
}

void SendHardwareStatsReport(WWW*& holder, const HardwareStatsEndpoint& endpoint)
{
    const PlayerSettings* player = GetPlayerSettings();
    // When no report is due the holder is left as it was, so the caller has to start it at null
    // for a later release to work.
    if (!IsInteractiveSession() || player == nullptr || !player->GetSubmitAnalytics() ||
        GetPrefBool(kStatsDoneKey, false))
        return;
    // Marked first: a report that fails is not tried again.
    SetPrefBool(kStatsDoneKey, true);

    const GraphicsCaps& caps = GetGraphicsCaps();
    const std::string os = GetSystemNameAndVersion();
    const std::string cpu = GetProcessorArchitectureName();
    const std::string& gfxName = caps.rendererString;
    const std::string& gfxVendor = caps.vendorString;
    const std::string& gfxDriver = caps.driverLibraryString;
    const std::string gfxVersion = VersionWithoutDriver(caps.driverVersionString, gfxDriver);
    const std::string uuid = GetDeviceUniqueIdentifier();
    const BuildSettings* build = GetBuildSettingsPtr();
    const ScreenManager* screen = GetScreenManager();
    char screenText[32];
    // Without a screen manager this reads "0 x 0". A size such as "1024 x 768" is sent as
    // "1024+x+768".
    std::snprintf(screenText, sizeof(screenText), "%u x %u", screen != nullptr ? unsigned(screen->GetWidth()) : 0u,
                  screen != nullptr ? unsigned(screen->GetHeight()) : 0u);
    // The hash covers the values before escaping, joined without separators in this order;
    // changing the order or the escaping here gives another digest for the same device.
    const std::string hash = MD5Hex(endpoint.hashPrefix + uuid + os + cpu + gfxName + gfxVendor + gfxVersion);

    std::string body = "os=" + FormEscape(os);
    body += "&cpu=" + FormEscape(cpu);
    body += "&gfxname=" + FormEscape(gfxName);
    body += "&gfxvendor=" + FormEscape(gfxVendor);
    body += "&gfxversion=" + FormEscape(gfxVersion);
    body += "&gfxdriver=" + FormEscape(gfxDriver);
    body += "&cpucount=" + Number(GetProcessorCount());
    body += "&ram=" + Number(GetPhysicalMemoryMB());
    body += "&vram=" + Number(int(caps.videoMemoryMB));
    body += "&screen=" + FormEscape(screenText);
    body += "&platform=" + Number(GetRuntimePlatform());
    // The cast keeps all 32 bits but reads bit 31 as the sign: 0xC0000842 is written as
    // -1073739710.
    body += "&flags=" + Number(int32_t(ComputeFlags(caps)));
    body += "&hash=" + hash;
    body += "&appId=" + FormEscape(player->bundleIdentifier.c_str());
    body += "&uuid=" + uuid;
    body += "&model=" + GetDeviceModel();
    body += std::string("&orvex=") + kEngineVersion;
    body += std::string("&build=") + (build != nullptr ? build->m_Version.c_str() : "");
    if (!player->cloudProjectId.empty())
        body += std::string("&projectId=") + player->cloudProjectId.c_str();

    const std::vector<uint8_t> bytes(body.begin(), body.end());
    // The holder is overwritten without releasing an earlier request, so it should be empty on
    // entry.
    holder = WWW::Create(endpoint.host + kStatsPath, &bytes, {{"Content-Type", "application/x-www-form-urlencoded"}});
}

void ReleaseHardwareStatsRequest(WWW*& holder)
{
    if (holder == nullptr)
        return;
    holder->Release();
    // Clearing the holder makes a second release a no-op.
    holder = nullptr;
}

void InstallHardwareStatsReporter()
{
    // The reporter is a static object, so the pointer handed over stays valid while the player
    // runs.
    SetHardwareStatsReporter(&gHostHardwareStatsReporter);
}
