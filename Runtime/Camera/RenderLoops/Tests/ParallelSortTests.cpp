/*
 * Checks the parallel sort from three sides: how many jobs a list size allows, whether whole lists
 * come out ordered with the same elements, and whether its heap and insertion sorts order a range
 * when called directly. The list tests start the sort with a fence and touch the data again only
 * after syncing it. Random lists use fixed seeds, so a failure can be repeated.
 */
#include "Runtime/Camera/RenderLoops/ParallelSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
struct Item
{
    int key;
    int id;
};

// Orders by key only, so equal keys are a real tie.
struct ByKey
{
    bool operator()(const Item& a, const Item& b) const { return a.key < b.key; }
};

// Runs the sorts with worker threads, as the player does.
class ParallelSortTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A scheduler that already runs is used and left alone; TearDown destroys only one that
        // was created here.
        if (GetJobWorkerThreadCount() == 0)
        {
            CreateJobScheduler(4);
            m_OwnsScheduler = true;
        }
    }
    void TearDown() override
    {
        if (m_OwnsScheduler)
            DestroyJobScheduler();
    }

    // Takes the list by value, since the sort works in place. A failed ASSERT leaves only this
    // helper, so the calling test goes on with its next list.
    static void SortAndCheck(std::vector<Item> items, const char* what)
    {
        std::vector<Item> expected = items;
        std::stable_sort(expected.begin(), expected.end(), ByKey());
        JobFence fence;
        StartParallelSort(fence, items.data(), items.data() + items.size(), ByKey());
        // The jobs work on the vector's own storage, so nothing may read or free it before this
        // wait ends.
        SyncJobFence(fence);
        ASSERT_TRUE(std::is_sorted(items.begin(), items.end(), ByKey())) << what;
        // The same elements: sorting the result by id gives the input back.
        auto byKeyThenId = [](const Item& a, const Item& b) { return a.key != b.key ? a.key < b.key : a.id < b.id; };
        std::sort(items.begin(), items.end(), byKeyThenId);
        std::sort(expected.begin(), expected.end(), byKeyThenId);
        for (size_t i = 0; i < items.size(); ++i)
            ASSERT_TRUE(items[i].key == expected[i].key && items[i].id == expected[i].id) << what << " at " << i;
    }

private:
    bool m_OwnsScheduler = false;
};

// The cases follow floor(log2 n) - 5, held between 0 and 4: 63 gives 0, 64 gives 1, 512 gives 4,
// and 100000 would give 11 but stays at 4.
TEST(ParallelSortJobLimit, GrowsWithLog2OfTheSize)
{
    struct Case
    {
        size_t n;
        int jobs;
    };
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{63, 0}, Case{64, 1}, Case{127, 1}, Case{128, 2}, Case{255, 2},
                   Case{256, 3}, Case{511, 3}, Case{512, 4}, Case{100000, 4}})
        EXPECT_EQ(ParallelSortJobLimit(c.n), c.jobs) << c.n;
}

TEST_F(ParallelSortTest, SortsListsOfEveryShape)
{
    std::mt19937 random(7);
    for (size_t n : {0, 1, 2, 31, 32, 33, 65, 100, 600, 10000})
    {
        std::vector<Item> shuffled(n), sorted(n), reversed(n), equal(n), fewKeys(n);
        for (size_t i = 0; i < n; ++i)
        {
            // The id is the input position, unique within a list, so a lost or doubled element
            // shows even where keys tie.
            shuffled[i] = {int(random() % 1000), int(i)};
            sorted[i] = {int(i), int(i)};
            reversed[i] = {int(n - i), int(i)};
            equal[i] = {5, int(i)};
            fewKeys[i] = {int(random() % 3), int(i)};
        }
        const std::string size = std::to_string(n);
        SortAndCheck(shuffled, ("shuffled " + size).c_str());
        SortAndCheck(sorted, ("sorted " + size).c_str());
        SortAndCheck(reversed, ("reversed " + size).c_str());
        SortAndCheck(equal, ("all equal " + size).c_str());
        SortAndCheck(fewKeys, ("three keys " + size).c_str());
    }
}

TEST(ParallelSortRanges, HeapAndInsertionSortsOrderTheirRange)
{
    // The heap sort takes over from partitioning once the budget is used up,
    // which only adversarial lists reach; it is checked directly.
    std::mt19937 random(3);
    for (size_t n : {0, 1, 2, 3, 31, 32, 100, 1000})
    {
        std::vector<Item> heap(n);
        for (Item& item : heap)
            item = {int(random() % 50), 0};
        // Copied before the heap sort runs, so both sorts get the same unsorted input.
        std::vector<Item> insertion = heap;
        ParallelSortDetail::HeapSort(heap.data(), heap.data() + n, ByKey());
        EXPECT_TRUE(std::is_sorted(heap.begin(), heap.end(), ByKey())) << n;
        ParallelSortDetail::InsertionSort(insertion.data(), insertion.data() + n, ByKey());
        EXPECT_TRUE(std::is_sorted(insertion.begin(), insertion.end(), ByKey())) << n;
    }
}
} // namespace
