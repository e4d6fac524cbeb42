/*
 * Defines which settings of the manager are stored: the debug level, the send rate and the
 * asset-to-prefab table, whose GUID keys go as four separate words. The transfer object passed in
 * decides what is done with a field.
 */
#include "Runtime/Network/NetworkManager.h"

#include "Runtime/Serialize/TransferFunctions.h"

// A prefab's key: four unsigned words.
template<>
struct SerializeTraits<GUID>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "GUID"; }
    template<class TransferFunction>
    static void Transfer(GUID& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.data[0], "data[0]");
        transfer.Transfer(data.data[1], "data[1]");
        transfer.Transfer(data.data[2], "data[2]");
        transfer.Transfer(data.data[3], "data[3]");
    }
};

template<class TransferFunction>
void NetworkManager::Serialize(TransferFunction& transfer)
{
    // The base class's fields come before this class's own in the transfer order.
    GlobalGameManager::Serialize(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)
