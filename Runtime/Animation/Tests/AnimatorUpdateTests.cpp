/*
 * Runs an Animator through whole frames and checks what reaches the scene. Each frame advances the
 * graph's clock, evaluates the controller into the avatar output, then writes those values to the
 * transform and the probe's field. Many tests compare the evaluated value with the written one,
 * which shows which of the two stages ran. MakeAnimator binds at once, so a change to clips,
 * constants or the hierarchy has to come before it or be followed by a rebuild. Loops that make an
 * animator detach and delete it at the end of each pass.
 */
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/MotrixAnimation.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Camera/Renderer/RendererAnimationBinding.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Controller/StateMachineMemory.h"
#include "Runtime/Motrix/Memory/MotrixAllocator.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using AnimatorUpdateTest = AnimatorScene;

TEST_F(AnimatorUpdateTest, TheControllerAnimatesTheTransformAndTheFieldBelowTheAnimator)
{
    Animator& animator = MakeAnimator();
    ASSERT_NE(animator.GetControllerBindings(), nullptr);
    ASSERT_NE(animator.GetGraph(), nullptr) << "an enabled animator plays its controller playable";
    for (int frame = 0; frame < 3; ++frame)
        Frame(animator, 0.25f);
    const float weight = m_Probe->m_Weight;
    EXPECT_GT(weight, 0.0f);
    // The left side is what the write stage stored in the probe, the right side what the
    // evaluation stage produced.
    EXPECT_NEAR(weight, EvaluatedWeight(animator), 1e-6f);
    // Both curves have keys at 0 and 1 second and ease alike, so x is twice the weight at any
    // time: a weight of 0.5 goes with x = 1.
    EXPECT_NEAR(BodyPosition().x, 2.0f * weight, 1e-4f) << "position and field come from one clip time";
    // Every write changed the weight, and each wakes the probe once.
    int notified = 0;
    for (int mode : m_Probe->m_AwakeModes)
        notified += mode == kNotifyAnimatedTarget;
    EXPECT_GE(notified, 2);
}

TEST_F(AnimatorUpdateTest, OnlyARendererAddedToTheAnimatorsObjectRenewsItsCulling)
{
    Animator& animator = MakeAnimator(Animator::kCullUpdateTransforms);
    ASSERT_FALSE(animator.IsVisible()) << "no renderer below it";
    SpriteRenderer& below = Add<SpriteRenderer>(*m_Body);
    // The renderer reports itself visible, but the animator gathered its renderers before this one
    // existed and does not hear it.
    below.InvokeEvent(0);
    EXPECT_FALSE(animator.IsVisible()) << "a renderer added to another object is not followed";

    // The new renderer on the root only triggers the collection. The one on the body, found by
    // that collection, is what makes the animator visible below.
    Add<SpriteRenderer>(*m_Root);
    below.InvokeEvent(0);
    EXPECT_TRUE(animator.IsVisible()) << "adding a renderer to its own object collects every renderer again";
    below.InvokeEvent(1);
    ASSERT_FALSE(animator.IsVisible());

    // Were the culling set up again, mode 0 would make it visible.
    animator.SetCullingMode(Animator::kCullAlwaysAnimate);
    Add<AnimatedProbe>(*m_Root);
    EXPECT_FALSE(animator.IsVisible()) << "another component changes nothing";
}

TEST_F(AnimatorUpdateTest, ATransformChangeOfScaleOnlyLeavesTheAvatarPositionAndRotation)
{
    Animator& animator = MakeAnimator();
    ASSERT_TRUE(animator.HasAvatarMemory());
    Transform& root = TransformOf(*m_Root);
    // Stored without notification, so that only the call below reaches the avatar.
    root.SetLocalPositionPending(Vector3f(5.0f, 0.0f, 0.0f));
    root.SetLocalRotationPending(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f));
    root.SetLocalScalePending(Vector3f(2.0f, 3.0f, 4.0f));
    animator.OnTransformChanged(kScaleChanged);
    // A reference into the avatar memory, so the checks after the second call read the updated
    // values through it.
    const motrix::xform& avatar = animator.GetAvatarMemory()->m_AvatarX;
    // Position and rotation keep their identity values although the transform already holds x = 5
    // and a rotation with z = 1 and w = 0. Only the parts named in the change mask are copied.
    EXPECT_EQ(avatar.t.x, 0.0f);
    EXPECT_EQ(avatar.q.w, 1.0f);
    EXPECT_EQ(avatar.s.x, 2.0f);
    EXPECT_EQ(avatar.s.y, 3.0f);
    EXPECT_EQ(avatar.s.z, 4.0f);
    EXPECT_EQ(avatar.s.w, 1.0f);

    // With the other two flags the values stored earlier arrive, which shows that they were
    // available all along and held back by the mask.
    animator.OnTransformChanged(kPositionChanged | kRotationChanged);
    EXPECT_EQ(avatar.t.x, 5.0f);
    EXPECT_EQ(avatar.q.z, 1.0f);
    // The pending setters leave changes waiting, so they are flushed before the scene is torn
    // down.
    root.FlushDeferredChanges();
}

