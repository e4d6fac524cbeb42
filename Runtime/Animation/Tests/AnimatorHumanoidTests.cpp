#include "Runtime/Animation/AnimatorAvatarLookup.h"
#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/Animation/MotrixAnimation.h"
#include "Runtime/Animation/MotrixConversions.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Camera/Renderer/SkinnedPoseJobHook.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Motrix/Avatar/Avatar.h"
#include "Runtime/Motrix/Human/HumanTables.h"
#include "Runtime/Motrix/Human/Tests/TestHumanoid.h"
#include "Runtime/Motrix/Memory/MotrixAllocator.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace AnimatorHumanoidTests
{
namespace
{
const motrix::AvatarConstant* gAvatar = nullptr;
InstanceID gAvatarObject = 0;
const motrix::AvatarConstant* LookUpAvatar(Object& avatar)
{
    return avatar.GetInstanceID() == gAvatarObject ? gAvatar : nullptr;
}

// The animator scene with the test humanoid as its avatar: below "Root" one
// transform per skeleton node ("Node1" ... in the skeleton's shape, at the
// default pose), whose path hashes are the skeleton's node IDs.
class AnimatorHumanoidTest : public AnimatorScene
{
protected:
    void SetUp() override
    {
        AnimatorScene::SetUp();
        motrix::Skeleton& skeleton = m_Humanoid.GetSkeleton();
        const motrix::xform* pose = m_Humanoid.GetHuman().m_HumanSkeletonPose.Get()->m_Transforms.Get();
        std::vector<uint32_t> running(skeleton.m_NodeCount, 0xFFFFFFFFu);
        m_Nodes.assign(skeleton.m_NodeCount, &TransformOf(*m_Root));
        skeleton.m_NodeIDs.Get()[0] = 0;
        for (uint32_t node = 1; node < skeleton.m_NodeCount; ++node)
        {
            const int32_t parent = skeleton.m_Nodes.Get()[node].m_ParentId;
            const std::string name = "Node" + std::to_string(node);
            GameObject& object = MakeObject(name.c_str());
            Transform& transform = TransformOf(object);
            transform.SetParent(m_Nodes[size_t(parent)], 0);
            transform.SetLocalPosition(ToVector3(pose[node].t));
            m_Nodes[node] = &transform;
            running[node] = AppendPathHash(running[size_t(parent)], name.c_str());
            skeleton.m_NodeIDs.Get()[node] = ~running[node];
        }
        m_Clip->GetPositionCurves().clear();
        m_Clip->GetFloatCurves().clear();
    }
    void TearDown() override
    {
        AnimatorScene::TearDown();
        motrix::DestroyDefaultAvatarConstant(m_Avatar, m_Allocator);
        gAvatar = nullptr;
        SetAvatarConstantLookup(nullptr);
    }

    // A curve of a clip muscle value, from value a at 0 to b at 1.
    void AddMuscleCurve(const char* name, float a, float b)
    {
        FloatCurve& curve = m_Clip->GetFloatCurves().emplace_back();
        curve.classID = ClassID::Animator;
        curve.attribute = name;
        curve.curve.AddKey(KeyframeTpl<float>(0.0f, a));
        curve.curve.AddKey(KeyframeTpl<float>(1.0f, b));
    }

    // The controller's clip baked, its layer taking the whole body, and an
    // Animator on Root whose avatar is the humanoid. Tests make one Animator
    // after another on the same clip.
    Animator& MakeHumanoid(bool hierarchy = true)
    {
        // Baked once: the controller's animation set refers to the clip's constant.
        if (!m_Baked)
            BakeAnimationClip(*m_Clip, true);
        m_Baked = true;
        m_Constant->m_LayerArray[0].Get()->m_BodyMask = motrix::FullHumanPoseMask();
        const motrix::Human& human = m_Humanoid.GetHuman();
        const motrix::SkeletonPose* pose = human.m_HumanSkeletonPose.Get();
        m_Avatar = motrix::CreateDefaultAvatarConstant(&m_Humanoid.GetSkeleton(), pose, pose, &human, nullptr, -1,
                                                       motrix::XformIdentity(), m_Allocator);
        gAvatar = m_Avatar;
        gAvatarObject = m_AvatarObject->GetInstanceID();
        SetAvatarConstantLookup(&LookUpAvatar);
        Animator& animator = MakeAnimator();
        animator.SetAvatar(m_AvatarObject->GetInstanceID());
        animator.SetHasTransformHierarchy(hierarchy);
        animator.Rebind();
        return animator;
    }

    Transform& BoneTransform(int bone) { return *m_Nodes[size_t(m_Humanoid.Node(bone))]; }

    TestHumanoid m_Humanoid;
    motrix::memory::MotrixAllocator m_Allocator{kMemAnimation};
    motrix::AvatarConstant* m_Avatar = nullptr;
    ScopedObject<AnimationClip> m_AvatarObject;
    std::vector<Transform*> m_Nodes;
    bool m_Baked = false;
};

// Muscles 0 give the humanoid's default pose; the spine's front-back muscle
// turns the spine about its bend axis, the midline (-x), by up to 1 radian.
TEST_F(AnimatorHumanoidTest, MusclesReachTheBoundBonesThroughTheRetargeting)
{
    AddMuscleCurve("Spine Front-Back", 0.0f, 1.0f);
    Animator& animator = MakeHumanoid();
    ASSERT_TRUE(animator.IsHuman());
    Frame(animator, 0.25f);
    Frame(animator, 0.25f);
    const Quaternionf spine = BoneTransform(motrix::kBoneSpine).GetLocalRotation();
    EXPECT_NEAR(spine.x, -std::sin(0.25f), 1e-4f);
    EXPECT_NEAR(spine.y, 0.0f, 1e-5f);
    EXPECT_NEAR(spine.z, 0.0f, 1e-5f);
    EXPECT_NEAR(spine.w, std::cos(0.25f), 1e-4f);
    for (int bone : {motrix::kBoneChest, motrix::kBoneNeck, motrix::kBoneLeftLowerArm})
    {
        const Quaternionf rotation = BoneTransform(bone).GetLocalRotation();
        EXPECT_NEAR(rotation.w, 1.0f, 1e-5f) << "bone " << bone << " keeps its default pose";
    }
}

// The foot goal targets the foot's axes frame: its position moved back by
// the foot's length along the goal rotation's x puts the foot bone there.
TEST_F(AnimatorHumanoidTest, FootIKBringsTheFootToItsGoalWhenTheStateAsksForIt)
{
    const Vector3f goal(0.0f, -0.75f, 0.1f);
    AddMuscleCurve("LeftFootT.x", goal.x, goal.x);
    AddMuscleCurve("LeftFootT.y", goal.y, goal.y + 0.1f);
    AddMuscleCurve("LeftFootT.z", goal.z, goal.z);
    const float footLength = m_Humanoid.Axes(motrix::kBoneLeftFoot).m_Length;
    const Vector3f target(goal.x - footLength, goal.y + 0.05f, goal.z);
    for (bool footIK : {true, false})
    {
        m_Constant->m_StateMachineArray[0].Get()->m_StateConstantArray[0].Get()->m_IKOnFeet = footIK;
        Animator& animator = MakeHumanoid();
        Frame(animator, 0.25f);
        Frame(animator, 0.25f);
        const float miss = Magnitude(BoneTransform(motrix::kBoneLeftFoot).GetPosition() - target);
        if (footIK)
            EXPECT_LT(miss, 1e-3f);
        else
            EXPECT_GT(miss, 0.05f) << "without foot IK the muscles alone place the foot";
        m_Root->RemoveComponentAtIndex(m_Root->GetComponentCount() - 1);
        DeleteObject(&animator);
        motrix::DestroyDefaultAvatarConstant(m_Avatar, m_Allocator);
        m_Avatar = nullptr;
    }
}

// The clip's root walks 2 units along x per second (eased by flat keys:
// 1 unit by its half); the human's scale makes metres of them.
TEST_F(AnimatorHumanoidTest, AppliedRootMotionMovesTheAnimatorByTheHumanScale)
{
    AddMuscleCurve("RootT.x", 0.0f, 2.0f);
    for (float scale : {1.0f, 2.0f})
    {
        TransformOf(*m_Root).SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
        m_Humanoid.GetHuman().m_HumanScale = scale;
        Animator& animator = MakeHumanoid();
        animator.SetApplyRootMotion(true);
        animator.Rebind();
        Frame(animator, 0.25f);
        Frame(animator, 0.25f);
        EXPECT_NEAR(TransformOf(*m_Root).GetPosition().x, scale, 1e-3f);
        EXPECT_NEAR(animator.GetRootMotionResults().deltaPosition.x, 0.6875f * scale, 1e-3f);
        EXPECT_NEAR(animator.GetRootMotionResults().velocity.x, 0.6875f / 0.25f * scale, 1e-2f);
        m_Root->RemoveComponentAtIndex(m_Root->GetComponentCount() - 1);
        DeleteObject(&animator);
        motrix::DestroyDefaultAvatarConstant(m_Avatar, m_Allocator);
        m_Avatar = nullptr;
    }
}
// Without its transforms the humanoid keeps its skeleton as a pose, which a
// skinned mesh on the Animator's object reads through the animation module:
// each bone relative to the Animator's node.
TEST_F(AnimatorHumanoidTest, AFlattenedHumanoidSkinsAMeshFromItsSkeleton)
{
    MotrixAnimation module;
    SetMotrixAnimation(&module);
    SetSkinnedPoseJobHook(&Animator::SkinnedPoseJob);
    AddMuscleCurve("Spine Front-Back", 0.0f, 1.0f);
    Animator& animator = MakeHumanoid(false);
    Frame(animator, 0.25f);
    Frame(animator, 0.25f);

    ScopedObject<Mesh> mesh;
    const Vector3f positions[2] = {};
    mesh->SetVertices(positions, 2);
    BoneInfluence skin[2] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    mesh->SetSkin(skin, 2);
    const motrix::Skeleton& skeleton = m_Humanoid.GetSkeleton();
    const uint32_t bones[2] = {skeleton.m_NodeIDs.Get()[m_Humanoid.Node(motrix::kBoneHips)],
                               skeleton.m_NodeIDs.Get()[m_Humanoid.Node(motrix::kBoneSpine)]};
    std::vector<Matrix4x4f> bindPoses(2, Matrix4x4f().SetIdentity());
    mesh->SetBindPoses(bindPoses.data(), 2);
    mesh->SetBoneNameHashes(bones, 2);
    SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(*m_Root);
    renderer.SetMesh(mesh->GetInstanceID());

    JobBatchDispatcher dispatcher;
    SkinJobRecord* record = renderer.PrepareSkin(kSkinToCPUArray, dispatcher);
    dispatcher.Kick();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(renderer.IsBoundToAnimator());
    SyncJobFence(record->skinMatrixFence);
    // The spine turns 0.5 radians about -x in the hips' frame.
    Matrix4x4f hipsInverse;
    ASSERT_TRUE(Matrix4x4f::Invert(record->boneMatrices[0], hipsInverse));
    Matrix4x4f spineInHips;
    MultiplyMatrices4x4(hipsInverse, record->boneMatrices[1], spineInHips);
    const Vector3f up = spineInHips.GetAxisZ();
    EXPECT_NEAR(up.x, 0.0f, 1e-3f);
    EXPECT_NEAR(up.y, std::sin(0.5f), 1e-3f);
    EXPECT_NEAR(up.z, std::cos(0.5f), 1e-3f);
    DestroySkinMeshInfo(record);

    m_Root->RemoveComponentAtIndex(m_Root->GetComponentCount() - 1);
    DeleteObject(&renderer);
    SetSkinnedPoseJobHook(nullptr);
    SetMotrixAnimation(nullptr);
}
// A flattened hierarchy keeps the Animator's direct children; a child with a
// skinned mesh is placed where the mesh's root bone is.
TEST_F(AnimatorHumanoidTest, AFlattenedChildWithASkinnedMeshFollowsItsRootBone)
{
    ScopedObject<Mesh> mesh;
    const int32_t spine = m_Humanoid.Node(motrix::kBoneSpine);
    mesh->SetRootBoneNameHash(m_Humanoid.GetSkeleton().m_NodeIDs.Get()[spine]);
    GameObject& skin = MakeObject("Skin");
    TransformOf(skin).SetParent(&TransformOf(*m_Root), 0);
    Add<SkinnedMeshRenderer>(skin).SetMesh(mesh->GetInstanceID());
    AddMuscleCurve("Spine Front-Back", 0.0f, 1.0f);
    Animator& animator = MakeHumanoid(false);
    Frame(animator, 0.25f);
    Frame(animator, 0.25f);

    motrix::SkeletonPose* temporary = nullptr;
    const motrix::SkeletonPose* pose = animator.GetGlobalSkeletonPose(temporary);
    ASSERT_NE(pose, nullptr);
    ASSERT_EQ(temporary, nullptr) << "the evaluated pose";
    const motrix::xform& node = pose->m_Transforms.Get()[spine];
    const Vector3f position = TransformOf(skin).GetPosition();
    EXPECT_NEAR(position.x, node.t.x, 1e-4f);
    EXPECT_NEAR(position.y, node.t.y, 1e-4f);
    EXPECT_NEAR(position.z, node.t.z, 1e-4f);
    EXPECT_NEAR(TransformOf(skin).GetRotation().x, node.q.x, 1e-4f);
    EXPECT_NE(position.y, 0.0f);
}
} // namespace
} // namespace AnimatorHumanoidTests
