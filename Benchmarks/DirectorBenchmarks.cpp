// The director's per-frame paths. A stage over 1,000 graphs of one native
// playable each (no script callbacks, prepared on the main thread without a
// job scheduler) is measured against the bare work it dispatches: two empty
// virtual calls per entry. A two-layer graph of 8 clips of 50 float curves
// (two mixers of four clips under a layer mixer) is measured against
// evaluating the 8 clips' curves alone.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Motrix/Clip/Clip.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Memory/MotrixAllocator.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Compares two director workloads with the least work that each could cost. The first pair sets a
// stage over many one-node graphs against plain virtual calls; the second sets a mixing graph
// against evaluating its clips one by one. ClipGraphFixture supplies both sides of the second pair
// with the same baked clips, and FrameTime feeds both the same times. The test environment is
// started on demand by the benchmarks that need it and then kept for the life of the process.
constexpr int kGraphs = 1000;
constexpr int kClips = 8;
constexpr int kCurvesPerClip = 50;

// Adds no behaviour to DirectorPlayer, so a stage over these players shows the cost of the
// director itself.
class BenchmarkPlayer : public DirectorPlayer
{
public:
    explicit BenchmarkPlayer(MemoryLabel label) : DirectorPlayer(label) {}
};

// What a stage entry costs at the least: the two calls it makes.
class EmptyFrameCalls
{
public:
    virtual ~EmptyFrameCalls() = default;
    virtual void PrepareFrame(const DirectorFrameData&) {}
    virtual void ProcessFrame(int, const DirectorFrameData&, DirectorPlayer*) {}
};

// The benchmark library can call a function several times while it settles on an iteration count,
// so the guard makes every call after the first do nothing.
void StartEnvironment()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartTestEnvironment({.registerProgram = &RegisterAnimation});
    // Static because the manager context keeps the pointer after this function returns. It is a
    // local and not a global so that it is created after the environment has started.
    static ScopedObject<TimeManager> time;
    time->Reset();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time.object);
}

void EmptyVirtualCallsPerEntry(benchmark::State& state)
{
    // Each entry is allocated separately, so the baseline also pays for following a pointer per
    // entry.
    std::vector<std::unique_ptr<EmptyFrameCalls>> entries;
    for (int i = 0; i < kGraphs; ++i)
        entries.push_back(std::make_unique<EmptyFrameCalls>());
    DirectorFrameData frame;
    for (auto _ : state)
    {
        // All entries are prepared before the first one is processed, which takes two walks over
        // the list instead of one.
        for (const auto& entry : entries)
        {
            EmptyFrameCalls* calls = entry.get();
            // Hides where the pointer came from, so the compiler cannot resolve the virtual call
            // at compile time and remove the empty body.
            benchmark::DoNotOptimize(calls);
            calls->PrepareFrame(frame);
        }
        for (const auto& entry : entries)
        {
            EmptyFrameCalls* calls = entry.get();
            benchmark::DoNotOptimize(calls);
            calls->ProcessFrame(0, frame, nullptr);
        }
    }
}

void DirectorStageOverScriptFreeGraphs(benchmark::State& state)
{
    StartEnvironment();
    std::vector<std::unique_ptr<ScopedObject<BenchmarkPlayer>>> players;
    std::vector<std::unique_ptr<Playable>> roots;
    for (int i = 0; i < kGraphs; ++i)
    {
        players.push_back(std::make_unique<ScopedObject<BenchmarkPlayer>>());
        // One playable without inputs is the whole graph. The roots vector owns it and the player
        // is merely given its address.
        roots.push_back(std::make_unique<Playable>());
        (**players.back()).Play(roots.back().get(), nullptr);
    }
    DirectorManager& manager = GetDirectorManager();
    for (auto _ : state)
        manager.RunStage(DirectorPlayer::kDefaultUpdateStage);
    for (auto& player : players)
        (**player).Stop();
    // The stage runs once more after the stops and before the players are destroyed, so the
    // manager meets the stopped players while their addresses are still valid.
    manager.RunStage(DirectorPlayer::kDefaultUpdateStage);
    players.clear();
    // The manager is global, so it is destroyed here to keep a later run of this benchmark from
    // starting with state left by this one.
    DestroyDirectorManager();
}

