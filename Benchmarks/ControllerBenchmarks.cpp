// The per-frame state machine update of animator controllers. 1,000
// controller playables of one two-layer controller, each layer's state a 1D
// blend tree of two clips over a float parameter, advance their state
// machines once per iteration; measured against copying the flat
// controller memory of each, the least a frame could touch.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Motrix/Controller/Tests/ControllerTestSupport.h"
#include "Runtime/Motrix/Memory/MotrixAllocator.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kControllers = 1000;

// Each benchmark run builds a new fixture, but the environment may start only once per process,
// hence the flag.
void StartEnvironment()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartTestEnvironment({.registerProgram = &RegisterAnimation});
    // Static, because the manager context keeps the pointer after this function returns.
    static ScopedObject<TimeManager> time;
    time->Reset();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time.object);
}

// Adds a float curve with two keys, value from at 0 seconds and value to at 1 second.
void AddCurve(AnimationClip& clip, const char* attribute, float from, float to)
{
    FloatCurve& curve = clip.GetFloatCurves().emplace_back();
    curve.classID = ClassID::MoxtarBehaviour;
    curve.attribute = attribute;
    curve.curve.AddKey(KeyframeTpl<float>(0.0f, from));
    curve.curve.AddKey(KeyframeTpl<float>(1.0f, to));
}

// Brings the engine up before the fixture's objects are made.
struct EngineStarted
{
    // Being a base class, this is constructed before the members of the derived fixture. A call in
    // the fixture's constructor body would come too late, as the clips and the controller are
    // members and already exist by then.
    EngineStarted() { StartEnvironment(); }
};

// Two layers, each with its own state machine of one state playing a 1D
// blend between the two clips by "Speed".
struct ControllerFixture : EngineStarted
{
    ControllerFixture()
    {
        // Both clips animate the same attribute in opposite directions, so the blend has two
        // differing values to mix.
        AddCurve(*walk, "alpha", 0.0f, 1.0f);
        AddCurve(*run, "alpha", 1.0f, 0.0f);
        BakeAnimationClip(*walk, true);
        BakeAnimationClip(*run, true);
        // The constants are built in the controller's own arena, so they need no separate release
        // here.
        motrix::test::ConstantBuilder build(controller->GetArena());
        // Called once per layer, so that the layers don't share a state machine constant.
        auto machine = [&build]() {
            motrix::StateMachineConstant* stateMachine = build.New<motrix::StateMachineConstant>();
            // The numbers 1 and 2 are positions in this node list, where the root is 0. The
            // leaves' 0 and 1 refer to the clips in the order they are added to the controller
            // below: walk, then run. With thresholds 0 and 1, the Speed of 0.5 set below lies
            // halfway between them.
            motrix::BlendTreeConstant* tree =
                build.Tree({build.Blend1d("Speed", {1, 2}, {0.0f, 1.0f}), build.Leaf(0), build.Leaf(1)});
            motrix::StateConstant* state = build.State("Locomotion", {tree}, {0});
            state->m_Loop = true;
            build.Point(stateMachine->m_StateConstantArray, {state});
            stateMachine->m_MotionSetCount = 1;
            return stateMachine;
        };
        motrix::ControllerConstant* constant = build.Controller({});
        build.Point(constant->m_StateMachineArray, {machine(), machine()});
        motrix::LayerConstant* upper = build.New<motrix::LayerConstant>();
        upper->m_SkeletonMask.Set(build.New<motrix::SkeletonMask>());
        upper->m_StateMachineIndex = 1;
        upper->m_DefaultWeight = 0.5f;
        // Keeps the first layer, which the builder already made, and appends the upper one. The
        // old entry is read before the array is replaced, since arguments are evaluated before the
        // call.
        build.Point(constant->m_LayerArray, {constant->m_LayerArray[0].Get(), upper});
        build.Parameters(*constant, {{"Speed", motrix::kFloatType}}, {0.5f});
        controller->SetController(constant, 0);
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(walk.object));
        controller->GetAnimationClips().push_back(PPtr<AnimationClip>(run.object));
        // Comes after the constant and both clips are in place, so the controller wakes up with
        // its complete data.
        controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
        for (int i = 0; i < kControllers; ++i)
        {
            playables.push_back(std::make_unique<AnimatorControllerPlayable>());
            playables.back()->SetController(controller.object);
            // The first update builds the state playables and leaves the first evaluation.
            playables.back()->UpdateStateMachines(0.0f);
            // A second update with a real time step, so that the timed loop starts from a
            // controller already running.
            playables.back()->UpdateStateMachines(0.016f);
        }
    }
    // Playables let go of the controller and are destroyed first, then the node pool. The clips
    // and the controller are members, so they are destroyed only after this body and are still
    // alive throughout it.
    ~ControllerFixture()
    {
        for (auto& playable : playables)
            playable->SetController(nullptr);
        playables.clear();
        DestroyPlayableNodePool();
    }

    ScopedObject<AnimationClip> walk;
    ScopedObject<AnimationClip> run;
    ScopedObject<AnimatorController> controller;
    std::vector<std::unique_ptr<AnimatorControllerPlayable>> playables;
};

// One iteration is 1,000 updates, each advancing by 0.016 seconds. The fixture is built outside
// the loop and not measured.
void UpdateStateMachines1000(benchmark::State& state)
{
    ControllerFixture fixture;
    for (auto _ : state)
    {
        for (auto& playable : fixture.playables)
            playable->UpdateStateMachines(0.016f);
        benchmark::ClobberMemory();
    }
}

// Flattening gathers each playable's memory into one block before timing starts, so the loop
// measures nothing but the copies.
void MemcpyFlatControllerMemory1000(benchmark::State& state)
{
    ControllerFixture fixture;
    motrix::memory::MotrixAllocator allocator(kMemAnimation);
    for (auto& playable : fixture.playables)
        playable->FlattenMemory(allocator);
    // All playables run the same controller, so the first one's block size is used for every copy.
    // Giving them different controllers would require the largest size here.
    std::vector<unsigned char> target(fixture.playables[0]->GetMemory().m_MemorySize);
    for (auto _ : state)
    {
        for (auto& playable : fixture.playables)
        {
            const AnimatorControllerPlayable::Memory& memory = playable->GetMemory();
            std::memcpy(target.data(), memory.m_Memory, memory.m_MemorySize);
        }
        benchmark::ClobberMemory();
    }
}
} // namespace

// The engine is not started here; the first fixture does that. The ratio table matches the
// registered strings, not the C++ function names, which is why the baseline appears without the
// 1000.
int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("MemcpyFlatControllerMemory", MemcpyFlatControllerMemory1000);
    benchmark::RegisterBenchmark("UpdateStateMachines1000", UpdateStateMachines1000);
    return RunBenchmarksWithRatios(argc, argv, "Time relative to copying the controller memory",
                                   {{"UpdateStateMachines1000", "MemcpyFlatControllerMemory"}});
}
