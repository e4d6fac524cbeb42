// A frame of 1,000 Animators, each playing a one-state controller whose clip
// animates a child's position and two float fields, through the evaluation
// and write stages of the director; measured against setting the same
// position and floats directly.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Motrix/Controller/Tests/ControllerTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Sizes both the scene and the loop that sets values directly, which indexes bodies and pairs up
// to this count. AnimatorScene adds one entry to each per turn, so the two stay in step.
constexpr int kAnimators = 1000;

// A component with the two animated floats.
class FloatPair : public Behaviour
{
public:
    // AddFloatCurve writes this ID into each float curve, which ties the curve to this component
    // class on the child object.
    static constexpr int kClassID = 280;
    static constexpr int kBaseClassID = Behaviour::kClassID;
    static constexpr const char* kClassName = "FloatPair";
    static constexpr bool kIsAbstract = false;

    explicit FloatPair(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    // The empty overrides register the component with no manager, so it adds no update work of its
    // own to the measured frame.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    DECLARE_OBJECT_SERIALIZE()

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        Behaviour::Serialize(transfer);
        // The names passed here are the same strings AnimatorScene gives its curves as attributes.
        // Renaming a field means changing both places.
        transfer.Transfer(m_A, "m_A");
        transfer.Transfer(m_B, "m_B");
    }

    float m_A = 0.0f;
    float m_B = 0.0f;
};
IMPLEMENT_OBJECT_SERIALIZE(FloatPair)

void StartEnvironment()
{
    // A scene is built on each call of a benchmark function, and the library may call one several
    // times while it settles the iteration count. This flag keeps the process-wide setup to a
    // single run.
    static bool started = false;
    if (started)
        return;
    started = true;
    StartTestEnvironment({.registerProgram = [] {
        RegisterAnimation();
        RegisterObjectClassCallbacks<FloatPair>();
    }});
    // Static, because the manager context is given its raw pointer and later scenes still use it
    // after the first one is gone.
    static ScopedObject<TimeManager> time;
    time->Reset();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time.object);
    // The class initialisers run between building the message registry and finalizing its
    // handlers; keep that bracket when adding another component class.
    BuildMessageRegistry();
    GameObject::InitializeClass();
    Animator::InitializeClass();
    FinalizeMessageHandlers();
    InitializeAnimationBindingCache();
}

// Places one key at 0 s and one at 1 s, so the float curves span the same second as the position
// curve. The path "Body" has to match the name of the child object.
void AddFloatCurve(AnimationClip& clip, const char* attribute, float from, float to)
{
    FloatCurve& curve = clip.GetFloatCurves().emplace_back();
    curve.path = "Body";
    curve.classID = FloatPair::kClassID;
    curve.attribute = attribute;
    curve.curve.AddKey(KeyframeTpl<float>(0.0f, from));
    curve.curve.AddKey(KeyframeTpl<float>(1.0f, to));
}

// A base class rather than a member: bases are constructed before members, so the engine is
// running before AnimatorScene creates its clip and controller objects.
struct EngineStarted
{
    EngineStarted() { StartEnvironment(); }
};

