/*
 * Collects the IPv4 addresses of the interfaces that are up into fixed slots of a caller's buffer.
 * The interface list comes from a replaceable source, which is the system's by default.
 */
#include "Runtime/Network/InterfaceAddresses.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

namespace
{
const InterfaceListSource kSystemInterfaces{&getifaddrs, &freeifaddrs};
const InterfaceListSource* gInterfaceListSource = &kSystemInterfaces;
} // namespace

void SetInterfaceListSource(const InterfaceListSource* source)
{
    // The pointer is kept and the struct is not copied, so a source must live for as long as it is
    // installed.
    gInterfaceListSource = source != nullptr ? source : &kSystemInterfaces;
}

int GetInterfaceAddresses(char* buffer)
{
    // The caller's buffer must hold all 10 slots of 16 bytes, 160 in total, since it is cleared
    // whole even when the list cannot be read.
    std::memset(buffer, 0, kMaxInterfaceAddresses * kInterfaceAddressBytes);
    ifaddrs* list = nullptr;
    if (gInterfaceListSource->get(&list) != 0)
    {
        perror("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    for (ifaddrs* entry = list; entry != nullptr && count < kMaxInterfaceAddresses; entry = entry->ifa_next)
    {
        // An entry can come without an address, so the null check must stand before the family is
        // read.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char* slot = buffer + size_t(count) * kInterfaceAddressBytes;
        const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (inet_ntop(AF_INET, &address, slot, kInterfaceAddressBytes) == nullptr)
        {
            PrintConsole("%s: inet_ntop failed!\n", entry->ifa_name);
            std::memset(slot, 0, kInterfaceAddressBytes);
            continue;
        }
        // The loopback address is no use to other hosts; its slot is taken again.
        if (std::strcmp(slot, "127.0.0.1") == 0)
        {
            // Cleared because a shorter address written here next would leave old bytes behind its
            // NUL.
            std::memset(slot, 0, kInterfaceAddressBytes);
            continue;
        }
        ++count;
    }
    gInterfaceListSource->free(list);
    return count;
}
