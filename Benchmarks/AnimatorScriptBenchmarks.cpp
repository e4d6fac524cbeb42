// Setting an Animator trigger from script code: "Animator.SetTrigger" with the
// parameter's name, through its internal call (the name's UTF-8 copy, its
// hash, the controller playables of the Animator, the parameter lookup),
// against the controller playable's own setter with the ID computed once.

#include "Benchmarks/BenchmarkRatios.h"
#include "Managed/OrvexEngine/Animator.h"
#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/Tests/ControllerPlayableTestSupport.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

namespace
{
void RegisterBenchmarkProgram()
{
    RegisterMoxtarBridge();
    RegisterScripting();
    RegisterAnimation();
}

// The engine and a scripting manager over the engine's script classes, once
// per program.
struct Engine
{
    Engine()
    {
        StartTestEnvironment({.registerProgram = &RegisterBenchmarkProgram});
        const char* arguments[] = {""};
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        manager = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames({"OrvexEngine.dll"});
        manager->LoadAssemblies();
        FindCommonScriptingClasses(manager->GetCommonScriptingClasses());
        manager->RebuildClassTable();
    }

    MoxtarManager* manager = nullptr;
};

Engine& GetEngine()
{
    static Engine engine;
    return engine;
}

struct EngineStarted
{
    EngineStarted() { GetEngine(); }
};

// The test controller played by an Animator that script code reaches.
struct PlayingAnimator : EngineStarted, ControllerPlayableFixture
{
    PlayingAnimator()
    {
        Start();
        native->SetController(PPtr<RuntimeAnimatorController>(m_Controller.object));
        native->Play(&m_Playable, nullptr);
        Advance(0.0f);
        animator = static_cast<OrvexEngine::Animator*>(GetOrCreateScriptObject(native.object));
    }

    ScopedObject<Animator> native;
    OrvexEngine::Animator* animator = nullptr;
};

void SetTriggerString(benchmark::State& state)
{
    PlayingAnimator playing;
    System::String* name = Moxtar::NewString(u"Go");
    for (auto _ : state)
        playing.animator->SetTrigger(name);
}

void SetTriggerByID(benchmark::State& state)
{
    PlayingAnimator playing;
    AnimationPlayable& playable = playing.m_Playable;
    const uint32_t id = PlayingAnimator::Hash("Go");
    for (auto _ : state)
        benchmark::DoNotOptimize(playable.SetTrigger(id));
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("AnimationPlayableSetTrigger", SetTriggerByID);
    benchmark::RegisterBenchmark("AnimatorSetTriggerString", SetTriggerString);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the playable's setter with a computed ID",
                                   {{"AnimatorSetTriggerString", "AnimationPlayableSetTrigger"}});
}
