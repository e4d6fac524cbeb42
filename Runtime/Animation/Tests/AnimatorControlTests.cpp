/*
 * Checks the control calls of an Animator against the memory of the controller playable behind it,
 * then the mapping of bones to skeleton nodes and the set-up and clean-up of the animation module.
 * Parameter calls return a code, and a separate report call turns some codes into a warning, so
 * the tests capture the log as well as the results. After asking for a state, they advance by 0
 * before reading the machine's memory. The module tests work on global state, the binding cache
 * and the registered interface, which their fixture resets around each test.
 */
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Director/Tests/ControllerPlayableTestSupport.h"
#include "Runtime/Animation/MotrixAnimation.h"
#include "Runtime/Camera/Renderer/SkinnedPoseJobHook.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Sprites/SpriteRendererAnimationBinding.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Motrix/Avatar/Avatar.h"
#include "Runtime/Motrix/Skeleton/Skeleton.h"
#include "TestSupport/FakeAnimationModule.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
using motrix::HashName;

// The logged text without the source location the log appends.
std::string LoggedMessages(const LogCapture& console)
{
    std::string text = console.Text();
    // Each pass cuts one notice, from the space before its line break through the blank line that
    // ends it. The message keeps its own line break, so the tests can compare the whole text.
    // Searching from the start again is fine, as the notice found before is gone.
    for (size_t at; (at = text.find(" \n(Filename:")) != std::string::npos;)
        text.erase(at, text.find("\n\n", at) + 2 - at);
    return text;
}

// The fixture's controller played by an Animator that names it.
class AnimatorControlTest : public ControllerPlayableFixture, public testing::Test
{
protected:
    // Called by the tests rather than from SetUp, because one of them needs an Animator that has
    // no playable yet.
    void StartPlaying()
    {
        Start();
        m_Animator->SetController(PPtr<RuntimeAnimatorController>(m_Controller.object));
        m_Animator->Play(&m_Playable, nullptr);
        // Evaluates once without letting time pass, so that the tests begin with a machine that
        // has already run.
        Advance(0.0f);
    }
    // The code, and what the warning for it logged.
    std::string Report(int code, const char* name)
    {
        // The parameter call is an argument of Report and has finished by now, so the capture
        // holds only what the report itself logs. A silent code gives just the number and a space,
        // as in "6 ".
        LogCapture console;
        m_Animator->ReportParameterError(code, name);
        return std::to_string(code) + " " + LoggedMessages(console);
    }
    // Reads from the playable directly, past the Animator, to show that a call on the Animator
    // reached it. The value starts as false, so a true result must have been written by GetBool.
    bool BoolValue(const char* name)
    {
        bool value = false;
        m_Playable.GetBool(Hash(name), value);
        return value;
    }

    ScopedObject<Animator> m_Animator;
};

TEST_F(AnimatorControlTest, ParameterCallsReturnTheControllersCodeAndWarnByName)
{
    StartPlaying();
    // The leading number is the returned code. The codes are separate bits, so 2 and 4 combine to
    // 6 further down, which is no longer equal to either code that has a message.
    EXPECT_EQ(Report(m_Animator->SetBoolID(Hash("Speed"), true), "Speed"),
              "2 Parameter type 'Speed' does not match.\n");
    EXPECT_EQ(Report(m_Animator->SetTriggerID(Hash("Missing")), "Missing"), "4 Parameter 'Missing' does not exist.\n");
    EXPECT_EQ(Report(m_Animator->ResetTriggerID(Hash("Driven")), "Driven"),
              "16 Parameter 'Driven' is controlled by a curve.\n");
    // Codes of several playables combined, and every other code, are silent.
    EXPECT_EQ(Report(kParameterNotFound | kParameterTypeMismatch, "Mixed"), "6 ");
    EXPECT_EQ(Report(kParameterInvalidController, "Go"), "8 ");

    // A trigger call sets a bool, the bool call a trigger.
    EXPECT_EQ(m_Animator->SetTriggerID(Hash("Flag")), kParameterDone);
    EXPECT_TRUE(BoolValue("Flag"));
    EXPECT_EQ(m_Animator->SetBoolID(Hash("Go"), true), kParameterDone);
    EXPECT_TRUE(BoolValue("Go"));
    EXPECT_EQ(m_Animator->ResetTriggerID(Hash("Go")), kParameterDone);
    EXPECT_FALSE(BoolValue("Go"));
}

