#pragma once

#include <utility>
#include <vector>

// A contiguous share of items for one job.
struct BlockRange
{
    int startIndex;
    int rangeSize;
    int rangesTotal;
};

// How many jobs to cut `items` into: 1 without workers, else
// min(2 x workers + 2, ceil(items / minimumPerJob), 16).
int CalculateJobCount(int items, int minimumPerJob);
// The same for a given worker count.
int CalculateJobCountForWorkers(int workers, int items, int minimumPerJob);

// Fills `ranges` (room for 16) with equal ranges covering [0, items), the last
// one taking the rest; returns their number (0 for no items).
int ConfigureBlockRanges(BlockRange* ranges, int items, int minimumPerJob);
int ConfigureBlockRangesForWorkers(BlockRange* ranges, int workers, int items, int minimumPerJob);

// Fills fixed-capacity job batches with items of several owners. Each owner's
// items are cut into ranges that fit the room left in the current batch; a
// full batch starts a new one.
class RangeBatcher
{
public:
    struct Range
    {
        int start; // within the owner
        int count;
    };

    explicit RangeBatcher(int batchCapacity) : m_BatchCapacity(batchCapacity > 0 ? batchCapacity : 1) {}

    // Adds the next owner's items; returns {index of its first range, number of ranges added}.
    std::pair<int, int> AddOwner(int itemCount);

    const std::vector<Range>& GetRanges() const { return m_Ranges; }
    // Owner number of each range.
    const std::vector<int>& GetRangeOwners() const { return m_RangeOwners; }
    // Index of the first range of each batch.
    const std::vector<int>& GetBatchStarts() const { return m_BatchStarts; }

private:
    int m_BatchCapacity;
    int m_RoomInBatch = 0;
    int m_NextOwner = 0;
    std::vector<Range> m_Ranges;
    std::vector<int> m_RangeOwners;
    std::vector<int> m_BatchStarts;
};