TEST_F(AnimatorUpdateTest, SkeletonNodeLookupNeedsAFlattenedHierarchyAndASkeleton)
{
    Animator& animator = MakeAnimator();
    MotrixAnimation module;
    const uint32_t hashes[] = {motrix::HashName("Body")};
    // A marker value: if it is still there afterwards, the failed lookup wrote nothing to the
    // output.
    uint16_t nodes[] = {0xBEEF};
    LogCapture console;
    // MakeAnimator has built the evaluation data already. It is cleared so that HasAvatarMemory
    // tells whether the lookup itself built it.
    animator.ClearRuntimeData();
    EXPECT_FALSE(module.GetSkeletonNodeIndices(animator, hashes, 1, nodes));
    EXPECT_FALSE(animator.HasAvatarMemory()) << "with its transforms in place nothing is built";

    // Flattened, it runs on the default avatar, which has no skeleton.
    animator.SetHasTransformHierarchy(false);
    EXPECT_FALSE(module.GetSkeletonNodeIndices(animator, hashes, 1, nodes));
    EXPECT_TRUE(animator.HasAvatarMemory()) << "the lookup builds the evaluation data";
    EXPECT_EQ(nodes[0], 0xBEEF);
    EXPECT_EQ(console.Text(), "");
}

TEST_F(AnimatorUpdateTest, OfTwoSiblingsWithOneNameTheFirstInChildOrderIsAnimated)
{
    GameObject& twin = MakeObject("Body");
    TransformOf(twin).SetParent(&TransformOf(*m_Root), 0);
    // Moves the twin in front of the original body. This has to happen before MakeAnimator,
    // because binding resolves the path "Body" to one transform and keeps it.
    TransformOf(twin).SetSiblingIndex(0, false);
    Animator& animator = MakeAnimator();
    for (int frame = 0; frame < 2; ++frame)
        Frame(animator, 0.25f);
    EXPECT_GT(TransformOf(twin).GetLocalPosition().x, 0.0f);
    EXPECT_EQ(BodyPosition().x, 0.0f) << "the later sibling keeps its place";
}

TEST_F(AnimatorUpdateTest, ADisabledAnimatorOnAnActiveObjectIsSkipped)
{
    Animator& animator = MakeAnimator();
    Frame(animator, 0.25f);
    const float moved = BodyPosition().x;
    ASSERT_GT(moved, 0.0f);
    animator.SetEnabled(false);
    Frame(animator, 0.25f);
    Frame(animator, 0.25f);
    EXPECT_EQ(BodyPosition().x, moved);
    // The probe still holds the last written weight. Had evaluation gone on without writing, the
    // evaluated weight would have moved away from it.
    EXPECT_EQ(m_Probe->m_Weight, EvaluatedWeight(animator)) << "nothing evaluated since";
    animator.SetEnabled(true);
    Frame(animator, 0.25f);
    EXPECT_NE(BodyPosition().x, moved) << "enabled again, it animates";
}

