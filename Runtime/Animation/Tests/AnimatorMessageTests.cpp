#include "Managed/OrvexEngine/Component.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Animation/AnimatorAvatarLookup.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Motrix/Avatar/Avatar.h"
#include "Runtime/Motrix/Human/Tests/TestHumanoid.h"
#include "Runtime/Motrix/Memory/MotrixAllocator.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnimatorMessageTests
{
namespace
{
constexpr char kGameImage[] = "AnimationTests.dll";

std::vector<std::string> gCalls;

// Handles the two messages an Animator sends its game object's scripts.
class AnimatorListener : public OrvexEngine::MoxtarBehaviour
{
public:
    void OnAnimatorMove() { gCalls.push_back("OnAnimatorMove"); }
    void OnAnimatorIK(int32_t layer) { gCalls.push_back("OnAnimatorIK " + std::to_string(layer)); }
};

const auto s_AnimatorListener = Moxtar::ClassBuilder<AnimatorListener>(kGameImage, "AnimationTests", "AnimatorListener")
                                    .Parent<OrvexEngine::MoxtarBehaviour>()
                                    .Method<&AnimatorListener::OnAnimatorMove>("OnAnimatorMove")
                                    .Method<&AnimatorListener::OnAnimatorIK>("OnAnimatorIK");

// The animator scene with the script runtime, so that script behaviours
// receive the Animator's messages.
class AnimatorMessageTest : public AnimatorScene
{
protected:
    void SetUp() override
    {
        AnimatorScene::SetUp();
        const char* arguments[] = {""};
        InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        m_Manager = static_cast<MoxtarManager*>(
            CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Manager, nullptr);
        m_Manager->SetAssemblyNames({"OrvexEngine.dll", "", kGameImage});
        m_Manager->LoadAssemblies();
        FindCommonScriptingClasses(m_Manager->GetCommonScriptingClasses());
        m_Manager->RebuildClassTable();
        BuildMessageRegistry();
        ::MoxtarBehaviour::InitializeClass();
        Animator::InitializeClass();
        FinalizeMessageHandlers();
        gCalls.clear();
    }
    void TearDown() override
    {
        AnimatorScene::TearDown();
        SetAvatarConstantLookup(nullptr);
        Moxtar::CollectGarbage();
        Moxtar::RunPendingFinalizers();
        DeleteObject(m_Manager);
        gCalls.clear();
    }

    void AddListener(GameObject& gameObject)
    {
        EngineString error;
        ScriptClass* klass = FindScriptClass(kGameImage, "AnimationTests", "AnimatorListener");
        ::Component* component =
            AddComponentWithRequirements(gameObject, ::MoxtarBehaviour::kClassID, ToBridge(klass), &error);
        ASSERT_NE(component, nullptr) << error.c_str();
    }

    std::vector<std::string> CallsOf(const std::string& prefix) const
    {
        std::vector<std::string> calls;
        for (const std::string& call : gCalls)
            if (call.rfind(prefix, 0) == 0)
                calls.push_back(call);
        return calls;
    }

    MoxtarManager* m_Manager = nullptr;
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
    EXPECT_EQ(CallsOf("OnAnimatorMove").size(), 2u);
    EXPECT_GT(animator.GetRootMotionResults().deltaPosition.x, 0.0f) << "the motion is there for the script";
    EXPECT_EQ(TransformOf(*m_Root).GetLocalPosition().x, 0.0f) << "but not applied";

    // The avatar follows the transform the script leaves.
    TransformOf(*m_Root).SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    Frame(animator, 0.25f);
    EXPECT_EQ(animator.GetAvatarMemory()->m_AvatarX.t.x, 5.0f);
}

// The test humanoid as the avatar a plain object stands for.
const motrix::AvatarConstant* gTestAvatar = nullptr;
InstanceID gTestAvatarObject = 0;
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
    ScopedObject<AnimationClip> avatarObject;
    gTestAvatar = avatar;
    gTestAvatarObject = avatarObject->GetInstanceID();
    SetAvatarConstantLookup(&LookUpTestAvatar);

    // A second layer with its own state machine; both layers take IK passes.
    motrix::StateConstant* state = m_Build.State("Upper", {m_Build.Tree({m_Build.Leaf(0)})}, {0});
    motrix::StateMachineConstant* machine = m_Build.New<motrix::StateMachineConstant>();
    m_Build.Point(machine->m_StateConstantArray, {state});
    machine->m_MotionSetCount = 1;
    m_Build.Point(m_Constant->m_StateMachineArray, {m_Constant->m_StateMachineArray[0].Get(), machine});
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

    upper->m_IKPass = false;
    gCalls.clear();
    Frame(animator, 0.25f);
    EXPECT_EQ(CallsOf("OnAnimatorIK"), std::vector<std::string>{"OnAnimatorIK 0"}) << "a layer without IK pass";

    m_Root->RemoveComponentAtIndex(m_Root->GetComponentCount() - 1);
    DeleteObject(&animator);
    motrix::DestroyDefaultAvatarConstant(avatar, allocator);
    gTestAvatar = nullptr;
}
} // namespace
} // namespace AnimatorMessageTests
