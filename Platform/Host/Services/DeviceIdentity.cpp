/*
 * Answers questions about the device from its profile, the sandbox and Linux system calls. The
 * vendor identifier is kept in a file and cached in the device profile, so later calls need not
 * read the file. The backup mark lives in an extended attribute of the marked file itself. The
 * hardware queries ask the system afresh on each call and report failure as false, 0 or an empty
 * string.
 */
#include "Platform/Host/Services/DeviceIdentity.h"

#include "Platform/Host/HostDevice.h"
#include "Platform/Host/Services/SandboxFolders.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

namespace
{
// Linux keeps application attributes in the "user." namespace.
constexpr char kBackupAttribute[] = "user.com.apple.MobileBackup";

std::string NewRandomUuid()
{
    std::random_device random;
    unsigned char bytes[16];
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    // Sets the version (4, random) and variant bits of a UUID: 0xFF would become 0x4F here and
    // 0xBF in the ninth byte.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    // 32 hexadecimal digits, 4 dashes and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}
} // namespace

const std::string& GetVendorIdentifier()
{
    // A reference into the profile, so assigning to it below is what caches the identifier.
    std::string& identifier = GetDeviceProfile().vendorIdentifier;
    if (!identifier.empty())
        return identifier;
    const std::string path = GetSandboxLibraryPath() + "/VendorIdentifier";
    std::string kept;
    std::getline(std::ifstream(path), kept);
    if (IsUuidText(kept))
        identifier = kept;
    else
    {
        // Text that IsUuidText rejects is overwritten. If the file cannot be written, the new
        // identifier still holds for this run through the profile.
        identifier = NewRandomUuid();
        std::ofstream(path, std::ios::trunc) << identifier << '\n';
    }
    return identifier;
}

bool SetFileExcludedFromBackup(const char* path, bool excluded)
{
    if (excluded)
    {
        const unsigned char value = 1;
        // Flags of 0 create the attribute or replace it, so marking a file twice succeeds.
        return setxattr(path, kBackupAttribute, &value, 1, 0) == 0;
    }
    // A file without the mark is already what was asked for.
    return removexattr(path, kBackupAttribute) == 0 || errno == ENODATA;
}

bool IsFileExcludedFromBackup(const char* path)
{
    unsigned char value = 0;
    // A value longer than the one-byte buffer makes getxattr fail, so only a single byte of 1
    // counts as the mark.
    return getxattr(path, kBackupAttribute, &value, 1) == 1 && value == 1;
}

bool QueryHardwareAddress(const char* interfaceName, uint8_t address[6])
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* entry = interfaces; entry != nullptr && !found; entry = entry->ifa_next)
    {
        // An interface is listed once for each of its addresses, and an entry may have none. Only
        // the AF_PACKET entry carries the link-level address.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET ||
            std::strcmp(entry->ifa_name, interfaceName) != 0)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen == 6)
        {
            std::memcpy(address, link->sll_addr, 6);
            found = true;
        }
    }
    freeifaddrs(interfaces);
    return found;
}

int QueryProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 0;
}

unsigned long long QueryPhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 for an unknown value. Both factors are widened before multiplying, so
    // 1048576 pages of 4096 bytes give 4 GiB even where long has 32 bits.
    return pages > 0 && pageSize > 0
               ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize)
               : 0;
}

std::string QueryProcessorArchitecture()
{
    utsname name{};
    return uname(&name) == 0 ? std::string(name.machine) : std::string();
}
