// The scripting API's hot paths as script code calls them: the transform's
// position getter through its internal-call wrapper against the engine's own
// call, and the generic component lookup on game objects with 1, 8 and 32
// components against a plain C++ walk of the component list.

#include "Benchmarks/BenchmarkRatios.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr char kGameImage[] = "ScriptingBench.dll";

class Filler : public OrvexEngine::MoxtarBehaviour
{
};
class Target : public OrvexEngine::MoxtarBehaviour
{
};

const auto s_Filler =
    Moxtar::ClassBuilder<Filler>(kGameImage, "Bench", "Filler").Parent<OrvexEngine::MoxtarBehaviour>();
const auto s_Target =
    Moxtar::ClassBuilder<Target>(kGameImage, "Bench", "Target").Parent<OrvexEngine::MoxtarBehaviour>();

void RegisterBenchmarkProgram()
{
    RegisterMoxtarBridge();
    RegisterScripting();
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
        manager->SetAssemblyNames({"OrvexEngine.dll", "", kGameImage});
        manager->LoadAssemblies();
        FindCommonScriptingClasses(manager->GetCommonScriptingClasses());
        manager->RebuildClassTable();
        BuildMessageRegistry();
        MoxtarBehaviour::InitializeClass();
        FinalizeMessageHandlers();
        CreateBehaviourManagers();
    }

    MoxtarManager* manager = nullptr;
};

Engine& GetEngine()
{
    static Engine engine;
    return engine;
}

void BM_TransformPositionThroughWrapper(benchmark::State& state)
{
    GetEngine();
    OrvexEngine::Transform* transform = Moxtar::New<OrvexEngine::GameObject>(u"Moved"_s)->get_transform();
    transform->set_position({1, 2, 3});
    for (auto _ : state)
        benchmark::DoNotOptimize(transform->get_position());
}
BENCHMARK(BM_TransformPositionThroughWrapper)->Iterations(10'000'000);

void BM_TransformPositionDirect(benchmark::State& state)
{
    GetEngine();
    OrvexEngine::Transform* script = Moxtar::New<OrvexEngine::GameObject>(u"Moved"_s)->get_transform();
    ::Transform* transform = static_cast<::Transform*>(script->GetCachedPtr());
    transform->SetPosition(Vector3f(1, 2, 3));
    for (auto _ : state)
        benchmark::DoNotOptimize(transform->GetPosition());
}
BENCHMARK(BM_TransformPositionDirect)->Iterations(10'000'000);

// A game object with `count` components: its transform, fillers, and the
// component looked for last.
OrvexEngine::GameObject* GameObjectWithComponents(int count)
{
    GetEngine();
    OrvexEngine::GameObject* gameObject = Moxtar::New<OrvexEngine::GameObject>(u"Crowded"_s);
    for (int i = 2; i < count; ++i)
        gameObject->AddComponent<Filler>();
    if (count > 1)
        gameObject->AddComponent<Target>();
    return gameObject;
}

// With one component the transform is the one looked for.
void BM_GetComponentThroughWrapper(benchmark::State& state, int count)
{
    OrvexEngine::GameObject* gameObject = GameObjectWithComponents(count);
    if (count == 1)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize(gameObject->GetComponent<OrvexEngine::Transform>());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(gameObject->GetComponent<Target>());
}
BENCHMARK_CAPTURE(BM_GetComponentThroughWrapper, 1, 1);
BENCHMARK_CAPTURE(BM_GetComponentThroughWrapper, 8, 8);
BENCHMARK_CAPTURE(BM_GetComponentThroughWrapper, 32, 32);

// The same search written in C++: the first component whose script class
// (or engine class) matches, and its cached script object.
void BM_GetComponentDirect(benchmark::State& state, int count)
{
    ::GameObject* gameObject = static_cast<::GameObject*>(GameObjectWithComponents(count)->GetCachedPtr());
    ScriptClass* target = Moxtar::TypeOf<Target>();
    for (auto _ : state)
    {
        ScriptingObjectPtr found = nullptr;
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            const ComponentPair& pair = gameObject->GetComponentPairAtIndex(i);
            const bool matches = count == 1
                                     ? IsTransformClassID(pair.classID)
                                     : pair.classID == ClassID::MoxtarBehaviour &&
                                           static_cast<MoxtarBehaviour*>(pair.component)->GetScriptClass() == target;
            if (matches)
            {
                found = pair.component->GetCachedScriptingObject();
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_CAPTURE(BM_GetComponentDirect, 1, 1);
BENCHMARK_CAPTURE(BM_GetComponentDirect, 8, 8);
BENCHMARK_CAPTURE(BM_GetComponentDirect, 32, 32);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the direct C++ call",
                                   {{"BM_TransformPositionThroughWrapper", "BM_TransformPositionDirect"},
                                    {"BM_GetComponentThroughWrapper/1", "BM_GetComponentDirect/1"},
                                    {"BM_GetComponentThroughWrapper/8", "BM_GetComponentDirect/8"},
                                    {"BM_GetComponentThroughWrapper/32", "BM_GetComponentDirect/32"}});
}
