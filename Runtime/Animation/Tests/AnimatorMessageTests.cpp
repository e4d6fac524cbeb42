/*
 * Checks which scripts receive an Animator's move and IK messages, and what handling the move
 * message does to root motion. The script methods append their names to one global list; tests
 * prepare the scene, rebind the Animator, step frames and read the list back by prefix. A move
 * handler on the game object or on the state leaves the motion computed but the transform where it
 * was. The IK test supplies a humanoid avatar through a lookup function and expects one message
 * for each layer that takes an IK pass.
 */
#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/Component.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Animation/AnimatorAvatarLookup.h"
#include "Runtime/Animation/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Motrix/Avatar/Avatar.h"
#include "Runtime/Motrix/Human/Tests/TestHumanoid.h"
#include "Runtime/Motrix/Memory/MotrixAllocator.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnimatorMessageTests
{
namespace
{
// Calls in the order they arrive. It is global so that script instances, which the tests do not
// construct directly, can write to it.
std::vector<std::string> gCalls;

// Handles the two messages an Animator sends its game object's scripts.
class AnimatorListener : public OrvexEngine::MoxtarBehaviour
{
public:
    void OnAnimatorMove() { gCalls.push_back("OnAnimatorMove"); }
    // The layer goes into the text, so one comparison covers both order and index: layer 1 gives
    // "OnAnimatorIK 1".
    void OnAnimatorIK(int32_t layer) { gCalls.push_back("OnAnimatorIK " + std::to_string(layer)); }
};

// Set up during static initialization, so the class can be found by name once tests run. The
// strings are the names scripts are looked up by and have to match those used in AddListener.
const auto s_AnimatorListener =
    Moxtar::ClassBuilder<AnimatorListener>(kAnimationTestImage, "AnimationTests", "AnimatorListener")
        .Parent<OrvexEngine::MoxtarBehaviour>()
        .Method<&AnimatorListener::OnAnimatorMove>("OnAnimatorMove")
        .Method<&AnimatorListener::OnAnimatorIK>("OnAnimatorIK");

// A state behaviour that takes the move message of its state.
class StateMoveTaker : public OrvexEngine::StateMachineBehaviour
{
public:
    // The arguments are ignored; that the method exists and is called is all the test needs.
    void OnStateMove(System::Object*, OrvexEngine::AnimatorStateInfo, int32_t) { gCalls.push_back("OnStateMove"); }
};

const auto s_StateMoveTaker =
    Moxtar::ClassBuilder<StateMoveTaker>(kAnimationTestImage, "AnimationTests", "StateMoveTaker")
        .Parent<OrvexEngine::StateMachineBehaviour>()
        .Method<&StateMoveTaker::OnStateMove>("OnStateMove");

// The script scene with a fresh record of the messages.
class AnimatorMessageTest : public AnimatorScriptScene
{
protected:
    void SetUp() override
    {
        AnimatorScriptScene::SetUp();
        gCalls.clear();
    }
    void TearDown() override
    {
        AnimatorScriptScene::TearDown();
        // Also reset here because a failed ASSERT leaves a test early, and the lookup function
        // would otherwise stay installed for the next test.
        SetAvatarConstantLookup(nullptr);
        gCalls.clear();
    }

    void AddListener(GameObject& gameObject) { AddScript(gameObject, "AnimatorListener"); }

    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test: "OnAnimatorIK" picks out "OnAnimatorIK 0". The order of the calls is kept.
    std::vector<std::string> CallsOf(const std::string& prefix) const
    {
        std::vector<std::string> calls;
        for (const std::string& call : gCalls)
            if (call.rfind(prefix, 0) == 0)
                calls.push_back(call);
        return calls;
    }
};

TEST_F(AnimatorMessageTest, HandlingOnAnimatorMoveTakesThePlaceOfBuiltInRootMotion)
{
    AddRootMotion();
    AddListener(*m_Root);
    Animator& animator = MakeAnimator();
    animator.SetApplyRootMotion(true);
    animator.Rebind();
    Frame(animator, 0.25f);
    Frame(animator, 0.25f);
    // Two frames were stepped, so this expects exactly one message per frame.
    EXPECT_EQ(CallsOf("OnAnimatorMove").size(), 2u);
    EXPECT_GT(animator.GetRootMotionResults().deltaPosition.x, 0.0f) << "the motion is there for the script";
    EXPECT_EQ(TransformOf(*m_Root).GetLocalPosition().x, 0.0f) << "but not applied";

    // The avatar follows the transform the script leaves.
    TransformOf(*m_Root).SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    Frame(animator, 0.25f);
    // Exactly 5: the frame starts from the script's position, and its own motion along x is not
    // added on top.
    EXPECT_EQ(animator.GetAvatarMemory()->m_AvatarX.t.x, 5.0f);
}

TEST_F(AnimatorMessageTest, AStateBehaviourTakingTheMoveMessageTakesThePlaceOfBuiltInRootMotion)
{
    // The scripting API's natives are above this library; a state machine
    // behaviour's constructor needs this one.
    RegisterInternalCall("OrvexEngine.ScriptableObject::Internal_CreateScriptableObject",
                         reinterpret_cast<const void*>(&CreateScriptableObjectForNew));
    ScriptClass* klass = FindScriptClass(kAnimationTestImage, "AnimationTests", "StateMoveTaker");
    ScriptObject* instance = CreateScriptableObjectFromType(ScriptClassTypeObject(klass));
    // The script instance holds a pointer to its native object, and it is the native object that
    // the controller's list refers to.
    auto* behaviour = static_cast<::MoxtarBehaviour*>(ScriptObjectCachedPtr(instance));
    ASSERT_NE(behaviour, nullptr);
    const motrix::StateConstant& state = *m_Constant->m_StateMachineArray[0].Get()->m_StateConstantArray[0].Get();
    dynamic_array<PPtr<::MoxtarBehaviour>> list(kMemDynamicArray);
    list.push_back(PPtr<::MoxtarBehaviour>(behaviour));
    StateMachineBehaviourVectorDescription description;
    description.m_StateMachineBehaviourIndices.push_back(0);
    // The behaviour is found in steps: the key carries the state's full path ID, its range covers
    // the single entry of the index list, and that entry, 0, picks the only behaviour in the list.
    description.m_StateMachineBehaviourRanges.push_back({StateKey{state.m_FullPathID, 0}, StateRange{0, 1}});
    m_Controller->SetStateMachineBehaviours(list, description);

    AddRootMotion();
    Animator& animator = MakeAnimator();
    animator.SetApplyRootMotion(true);
    animator.Rebind();
    Frame(animator, 0.25f);
    Frame(animator, 0.25f);
    // Asks only for at least one call, so the test does not fix how many a frame makes.
    EXPECT_FALSE(CallsOf("OnStateMove").empty());
    EXPECT_GT(animator.GetRootMotionResults().deltaPosition.x, 0.0f);
    EXPECT_EQ(TransformOf(*m_Root).GetLocalPosition().x, 0.0f) << "the behaviour took the motion";
    // Destroyed by hand, as no ScopedObject holds it, and only after the last frame that could
    // call it.
    ImmediateDestroyObject(behaviour, 0);
}

// The test humanoid as the avatar a plain object stands for.
const motrix::AvatarConstant* gTestAvatar = nullptr;
InstanceID gTestAvatarObject = 0;
// Matches by instance ID and gives null for other objects. As a plain function it has to find the
// avatar through the globals above.
const motrix::AvatarConstant* LookUpTestAvatar(Object& avatar)
{
    return avatar.GetInstanceID() == gTestAvatarObject ? gTestAvatar : nullptr;
}

TEST_F(AnimatorMessageTest, AHumanoidGetsOneIKPassPerIKLayer)
{
    TestHumanoid humanoid;
    motrix::memory::MotrixAllocator allocator(kMemAnimation);
    const motrix::Human& human = humanoid.GetHuman();
    const motrix::Skeleton* skeleton = human.m_HumanSkeleton.Get();
    const motrix::SkeletonPose* pose = human.m_HumanSkeletonPose.Get();
    motrix::AvatarConstant* avatar = motrix::CreateDefaultAvatarConstant(skeleton, pose, pose, &human, nullptr, -1,
                                                                         motrix::XformIdentity(), allocator);
    // A clip can serve as the avatar object because the lookup compares nothing but its ID.
    ScopedObject<AnimationClip> avatarObject;
    gTestAvatar = avatar;
    gTestAvatarObject = avatarObject->GetInstanceID();
    SetAvatarConstantLookup(&LookUpTestAvatar);

    // A second layer with its own state machine; both layers take IK passes.
    motrix::StateConstant* state = m_Build.State("Upper", {m_Build.Tree({m_Build.Leaf(0)})}, {0});
    motrix::StateMachineConstant* machine = m_Build.New<motrix::StateMachineConstant>();
    m_Build.Point(machine->m_StateConstantArray, {state});
    machine->m_MotionSetCount = 1;
    // The existing machine stays at index 0 and the new one becomes index 1, which is the value
    // the upper layer's m_StateMachineIndex has to hold.
    m_Build.Point(m_Constant->m_StateMachineArray, {m_Constant->m_StateMachineArray[0].Get(), machine});
    // m_IKPass is not set here; the first check relies on a new layer starting with its IK pass
    // on.
    motrix::LayerConstant* upper = m_Build.New<motrix::LayerConstant>();
    upper->m_SkeletonMask.Set(m_Build.New<motrix::SkeletonMask>());
    upper->m_StateMachineIndex = 1;
    upper->m_DefaultWeight = 1.0f;
    m_Build.Point(m_Constant->m_LayerArray, {m_Constant->m_LayerArray[0].Get(), upper});

    AddListener(*m_Root);
    Animator& animator = MakeAnimator();
    animator.SetAvatar(avatarObject->GetInstanceID());
    animator.Rebind();
    ASSERT_TRUE(animator.IsHuman());
    Frame(animator, 0.25f);
    EXPECT_EQ(CallsOf("OnAnimatorIK"), (std::vector<std::string>{"OnAnimatorIK 0", "OnAnimatorIK 1"}));

    // Changed in the constant without another Rebind, so the next frame has to read the flag
    // afresh.
    upper->m_IKPass = false;
    gCalls.clear();
    Frame(animator, 0.25f);
    EXPECT_EQ(CallsOf("OnAnimatorIK"), std::vector<std::string>{"OnAnimatorIK 0"}) << "a layer without IK pass";

    // The Animator was the last component added, hence the last index. It is taken off the game
    // object before deletion so that the object does not keep a pointer to it.
    m_Root->RemoveComponentAtIndex(m_Root->GetComponentCount() - 1);
    DeleteObject(&animator);
    // Freed after the Animator that used it, and with the allocator that created it.
    motrix::DestroyDefaultAvatarConstant(avatar, allocator);
    gTestAvatar = nullptr;
}
} // namespace
} // namespace AnimatorMessageTests
