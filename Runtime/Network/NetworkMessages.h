#pragma once

#include "Platform/Net/NetKitTypes.h"

#include <cstddef>
#include <cstdint>

// The engine's own message identifiers, after the networking kit's.
enum NetworkMessageID : uint8_t
{
    ID_STATE_UPDATE = 127,
    ID_STATE_INITIAL = 128,
    ID_CLIENT_INIT = 129,
    ID_REMOVE_RPCS = 130,
    ID_REQUEST_CLIENT_INIT = 131,
    ID_PROXY_INIT_CLIENT = 132,
    ID_PROXY_CLIENT_MESSAGE = 133,
    ID_PROXY_SERVER_MESSAGE = 134,
    ID_PROXY_MESSAGE = 135,
    ID_PROXY_SERVER_INIT = 136,
};

// The leading value of the client's request and the server's initialisation.
constexpr int32_t kNetworkProtocolValue = 1;

// A proxy wrapper (ID_PROXY_SERVER_MESSAGE, ID_PROXY_MESSAGE): the identifier,
// the complemented IPv4 address and the port of the proxied client.
constexpr size_t kProxyWrapperBytes = 7;

// A time stamp before a message's own identifier: its identifier (27) and 8 bytes.
constexpr size_t kTimestampBytes = 9;

// Where the identifier of the message whose bytes begin at start stands:
// after the time stamp that may stand there. Past the end for a short one.
inline size_t MessageIdentifierOffset(const uint8_t* data, size_t length, size_t start)
{
    return start < length && data[start] == kNetTimestamp ? start + kTimestampBytes : start;
}
