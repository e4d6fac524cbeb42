// One behaviour-manager pass over 10,000 behaviours spread over four
// execution orders, against a plain loop of the same virtual calls, in
// allocation order and in the manager's order.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/Objects/Object.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kBehaviourCount = 10000;

class CountingBehaviour : public Behaviour
{
public:
    explicit CountingBehaviour(MemoryLabel label) : Behaviour(label), m_Node(this) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void Update() override { ++m_Updates; }

    BehaviourListNode m_Node;
    int m_Updates = 0;
};

struct Behaviours
{
    Behaviours()
    {
        for (int index = 0; index < kBehaviourCount; ++index)
            objects.push_back(std::make_unique<CountingBehaviour>(kMemBaseObject));
    }
    std::vector<std::unique_ptr<CountingBehaviour>> objects;
};

void BM_BehaviourManagerRun(benchmark::State& state)
{
    Behaviours behaviours;
    BehaviourManager manager;
    for (int index = 0; index < kBehaviourCount; ++index)
        manager.AddBehaviour(behaviours.objects[size_t(index)]->m_Node, (index % 4) * 100 - 100);
    for (auto _ : state)
        manager.Run();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_BehaviourManagerRun);

// A plain loop of the virtual calls, over the behaviours in allocation order
// or in the order the manager calls them (execution order first).
void TimePlainVirtualLoop(benchmark::State& state, bool managerOrder)
{
    Behaviours behaviours;
    std::vector<Behaviour*> list;
    const int stride = managerOrder ? 4 : 1;
    for (int order = 0; order < stride; ++order)
        for (int index = order; index < kBehaviourCount; index += stride)
            list.push_back(behaviours.objects[size_t(index)].get());
    for (auto _ : state)
    {
        for (Behaviour* behaviour : list)
            behaviour->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

void BM_PlainVirtualUpdateLoop(benchmark::State& state)
{
    TimePlainVirtualLoop(state, false);
}
BENCHMARK(BM_PlainVirtualUpdateLoop);

// What the manager's order alone costs against allocation order.
void BM_PlainVirtualInOrder(benchmark::State& state)
{
    TimePlainVirtualLoop(state, true);
}
BENCHMARK(BM_PlainVirtualInOrder);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to a plain loop of virtual calls",
                                   {{"BM_BehaviourManagerRun", "BM_PlainVirtualUpdateLoop"},
                                    {"BM_PlainVirtualInOrder", "BM_PlainVirtualUpdateLoop"},
                                    {"BM_BehaviourManagerRun", "BM_PlainVirtualInOrder"}});
}