TEST_F(AnimatorUpdateTest, CulledAnimatorsEvaluateOrWriteAsTheirModeSays)
{
    // Without renderers below it an animator of mode 1 or 2 is never visible.
    for (int mode : {Animator::kCullUpdateTransforms, Animator::kCullCompletely})
    {
        Animator& animator = MakeAnimator(mode);
        ASSERT_FALSE(animator.IsVisible());
        // The clip time is 0.25 after this frame, so the evaluated weight is above zero, while the
        // probe still shows its initial 0.
        Frame(animator, 0.25f);
        const float first = EvaluatedWeight(animator);
        EXPECT_GT(first, 0.0f) << mode << ": the first evaluation always runs";
        Frame(animator, 0.25f);
        if (mode == Animator::kCullCompletely)
            EXPECT_EQ(EvaluatedWeight(animator), first) << "mode 2 does nothing more while invisible";
        else
            EXPECT_GT(EvaluatedWeight(animator), first) << "mode 1 goes on evaluating";
        EXPECT_EQ(m_Probe->m_Weight, 0.0f) << mode << ": nothing is written while invisible";
        EXPECT_EQ(BodyPosition().x, 0.0f) << mode;
        // MakeAnimator added the animator last, so the last index is its own. It has to go before
        // the next mode puts another animator on the same root.
        m_Root->RemoveComponentAtIndex(m_Root->GetComponentCount() - 1);
        DeleteObject(&animator);
    }
}

TEST_F(AnimatorUpdateTest, BecomingVisibleCatchesUpAsTheCullingModeSays)
{
    // Mode 2 evaluates inside the visibility event, outside any Frame call, so the time manager
    // needs a step above zero for that evaluation to move the clip on.
    m_Director.time->SetCaptureFramerate(50);
    m_Director.time->Update();
    ASSERT_GT(m_Director.time->GetDeltaTime(), 0.0f);
    SpriteRenderer& renderer = Add<SpriteRenderer>(*m_Body);
    for (int mode : {Animator::kCullUpdateTransforms, Animator::kCullCompletely})
    {
        // The previous mode's catch-up wrote a weight to the probe. It is cleared so that the
        // check for "nothing written yet" holds again.
        m_Probe->m_Weight = 0.0f;
        Animator& animator = MakeAnimator(mode);
        renderer.InvokeEvent(kObjectEventBecameInvisible);
        ASSERT_FALSE(animator.IsVisible());
        Frame(animator, 0.25f);
        const float evaluated = EvaluatedWeight(animator);
        ASSERT_EQ(m_Probe->m_Weight, 0.0f);
        // No frame runs between this event and the checks, so whatever changed was done by the
        // event itself.
        renderer.InvokeEvent(kObjectEventBecameVisible);
        if (mode == Animator::kCullUpdateTransforms)
        {
            // Mode 1 kept evaluating while invisible, so its values are current and need only be
            // written. Mode 2 may have fallen behind, so it evaluates first.
            EXPECT_EQ(EvaluatedWeight(animator), evaluated) << "mode 1 catches up with a write only";
            EXPECT_EQ(m_Probe->m_Weight, evaluated);
        }
        else
        {
            EXPECT_GT(EvaluatedWeight(animator), evaluated) << "mode 2 evaluates, then writes";
            EXPECT_EQ(m_Probe->m_Weight, EvaluatedWeight(animator));
        }
        m_Root->RemoveComponentAtIndex(m_Root->GetComponentCount() - 1);
        DeleteObject(&animator);
    }
}

TEST_F(AnimatorUpdateTest, ReactivatingKeepsTheControllerPlayableAndRebuildsAtTheNextPass)
{
    Animator& animator = MakeAnimator();
    Frame(animator, 0.25f);
    // Kept for comparing addresses after the object is active again: the same playable must come
    // back, not a new one.
    AnimatorControllerPlayable* playable = animator.GetControllerPlayable();
    m_Root->SetActive(false);
    // Deactivation drops the bindings and leaves the graph, while the playable outlives both.
    EXPECT_EQ(animator.GetControllerBindings(), nullptr);
    EXPECT_EQ(animator.GetGraph(), nullptr);
    m_Root->SetActive(true);
    EXPECT_EQ(animator.GetControllerPlayable(), playable);
    ASSERT_NE(animator.GetGraph(), nullptr);
    // The bindings are not rebuilt by activation alone; this pass makes them before it evaluates
    // and writes.
    Frame(animator, 0.25f);
    EXPECT_NE(animator.GetControllerBindings(), nullptr);
    EXPECT_GT(m_Probe->m_Weight, 0.0f);
}

TEST_F(AnimatorUpdateTest, ABatchThatDidNotAdvanceKeepsTheFirstEvaluation)
{
    Animator& animator = MakeAnimator();
    // A step of 0 evaluates without advancing, so the flag has to survive it. The next frame
    // advances by 0.25 and clears it.
    Frame(animator, 0.0f);
    EXPECT_TRUE(animator.GetAvatarMemory()->m_FirstEval);
    Frame(animator, 0.25f);
    EXPECT_FALSE(animator.GetAvatarMemory()->m_FirstEval);
}

