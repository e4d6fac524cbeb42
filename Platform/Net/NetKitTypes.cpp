/*
 * Converts IPv4 addresses between text and the host-order NetAddress, and wraps the clock and the
 * sleep used for the kit's timing.
 */
#include "Platform/Net/NetKitTypes.h"

#include <arpa/inet.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

std::string NetAddress::ToString(bool withPort) const
{
    char text[32];
    const uint32_t a = address;
    int length =
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    if (withPort)
        std::snprintf(text + length, sizeof(text) - size_t(length), ":%u", unsigned(port));
    return text;
}

bool ParseNetAddress(const char* host, uint16_t port, NetAddress& result)
{
    if (host == nullptr)
        return false;
    if (std::strcmp(host, "localhost") == 0)
        host = "127.0.0.1";
    in_addr parsed{};
    if (inet_pton(AF_INET, host, &parsed) != 1)
        return false;
    // inet_pton stores network byte order; NetAddress holds host order, which ToString's shifts
    // rely on.
    result.address = ntohl(parsed.s_addr);
    result.port = port;
    return true;
}

uint32_t NetKitGetTimeMs()
{
    using namespace std::chrono;
    // The cut to 32 bits wraps after about 49.7 days, so compare times by their difference.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void NetKitSleep(uint32_t milliseconds)
{
    if (milliseconds == 0)
        sched_yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
