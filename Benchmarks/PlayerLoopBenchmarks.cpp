// Whole frames of the player loop on the null device: an empty scene with
// every module hook unset against the clock work alone, and a scene of 1,000
// script behaviours against their update pass alone. Each frame moves the
// clock by 0.02 s, so one fixed step runs per frame.

#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/ScriptBenchmarkSupport.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "Runtime/Player/PlayerLoop.h"
#include "TestSupport/VirtualClock.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace BenchmarkScripts;

constexpr int kScriptCount = 1000;

class Spinner : public EngineMoxtarBehaviour
{
public:
    void Update() override { ++m_Frames; }
    int32_t m_Frames;
};

const auto s_Spinner = Moxtar::ClassBuilder<Spinner>(kGameImage, "Bench", "Spinner")
                           .Parent<EngineMoxtarBehaviour>()
                           .Method<&Spinner::Update>("Update");

// The engine with a scripting manager, the frame's time and delayed calls,
// once per program; the loop's hooks stay unset.
struct Engine
{
    Engine()
    {
        MoxtarManager* manager = StartScriptEngine([] {
            RegisterMoxtarBridge();
            RegisterPlayerInput();
        });
        CreateBehaviourManagers();
        manager->RebuildClassTable();
        time = static_cast<TimeManager*>(
            CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, time);
        SetManagerPtrInContext(
            ManagerContext::kDelayedCallManager,
            CreateObjectOfClass(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    }

    VirtualClock clock{10.0};
    TimeManager* time = nullptr;
};

Engine& GetEngine()
{
    static Engine engine;
    return engine;
}

// 1,000 script behaviours on their own game objects, Start already run.
void AddScripts()
{
    static const bool added = [] {
        for (int i = 0; i < kScriptCount; ++i)
        {
            GameObject* gameObject = CreateGameObject("Spinner", "Transform", nullptr);
            AddComponentWithRequirements(*gameObject, MoxtarBehaviour::kClassID, ToBridge(Moxtar::TypeOf<Spinner>()),
                                         nullptr);
        }
        GetBehaviourManager().Run();
        return true;
    }();
    benchmark::DoNotOptimize(added);
}

void RunFrames(benchmark::State& state, void (*frame)())
{
    Engine& engine = GetEngine();
    for (auto _ : state)
    {
        engine.clock.Advance(0.02);
        frame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Registered first: the scene is still empty.
void BM_EmptySceneFrame(benchmark::State& state)
{
    RunFrames(state, [] { PlayerLoop(); });
}
BENCHMARK(BM_EmptySceneFrame);

// The frame's clock work: the time step and its fixed steps.
void BM_TimeStepOnly(benchmark::State& state)
{
    RunFrames(state, [] {
        ApplyFrameRate();
        while (GetTimeManager().StepFixedTime())
        {
        }
    });
}
BENCHMARK(BM_TimeStepOnly);

void BM_FrameWith1000Scripts(benchmark::State& state)
{
    AddScripts();
    RunFrames(state, [] { PlayerLoop(); });
}
BENCHMARK(BM_FrameWith1000Scripts);

void BM_UpdatePassOf1000Scripts(benchmark::State& state)
{
    AddScripts();
    RunFrames(state, [] { GetBehaviourManager().Run(); });
}
BENCHMARK(BM_UpdatePassOf1000Scripts);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv, "Frame time relative to its part alone",
        {{"BM_EmptySceneFrame", "BM_TimeStepOnly"}, {"BM_FrameWith1000Scripts", "BM_UpdatePassOf1000Scripts"}});
}
