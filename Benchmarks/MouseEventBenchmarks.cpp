// One frame of the script side's mouse events (DoSendMouseEvents) with four
// cameras under the pointer, each casting a 3D and a 2D ray against the fake
// ray casts, a hovered object getting its over message, against the same
// eight ray casts made directly from the cameras' rays; with the managed
// allocations of the warm frames, which should be none.

#include "Benchmarks/BenchmarkRatios.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/SendMouseEvents.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "TestSupport/FakePhysics2D.h"
#include "TestSupport/FakeRaycast.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

namespace
{
constexpr int kCameraCount = 4;

class HoverTarget : public OrvexEngine::MoxtarBehaviour
{
public:
    void OnMouseOver() { ++overs; }
    int32_t overs;
};
const auto s_HoverTarget = Moxtar::ClassBuilder<HoverTarget>("MouseBench.dll", "Bench", "HoverTarget")
                               .Parent<OrvexEngine::MoxtarBehaviour>()
                               .Method<&HoverTarget::OnMouseOver>("OnMouseOver");

class BenchScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return 1920; }
    int GetHeight() const override { return 1080; }
};

void RegisterBenchmarkProgram()
{
    RegisterMoxtarBridge();
    RegisterScripting();
    RegisterPlayer();
    RegisterCamera();
}

// The engine, a scripting manager over the engine's script classes, four
// cameras with the pointer at the screen's centre and an object on the fake
// 3D and 2D rays; once per program.
struct Scene
{
    Scene()
    {
        StartTestEnvironment({.registerProgram = &RegisterBenchmarkProgram});
        const char* arguments[] = {""};
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        manager = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->SetAssemblyNames({"OrvexEngine.dll", "", "MouseBench.dll"});
        manager->LoadAssemblies();
        FindCommonScriptingClasses(manager->GetCommonScriptingClasses());
        manager->RebuildClassTable();
        BuildMessageRegistry();
        MoxtarBehaviour::InitializeClass();
        FinalizeMessageHandlers();
        CreateBehaviourManagers();
        ::GameObject::InitializeClass();
        CreateScreenManager(new BenchScreen);
        InitializeCameraRenderManager();
        // Engine objects exist only once the environment is up.
        input.emplace();
        (*input)->Reset();
        (*input)->SetMousePosition({960, 540});
        SetManagerPtrInContext(ManagerContext::kInputManager, input->object);

        for (int i = 0; i < kCameraCount; ++i)
        {
            auto* camera =
                static_cast<OrvexEngine::Camera*>(Moxtar::New<OrvexEngine::GameObject>(u"Eye"_s)->AddComponent(
                    OrvexEngine::TypeOf<OrvexEngine::Camera>()));
            ::Camera* native = static_cast<::Camera*>(camera->GetCachedPtr());
            native->SetCullingMask(0xFFFFFFFFu);
            native->SetEventMask(0xFFFFFFFFu);
            cameras.push_back(native);
        }
        OrvexEngine::GameObject* target = Moxtar::New<OrvexEngine::GameObject>(u"Target"_s);
        hover = target->AddComponent<HoverTarget>();
        raycast.along = {static_cast<::GameObject*>(target->GetCachedPtr())};
        physics2D.along = raycast.along;
    }

    MoxtarManager* manager = nullptr;
    std::optional<ScopedObject<InputManager>> input;
    std::vector<::Camera*> cameras;
    HoverTarget* hover = nullptr;
    FakeRaycast raycast;
    FakePhysics2D physics2D;
};

Scene& GetScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

void BM_SendMouseEventsFrame(benchmark::State& state)
{
    Scene& scene = GetScene();
    OrvexEngine::SendMouseEvents::DoSendMouseEvents(1);
    Moxtar::RuntimeThread& thread = *Moxtar::CurrentThread();
    const uint64_t before = thread.m_Allocations;
    for (auto _ : state)
    {
        OrvexEngine::SendMouseEvents::DoSendMouseEvents(1);
        scene.raycast.casts.clear();
        scene.physics2D.casts.clear();
    }
    state.counters["managed allocations"] = double(thread.m_Allocations - before);
    state.counters["over messages"] = double(scene.hover->overs);
}
BENCHMARK(BM_SendMouseEventsFrame);

// The same rays cast directly: each camera's ray through the pointer, then a
// 3D and a 2D cast over the cameras' masks.
void BM_FakeRayCastsDirect(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        for (::Camera* camera : scene.cameras)
        {
            Ray ray;
            camera->ScreenPointToRay(960, 540, ray.origin, ray.direction);
            const uint32_t mask = camera->GetCullingMask() & camera->GetEventMask();
            const float distance = camera->GetFar() - camera->GetNear();
            RaycastHit hit;
            benchmark::DoNotOptimize(scene.raycast.Raycast(ray, mask, 0, hit, distance));
            RaycastHit2D hit2D;
            benchmark::DoNotOptimize(scene.physics2D.IntersectRay(ray, mask, hit2D, distance));
        }
        scene.raycast.casts.clear();
        scene.physics2D.casts.clear();
    }
}
BENCHMARK(BM_FakeRayCastsDirect);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to the ray casts made directly",
                                   {{"BM_SendMouseEventsFrame", "BM_FakeRayCastsDirect"}});
}