TEST_F(AnimatorUpdateTest, ADestroyedTargetIsSkippedAndTheOthersAreStillWritten)
{
    Animator& animator = MakeAnimator();
    Frame(animator, 0.25f);
    // The probe is the last component of the body. Destroying it after the first frame leaves a
    // binding that was made to a live target.
    m_Body->RemoveComponentAtIndex(m_Body->GetComponentCount() - 1);
    DeleteObject(m_Probe);
    const ControllerBindings& bindings = *animator.GetControllerBindings();
    // The weight is the clip's only float curve, so index 0 is its binding. It is marked unbound
    // when the target goes, before another frame could write to it.
    EXPECT_EQ(bindings.m_Floats[0].kind, kUnbound);
    Frame(animator, 0.25f);
    // After two frames the clip time is 0.5, halfway through the eased curve from 0 to 2, so x =
    // 1.
    EXPECT_NEAR(BodyPosition().x, 1.0f, 0.05f);
}

TEST_F(AnimatorUpdateTest, ConstantTransformCurvesEqualToTheirDefaultsAreDropped)
{
    // The body's position at binding time is the default that the constant curve is compared with.
    TransformOf(*m_Body).SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    motrix::memory::MotrixAllocator allocator(kMemAnimation);
    motrix::AvatarConstant* avatar = motrix::CreateDefaultAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                         -1, motrix::XformIdentity(), allocator);
    // With offset 0 the curve holds exactly (1, 2, 3) and is dropped. With 0.0001 it holds 1.0001
    // in x, and even that small difference must keep it.
    for (float offset : {0.0f, 0.0001f})
    {
        ScopedObject<AnimationClip> clip;
        Vector3Curve& position = clip->GetPositionCurves().emplace_back();
        position.path = "Body";
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f + offset, 2.0f, 3.0f)));
        position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f + offset, 2.0f, 3.0f)));
        BakeAnimationClip(*clip, false);
        AnimationClip* clips[] = {clip.object};
        AnimationSetBindings* set = CreateAnimationSetBindingsForClips(clips, allocator);
        ASSERT_NE(set, nullptr);
        // The set counts the curve in both cases. It does not know the scene's transforms, so
        // dropping can only happen when the bindings are built against them.
        ASSERT_EQ(set->m_TransformBindingCount, 1u);
        ASSERT_EQ(set->m_VaryingTransformCount, 0u) << "the curve is constant";
        ControllerBindings* bindings =
            BuildControllerBindings(*set, TransformOf(*m_Root), *avatar, nullptr, true, allocator);
        ASSERT_NE(bindings, nullptr);
        EXPECT_EQ(bindings->m_Transforms.size(), offset == 0.0f ? 0u : 1u) << offset;
        EXPECT_EQ(bindings->m_ConstantOptimization, offset == 0.0f) << offset;
        // A dropped curve also takes no slot in the value array, so the bindings and the evaluated
        // values stay in step.
        EXPECT_EQ(bindings->m_Values.m_ValueConstant->m_ValueArray.size(), offset == 0.0f ? 0u : 1u);
        // Released in the reverse order of creation: the bindings were built from the set and the
        // avatar, so these two go after them.
        FreeControllerBindings(bindings, allocator);
        DestroyAnimationSetBindings(set, allocator);
    }
    motrix::DestroyDefaultAvatarConstant(avatar, allocator);
}