// Eight baked clips of 50 float curves, their animation set and the output.
struct ClipGraphFixture
{
    ClipGraphFixture()
    {
        StartEnvironment();
        for (int c = 0; c < kClips; ++c)
        {
            clips.push_back(std::make_unique<ScopedObject<AnimationClip>>());
            AnimationClip& clip = **clips.back();
            // All eight clips animate the same 50 attributes, value0 to value49, so in the graph
            // they compete for the same values and have to be blended.
            for (int k = 0; k < kCurvesPerClip; ++k)
            {
                FloatCurve& curve = clip.GetFloatCurves().emplace_back();
                curve.classID = ClassID::MoxtarBehaviour;
                names.push_back("value" + std::to_string(k));
                curve.attribute = names.back().c_str();
                // Eleven keys at times 0 to 10. The value depends on key, curve and clip, so the
                // curves differ: key 3 of curve 5 in clip 2 is (21 + 5 + 2) % 13 = 2.
                for (int key = 0; key <= 10; ++key)
                    curve.curve.AddKey(KeyframeTpl<float>(float(key), float((key * 7 + k + c) % 13)));
            }
            // Baking follows the filling of the curves because the benchmarks evaluate the baked
            // clip and not the editable curves.
            BakeAnimationClip(clip, false);
            list.push_back(&clip);
        }
        bindings =
            CreateAnimationSetBindingsForClips(std::span<AnimationClip* const>(list.data(), list.size()), allocator);
        const motrix::AnimationSetConstant& set = *bindings->m_Constant;
        defaults = motrix::CreateValueArray(*set.m_ValueConstant, allocator);
        // The constant borrows the value layout and the clips from the bindings and owns none of
        // them, so the bindings have to outlive every use of it.
        constant.m_ValueConstant = set.m_ValueConstant;
        constant.m_DefaultValues = defaults;
        constant.m_Clips = set.m_Clips;
        constant.m_ClipCount = set.m_ClipCount;
        output = motrix::CreateAnimationOutput(*set.m_ValueConstant, false, false, true, allocator);
        // Points into the fixture itself, so the fixture has to stay where it was constructed.
        input.m_AvatarInput = &avatarInput;
    }
    ~ClipGraphFixture()
    {
        // The output and the defaults were made from the bindings' value layout, so they go before
        // the bindings. The allocator and the clips are members and are still alive here.
        motrix::DestroyAnimationOutput(output, allocator);
        motrix::DestroyValueArray(defaults, allocator);
        DestroyAnimationSetBindings(bindings, allocator);
    }

    std::vector<std::string> names;
    std::vector<std::unique_ptr<ScopedObject<AnimationClip>>> clips;
    std::vector<AnimationClip*> list;
    motrix::memory::MotrixAllocator allocator{kMemAnimation};
    AnimationSetBindings* bindings = nullptr;
    motrix::ValueArray* defaults = nullptr;
    AnimationPlayableEvaluationConstant constant;
    motrix::AvatarInput avatarInput;
    AnimationPlayableEvaluationInput input;
    motrix::AnimationOutput* output = nullptr;
};

// Steps at 60 frames per second and wraps after 600 frames, which keeps the time within the keys:
// frame 90 gives 1.5, frame 599 about 9.98 and frame 600 gives 0 again.
float FrameTime(int frame)
{
    return float(frame % 600) / 60.0f;
}

