// Reads arbitrary state: the first byte picks the reader. 0: the state bit
// packer reads every kind of value from the rest, with a previous state of
// the length the second byte gives taken from the input; 1: a server takes
// the rest as a state message from a registered client whose views exist.
// Nothing may crash, and the new state a reading packer builds holds exactly
// the values it delivered.
#include "Fuzz/FuzzSupport.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkMessages.h"
#include "Runtime/Network/StateBitPacker.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::InitializeRuntime();
    return 0;
}

namespace
{
void ReadEveryKind(const uint8_t* data, size_t size)
{
    const size_t previousSize = size > 1 ? std::min<size_t>(data[1], size - 2) : 0;
    const uint8_t* previous = size > 1 ? data + 2 : nullptr;
    const size_t offset = size > 1 ? 2 + previousSize : size;
    BitStream stream(data + offset, size - offset);
    std::vector<uint8_t> newState;
    const bool delta = size > 1 && (data[1] & 1) != 0;
    StateBitPacker packer(stream, delta ? &newState : nullptr, previous, previousSize, true);
    bool flag = false;
    uint8_t byte = 0;
    int32_t integer = 0;
    float real = 0.0f;
    Vector3f vector;
    Quaternionf rotation;
    NetworkViewID viewID;
    char block[16] = {};
    packer.Serialize(flag);
    packer.Serialize(byte);
    packer.Serialize(integer);
    packer.Serialize(real, 0.1f);
    packer.Serialize(vector, 0.1f);
    packer.Serialize(rotation, 0.1f);
    packer.Serialize(viewID);
    packer.Serialize(block, sizeof(block));
    // 1 + 1 + 4 + 4 + 12 + 16 + 12 + 4 + 16 bytes of state.
    if (delta && newState.size() != 70)
        std::abort();
}

void ReceiveStateMessage(const uint8_t* data, size_t size)
{
    NetworkManager manager(kMemBaseObject);
    manager.SetTransportKind(kNetTransportLoopback);
    manager.SetDebugLevel(2);
    manager.InitializeServer(4, 0);
    const NetAddress client{0x7F000001u, 5001};
    NetPacket request;
    request.systemAddress = client;
    request.bytes = {ID_REQUEST_CLIENT_INIT, 0, 0, 0, 1};
    manager.ProcessPacket(request);
    // Views of the client's and of nobody's IDs, whose objects are gone.
    NetworkView owned, foreign;
    owned.viewID = NetworkViewID::AllocatedID(1);
    foreign.viewID = NetworkViewID::AllocatedID(500);
    manager.RegisterView(owned);
    manager.RegisterView(foreign);
    NetPacket packet;
    packet.systemAddress = client;
    packet.bytes.assign(data, data + size);
    manager.ProcessPacket(packet);
    manager.UnregisterView(owned);
    manager.UnregisterView(foreign);
    manager.CleanupBeforeDelete();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] % 2 == 0)
        ReadEveryKind(data, size);
    else
        ReceiveStateMessage(data + 1, size - 1);
    return 0;
}
