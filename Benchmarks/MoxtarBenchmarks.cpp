// Script runtime hot paths: engine messages through the method invoker, and
// small managed allocations.

#include "Benchmarks/BenchmarkRatios.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{
// Measures two separate costs of the script runtime, each against a plain C++ counterpart: calling
// a method through the invoker against a virtual call, and creating a small managed object against
// malloc. The static ClassBuilder objects describe the script classes before main runs, and
// MakeMovers then starts the runtime and fills a managed array with Mover instances. The message
// benchmarks walk such an array through Behaviour pointers, so both end up in Mover's override.
// The benchmarks register themselves through the macro, which leaves main to run them and print
// the ratios.
class Behaviour : public System::Object
{
public:
    virtual void Update() { ++m_Frames; }
    int32_t m_Frames;
};

class Mover : public Behaviour
{
public:
    void Update() override { m_Frames += 2; }
};

class Small : public System::Object
{
public:
    int32_t m_A;
    int32_t m_B;
};

const auto s_Behaviour = Moxtar::ClassBuilder<Behaviour>("Game.dll", "Bench", "Behaviour")
                             .Field("m_Frames", &Behaviour::m_Frames)
                             .Method<&Behaviour::Update>("Update");
// Names Behaviour as parent, so it stays below s_Behaviour: statics in one source file are
// initialised from top to bottom.
const auto s_Mover =
    Moxtar::ClassBuilder<Mover>("Game.dll", "Bench", "Mover").Parent<Behaviour>().Method<&Mover::Update>("Update");
const auto s_Small = Moxtar::ClassBuilder<Small>("Game.dll", "Bench", "Small");

constexpr int kObjectCount = 10000;

// The objects live in a managed array so the collector keeps them.
Moxtar::Array<Behaviour*>* MakeMovers()
{
    const char* arguments[] = {""};
    InitializeScriptRuntime("Managed", "Managed", 1, arguments);
    auto* movers = Moxtar::Array<Behaviour*>::New(kObjectCount);
    // Iterates by reference so that the assignment fills the array's slot and not a local copy.
    for (Behaviour*& mover : *movers)
        mover = static_cast<Behaviour*>(ScriptObjectNew(Moxtar::TypeOf<Mover>()));
    return movers;
}

// What the behaviour manager does per object each frame: an invocation of
// the cached message method, exceptions discarded.
void EngineMessageThroughInvoker(benchmark::State& state)
{
    Moxtar::Array<Behaviour*>* movers = MakeMovers();
    // The lookup by name and parameter count happens once, outside the timed loop, so just the
    // call itself is measured.
    ScriptMethodRef update = ScriptClassFindMethod(Moxtar::TypeOf<Mover>(), "Update", 0);
    for (auto _ : state)
    {
        for (Behaviour* mover : *movers)
        {
            // A new invocation is built for each object, so its setup is part of the measured cost
            // per message.
            ScriptingInvocationNoArgs invocation(update);
            invocation.m_Object = mover;
            invocation.InvokeDiscardingException();
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(EngineMessageThroughInvoker);

void PlainVirtualCall(benchmark::State& state)
{
    Moxtar::Array<Behaviour*>* movers = MakeMovers();
    for (auto _ : state)
    {
        for (Behaviour* mover : *movers)
        {
            mover->Update();
            // Keeps the compiler from folding or removing the calls, whose results nobody reads.
            benchmark::DoNotOptimize(mover);
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}
BENCHMARK(PlainVirtualCall);

void ManagedSmallObject(benchmark::State& state)
{
    // Called to start the runtime before a class is used; the returned array is not needed here.
    MakeMovers();
    Moxtar::Class* small = Moxtar::TypeOf<Small>();
    for (auto _ : state)
        benchmark::DoNotOptimize(small->CreateInstance());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ManagedSmallObject);

void MallocSmallObject(benchmark::State& state)
{
    // The slots start as null, and freeing null does nothing, so the first 1024 iterations release
    // no block. Iteration 1025 is back at slot 0 and frees the first one.
    std::vector<void*> blocks(1024);
    size_t next = 0;
    for (auto _ : state)
    {
        // Frees a block from 1024 allocations earlier, so the heap works as
        // it does for short-lived objects.
        std::free(blocks[next]);
        blocks[next] = std::malloc(sizeof(Small));
        benchmark::DoNotOptimize(blocks[next]);
        next = (next + 1) % blocks.size();
    }
    // Releases the blocks still held, at most 1024; slots a short run never reached are null.
    for (void* block : blocks)
        std::free(block);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MallocSmallObject);
} // namespace

int main(int argc, char** argv)
{
    // Each pair does equal work per iteration: 10,000 calls in the first, one allocation in the
    // second.
    return RunBenchmarksWithRatios(
        argc, argv, "Time relative to the plain C++ path",
        {{"EngineMessageThroughInvoker", "PlainVirtualCall"}, {"ManagedSmallObject", "MallocSmallObject"}});
}