// 1,000 objects "Root" with a child "Body" carrying a FloatPair; with
// animators, each root plays the controller.
struct AnimatorScene : EngineStarted
{
    // Builds from the inside out: curves, baked clip, controller, then the objects. Without
    // animate the clip and controller are still made, but no Animator is attached, so both
    // benchmarks write to the same hierarchy.
    explicit AnimatorScene(bool animate)
    {
        Vector3Curve& position = clip->GetPositionCurves().emplace_back();
        position.path = "Body";
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
        position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(2.0f, 1.0f, 0.0f)));
        AddFloatCurve(*clip, "m_A", 0.0f, 1.0f);
        AddFloatCurve(*clip, "m_B", 1.0f, 0.0f);
        // Baking follows the last curve and comes before the controller takes the clip, so the
        // baked data covers the position and both floats.
        BakeAnimationClip(*clip, true);
        motrix::test::ConstantBuilder build(controller->GetArena());
        motrix::StateConstant* state = build.State("Play", {build.Tree({build.Leaf(0)})}, {0});
        // The clip lasts one second and a frame advances 0.016 s, so a state that did not loop
        // would reach its end after about 63 frames and the remaining iterations would measure a
        // finished animation.
        state->m_Loop = true;
        controller->SetController(build.Controller({state}), 0);
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip.object));
        controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
        for (int i = 0; i < kAnimators; ++i)
        {
            GameObject* root = CreateGameObject("Root", "Transform", nullptr);
            GameObject* body = CreateGameObject("Body", "Transform", nullptr);
            body->GetTransform()->SetParent(root->GetTransform(), 0);
            pairs.push_back(static_cast<FloatPair*>(AddComponentByName(*body, "FloatPair", nullptr)));
            bodies.push_back(body->GetTransform());
            roots.push_back(root);
            if (!animate)
                continue;
            auto* animator = static_cast<Animator*>(AddComponentByName(*root, "Animator", nullptr));
            animator->SetController(PPtr<RuntimeAnimatorController>(controller.object));
            // By this point the child is parented, named and carries its FloatPair, and the
            // controller is assigned, so the curves have targets to bind to.
            animator->Rebind();
            animators.push_back(animator);
        }
    }
    ~AnimatorScene()
    {
        // Destroying a root takes its child along, so the pointers in bodies, pairs and animators
        // are dead after this loop. The objects go before the director manager and node pool,
        // while the clip and controller are released last, as members.
        for (GameObject* root : roots)
            DestroyGameObjectHierarchy(*root);
        DestroyDirectorManager();
        DestroyPlayableNodePool();
    }

    ScopedObject<AnimationClip> clip;
    ScopedObject<AnimatorController> controller;
    std::vector<GameObject*> roots;
    std::vector<Transform*> bodies;
    std::vector<FloatPair*> pairs;
    std::vector<Animator*> animators;
};

void AnimatorFrame1000(benchmark::State& state)
{
    AnimatorScene scene(true);
    for (auto _ : state)
    {
        // Each graph is moved forward first, so the stages that follow have a new time to work on.
        for (Animator* animator : scene.animators)
            DirectorGraph::Advance(*animator->GetGraph(), 0.016f);
        GetDirectorManager().RunStage(3);
        GetDirectorManager().RunStage(4);
        benchmark::ClobberMemory();
    }
    // Reports a value the animation wrote, so the output shows that the clip reached a component.
    state.counters["weight"] = scene.pairs[0]->m_A;
}

void SetValuesDirectly1000(benchmark::State& state)
{
    AnimatorScene scene(false);
    float t = 0.0f;
    for (auto _ : state)
    {
        // Follows the same slopes as the clip's keys, but keeps growing instead of looping. In the
        // third iteration t is 0.048, giving position (0.096, 0.048, 0), m_A 0.048 and m_B 0.952.
        t += 0.016f;
        for (int i = 0; i < kAnimators; ++i)
        {
            scene.bodies[size_t(i)]->SetLocalPosition(Vector3f(2.0f * t, t, 0.0f));
            scene.pairs[size_t(i)]->m_A = t;
            scene.pairs[size_t(i)]->m_B = 1.0f - t;
        }
        // Makes the compiler treat the stored values as observed; otherwise it could drop writes
        // that the next iteration replaces.
        benchmark::ClobberMemory();
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("SetValuesDirectly1000", SetValuesDirectly1000);
    benchmark::RegisterBenchmark("AnimatorFrame1000", AnimatorFrame1000);
    // Each pair names the measured benchmark first and its baseline second, and both strings must
    // equal the names registered above.
    return RunBenchmarksWithRatios(argc, argv, "Time relative to setting the values directly",
                                   {{"AnimatorFrame1000", "SetValuesDirectly1000"}});
}
