// Hands arbitrary packets to the master-server client, as the master server
// would send them (host lists, identifiers, redirects, messages), and decodes
// the rest as a table. Nothing may crash, and a decoded table holds no more
// rows than its bytes carry.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Network/MasterServerInterface.h"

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
    BitStream stream(data + 1, size - 1);
    NetTable table;
    if (DecodeTable(stream, table) && table.rows.size() * 32 > (size - 1) * 8)
        std::abort();

    MasterServerInterface masterServer(kMemBaseObject);
    masterServer.SetTransportKind(kNetTransportLoopback);
    NetPacket packet;
    packet.systemAddress = NetAddress{0x7F000001u, MasterServerInterface::kDefaultPort};
    packet.bytes.assign(data, data + size);
    masterServer.HandlePacket(packet);
    masterServer.CleanupBeforeDelete();
    return 0;
}