TEST_F(AnimatorUpdateTest, AnAnimatorOwnTransformTakesItsValuesAndRootMotionLeavesOnlyItsScale)
{
    Vector3Curve& scale = m_Clip->GetScaleCurves().emplace_back();
    scale.path = "";
    scale.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(1.0f, 1.0f, 1.0f)));
    scale.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(3.0f, 3.0f, 3.0f)));
    Vector3Curve& position = m_Clip->GetPositionCurves().emplace_back();
    position.path = "";
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
    position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0.0f, 4.0f, 0.0f)));
    BakeAnimationClip(*m_Clip, true);
    for (bool rootMotion : {false, true})
    {
        // The previous pass moved and scaled the root, so both are put back; otherwise its result
        // could pass for this one's.
        TransformOf(*m_Root).SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
        TransformOf(*m_Root).SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
        Animator& animator = MakeAnimator();
        animator.SetApplyRootMotion(rootMotion);
        // MakeAnimator bound with the default setting, so the bindings are built again now that
        // root motion is chosen.
        animator.Rebind();
        const ControllerBindings& bindings = *animator.GetControllerBindings();
        // Both curves are bound whether or not root motion is applied, so the difference checked
        // below comes from what is written and not from a missing binding.
        EXPECT_GE(bindings.m_RootPositionIndex, 0);
        EXPECT_GE(bindings.m_RootScaleIndex, 0);
        Frame(animator, 0.25f);
        Frame(animator, 0.25f);
        EXPECT_GT(TransformOf(*m_Root).GetLocalScale().x, 1.0f) << rootMotion;
        // At clip time 0.5 both curves are halfway: the scale is 2 either way, while y reaches 2
        // without root motion and stays 0 with it.
        EXPECT_EQ(TransformOf(*m_Root).GetLocalPosition().y > 0.0f, !rootMotion) << rootMotion;
        m_Root->RemoveComponentAtIndex(m_Root->GetComponentCount() - 1);
        DeleteObject(&animator);
    }
}

TEST_F(AnimatorUpdateTest, BuiltInRootMotionMovesTheAnimatorObjectOnlyWhenApplied)
{
    AddRootMotion();
    for (bool apply : {false, true})
    {
        TransformOf(*m_Root).SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
        Animator& animator = MakeAnimator();
        animator.SetApplyRootMotion(apply);
        animator.Rebind();
        Frame(animator, 0.25f);
        Frame(animator, 0.25f);
        // The curve's flat keys ease it: 2 (3t^2 - 2t^3), so 0.3125 at 0.25 and 1 at 0.5.
        if (apply)
        {
            // The delta covers the last frame only: 1 - 0.3125 = 0.6875. Divided by the step of
            // 0.25 it gives a velocity of 2.75.
            EXPECT_NEAR(animator.GetRootMotionResults().deltaPosition.x, 0.6875f, 1e-3f);
            EXPECT_NEAR(animator.GetRootMotionResults().velocity.x, 0.6875f / 0.25f, 1e-2f);
            // The transform sums up the deltas of both frames, 0.3125 + 0.6875 = 1, which is also
            // the curve's value at 0.5.
            EXPECT_NEAR(TransformOf(*m_Root).GetLocalPosition().x, 1.0f, 1e-3f);
        }
        else
            EXPECT_EQ(TransformOf(*m_Root).GetLocalPosition().x, 0.0f);
        m_Root->RemoveComponentAtIndex(m_Root->GetComponentCount() - 1);
        DeleteObject(&animator);
    }
}

TEST_F(AnimatorUpdateTest, RecordingWithoutFrameStorageWarnsAtEveryWritePass)
{
    Animator& animator = MakeAnimator();
    animator.SetRecorderMode(Animator::kRecorderRecord);
    LogCapture console;
    Frame(animator, 0.25f);
    Frame(animator, 0.25f);
    EXPECT_EQ(console.Count("Could not record Animator. Frame allocation has failed."), 2);

    // With storage the frames are kept, timed by the recorded deltas.
    animator.GetRecorder().SetCapacity(AvatarPlayback::kUnboundedFrames);
    Frame(animator, 0.25f);
    Frame(animator, 0.25f);
    // Two frames are kept, at indices 0 and 1. The first is stored at time 0 and the second one
    // step later, so the stop time is 0.25 and not 0.5.
    EXPECT_EQ(animator.GetRecorder().GetStop(), 1);
    EXPECT_FLOAT_EQ(animator.GetRecorder().GetStopTime(), 0.25f);
}

