// The touch module's frame: ten touches held down, each raycast against a
// raycaster that reports 100 hits, the hits sorted and the first kept,
// then hover and drag checked, against a plain sort of the same hits by
// distance; and the managed memory such a frame allocates once the pointer
// data exist (none).

#include "Benchmarks/BenchmarkRatios.h"
#include "Managed/OrvexEngine.UI/EventSystem/InputModules.h"
#include "Managed/OrvexEngine.UI/EventSystem/Raycasters.h"
#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Canvas/CanvasRegistration.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/Values/Tests/ListedTouches.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/BehaviourFrames.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <gc.h>

#include <algorithm>

namespace
{
using namespace OrvexEngine::EventSystems;

// Ten touches times 100 hits make the 1000 items a frame that both benchmarks report.
constexpr int kTouchCount = 10;
constexpr int kHitCount = 100;
// The class builder and the manager's assembly list both use this name, which ties the raycaster's
// class to an image the manager is told to load.
constexpr char kBenchImage[] = "EventBench.dll";

// Reports the same 100 objects at scattered distances for every pointer.
class HundredHitRaycaster : public BaseRaycaster
{
public:
    // Appends to the list without clearing it. The distances for i = 0, 1, 2, 3 are 0, 37, 74 and
    // 11, and over 100 hits every whole number from 0 to 99 comes up once, so there are no ties
    // and object 0 is the nearest.
    void Raycast(PointerEventData* eventData, EventSystem::ResultList* resultAppendList) override
    {
        for (int i = 0; i < kHitCount; ++i)
        {
            RaycastResult hit{};
            hit.m_GameObject = (*objects)[i];
            hit.module = this;
            // A fixed scatter: 37 and 100 share no factor.
            hit.distance = float((i * 37) % kHitCount);
            // Read before Add, so the index is the hit's own position in the list: 0 for the first
            // hit put into an empty list.
            hit.index = float(resultAppendList->get_Count());
            hit.screenPosition = eventData->position;
            resultAppendList->Add(hit);
        }
    }
    OrvexEngine::Camera* get_eventCamera() override { return nullptr; }

