// Script behaviours as the frame runs them: the update pass over 10,000
// script components against a plain loop of virtual calls, and one frame of
// 10,000 coroutines that yield null against stepping their enumerators
// directly.

#include "Benchmarks/BenchmarkRatios.h"
#include "Benchmarks/ScriptBenchmarkSupport.h"
#include "Platform/Moxtar/Coroutine.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "TestSupport/VirtualClock.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using namespace BenchmarkScripts;

// The number of script components and also the number of coroutines, so item counts agree between
// each benchmark and its baseline.
constexpr int kCount = 10000;

class ScriptCoroutine : public System::Object
{
public:
    void* m_Ptr;
};
class Mover : public EngineMoxtarBehaviour
{
public:
    // Does next to nothing, so the update benchmarks mainly compare the ways of reaching this
    // call.
    void Update() override { ++m_Frames; }
    // Never finishes, so it can be stepped for as many iterations as the library asks. Each call
    // returns a separate enumerator, and those made from one script increment the same counter.
    // The caller has to stop or drop them.
    System::Collections::IEnumerator* Loop()
    {
        for (;;)
        {
            ++m_Frames;
            co_yield nullptr;
        }
    }
    int32_t m_Frames;
};

const auto s_Coroutine = Moxtar::ClassBuilder<ScriptCoroutine>(kEngineImage, "OrvexEngine", "Coroutine");
// Registered during static initialisation, before main, so the class and its two methods are known
// when the engine starts.
const auto s_Mover = Moxtar::ClassBuilder<Mover>(kGameImage, "Bench", "Mover")
                         .Parent<EngineMoxtarBehaviour>()
                         .Method<&Mover::Update>("Update")
                         .Method<&Mover::Loop>("Loop");

