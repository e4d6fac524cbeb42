// Hands arbitrary remote calls and relayed messages to a server that has one
// client and relays through a proxy: the first byte picks what the rest is.
// 0 and 1: the arguments of an instantiation or a destroy from the client;
// 2: a packet from the proxy (relayed messages, its initialisation answer);
// 3: a packet from the client (remove-calls commands among them). Nothing may
// crash, and an instantiation never holds more view IDs than its bits carry.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkMessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    return 0;
}

namespace
{
const NetAddress kClient{0x7F000001u, 5001};
const NetAddress kProxy{0x7F000001u, 7000};

NetPacket Call(const char* name, const uint8_t* data, size_t size)
{
    BitStream message;
    message.Write<uint8_t>(kNetRemoteProcedureCall);
    message.Write<uint8_t>(uint8_t(std::strlen(name)));
    message.WriteBytes(name, std::strlen(name));
    message.Write<uint32_t>(uint32_t(size * 8));
    message.WriteBytes(data, size);
    NetPacket packet;
    packet.systemAddress = kClient;
    packet.bytes.assign(message.GetData(), message.GetData() + message.GetNumberOfBytesUsed());
    return packet;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;

    BitStream arguments(rest, restSize);
    NetworkManager::InstantiateCall call;
    NetworkManager manager(kMemBaseObject);
    if (manager.ReadInstantiateCall(arguments, call) && call.viewIDs.size() * 16 > restSize * 8)
        std::abort();

    manager.SetTransportKind(kNetTransportLoopback);
    manager.SetDebugLevel(2);
    manager.InitializeServer(4, 0);
    manager.SetProxy(kProxy, "");
    manager.SetUseProxy(true);
    NetPacket request;
    request.systemAddress = kClient;
    request.bytes = {ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1};
    manager.ProcessPacket(request);
    NetPacket packet;
    switch (data[0] % 4)
    {
    case 0: packet = Call("__RPCNetworkInstantiate", rest, restSize); break;
    case 1: packet = Call("__RPCNetworkDestroy", rest, restSize); break;
    default:
        packet.systemAddress = data[0] % 4 == 2 ? kProxy : kClient;
        packet.bytes.assign(rest, rest + restSize);
        break;
    }
    manager.ProcessPacket(packet);
    manager.CleanupBeforeDelete();
    return 0;
}