// Recording, a negative speed is kept: it puts the controller in playback
// and seeks the recorded frames backwards.
TEST_F(AnimatorUpdateTest, ANegativeSpeedWhileRecordingSeeksTheRecordedFramesBackwards)
{
    Animator& animator = MakeAnimator();
    animator.SetRecorderMode(Animator::kRecorderRecord);
    animator.GetRecorder().SetCapacity(AvatarPlayback::kUnboundedFrames);
    for (int frame = 0; frame < 3; ++frame)
        Frame(animator, 0.25f);
    const AvatarPlayback& recorder = animator.GetRecorder();
    // Three recorded frames lie at 0, 0.25 and 0.5, and the cursor stands on the last of them.
    ASSERT_EQ(recorder.GetCursor(), 2);
    ASSERT_FLOAT_EQ(recorder.GetCursorTime(), 0.5f);
    const motrix::ControllerMemory& memory = *animator.GetControllerPlayable()->GetMemory().m_Memory;

    animator.SetSpeed(-1.0f);
    EXPECT_EQ(animator.GetSpeed(), -1.0f);
    EXPECT_TRUE(memory.m_InPlayback);
    // The step times the speed of -1 moves the cursor time from 0.5 to 0.25, where frame 1 lies.
    // Frame 2 stays in the recording.
    Frame(animator, 0.25f);
    EXPECT_EQ(recorder.GetCursor(), 1) << "seeked to 0.25";
    EXPECT_EQ(recorder.GetStop(), 2) << "nothing is recorded backwards";

    animator.SetSpeed(1.0f);
    EXPECT_FALSE(animator.GetControllerPlayable()->GetMemory().m_Memory->m_InPlayback);
    // The mode has to change first: while recording, the same call with -1 would be kept, as
    // above.
    animator.SetRecorderMode(Animator::kRecorderNormal);
    animator.SetSpeed(-1.0f);
    EXPECT_EQ(animator.GetSpeed(), 0.0f) << "without the recorder a negative speed stops";
}

// A global, since the handler is a plain function without a place for state of its own. It is set
// to zero before each frame that is measured.
int gProbeTransformChanges = 0;

void CountProbeTransformChange(Object*, int, MessageData&)
{
    ++gProbeTransformChanges;
}

// Without a RectTransform bound, every transform value written is stored and
// announced at the flush, also one the transform already has; with one
// bound, such a value is not.
TEST_F(AnimatorUpdateTest, UnchangedTransformValuesAreAnnouncedOnlyWithoutRectTransforms)
{
    // The scene's registry keeps the animator's handlers only: a probe counts
    // the body's notifications.
    RegisterMessageHandler(ProbeComponent::kClassID, kOnTransformChanged, &CountProbeTransformChange,
                           kMessageParameterInt);
    // SetUp finalized the registry without the probe's handler, so the Animator's handlers are
    // registered and the registry finalized once more, before any object of this test is made.
    Animator::InitializeClass();
    FinalizeMessageHandlers();
    // Called once, outside the loop: both animators share the controller, and each has its own
    // root, so MakeAnimator does not fit here.
    StartController();
    for (bool rect : {false, true})
    {
        // The second argument gives the root a RectTransform. The body has a plain one in both
        // passes, so a single RectTransform among the bound objects switches the behaviour for
        // all.
        GameObject& root = MakeObject(rect ? "RectRoot" : "PlainRoot", rect);
        GameObject& body = MakeObject("Body");
        TransformOf(body).SetParent(&TransformOf(root), 0);
        Add<ProbeComponent>(body);
        Animator& animator = Add<Animator>(root);
        animator.SetController(PPtr<RuntimeAnimatorController>(m_Controller.object));
        animator.Rebind();
        ASSERT_EQ(animator.GetControllerBindings()->m_HasRectTransform, rect);
        // An unmeasured first frame, so that the counts below are those of a body already in
        // motion.
        Frame(animator, 0.25f);
        gProbeTransformChanges = 0;
        Frame(animator, 0.25f);
        EXPECT_EQ(gProbeTransformChanges, 1) << rect << ": a moving body is announced once a frame";
        const float x = TransformOf(body).GetLocalPosition().x;
        ASSERT_GT(x, 0.0f);
        gProbeTransformChanges = 0;
        // A step of 0 evaluates the same clip time and so writes the x that the body already has.
        Frame(animator, 0.0f);
        EXPECT_EQ(TransformOf(body).GetLocalPosition().x, x);
        // The plain hierarchy announces the unchanged value once more, so 1. With a RectTransform
        // bound the equal value is filtered out, so 0.
        EXPECT_EQ(gProbeTransformChanges, rect ? 0 : 1) << rect;
        root.RemoveComponentAtIndex(root.GetComponentCount() - 1);
        DeleteObject(&animator);
    }
}

