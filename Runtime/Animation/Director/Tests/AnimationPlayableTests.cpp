/*
 * Checks how clip, mixer, layer mixer and pose playables turn keyed curves into an evaluated
 * output. The fixture bakes two small clips, builds one set of bindings over them and points a
 * shared evaluation constant at it, and most tests run a graph through Evaluate and compare values
 * worked out from the curves. That path has a fixed order of bind, pre-process, clear, process and
 * complete. Other tests leave the evaluation out and look at event windows, frame stepping,
 * connection tracking and destruction. What a test takes from the fixture's counting allocator has
 * to be given back before the fixture ends.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Motrix/Controller/StateMachineMemory.h"
#include "Runtime/Motrix/Tests/CountingAllocator.h"
#include "Runtime/Motrix/Values/NameHash.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace
{
using namespace motrix;

// Lays the values out one second apart from time 0, so {2, 4} is a curve from 2 at 0 s to 4 at 1
// s. It has to run before the clip is baked.
void AddFloatCurve(AnimationClip& clip, const char* attribute, std::initializer_list<float> values)
{
    FloatCurve& curve = clip.GetFloatCurves().emplace_back();
    curve.classID = ClassID::MoxtarBehaviour;
    curve.attribute = attribute;
    float time = 0.0f;
    for (float value : values)
        curve.curve.AddKey(KeyframeTpl<float>(time++, value));
}

// Two one-second clips over the float values "alpha" (both) and "beta"
// (the second only), every default 5, and an output to evaluate into.
class AnimationPlayableTest : public testing::Test
{
protected:
    // The steps build on each other: curves, then the bake, then bindings over both clips, then
    // value arrays and an output shaped by the bindings' value constant.
    AnimationPlayableTest()
    {
        AddFloatCurve(*m_Rise, "alpha", {0.0f, 1.0f});
        AddFloatCurve(*m_Fall, "alpha", {1.0f, 0.0f});
        AddFloatCurve(*m_Fall, "beta", {2.0f, 4.0f});
        BakeAnimationClip(*m_Rise, false);
        BakeAnimationClip(*m_Fall, false);
        AnimationClip* clips[] = {m_Rise.object, m_Fall.object};
        m_Bindings = CreateAnimationSetBindingsForClips(std::span<AnimationClip* const>(clips, 2), m_Allocator);
        const AnimationSetConstant& set = *m_Bindings->m_Constant;
        m_Defaults = CreateValueArray(*set.m_ValueConstant, m_Allocator);
        // The curves stay within 0 to 1 for "alpha" and 2 to 4 for "beta", so a 5 read back from a
        // plain evaluation can come only from the defaults.
        for (uint32_t i = 0; i < m_Defaults->m_FloatValues.size(); ++i)
            m_Defaults->m_FloatValues[i] = 5.0f;
        // The evaluation constant owns nothing: it refers to the bindings' tables and to
        // m_Defaults, so both have to outlive every evaluation.
        m_Constant.m_ValueConstant = set.m_ValueConstant;
        m_Constant.m_DefaultValues = m_Defaults;
        m_Constant.m_Clips = set.m_Clips;
        m_Constant.m_ClipCount = set.m_ClipCount;
        m_Output = CreateAnimationOutput(*set.m_ValueConstant, false, false, true, m_Allocator);
        m_Input.m_AvatarInput = &m_AvatarInput;
    }
    // Frees in the reverse order of creation, with the bindings last because the rest was built
    // from their constant. The count then also catches what a test body took from m_Allocator and
    // did not return.
    ~AnimationPlayableTest() override
    {
        DestroyAnimationOutput(m_Output, m_Allocator);
        DestroyValueArray(m_Defaults, m_Allocator);
        DestroyAnimationSetBindings(m_Bindings, m_Allocator);
        EXPECT_EQ(m_Allocator.Live(), 0);
    }

    // Two lookups: the hashed name gives a position in the value constant, and the entry there
    // gives the slot in the float array. The position is used without a test for "not found", so
    // pass only names that the clips animate.
    uint32_t Index(const char* name) const
    {
        const int32_t found = FindValueIndex(m_Constant.m_ValueConstant, HashName(name));
        return m_Constant.m_ValueConstant->m_ValueArray[uint32_t(found)].m_Index;
    }
    float Value(const char* name) const { return m_Output->m_Values->m_FloatValues[Index(name)]; }
    bool Written(const char* name) const { return m_Output->m_WrittenMask->m_FloatValues[Index(name)]; }

    // The evaluation of a graph as an Animator runs it.
    void Evaluate(AnimationPlayable& root)
    {
        // Binding is repeated on each call, so a playable connected since the last call is bound
        // too. Clearing comes before processing so that nothing of the previous evaluation stays
        // in the output, and completing comes last because it fills what processing left
        // unwritten.
        AnimationPlayable::BindSubtree(root, m_Constant);
        root.PreProcessAnimation(m_Constant, nullptr);
        ClearAnimationOutput(m_Constant, m_Input, *m_Output);
        root.ProcessAnimation(m_Constant, m_Input, *m_Output);
        CompleteAnimationOutput(m_Constant, m_Input, *m_Output);
    }

    // Members are built in this order and destroyed in reverse, so the director environment is
    // there before the clips and goes away after them.
    DirectorEnvironment m_Director;
    CountingAllocator m_Allocator;
    ScopedObject<AnimationClip> m_Rise;
    ScopedObject<AnimationClip> m_Fall;
    AnimationSetBindings* m_Bindings = nullptr;
    ValueArray* m_Defaults = nullptr;
    AnimationPlayableEvaluationConstant m_Constant;
    AvatarInput m_AvatarInput;
    AnimationPlayableEvaluationInput m_Input;
    AnimationOutput* m_Output = nullptr;
};

TEST_F(AnimationPlayableTest, ClipWritesItsValuesAndTheDefaultsFillTheRest)
{
    // m_Rise has no "beta" curve, so this single clip shows both a value that is written and one
    // that is filled. At 0.25 "alpha" is 3 * 0.0625 - 2 * 0.015625 = 0.15625.
    AnimationClipPlayable clip(m_Rise.object);
    clip.SetTime(0.25);
    Evaluate(clip);
    // Keys with flat tangents ease in: 3t² - 2t³.
    EXPECT_NEAR(Value("alpha"), 0.15625f, 1e-5f);
    EXPECT_EQ(Value("beta"), 5.0f);
    // The completed mask marks what the defaults filled.
    EXPECT_FALSE(Written("alpha"));
    EXPECT_TRUE(Written("beta"));
    dynamic_array<Motion*> clips;
    clip.CollectClips(clips);
    EXPECT_EQ(clips.size(), 1u);
    EXPECT_EQ(clip.GetAsset(), m_Rise.object);
    // Undoes the binding that Evaluate made, after which the clip no longer counts as bound.
    AnimationPlayable::ReleaseSubtree(clip);
    EXPECT_FALSE(clip.IsBound());
}

TEST_F(AnimationPlayableTest, MixerFillsMissingWeightFromDefaultsAndCopiesAFullWeight)
{
    AnimationMixerPlayable mixer;
    AnimationClipPlayable rise(m_Rise.object);
    // With -1 for both ports the inputs land in the order they are connected: rise gets input 0
    // and fall, further down, input 1. The weight calls rely on this.
    ASSERT_TRUE(Playable::Connect(&rise, &mixer, -1, -1));
    rise.SetTime(0.5);
    Playable::SetInputWeight(&mixer, 0, 0.5f);
    Evaluate(mixer);
    // The clip gives 0.5 at half time. Its weight of 0.5 leaves 0.5 to the default 5, so the
    // result is 0.25 + 2.5 = 2.75.
    EXPECT_NEAR(Value("alpha"), 0.5f * 0.5f + 0.5f * 5.0f, 1e-5f);
    Playable::SetInputWeight(&mixer, 0, 1.0f);
    Evaluate(mixer);
    EXPECT_NEAR(Value("alpha"), 0.5f, 1e-5f);
    // Two inputs blend by weight; a value only one animates keeps its weight.
    AnimationClipPlayable fall(m_Fall.object);
    ASSERT_TRUE(Playable::Connect(&fall, &mixer, -1, -1));
    fall.SetTime(0.5);
    Playable::SetInputWeight(&mixer, 0, 0.75f);
    Playable::SetInputWeight(&mixer, 1, 0.25f);
    Evaluate(mixer);
    // Both clips pass through 0.5 at half time, so weights that add up to 1 give 0.5 again and no
    // default mixes in.
    EXPECT_NEAR(Value("alpha"), 0.5f, 1e-5f);
    // Only m_Fall animates "beta", which is 3 halfway from 2 to 4. Its weight of 0.25 leaves 0.75
    // to the default: 0.75 + 3.75 = 4.5.
    EXPECT_NEAR(Value("beta"), 0.25f * 3.0f + 0.75f * 5.0f, 1e-5f);
    Playable::SetInputWeight(&mixer, 0, 0.0f);
    Playable::SetInputWeight(&mixer, 1, 0.0f);
    Evaluate(mixer);
    // With no weight at all the value is exactly the default, without a division by the zero sum
    // showing up in it.
    EXPECT_EQ(Value("alpha"), 5.0f);
}

TEST_F(AnimationPlayableTest, LayersOverrideAddAndSkipLayersWithoutWeight)
{
    AnimationLayerMixerPlayable layers;
    AnimationClipPlayable base(m_Rise.object);
    AnimationClipPlayable top(m_Fall.object);
    ASSERT_TRUE(Playable::Connect(&base, &layers, -1, -1));
    ASSERT_TRUE(Playable::Connect(&top, &layers, -1, -1));
    base.SetTime(0.5);
    top.SetTime(0.5);
    // Without weight the top layer is not evaluated, so "beta", which the base clip does not
    // animate, keeps the default.
    Playable::SetInputWeight(&layers, 1, 0.0f);
    Evaluate(layers);
    EXPECT_NEAR(Value("alpha"), 0.5f, 1e-5f);
    EXPECT_EQ(Value("beta"), 5.0f);
    // Unevaluated, the second layer's output still holds the defaults.
    EXPECT_EQ(layers.GetLayerOutput(1)->m_Values->m_FloatValues[Index("beta")], 5.0f);
    Playable::SetInputWeight(&layers, 1, 1.0f);
    Evaluate(layers);
    // At full weight the top layer overrides, so "beta" becomes the 3 of m_Fall at half time.
    EXPECT_NEAR(Value("beta"), 3.0f, 1e-5f);
    // An additive layer over the start of its own clip adds nothing.
    layers.GetLayerInfo(1).additive = true;
    // At its start m_Fall holds 1 and 2. If the layer still overrode, "alpha" would read 1 and
    // "beta" 2. As a difference from that start it adds 0, which leaves the base's 0.5 and the
    // default 5.
    top.SetTime(0.0);
    Evaluate(layers);
    EXPECT_NEAR(Value("alpha"), 0.5f, 1e-5f);
    EXPECT_NEAR(Value("beta"), 5.0f, 1e-5f);
}

TEST_F(AnimationPlayableTest, AdditiveClipOverItsStartPoseGivesZeros)
{
    AnimationClipPlayable clip(m_Fall.object);
    // In additive mode the clip writes its difference from its own start pose. At time 0 that is 1
    // - 1 for "alpha" and 2 - 2 for "beta", and at 0.5 "beta" gives 3 - 2 = 1.
    m_Input.m_Additive = true;
    Evaluate(clip);
    EXPECT_NEAR(Value("alpha"), 0.0f, 1e-6f);
    EXPECT_NEAR(Value("beta"), 0.0f, 1e-6f);
    clip.SetTime(0.5);
    Evaluate(clip);
    EXPECT_NEAR(Value("beta"), 1.0f, 1e-5f);
}

TEST_F(AnimationPlayableTest, HumanoidClipGivesItsMotionAndItsPoseInMotionSpace)
{
    // The root walks along x, one metre up, while the spine bends.
    ScopedObject<AnimationClip> walk;
    AddFloatCurve(*walk, "RootT.x", {0.0f, 2.0f});
    AddFloatCurve(*walk, "RootT.y", {1.0f, 1.0f});
    AddFloatCurve(*walk, "Spine Front-Back", {0.5f, 1.0f});
    // AddFloatCurve set another class. The curves must belong to the Animator before the bake for
    // their names to be taken as the body's root and muscle values.
    for (FloatCurve& curve : walk->GetFloatCurves())
        curve.classID = ClassID::Animator;
    BakeAnimationClip(*walk, false);
    AnimationClip* clips[] = {walk.object};
    AnimationSetBindings* bindings =
        CreateAnimationSetBindingsForClips(std::span<AnimationClip* const>(clips, 1), m_Allocator);
    const AnimationSetConstant& set = *bindings->m_Constant;
    ValueArray* defaults = CreateValueArray(*set.m_ValueConstant, m_Allocator);
    AnimationPlayableEvaluationConstant constant;
    constant.m_ValueConstant = set.m_ValueConstant;
    constant.m_DefaultValues = defaults;
    constant.m_Clips = set.m_Clips;
    constant.m_ClipCount = set.m_ClipCount;
    constant.m_Humanoid = true;
    AnimationOutput* output = CreateAnimationOutput(*set.m_ValueConstant, false, true, false, m_Allocator);
    AnimationClipPlayable clip(walk.object);
    // Matches the step from 0.25 to 0.5 evaluated below, since the root's displacement is divided
    // by it to give the velocity.
    m_AvatarInput.m_DeltaTime = 0.25f;
    // The first SetTime becomes the previous time once the second is made, which gives the clip
    // the interval its motion is measured over. The input is captured by reference, so switching
    // m_Additive later affects the following calls.
    auto evaluate = [&](float previous, float current) {
        clip.SetTime(previous);
        clip.SetTime(current);
        AnimationPlayable::BindSubtree(clip, constant);
        ClearAnimationOutput(constant, m_Input, *output);
        clip.ProcessAnimation(constant, m_Input, *output);
        CompleteAnimationOutput(constant, m_Input, *output);
    };

    // The root's x is 1 at 0.5 and 2 * 0.15625 = 0.3125 at 0.25, so the velocity is 0.6875 / 0.25
    // = 2.75. The pose itself shows x as 0 because that travel has gone into the motion. The spine
    // is halfway from 0.5 to 1, hence 0.75.
    evaluate(0.25f, 0.5f);
    // Keys with flat tangents ease in: x = 2 (3t² - 2t³).
    EXPECT_NEAR(output->m_MotionOutput->velocity.x, (1.0f - 0.3125f) / 0.25f, 1e-3f);
    EXPECT_NEAR(output->m_HumanPose->m_RootX.t.x, 0.0f, 1e-5f) << "the root in motion space";
    EXPECT_NEAR(output->m_HumanPose->m_DoFArray[0], 0.75f, 1e-5f);
    EXPECT_NEAR(output->m_SecondHumanPose->m_DoFArray[0], 0.75f, 1e-5f);

    // Additive, over its own start pose: nothing moves or bends.
    m_Input.m_Additive = true;
    evaluate(0.0f, 0.0f);
    EXPECT_NEAR(output->m_HumanPose->m_DoFArray[0], 0.0f, 1e-6f);
    EXPECT_EQ(output->m_HumanPose->m_GoalArray[kLeftFootGoal].m_X, XformIdentity());
    EXPECT_EQ(output->m_MotionOutput->velocity, (float4{0.0f, 0.0f, 0.0f, 0.0f}));
    evaluate(0.0f, 0.5f);
    // The spine's 0.75 at half time less its 0.5 at the start.
    EXPECT_NEAR(output->m_HumanPose->m_DoFArray[0], 0.25f, 1e-5f);

    // The clip lets go of its binding before the bindings are destroyed, and the rest has to be
    // freed here for the fixture's count to reach 0.
    AnimationPlayable::ReleaseSubtree(clip);
    DestroyAnimationOutput(output, m_Allocator);
    DestroyValueArray(defaults, m_Allocator);
    DestroyAnimationSetBindings(bindings, m_Allocator);
}

TEST_F(AnimationPlayableTest, StateWithoutDefaultsKeepsTheReferenceValues)
{
    ValueArray* reference = CreateValueArray(*m_Constant.m_ValueConstant, m_Allocator);
    // A 7 is neither the default 5 nor a value on any curve, so reading it back shows that it came
    // from the reference array.
    reference->m_FloatValues[Index("beta")] = 7.0f;
    m_Input.m_ReferenceValues = reference;
    AnimationClipPlayable clip(m_Rise.object);
    clip.m_WriteDefaultValues = false;
    Evaluate(clip);
    EXPECT_EQ(Value("beta"), 7.0f);
    EXPECT_FALSE(Written("beta")) << "marked written, so not filled from the defaults";
    // Unbound (no muscle constant), the state passes the reference values on.
    AnimationClipPlayable missing(nullptr);
    // Without a clip there is nothing to sample, yet the output still has to carry the reference
    // values, or the completion would put the default 5 there.
    missing.m_WriteDefaultValues = false;
    Evaluate(missing);
    EXPECT_EQ(Value("beta"), 7.0f);
    DestroyValueArray(reference, m_Allocator);
}

TEST_F(AnimationPlayableTest, EventWindowsOpenBeforeTheStartOfAnActiveState)
{
    m_Rise->GetEvents().push_back(AnimationEvent{});
    AnimationClipPlayable clip(m_Rise.object);
    dynamic_array<EventWindow> windows;
    // The event exists, but a weight of 0 together with no event mode yields no window. Setting
    // the mode below is enough to open one at the same weight.
    clip.CollectEventWindows(windows, 0.0f);
    EXPECT_TRUE(windows.empty()) << "no weight and no event mode";
    clip.SetEventMode(25);
    clip.m_StateInfo.m_SpeedMultiplier = 2.0f;
    clip.CollectEventWindows(windows, 0.0f);
    ASSERT_EQ(windows.size(), 1u);
    // The clip is still at time 0. Starting the window just below 0 keeps it from being empty, so
    // that an event at time 0 can fall inside.
    EXPECT_EQ(windows[0].m_PreviousTime, -0.000001f);
    EXPECT_EQ(windows[0].m_Time, 0.0f);
    EXPECT_EQ(windows[0].m_PlaybackSpeed, 2.0f);
    EXPECT_EQ(windows[0].m_ClipInfo.m_ClipInstanceID, m_Rise->GetInstanceID());
    // A parent passes its port weight down.
    AnimationMixerPlayable mixer;
    ASSERT_TRUE(Playable::Connect(&clip, &mixer, -1, -1));
    Playable::SetInputWeight(&mixer, 0, 0.5f);
    windows.clear();
    // Two calls, so that the window runs from 0.25 to 0.5. The weight in it is the 0.5 passed in
    // times the port weight 0.5, which is 0.25.
    clip.SetTime(0.25);
    clip.SetTime(0.5);
    mixer.CollectEventWindows(windows, 0.5f);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].m_ClipInfo.m_Weight, 0.25f);
    EXPECT_EQ(windows[0].m_PreviousTime, 0.25f);
}

TEST_F(AnimationPlayableTest, EventWindowOfAStateJustLeftEndsWhereItsTransitionEnded)
{
    // A looping one-second clip left by a transition that started at 0.5
    // and lasted 0.25: its window closes at 0.75.
    BakeAnimationClip(*m_Rise, true);
    m_Rise->GetEvents().push_back(AnimationEvent{});
    StateMachineMemory memory;
    memory.m_TransitionStartTime = 0.5f;
    memory.m_TransitionDuration = 0.25f;
    AnimationClipPlayable clip(m_Rise.object);
    clip.m_StateMemory = &memory;
    clip.SetEventMode(26);
    // The step from 0.6 to 0.9 crosses the end at 0.75, so the window keeps its start and is cut
    // to 0.6 to 0.75.
    clip.SetTime(0.6);
    clip.SetTime(0.9);
    dynamic_array<EventWindow> windows;
    clip.CollectEventWindows(windows, 0.0f);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_NEAR(windows[0].m_Time, 0.75f, 1e-6f);
    EXPECT_NEAR(windows[0].m_PreviousTime, 0.6f, 1e-6f);

    // Already past the end: the window is empty at the end.
    clip.SetTime(0.8);
    clip.SetTime(0.95);
    windows.clear();
    clip.CollectEventWindows(windows, 0.0f);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_NEAR(windows[0].m_Time, 0.75f, 1e-6f);
    EXPECT_NEAR(windows[0].m_PreviousTime, 0.75f, 1e-6f);

    // A clip that does not loop keeps its window.
    BakeAnimationClip(*m_Rise, false);
    windows.clear();
    clip.CollectEventWindows(windows, 0.0f);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_NEAR(windows[0].m_Time, 0.95f, 1e-6f);
}

TEST_F(AnimationPlayableTest, ClipAdvancesOncePerFrameWhilePlaying)
{
    AnimationClipPlayable clip(m_Rise.object);
    // The frame is 0.25 s long and the scale doubles it, so one advance gives 0.5. If the second
    // call with the same frame counter advanced too, the time would be 1.
    clip.m_TimeScale = 2.0f;
    DirectorFrameData frame;
    frame.frameCounter = 1;
    frame.time = 0.5;
    frame.previousTime = 0.25;
    clip.PrepareFrame(frame);
    clip.PrepareFrame(frame);
    EXPECT_EQ(clip.GetTime(), 0.5);
    EXPECT_EQ(clip.m_PreviousTime, 0.0f);
    clip.SetPlayState(Playable::kPaused);
    // A new counter, so it is the pause and not the once-per-frame check that holds the time at
    // 0.5.
    frame.frameCounter = 2;
    clip.PrepareFrame(frame);
    EXPECT_EQ(clip.GetTime(), 0.5);
}

TEST_F(AnimationPlayableTest, ConnectionChangesAreTrackedUnlessQuiet)
{
    AnimationMixerPlayable mixer;
    AnimationClipPlayable a(m_Rise.object);
    AnimationClipPlayable b(m_Fall.object);
    // A quiet connection is a real one but leaves the change flag alone. An ordinary one raises
    // the flag, and it stays up until the next pre-processing clears it.
    ASSERT_TRUE(AnimationPlayable::ConnectQuiet(&a, &mixer, -1, -1));
    EXPECT_FALSE(mixer.HasChangedConnections());
    ASSERT_TRUE(Playable::Connect(&b, &mixer, -1, -1));
    EXPECT_TRUE(mixer.HasChangedConnections());
    mixer.PreProcessAnimation(m_Constant, nullptr);
    EXPECT_FALSE(mixer.HasChangedConnections());
    AnimationPlayable::DisconnectQuiet(&mixer, 0);
    EXPECT_FALSE(mixer.HasChangedConnections());
}

TEST_F(AnimationPlayableTest, SubtreesAreDestroyedThroughTheirAllocator)
{
    CountingAllocator allocator;
    // Places a playable in memory from the counting allocator, as DestroySubtree expects to hand
    // it back there. The null pointer serves only to carry the type T, and its value is never
    // used.
    auto make = [&allocator](auto* typeTag, auto&&... arguments) {
        using T = std::remove_pointer_t<decltype(typeTag)>;
        return new (allocator.Allocate(sizeof(T), alignof(T))) T(arguments...);
    };
    auto* layers = make(static_cast<AnimationLayerMixerPlayable*>(nullptr));
    auto* mixer = make(static_cast<AnimationMixerPlayable*>(nullptr));
    auto* clip = make(static_cast<AnimationClipPlayable*>(nullptr), m_Rise.object);
    auto* pose = make(static_cast<AnimationPosePlayable*>(nullptr));
    ASSERT_TRUE(Playable::Connect(clip, mixer, -1, -1));
    ASSERT_TRUE(Playable::Connect(mixer, layers, -1, -1));
    ASSERT_TRUE(Playable::Connect(pose, layers, -1, -1));
    // Evaluating first makes the playables hold their evaluation data, so the destruction has that
    // to deal with as well. Destroying the root must then take the mixer, the clip and the pose
    // with it, and no pointer made above may be used afterwards.
    Evaluate(*layers);
    layers->DestroySubtree(allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST_F(AnimationPlayableTest, PosePlayableReplaysTheOutputItCaptured)
{
    AnimationClipPlayable clip(m_Fall.object);
    clip.SetTime(0.5);
    Evaluate(clip);
    AnimationPosePlayable pose;
    AnimationPlayable::BindSubtree(pose, m_Constant);
    pose.m_CaptureNextOutput = true;
    // The pose takes its copy from the output passed in here, which still holds "beta" at 3, and
    // then clears the request so that a later pass does not capture again.
    pose.PreProcessAnimation(m_Constant, m_Output);
    EXPECT_FALSE(pose.m_CaptureNextOutput);
    clip.SetTime(0.0);
    // Overwrites the output with the clip's start, where "beta" is 2. Reading 3 after the pose is
    // processed shows that it kept its own copy rather than a reference to this output.
    Evaluate(clip);
    EXPECT_NEAR(Value("beta"), 2.0f, 1e-5f);
    ClearAnimationOutput(m_Constant, m_Input, *m_Output);
    pose.ProcessAnimation(m_Constant, m_Input, *m_Output);
    EXPECT_NEAR(Value("beta"), 3.0f, 1e-5f);
}
} // namespace
