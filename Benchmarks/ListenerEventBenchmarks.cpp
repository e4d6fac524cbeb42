// A listener event's invocation as controls raise it every time they are
// used: ten added listeners against the ten delegates called directly, and the
// managed memory an invocation allocates once its calls are bound (none).

#include "Benchmarks/BenchmarkRatios.h"
#include "Managed/OrvexEngine/Events/ListenerEvent.h"
#include "Platform/Moxtar/Runtime.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <gc.h>

namespace
{
using OrvexEngine::Events::ListenerAction;
using OrvexEngine::Events::ListenerEvent;

constexpr int kListenerCount = 10;

class Counter : public System::Object
{
public:
    void Hit() { ++m_Hits; }
    int64_t m_Hits;
};
const auto s_Counter = Moxtar::ClassBuilder<Counter>("ListenerBench.dll", "Bench", "Counter");

// The delegates live in a managed array so the collector keeps them.
Moxtar::Array<ListenerAction<>*>* MakeDelegates()
{
    static bool started = [] {
        StartTestEnvironment({});
        Moxtar::InitializeRuntime("Listener benchmarks");
        return true;
    }();
    (void)started;
    auto* delegates = Moxtar::Array<ListenerAction<>*>::New(kListenerCount);
    for (ListenerAction<>*& action : *delegates)
        action = ListenerAction<>::Create<&Counter::Hit>(Moxtar::New<Counter>());
    return delegates;
}

void ListenerEventInvoke(benchmark::State& state)
{
    Moxtar::Array<ListenerAction<>*>* delegates = MakeDelegates();
    auto* event = Moxtar::New<ListenerEvent<>>();
    for (ListenerAction<>* action : *delegates)
        event->AddListener(action);
    // Binds the calls and builds the snapshot the invocations walk.
    event->Invoke();
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
        event->Invoke();
    state.counters["managed bytes per invoke"] =
        static_cast<double>(GC_get_total_bytes() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kListenerCount);
}
BENCHMARK(ListenerEventInvoke);

void DelegatesCalledDirectly(benchmark::State& state)
{
    Moxtar::Array<ListenerAction<>*>* delegates = MakeDelegates();
    for (auto _ : state)
    {
        for (ListenerAction<>* action : *delegates)
            action->Invoke();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kListenerCount);
}
BENCHMARK(DelegatesCalledDirectly);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to calling the delegates directly",
                                   {{"ListenerEventInvoke", "DelegatesCalledDirectly"}});
}
