#pragma once

#include "Runtime/Network/NetworkViewID.h"

#include <cstdint>
#include <utility>
#include <vector>

// Hands view IDs out in batches: a server records which player owns each
// batch it gives; a client keeps the batches it received and their ranges.
class NetworkViewIDAllocator
{
public:
    static constexpr uint32_t kDefaultBatchSize = 50;
    static constexpr int kDefaultMinimumAvailable = 100;

    void Reset(uint32_t batchSize, int minimumAvailable, int serverPlayerID, int ownPlayerID);
    // Appends the owner of a new batch; its index, or -1 when the batch would
    // reach past the largest allocated ID the encoding carries.
    int AddBatchOwner(int playerID);
    void AddBatch(uint32_t batchIndex);
    // The player ID that owns the view ID (-1 on a server for a batch never handed out).
    int FindOwner(const NetworkViewID& viewID) const;

    uint32_t GetBatchSize() const { return m_BatchSize; }
    int GetOutstandingBatchRequests() const { return m_OutstandingBatchRequests; }
    void SetOutstandingBatchRequests(int count) { m_OutstandingBatchRequests = count; }
    const std::vector<int>& GetBatchOwners() const { return m_BatchOwners; }
    const std::vector<uint32_t>& GetOwnBatches() const { return m_OwnBatches; }
    // (first ID, count) of every received batch.
    const std::vector<std::pair<uint32_t, uint32_t>>& GetAvailableRanges() const { return m_AvailableRanges; }

private:
    std::vector<int> m_BatchOwners;
    std::vector<uint32_t> m_OwnBatches;
    std::vector<std::pair<uint32_t, uint32_t>> m_AvailableRanges;
    uint32_t m_BatchSize = kDefaultBatchSize;
    int m_MinimumAvailable = kDefaultMinimumAvailable;
    int m_OutstandingBatchRequests = 0;
    int m_OwnPlayerID = -1;
    int m_ServerPlayerID = 0;
};
