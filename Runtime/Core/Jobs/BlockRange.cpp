/*
 * Cuts item counts into ranges that jobs can work on. The job count is bounded by the workers, the
 * minimum share and a fixed cap, and the block ranges are then sized from it. The batcher instead
 * keeps its free room and owner number from one call to the next.
 */
#include "Runtime/Core/Jobs/BlockRange.h"

#include "Runtime/Core/Jobs/JobQueue.h"

#include <algorithm>

namespace
{
const int kMaxJobsPerSplit = 16;

int DivideRoundingUp(int value, int divisor)
{
    return (value + divisor - 1) / divisor;
}
} // namespace

int CalculateJobCountForWorkers(int workers, int items, int minimumPerJob)
{
    if (workers <= 0)
        return 1;
    // A minimum below one item would divide by zero; it means "one item".
    int perJob = std::max(minimumPerJob, 1);
    return std::min({2 * workers + 2, DivideRoundingUp(items, perJob), kMaxJobsPerSplit});
}

int CalculateJobCount(int items, int minimumPerJob)
{
    return CalculateJobCountForWorkers(GetJobWorkerThreadCount(), items, minimumPerJob);
}

int ConfigureBlockRangesForWorkers(BlockRange* ranges, int workers, int items, int minimumPerJob)
{
    if (items <= 0)
        return 0;
    int jobs = std::max(CalculateJobCountForWorkers(workers, items, minimumPerJob), 1);
    int perJob = DivideRoundingUp(items, jobs);
    // Rounding perJob up can leave fewer ranges than jobs: 10 items for 8 jobs give 2 per job and
    // only 5 ranges.
    int rangeCount = DivideRoundingUp(items, perJob);
    for (int i = 0; i < rangeCount; ++i)
    {
        int start = i * perJob;
        ranges[i] = {start, std::min(perJob, items - start), rangeCount};
    }
    return rangeCount;
}

int ConfigureBlockRanges(BlockRange* ranges, int items, int minimumPerJob)
{
    return ConfigureBlockRangesForWorkers(ranges, GetJobWorkerThreadCount(), items, minimumPerJob);
}

std::pair<int, int> RangeBatcher::AddOwner(int itemCount)
{
    int firstRange = static_cast<int>(m_Ranges.size());
    for (int start = 0; start < itemCount;)
    {
        // The room carries over between owners. With capacity 10, owners of 6 and 7 items give
        // ranges {0,6}, {0,4}, {4,3} and batch starts 0 and 2.
        if (m_RoomInBatch == 0)
        {
            m_BatchStarts.push_back(static_cast<int>(m_Ranges.size()));
            m_RoomInBatch = m_BatchCapacity;
        }
        int count = std::min(itemCount - start, m_RoomInBatch);
        m_Ranges.push_back({start, count});
        m_RangeOwners.push_back(m_NextOwner);
        m_RoomInBatch -= count;
        start += count;
    }
    // An owner without items adds no range but still uses up its number.
    ++m_NextOwner;
    return {firstRange, static_cast<int>(m_Ranges.size()) - firstRange};
}