// A layer naming no state machine plays nothing of its own, and a leaf
// naming a clip past the controller's list has no clip to play: the rest of
// the controller plays as usual.
TEST_F(AnimatorUpdateTest, ALayerWithoutAStateMachineAndALeafWithoutAClipLeaveTheRestPlaying)
{
    motrix::StateConstant* play = m_Constant->m_StateMachineArray[0].Get()->m_StateConstantArray[0].Get();
    // Leaf 9 points past the controller's list, which holds far fewer clips. The state itself is
    // valid and can be entered by name.
    motrix::StateConstant* missing = m_Build.State("Missing", {m_Build.Tree({m_Build.Leaf(9)})}, {0});
    // "Play" stays first, so the default state is still the one with a clip. The constant is
    // changed here because MakeAnimator hands it to the controller.
    m_Build.Point(m_Constant->m_StateMachineArray[0].Get()->m_StateConstantArray, {play, missing});
    motrix::LayerConstant* stray = m_Build.New<motrix::LayerConstant>();
    stray->m_StateMachineIndex = 0xFFFFFFFF;
    stray->m_DefaultWeight = 1.0f;
    // The stray layer becomes layer 1 with full weight, so it would show at once if it disturbed
    // the pose of layer 0.
    m_Build.Point(m_Constant->m_LayerArray, {m_Constant->m_LayerArray[0].Get(), stray});
    ASSERT_TRUE(motrix::IsControllerConstantConsistent(*m_Constant)) << "a file holding it is read";

    Animator& animator = MakeAnimator();
    Frame(animator, 0.25f);
    Frame(animator, 0.25f);
    EXPECT_GT(BodyPosition().x, 0.0f);
    LogCapture console;
    // Asking about the layer that has no state machine gives an empty answer, with a name ID of 0,
    // instead of failing.
    const AnimatorStateInfo none = animator.GetCurrentAnimatorStateInfo(1);
    EXPECT_EQ(none.m_NameID, 0);
    animator.Play(int32_t(motrix::HashName("Missing")), 1, 0.0f);
    EXPECT_EQ(console.Text(), "") << "a layer without a state machine takes no request, silently";

    // On layer 0 the same request is taken: the state is entered and reported as current although
    // there is nothing for it to play.
    animator.Play(int32_t(motrix::HashName("Missing")), 0, 0.0f);
    Frame(animator, 0.25f);
    Frame(animator, 0.25f);
    EXPECT_EQ(animator.GetCurrentAnimatorStateInfo(0).m_NameID, int32_t(motrix::HashName("Missing")));
}

TEST(AvatarPlayback, ARingKeepsTheLastFramesAndSeekClampsToThem)
{
    motrix::memory::MotrixAllocator allocator(kMemAnimation);
    motrix::AvatarMemory* memory = motrix::CreateAvatarMemory(allocator);
    AvatarPlayback recorder(kMemAnimation);
    // Five frames are recorded at times 0 to 4 into room for three, so frames 0 and 1 are
    // overwritten and times 2, 3 and 4 remain.
    recorder.SetCapacity(3);
    for (int frame = 0; frame < 5; ++frame)
    {
        // The same memory object is changed and recorded each time, so finding x = 2 in the oldest
        // frame also proves that the recorder keeps copies.
        memory->m_AvatarX.t.x = float(frame);
        recorder.RecordFrame(*memory, nullptr, 1.0f);
    }
    EXPECT_EQ(recorder.GetFrame(recorder.GetStart()).time, 2.0f) << "the oldest kept frame";
    EXPECT_EQ(recorder.GetFrame(recorder.GetStart()).avatarMemory->m_AvatarX.t.x, 2.0f);
    EXPECT_EQ(recorder.GetStopTime(), 4.0f);
    const struct
    {
        float time;
        // A time before the first kept frame gives that frame, 2, and one past the end gives the
        // last, 4. Between frames the earlier one is taken, so 2.5 finds 2.
        float found;
    } seeks[] = {{-1.0f, 2.0f}, {2.5f, 2.0f}, {3.0f, 3.0f}, {10.0f, 4.0f}};
    for (const auto& seek : seeks)
    {
        const AvatarPlayback::Frame* frame = recorder.Seek(seek.time);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->time, seek.found) << seek.time;
        // Seeking also moves the cursor, to the time of the frame found and not to the time asked
        // for.
        EXPECT_EQ(recorder.GetCursorTime(), seek.found);
    }
    motrix::DestroyAvatarMemory(memory, allocator);
}

