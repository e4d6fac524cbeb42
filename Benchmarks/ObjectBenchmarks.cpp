// Reference resolution through the instance-ID map with a million live
// objects, against std::unordered_map holding the same (ID, object) pairs.
// "Hot" walks a small working set that stays in cache; "Cold" walks every ID
// in a shuffled order so that most lookups miss the cache.
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace
{
// A World built on first use creates the objects and records each ID in a plain list, a shuffled
// list and a baseline hash map. RunLookups cycles through one of these ID lists and times a lookup
// callback, so the four benchmarks differ just in the list and the callback. World is built while
// the arguments are evaluated, before timing starts, and is then shared by later runs.
constexpr size_t kLiveObjects = 1000000;
constexpr size_t kHotSetSize = 1024;

struct World
{
    std::vector<InstanceID> ids;
    std::vector<InstanceID> hot;
    std::vector<InstanceID> cold;
    std::unordered_map<InstanceID, Object*> baseline;

    World()
    {
        // The environment has to be up before the first object is created.
        StartTestEnvironment({});
        ids.reserve(kLiveObjects);
        // Reserving up front avoids rehashing while a million pairs go in.
        baseline.reserve(kLiveObjects);
        for (size_t i = 0; i < kLiveObjects; ++i)
        {
            Object* object = CreateObjectOfClass(EditorExtension::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
            ids.push_back(object->GetInstanceID());
            baseline.emplace(object->GetInstanceID(), object);
        }
        // The fixed seed repeats the same order from run to run.
        std::mt19937 random(42);
        cold = ids;
        std::shuffle(cold.begin(), cold.end(), random);
        // Taken from the shuffled list, so the 1024 hot IDs are scattered over the whole range and
        // not consecutive.
        hot.assign(cold.begin(), cold.begin() + kHotSetSize);
    }
};

World& GetWorld()
{
    static World world;
    return world;
}

// The callback's type is a template parameter, so the compiler can inline it and add no indirect
// call to the timing. The order must not be empty, as its first element is read without a check.
template<class Lookup>
void RunLookups(benchmark::State& state, const std::vector<InstanceID>& order, Lookup lookup)
{
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(lookup(order[next]));
        // Wraps by comparison, which is cheaper than a division: after index 1023 the hot list
        // starts again at 0.
        if (++next == order.size())
            next = 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_PPtrToObject_Hot(benchmark::State& state)
{
    RunLookups(state, GetWorld().hot, [](InstanceID id) { return PPtrToObject(id); });
}

void BM_PPtrToObject_Cold(benchmark::State& state)
{
    RunLookups(state, GetWorld().cold, [](InstanceID id) { return PPtrToObject(id); });
}

void BM_UnorderedMap_Hot(benchmark::State& state)
{
    const auto& map = GetWorld().baseline;
    // The result of find is used without a check against end, which holds because each ID in the
    // lists was also put into the map.
    RunLookups(state, GetWorld().hot, [&](InstanceID id) { return map.find(id)->second; });
}

void BM_UnorderedMap_Cold(benchmark::State& state)
{
    const auto& map = GetWorld().baseline;
    RunLookups(state, GetWorld().cold, [&](InstanceID id) { return map.find(id)->second; });
}
} // namespace

BENCHMARK(BM_PPtrToObject_Hot);
BENCHMARK(BM_UnorderedMap_Hot);
BENCHMARK(BM_PPtrToObject_Cold);
BENCHMARK(BM_UnorderedMap_Cold);
