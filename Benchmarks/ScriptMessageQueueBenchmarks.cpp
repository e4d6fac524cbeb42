// The script message queue under load: four threads post messages while the
// first of them also runs the frame's delivery to a script receiver. Items per
// second are messages delivered; "post_ns" is a poster's average time per
// post. The baseline is a plain locked queue of strings whose delivery only
// calls a function.

#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/ScriptBenchmarkSupport.h"
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Services/ScriptMessageQueue.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>

namespace
{
using namespace BenchmarkScripts;

constexpr int kPostsPerIteration = 64;
constexpr int kPosters = 4;

class Receiver : public EngineMoxtarBehaviour
{
public:
    void OnBanner(System::String*) { s_Received.fetch_add(1, std::memory_order_relaxed); }
    static inline std::atomic<int64_t> s_Received{0};
};

const auto s_Receiver = Moxtar::ClassBuilder<Receiver>(kGameImage, "Bench", "Receiver")
                            .Parent<EngineMoxtarBehaviour>()
                            .Method<&Receiver::OnBanner>("OnBanner");

// The engine, a scripting manager with the two assemblies and an active
// "ADManager" with the receiver, once per program.
struct Engine
{
    Engine()
    {
        MoxtarManager* manager = StartScriptEngine(&RegisterMoxtarBridge);
        manager->GetCommonScriptingClasses().systemObject = FindScriptClass("mscorlib.dll", "System", "Object");
        manager->RebuildClassTable();
        GameObject* gameObject = CreateGameObject("ADManager", "Transform", nullptr);
        AddComponentWithRequirements(*gameObject, MoxtarBehaviour::kClassID, ToBridge(Moxtar::TypeOf<Receiver>()),
                                     nullptr);
    }
};

// Each thread posts its batch; the first (the program's main thread) then delivers what all have posted
// so far, as the frame does.
void BM_PluginSendMessage(benchmark::State& state)
{
    int64_t postNanoseconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPostsPerIteration; ++i)
            PluginSendMessage("ADManager", "OnBanner", "ok");
        postNanoseconds +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        if (state.thread_index() == 0)
            GetScriptMessageQueue().DeliverAll();
    }
    if (state.thread_index() == 0)
        GetScriptMessageQueue().DeliverAll();
    state.SetItemsProcessed(state.iterations() * kPostsPerIteration);
    state.counters["post_ns"] = benchmark::Counter(
        double(postNanoseconds) / double(state.iterations() * kPostsPerIteration), benchmark::Counter::kAvgThreads);
}

struct PlainQueue
{
    std::mutex mutex;
    std::deque<std::string> messages;
};

PlainQueue gPlainQueue;
std::atomic<int64_t> gPlainDelivered{0};

void DeliverPlain(const std::string& message)
{
    gPlainDelivered.fetch_add(int64_t(message.size()), std::memory_order_relaxed);
}

void BM_PlainLockedQueue(benchmark::State& state)
{
    int64_t postNanoseconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPostsPerIteration; ++i)
        {
            std::string message = "ADManager/OnBanner/ok";
            std::lock_guard<std::mutex> lock(gPlainQueue.mutex);
            gPlainQueue.messages.push_back(std::move(message));
        }
        postNanoseconds +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        if (state.thread_index() == 0)
        {
            std::lock_guard<std::mutex> lock(gPlainQueue.mutex);
            for (const std::string& message : gPlainQueue.messages)
                DeliverPlain(message);
            gPlainQueue.messages.clear();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPostsPerIteration);
    state.counters["post_ns"] = benchmark::Counter(
        double(postNanoseconds) / double(state.iterations() * kPostsPerIteration), benchmark::Counter::kAvgThreads);
}
} // namespace

BENCHMARK(BM_PluginSendMessage)->Threads(kPosters)->UseRealTime();
BENCHMARK(BM_PlainLockedQueue)->Threads(kPosters)->UseRealTime();

int main(int argc, char** argv)
{
    // Script code runs on the main thread only: the engine comes up here.
    static Engine engine;
    return RunBenchmarksWithRatios(argc, argv, "Script message queue",
                                   {{"BM_PluginSendMessage", "BM_PlainLockedQueue"}});
}