void ClipsEvaluatedAlone(benchmark::State& state)
{
    ClipGraphFixture fixture;
    std::vector<motrix::ClipMemory*> memories;
    std::vector<motrix::ClipOutput*> outputs;
    for (AnimationClip* clip : fixture.list)
    {
        const motrix::Clip& curves = *clip->GetMuscleClip()->m_Clip.Get();
        // Each clip has its own memory and output, so evaluation state carries over from frame to
        // frame without clips disturbing each other.
        memories.push_back(motrix::CreateClipMemory(curves, motrix::GetClipCurveCount(curves), fixture.allocator));
        outputs.push_back(motrix::CreateClipOutput(curves, fixture.allocator));
    }
    int frame = 0;
    for (auto _ : state)
    {
        const float time = FrameTime(frame++);
        for (int c = 0; c < kClips; ++c)
            motrix::EvaluateClip(*fixture.list[size_t(c)]->GetMuscleClip()->m_Clip.Get(), time, *memories[size_t(c)],
                                 *outputs[size_t(c)]);
        benchmark::DoNotOptimize(outputs[0]->m_Values[0]);
    }
    // These came from the fixture's allocator and are returned to it before the fixture is
    // destroyed.
    for (int c = 0; c < kClips; ++c)
    {
        motrix::DestroyClipMemory(memories[size_t(c)], fixture.allocator);
        motrix::DestroyClipOutput(outputs[size_t(c)], fixture.allocator);
    }
}

void TwoLayerGraphOfEightClips(benchmark::State& state)
{
    ClipGraphFixture fixture;
    AnimationLayerMixerPlayable layers;
    AnimationMixerPlayable mixers[2];
    std::vector<std::unique_ptr<AnimationClipPlayable>> clipPlayables;
    for (int c = 0; c < kClips; ++c)
    {
        clipPlayables.push_back(std::make_unique<AnimationClipPlayable>(fixture.list[size_t(c)]));
        // Clips 0 to 3 feed the first mixer and 4 to 7 the second; clip 5 becomes input 1 of the
        // second.
        AnimationMixerPlayable& mixer = mixers[c / 4];
        Playable::Connect(clipPlayables.back().get(), &mixer, -1, -1);
        // The clips are connected in order, so c % 4 is the input just added. Four weights of 0.25
        // sum to 1 in each mixer.
        Playable::SetInputWeight(&mixer, c % 4, 0.25f);
    }
    Playable::Connect(&mixers[0], &layers, -1, -1);
    Playable::Connect(&mixers[1], &layers, -1, -1);
    // At half weight the second layer has to be blended with the first and cannot simply replace
    // it.
    Playable::SetInputWeight(&layers, 1, 0.5f);
    // Binding covers the tree below the layer mixer, so it comes after the last connection.
    AnimationPlayable::BindSubtree(layers, fixture.constant);
    int frame = 0;
    for (auto _ : state)
    {
        const float time = FrameTime(frame++);
        // Times are set directly instead of being advanced by a director, so the graph evaluates
        // the same moments as the baseline.
        for (auto& clip : clipPlayables)
            clip->SetTime(time);
        layers.PreProcessAnimation(fixture.constant, nullptr);
        // The output is reused, so it is cleared before the graph writes to it and completed
        // afterwards. These steps are timed as part of the graph's cost.
        ClearAnimationOutput(fixture.constant, fixture.input, *fixture.output);
        layers.ProcessAnimation(fixture.constant, fixture.input, *fixture.output);
        CompleteAnimationOutput(fixture.constant, fixture.input, *fixture.output);
        benchmark::DoNotOptimize(fixture.output->m_Values->m_FloatValues[0]);
    }
    // Releases what the binding set up while the playables and the fixture's allocator still
    // exist.
    AnimationPlayable::ReleaseSubtree(layers);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("EmptyVirtualCallsPerEntry", EmptyVirtualCallsPerEntry);
    benchmark::RegisterBenchmark("DirectorStage1000Graphs", DirectorStageOverScriptFreeGraphs);
    benchmark::RegisterBenchmark("ClipsEvaluatedAlone", ClipsEvaluatedAlone);
    benchmark::RegisterBenchmark("TwoLayerGraphOf8Clips", TwoLayerGraphOfEightClips);
    // Two independent ratios, each naming the measured benchmark first and its own baseline
    // second.
    return RunBenchmarksWithRatios(
        argc, argv, "Time relative to the bare work",
        {{"DirectorStage1000Graphs", "EmptyVirtualCallsPerEntry"}, {"TwoLayerGraphOf8Clips", "ClipsEvaluatedAlone"}});
}