TEST_F(AnimatorUpdateTest, TheSkinningPoseWithoutAnAnimatedPoseGivesIdentities)
{
    Animator& animator = MakeAnimator();
    Frame(animator, 0.25f);
    const uint16_t indices[2] = {0, 0};
    Matrix4x4f output[2];
    // Both matrices start as a scale by 2, so finding identities afterwards proves that the output
    // was written and not merely left alone.
    output[0].SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    output[1] = output[0];
    SkinMatrixJobData data;
    data.animator = &animator;
    data.skeletonIndices = indices;
    data.boneCount = 2;
    data.output = output;
    LogCapture console;
    ComputeSkinnedPose(data);
    EXPECT_TRUE(console.Contains("no animated pose. thread failure."));
    for (const Matrix4x4f& matrix : output)
        EXPECT_TRUE(matrix.IsIdentity(1e-6f));
}

TEST_F(AnimatorUpdateTest, AChangedClipRebuildsTheBindingsAtTheNextPass)
{
    Animator& animator = MakeAnimator();
    Frame(animator, 0.25f);
    // Users hear about the change at once and drop their bindings, but nothing is rebuilt until
    // the next pass needs them.
    m_Controller->NotifyUsers();
    EXPECT_EQ(animator.GetControllerBindings(), nullptr) << "the message clears the evaluation data";
    Frame(animator, 0.25f);
    EXPECT_NE(animator.GetControllerBindings(), nullptr);
    EXPECT_GT(m_Probe->m_Weight, 0.0f);
}
} // namespace

namespace
{
// The renderer bindings registered through the module, as the renderer class does it.
struct RendererBindingsInstalled
{
    RendererBindingsInstalled()
    {
        // The module has to be set before the bindings are installed, since they register through
        // it. The destructor undoes both steps in reverse.
        SetMotrixAnimation(&module);
        InstallRendererAnimationBindings();
    }
    ~RendererBindingsInstalled()
    {
        RemoveRendererAnimationBindings();
        SetMotrixAnimation(nullptr);
    }
    // As a member it exists before the constructor body runs and until the destructor body has
    // ended, so the global pointer never outlives it.
    MotrixAnimation module;
};

TEST_F(AnimatorUpdateTest, AnimatedMaterialPropertiesStayInTheRenderersBlockUntilTheAnimatorStops)
{
    // Declared first, so it is destroyed last among the test's locals and the renderer binding
    // stays registered for the whole test.
    RendererBindingsInstalled bindings;
    FloatCurve& glow = m_Clip->GetFloatCurves().emplace_back();
    glow.path = "Body";
    glow.classID = ClassID::Renderer;
    glow.attribute = "material._Glow";
    glow.curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    glow.curve.AddKey(KeyframeTpl<float>(1.0f, 1.0f));
    BakeAnimationClip(*m_Clip, true);
    // Baking creates the generic bindings, so this loop has to follow it. Each renderer binding
    // gets its material property by parsing the attribute here.
    for (GenericBinding& binding : m_Clip->GetGenericBindings())
    {
        if (binding.classID == ClassID::Renderer)
        {
            ASSERT_TRUE(RendererMaterialAnimationBinding().ParseAttribute("material._Glow", false, binding));
        }
    }
    // Added after the probe, so it is the last component of the body, which the removal by index
    // further down relies on.
    SpriteRenderer& renderer = Add<SpriteRenderer>(*m_Body);
    FastPropertyName name;
    name.Init("_Glow");

    Animator& animator = MakeAnimator();
    Frame(animator, 0.25f);
    Frame(animator, 0.25f);
    ASSERT_NE(renderer.GetCustomProperties(), nullptr);
    // The glow curve has the same keys as the weight curve, so at any clip time both values are
    // equal.
    EXPECT_NEAR(*renderer.GetCustomProperties()->FindFloat(name), m_Probe->m_Weight, 1e-6f);
    // Rebinding twice in a row releases and rebuilds the bindings with no frame between. The
    // renderer must still be known for its reset when the object is deactivated.
    animator.Rebind();
    animator.Rebind();
    m_Root->SetActive(false);
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr) << "the materials show through again";

    // A renderer destroyed while animated is simply no longer reset.
    m_Root->SetActive(true);
    // One frame after activation the block is filled again, so the renderer is being animated when
    // it is destroyed.
    Frame(animator, 0.25f);
    ASSERT_NE(renderer.GetCustomProperties(), nullptr);
    m_Body->RemoveComponentAtIndex(m_Body->GetComponentCount() - 1);
    DeleteObject(&renderer);
    m_Root->SetActive(false);
}
} // namespace
