/*
 * Keeps track of which player owns which batch of view IDs. A server appends to m_BatchOwners,
 * where the position is the batch index, while a client stores the indexes it received; FindOwner
 * answers from whichever is in use.
 */
#include "Runtime/Network/NetworkViewIDAllocator.h"

#include <algorithm>

void NetworkViewIDAllocator::Reset(uint32_t batchSize, int minimumAvailable, int serverPlayerID, int ownPlayerID)
{
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayerID = serverPlayerID;
    m_OwnPlayerID = ownPlayerID;
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_AvailableRanges.clear();
    m_OutstandingBatchRequests = 0;
}

int NetworkViewIDAllocator::AddBatchOwner(int playerID)
{
    // Batch k covers IDs k * size to k * size + size - 1; none may pass the
    // largest ID the compact encoding can carry.
    const uint64_t index = m_BatchOwners.size();
    // Computed in 64 bits so that the product cannot wrap. With a batch size of 50 the last index
    // accepted is 10737417.
    if ((index + 1) * uint64_t(m_BatchSize) > uint64_t(NetworkViewID::kMaxAllocatedID) + 1)
        return -1;
    m_BatchOwners.push_back(playerID);
    return int(index);
}

void NetworkViewIDAllocator::AddBatch(uint32_t batchIndex)
{
    m_OwnBatches.push_back(batchIndex);
    // Batch 3 of size 50 gives the range from 150 to 199.
    m_AvailableRanges.emplace_back(batchIndex * m_BatchSize, m_BatchSize);
}

int NetworkViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.isSceneID != 0)
        return m_ServerPlayerID;
    const uint32_t batch = m_BatchSize == 0 ? 0 : viewID.id / m_BatchSize;
    // With no batches of its own, the peer looks the owner up: ID 120 at size 50 is in batch 2.
    // Otherwise whatever is not its own counts as the server's.
    if (m_OwnBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    const bool mine = std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end();
    return mine ? m_OwnPlayerID : m_ServerPlayerID;
}
