#pragma once

#include <cstddef>

// The host's own IPv4 addresses, which a game server publishes so that
// clients on the same network can connect internally.
constexpr int kMaxInterfaceAddresses = 10;
constexpr size_t kInterfaceAddressBytes = 16;

// Fills the buffer (kMaxInterfaceAddresses slots of kInterfaceAddressBytes,
// each a NUL-terminated dotted address, unused slots zero) with the IPv4
// addresses of the interfaces that are up, loopback ("127.0.0.1") left out;
// answers how many it wrote.
int GetInterfaceAddresses(char* buffer);

// Where the interface list comes from: the system's (getifaddrs) unless a
// test installs its own. A source answers like getifaddrs and is freed with
// the matching function.
struct ifaddrs;
struct InterfaceListSource
{
    int (*get)(ifaddrs** list) = nullptr;
    void (*free)(ifaddrs* list) = nullptr;
};
// Null restores the system's list.
void SetInterfaceListSource(const InterfaceListSource* source);