    // Has to hold at least kHitCount entries before the first Raycast, which indexes it without a
    // check. Scene() fills it.
    Moxtar::Array<OrvexEngine::GameObject*>* objects;
};

// Built during static initialization, so the class is known before Scene() loads the assemblies.
const auto s_HundredHitRaycaster =
    Moxtar::ClassBuilder<HundredHitRaycaster>(kBenchImage, "EventBench", "HundredHitRaycaster").Parent<BaseRaycaster>();

// Handed to StartTestEnvironment as a callback rather than called here, so the registrations run
// at the point the environment chooses.
void RegisterProgram()
{
    RegisterMoxtarBridge();
    RegisterScripting();
    RegisterPlayer();
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
    RegisterCanvas();
}

// Plain pointers that are set once by Scene() and stay in use until the process ends.
struct EventScene
{
    EventSystem* eventSystem;
    HundredHitRaycaster* raycaster;
    ListedTouches* touches;
};

// The function-local static runs the set-up on the first call only. The benchmark library may call
// TouchFrame several times while it looks for an iteration count, and all those calls share this
// one scene.
EventScene& Scene()
{
    static EventScene scene = [] {
        StartTestEnvironment({.registerProgram = &RegisterProgram});
        const char* arguments[] = {""};
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        auto* manager = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The benchmark's own image is listed beside the engine's, and the names have to be set
        // before LoadAssemblies reads them.
        manager->SetAssemblyNames({"OrvexEngine.dll", OrvexEngine::UI::kUIAssemblyName, kBenchImage});
        manager->LoadAssemblies();
        FindCommonScriptingClasses(manager->GetCommonScriptingClasses());
        manager->RebuildClassTable();
        BuildMessageRegistry();
        ::MoxtarBehaviour::InitializeClass();
        FinalizeMessageHandlers();
        // Kept for the whole run: the behaviour managers, the clock and the
        // delayed calls behaviours start through, and the input manager the
        // module's mouse queries read.
        (new BehaviourFrames())->Start();
        // Allocated with new and never deleted, so the wrapper's destructor does not run while the
        // manager context still points at the input manager.
        auto* input = new ScopedObject<InputManager>();
        (*input)->Reset();
        SetManagerPtrInContext(ManagerContext::kInputManager, input->object);

        // Takes a native object to its script counterpart by way of its Transform: the transform's
        // script object is fetched or created, and that is asked for its game object. AddComponent
        // can then be called with script classes.
        auto scriptObjectOf = [](::GameObject* object) {
            return Moxtar::As<OrvexEngine::Transform>(
                       reinterpret_cast<System::Object*>(GetOrCreateScriptObject(object->GetTransform())))
                ->get_gameObject();
        };
        OrvexEngine::GameObject* system = scriptObjectOf(CreateGameObject("EventSystem", "Transform", nullptr));
        // The raycaster stays null here and is filled in below, once its own object exists.
        EventScene made{system->AddComponent<EventSystem>(), nullptr, new ListedTouches()};
        // The input module goes on the same object as the EventSystem.
        system->AddComponent<TouchInputModule>();
        made.raycaster =
            scriptObjectOf(CreateGameObject("Raycaster", "Transform", nullptr))->AddComponent<HundredHitRaycaster>();
        // The array is created at full length first, since the loop below assigns by index and
        // does not append.
        made.raycaster->objects = Moxtar::Array<OrvexEngine::GameObject*>::New(kHitCount);
        for (int i = 0; i < kHitCount; ++i)
            (*made.raycaster->objects)[i] = scriptObjectOf(CreateGameObject("Hit", "Transform", nullptr));
        // Fingers 0 to 9 lie at x = 0, 10, ... 90 on the line y = 20. They are listed as
        // Stationary and the list is not altered afterwards, so each frame sees the same ten held
        // touches and no press or release.
        for (int i = 0; i < kTouchCount; ++i)
        {
            TouchRecord touch{};
            touch.fingerId = i;
            touch.position = Vector2f(float(10 * i), 20.0f);
            touch.phase = int32_t(OrvexEngine::TouchPhase::Stationary);
            made.touches->m_Touches.push_back(touch);
        }
        return made;
    }();
    return scene;
}

void TouchFrame(benchmark::State& state)
{
    EventScene& scene = Scene();
    // The first frames make the module current and the pointer data.
    for (int i = 0; i < 3; ++i)
        scene.eventSystem->Update();
    // The collector's running total of bytes allocated, which a collection does not lower, so the
    // difference after the loop is what was allocated even if memory was reclaimed meanwhile. It
    // is taken after the warm-up frames to leave their allocations out.
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
        scene.eventSystem->Update();
    // An average over the iterations: a single allocation of 100 bytes in 1000 frames would show
    // as 0.1.
    state.counters["managed bytes per frame"] =
        static_cast<double>(GC_get_total_bytes() - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kTouchCount * kHitCount);
}
// Registered under the function's name, which is the string the ratio pair in main uses.
BENCHMARK(TouchFrame);

// The same hits, sorted by distance with the standard sort, once per touch.
void PlainSortOfTheHits(benchmark::State& state)
{
    // Whole RaycastResult values are sorted, not bare distances, so the baseline pays for moving
    // elements of the same size. Only the distance is set because the comparison reads nothing
    // else.
    std::vector<RaycastResult> hits(kHitCount);
    for (int i = 0; i < kHitCount; ++i)
        hits[i].distance = float((i * 37) % kHitCount);
    std::vector<RaycastResult> sorted(kHitCount);
    for (auto _ : state)
    {
        for (int touch = 0; touch < kTouchCount; ++touch)
        {
            // The unsorted order is restored for every touch, since sorting in place would
            // otherwise hand the next touch an already sorted list. Both vectors have the same
            // size, so the assignment reuses the memory.
            sorted = hits;
            std::sort(sorted.begin(), sorted.end(),
                      [](const RaycastResult& a, const RaycastResult& b) { return a.distance < b.distance; });
            // The nearest hit is marked as used, so the compiler cannot drop the sort.
            benchmark::DoNotOptimize(sorted.front());
        }
    }
    state.SetItemsProcessed(state.iterations() * kTouchCount * kHitCount);
}
BENCHMARK(PlainSortOfTheHits);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, "Time relative to a plain sort of the hits",
                                   {{"TouchFrame", "PlainSortOfTheHits"}});
}
