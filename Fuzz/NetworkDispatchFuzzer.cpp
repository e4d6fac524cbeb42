// Hands arbitrary packets to the network manager's dispatch, as a server, a
// client (whose server sent the packet) or a disconnected peer: the first
// byte picks the role, the rest is the packet. Nothing may crash, and a
// client initialisation may never add more batches than its bytes hold.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Network/NetworkManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    NetworkManager manager(kMemBaseObject);
    manager.SetTransportKind(kNetTransportLoopback);
    manager.SetDebugLevel(2);
    const NetAddress server{0x7F000001u, 4000};
    NetPacket packet;
    packet.systemAddress = server;
    packet.bytes.assign(data + 1, data + size);
    switch (data[0] % 3)
    {
    case 0: manager.InitializeServer(4, 0); break;
    case 1:
    {
        // A client that its server accepted: it now waits for its initialisation.
        NetPacket accepted;
        accepted.systemAddress = server;
        accepted.bytes = {kNetConnectionRequestAccepted};
        manager.ProcessPacket(accepted);
        break;
    }
    default: break;
    }
    manager.ProcessPacket(packet);
    // Every batch index the client took came out of the packet's bytes.
    if (manager.GetViewIDAllocator().GetOwnBatches().size() * 4 > packet.Length())
        std::abort();
    manager.CleanupBeforeDelete();
    return 0;
}