TEST_F(AnimatorControlTest, WithoutPlayableOrControllerParameterCallsChangeNothingSilently)
{
    LogCapture console;
    // Nothing is being played yet, so the Animator answers with a code of its own instead of one
    // from a controller.
    EXPECT_EQ(m_Animator->SetTriggerID(Hash("Go")), Animator::kParameterNoPlayable);
    EXPECT_EQ(m_Animator->SetBoolID(Hash("Go"), true), Animator::kParameterNoPlayable);
    // A controller playable without a controller.
    m_Animator->Play(&m_Playable, nullptr);
    // The playable is there now but was never started with a controller, so the same call gets a
    // different code.
    EXPECT_EQ(m_Animator->SetTriggerID(Hash("Go")), kParameterInvalidController);
    m_Animator->ReportParameterError(kParameterInvalidController, "Go");
    EXPECT_EQ(m_Animator->GetCurrentAnimatorStateInfo(0).m_NameID, 0);
    m_Animator->Play(Hash("A"), 0, 0.0f);
    // The capture spans the whole test, so this one check covers the calls made both before and
    // after Play.
    EXPECT_EQ(console.Text(), "");
}

TEST_F(AnimatorControlTest, PlayOfTheCurrentStateFromMinusInfinityKeepsItsTime)
{
    StartPlaying();
    Advance(0.5f);
    const float before = MachineMemory().m_CurrentStatePreviousTime;
    // Layer -1 names no layer, and the state is found by its hash alone. Minus infinity as the
    // time means that no start time is asked for: the current state carries on, another one begins
    // at 0.
    m_Animator->Play(Hash("A"), -1, -std::numeric_limits<float>::infinity());
    Advance(0.0f);
    EXPECT_EQ(MachineMemory().m_CurrentStateIndex, 0u);
    // Compared exactly, since an advance of 0 must leave the very same float. The half second
    // played before makes a restart at 0 show up.
    EXPECT_EQ(MachineMemory().m_CurrentStatePreviousTime, before);

    // Another state starts at 0.
    m_Animator->Play(Hash("B"), -1, -std::numeric_limits<float>::infinity());
    Advance(0.0f);
    EXPECT_EQ(MachineMemory().m_CurrentStateIndex, 1u);
    EXPECT_EQ(MachineMemory().m_CurrentStatePreviousTime, 0.0f);

    LogCapture console;
    // When no state has this hash, both the state and the layer -1 it was asked for are reported.
    m_Animator->Play(Hash("Nowhere"), -1, 0.0f);
    EXPECT_TRUE(console.Contains("Animator.GotoState: State could not be found"));
    EXPECT_TRUE(console.Contains("Invalid Layer Index '-1'"));
}