// The engine, a scripting manager with the two assemblies, the frame's time
// and delayed calls, once per program.
struct Engine
{
    // The coroutine and enumerator entries are filled in by hand after the script engine starts,
    // and the class table is rebuilt once they are in place. The time and delayed-call managers
    // enter the context before the first frame is stepped.
    Engine()
    {
        manager = StartScriptEngine(&RegisterMoxtarBridge);
        CreateBehaviourManagers();
        CommonScriptingClasses& common = manager->GetCommonScriptingClasses();
        common.coroutine = Moxtar::TypeOf<ScriptCoroutine>();
        common.iEnumerator = FindScriptClass("mscorlib.dll", "System.Collections", "IEnumerator");
        // The lookup is by name and argument count, here zero. These are the two calls that
        // BM_EnumeratorStepsDirect makes itself.
        common.iEnumeratorMoveNext = ScriptClassFindMethod(common.iEnumerator, "MoveNext", 0);
        common.iEnumeratorGetCurrent = ScriptClassFindMethod(common.iEnumerator, "get_Current", 0);
        manager->RebuildClassTable();
        time = static_cast<TimeManager*>(
            CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        delayedCalls = static_cast<DelayedCallManager*>(
            CreateObjectOfClass(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kTimeManager, time);
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, delayedCalls);
        // The clock starts at 10.0, so after these two steps it stands at 10.04 and the time
        // manager has already been through two updates.
        NextFrame();
        NextFrame();
    }

    // The clock moves before the time manager updates; the other way round, the manager would see
    // the new time one frame late.
    void NextFrame()
    {
        clock.Advance(0.02);
        time->Update();
    }

    MoxtarBehaviour& AddMover()
    {
        GameObject* gameObject = CreateGameObject("Mover", "Transform", nullptr);
        return *static_cast<MoxtarBehaviour*>(AddComponentWithRequirements(*gameObject, MoxtarBehaviour::kClassID,
                                                                           ToBridge(Moxtar::TypeOf<Mover>()), nullptr));
    }

    VirtualClock clock{10.0};
    MoxtarManager* manager = nullptr;
    TimeManager* time = nullptr;
    DelayedCallManager* delayedCalls = nullptr;
};

Engine& GetEngine()
{
    static Engine engine;
    return engine;
}

// 10,000 script components on their own game objects, Start already run.
const std::vector<MoxtarBehaviour*>& Movers()
{
    // The lambda runs once, on the first call, and later benchmarks reuse the same components.
    // Their frame counters therefore carry on from one benchmark to the next.
    static const std::vector<MoxtarBehaviour*> movers = [] {
        std::vector<MoxtarBehaviour*> created;
        for (int i = 0; i < kCount; ++i)
            created.push_back(&GetEngine().AddMover());
        // This first pass takes the one-off Start work, so it does not fall into a timed loop.
        GetBehaviourManager().Run();
        return created;
    }();
    return movers;
}

void BM_ScriptUpdateThroughBehaviourManager(benchmark::State& state)
{
    // The result is not needed here; the call makes sure the components exist before timing
    // begins.
    Movers();
    for (auto _ : state)
        GetBehaviourManager().Run();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ScriptUpdateThroughBehaviourManager);

void BM_PlainVirtualUpdate(benchmark::State& state)
{
    std::vector<EngineMoxtarBehaviour*> scripts;
    // The script instances are collected beforehand, leaving just the virtual call and the loop to
    // be timed.
    for (MoxtarBehaviour* mover : Movers())
        scripts.push_back(static_cast<EngineMoxtarBehaviour*>(mover->GetInstance()));
    for (auto _ : state)
    {
        for (EngineMoxtarBehaviour* script : scripts)
        {
            script->Update();
            benchmark::DoNotOptimize(script);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainVirtualUpdate);

// One frame: the time step and the delayed-call pass after the update
// scripts, which resumes every coroutine once.
void BM_CoroutinesYieldingNullEachFrame(benchmark::State& state)
{
    Engine& engine = GetEngine();
    MoxtarBehaviour& owner = *Movers().front();
    Mover* script = static_cast<Mover*>(owner.GetInstance());
    // Starts the coroutines on a single owner, outside the timed loop, each with its own
    // enumerator from the same script.
    for (int i = 0; i < kCount; ++i)
        owner.StartCoroutine(Moxtar::ToObject(script->Loop()), ScriptMethodRef{});
    for (auto _ : state)
    {
        // A coroutine that yielded null waits for a later frame, so the frame has to move on
        // before the delayed calls are run.
        engine.NextFrame();
        engine.delayedCalls->Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    // The library may call this function again with a larger iteration count. Without the stop,
    // each call would leave 10,000 endless coroutines behind and the next would resume 20,000
    // while still counting 10,000.
    owner.StopAllCoroutines();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_CoroutinesYieldingNullEachFrame);

void BM_EnumeratorStepsDirect(benchmark::State& state)
{
    Mover* script = static_cast<Mover*>(Movers().front()->GetInstance());
    auto* enumerators = Moxtar::Array<System::Collections::IEnumerator*>::New(kCount);
    for (System::Collections::IEnumerator*& enumerator : *enumerators)
        enumerator = script->Loop();
    for (auto _ : state)
    {
        for (System::Collections::IEnumerator* enumerator : *enumerators)
        {
            // Does by hand what a resumed coroutine needs, a step and a read of the yielded value,
            // without the frame step or the delayed-call queue.
            enumerator->MoveNext();
            benchmark::DoNotOptimize(enumerator->get_Current());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_EnumeratorStepsDirect);
} // namespace

int main(int argc, char** argv)
{
    // The BENCHMARK macros register each function under its own name, so renaming a function means
    // changing the string here. The measured path comes first and its plain counterpart second.
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the plain C++ path",
                                   {{"BM_ScriptUpdateThroughBehaviourManager", "BM_PlainVirtualUpdate"},
                                    {"BM_CoroutinesYieldingNullEachFrame", "BM_EnumeratorStepsDirect"}});
}