TEST_F(AnimatorControlTest, SpeedScalesThePaceAndStopsBelowZero)
{
    StartPlaying();
    // NaN is in the list because comparisons with it are false: a clamp that only replaces values
    // below zero would let it through.
    for (float speed : {-1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        m_Animator->SetSpeed(speed);
        EXPECT_EQ(m_Animator->GetSpeed(), 0.0f) << speed;
        // The getter alone would not show that the clamped speed also reached the input the
        // playable evaluates.
        EXPECT_EQ(m_Playable.GetMemory().m_Input->m_AnimatorSpeed, 0.0f) << speed;
    }
    m_Animator->SetSpeed(2.0f);
    EXPECT_FALSE(m_Playable.GetMemory().m_Memory->m_InPlayback);
    const float before = MachineMemory().m_CurrentStatePreviousTime;
    Advance(0.1f);
    // At speed 2 an advance of 0.1 moves the state by 0.1 * 2 = 0.2. The tolerance is there
    // because the step is a difference of two rounded floats.
    EXPECT_NEAR(MachineMemory().m_CurrentStatePreviousTime - before, 0.2f, 1e-6f);
}

TEST_F(AnimatorControlTest, StateInfoOfTheCurrentStateAndZerosForABadLayer)
{
    StartPlaying();
    Advance(0.25f);
    const AnimatorStateInfo info = m_Animator->GetCurrentAnimatorStateInfo(0);
    EXPECT_EQ(info.m_NameID, int32_t(Hash("A")));
    EXPECT_NEAR(info.m_NormalizedTime, 0.25f, 1e-6f);

    LogCapture console;
    const AnimatorStateInfo none = m_Animator->GetCurrentAnimatorStateInfo(5);
    EXPECT_TRUE(console.Contains("Invalid Layer Index '5'"));
    const AnimatorStateInfo zero;
    // Compares the whole struct byte by byte with a default one, so fields added later are covered
    // without a change here. Padding between fields would be compared as well.
    EXPECT_EQ(std::memcmp(&none, &zero, sizeof none), 0);
}

// Skeleton nodes with the IDs 10, 20 and 30 in an avatar constant of their own.
struct TestAvatar
{
    TestAvatar()
    {
        skeleton.m_NodeCount = 3;
        skeleton.m_Nodes.Set(nodes);
        skeleton.m_NodeIDs.Set(ids);
        skeleton.m_AxesCount = 0;
        avatar.m_AvatarSkeleton.Set(&skeleton);
    }
    motrix::SkeletonNode nodes[3] = {{-1, -1}, {0, -1}, {1, -1}};
    // The place of an ID is the index of its node: 10 is node 0, 20 is node 1 and 30 is node 2.
    uint32_t ids[3] = {10, 20, 30};
    motrix::Skeleton skeleton{};
    motrix::AvatarConstant avatar;
};

TEST(AnimationModuleInterface, BonesMapToSkeletonNodesUpToTheFirstMissingOne)
{
    ScopedObject<Animator> animator;
    MotrixAnimation module;
    LogCapture console;
    // The first hash is node 2, the second belongs to no node, and the third would be node 0 but
    // comes after the miss.
    const uint32_t hashes[] = {30, 99, 10};
    // Filled with a value that neither a node index here nor the marker for a missing bone equals,
    // so an entry that was never written can be told apart.
    uint16_t nodes[] = {0xBEEF, 0xBEEF, 0xBEEF};
    // Its transforms in place, an Animator has nothing to map.
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    EXPECT_FALSE(module.GetSkeletonNodeIndices(*animator, hashes, 3, nodes));
    EXPECT_FALSE(MapBonesToSkeletonNodes(*animator, nullptr, hashes, 3, nodes));
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(&module.GetJobFence(*animator), &animator->GetJobFence());

    TestAvatar avatar;
    // With no bones to map there is nothing that could be missing, so the call succeeds.
    EXPECT_TRUE(MapBonesToSkeletonNodes(*animator, &avatar.avatar, hashes, 0, nodes));
    EXPECT_FALSE(MapBonesToSkeletonNodes(*animator, &avatar.avatar, hashes, 3, nodes));
    EXPECT_EQ(nodes[0], 2);
    // The missing bone gets 0xFFFF and ends the mapping, so the caller must not use the array
    // after a false result.
    EXPECT_EQ(nodes[1], 0xFFFF);
    EXPECT_EQ(nodes[2], 0xBEEF) << "bones after the missing one stay unwritten";
    EXPECT_EQ(LoggedMessages(console),
              "The input bones do not match the skeleton of the Avatar(NULL).\nPlease check if the "
              "Avatar is generated in optimized mode, or if the Avatar is valid for the attached "
              "SkinnedMeshRenderer.\n");
    // The same array is used again, so 1 and 0 must replace the 2 and 0xFFFF left by the failed
    // call.
    const uint32_t present[] = {20, 10};
    EXPECT_TRUE(MapBonesToSkeletonNodes(*animator, &avatar.avatar, present, 2, nodes));
    EXPECT_EQ(nodes[0], 1);
    EXPECT_EQ(nodes[1], 0);
}

// The module's own callbacks, run as the engine runs them, over a fresh
// binding cache that exists from before the module to after it.
struct AnimationModuleTest : SceneTest
{
    void SetUp() override
    {
        SceneTest::SetUp();
        // Other tests in the same process may already have a cache. It is replaced by an empty
        // one, so bindings registered earlier cannot affect the results, and TearDown creates one
        // again only if there was one before.
        m_HadCache = GetAnimationBindingCache() != nullptr;
        CleanupAnimationBindingCache();
        InitializeAnimationBindingCache();
        RegisterAnimationModule(modules);
    }
    void TearDown() override
    {
        // Undoes the set-up in reverse: the module is cleaned up while the binding cache still
        // exists, then the sprite binding is removed, and the cache goes last. For tests that ran
        // the clean-up themselves this is a repeat, which does nothing.
        RunModuleCallbacks(modules, ModuleCallbacks::kCleanup);
        RemoveSpriteRendererAnimationBinding();
        CleanupAnimationBindingCache();
        if (m_HadCache)
            InitializeAnimationBindingCache();
        SceneTest::TearDown();
    }
    // What the cache binds the sprite property of a sprite renderer to.
    int32_t BindSprite()
    {
        GameObject& object = MakeObject("Sprite");
        Add<SpriteRenderer>(object);
        GenericBinding binding;
        binding.attribute = HashName("m_Sprite");
        binding.classID = uint16_t(SpriteRenderer::kClassID);
        binding.customType = 23;
        binding.isPPtrCurve = 1;
        BoundCurve bound;
        // Returns what the cache found: kBoundValueNone while no binding is registered for the
        // property, and the class of the object it refers to, Sprite, once there is one.
        return GetAnimationBindingCache()->BindObjectReference(binding, TransformOf(object), bound);
    }

    ModuleCallbacks modules;
    bool m_HadCache = false;
};

TEST_F(AnimationModuleTest, ClassesRegisterTheirBindingsOnlyWhileTheModuleIsInstalled)
{
    // A class initialisation before the module registers nothing.
    InstallSpriteRendererAnimationBinding();
    EXPECT_EQ(BindSprite(), kBoundValueNone);

    RunModuleCallbacks(modules, ModuleCallbacks::kInitialize);
    // A cast of null gives null, so this fails both when no interface is registered and when it is
    // of another type.
    EXPECT_NE(dynamic_cast<MotrixAnimation*>(GetMotrixAnimation()), nullptr);
    EXPECT_EQ(GetSkinnedPoseJobHook(), &Animator::SkinnedPoseJob);
    // The same call as at the start of the test. It only has an effect once the module's
    // initialise callback has run, so the order of the two matters.
    InstallSpriteRendererAnimationBinding();
    EXPECT_EQ(BindSprite(), ClassID::Sprite);

    RunModuleCallbacks(modules, ModuleCallbacks::kCleanup);
    EXPECT_EQ(GetMotrixAnimation(), nullptr);
    EXPECT_EQ(GetSkinnedPoseJobHook(), nullptr);
    // A second clean-up finds nothing to destroy.
    RunModuleCallbacks(modules, ModuleCallbacks::kCleanup);
    EXPECT_EQ(GetMotrixAnimation(), nullptr);
}

TEST_F(AnimationModuleTest, CleanupDestroysOnlyTheInterfaceTheModuleMade)
{
    // The fake is a local object, and the module's initialise callback is not run here, so the
    // clean-up has made nothing that it may delete. The fake must still be intact afterwards, when
    // its registrations are read.
    FakeAnimationModule fake;
    RunModuleCallbacks(modules, ModuleCallbacks::kCleanup);
    EXPECT_EQ(GetMotrixAnimation(), nullptr);
    EXPECT_TRUE(fake.registrations.empty());
}
} // namespace
