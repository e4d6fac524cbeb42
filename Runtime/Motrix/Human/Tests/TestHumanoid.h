#pragma once

#include "Runtime/Motrix/Human/Human.h"
#include "Runtime/Motrix/Memory/ChainedAllocator.h"
#include "Runtime/Motrix/Values/NameHash.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

// A humanoid made in code, as no asset of this build supplies one: a human
// skeleton of 55 nodes (a root node as the hips' parent, the 24 bones, three phalanges
// per finger) standing with y up, its right side toward +x and its face
// toward +z, knees and elbows slightly bent. Every bone has joint axes whose
// x follows the bone and whose zero-muscle rotation is the default pose's
// (the identity), so muscles 0 give the default pose. Tests may change the
// human and its axes: they live in the humanoid's own arena.
class TestHumanoid
{
public:
    TestHumanoid()
    {
        using namespace motrix;
        std::vector<NodePlan> plans = BodyPlans();
        AddFingers(plans, -1.0f);
        AddFingers(plans, 1.0f);
        const uint32_t count = static_cast<uint32_t>(plans.size());

        m_Skeleton = new (m_Arena.Allocate(sizeof(Skeleton), 8)) Skeleton();
        auto* nodes = static_cast<SkeletonNode*>(m_Arena.Allocate(sizeof(SkeletonNode) * count, 4));
        auto* ids = static_cast<uint32_t*>(m_Arena.Allocate(sizeof(uint32_t) * count, 4));
        auto* axes = static_cast<JointAxes*>(m_Arena.Allocate(sizeof(JointAxes) * count, 16));
        m_Skeleton->m_NodeCount = count;
        m_Skeleton->m_Nodes.Set(nodes);
        m_Skeleton->m_NodeIDs.Set(ids);
        m_Skeleton->m_AxesCount = count - 1;
        m_Skeleton->m_Axes.Set(axes);

        m_Human = new (m_Arena.Allocate(sizeof(Human), 16)) Human();
        Human& human = *m_Human;
        human.m_ReferenceX = XformIdentity();
        std::fill_n(human.m_BoneNode, kHumanBoneCount, -1);
        std::fill_n(human.m_BoneMass, kHumanBoneCount, 0.0f);
        human.m_HumanScale = 1.0f;
        human.m_UpperArmTwist = human.m_LowerArmTwist = human.m_UpperLegTwist = human.m_LowerLegTwist = 0.5f;
        human.m_ArmReachStretch = 0.05f;
        human.m_LegReachStretch = 0.05f;
        human.m_FootSpacing = 0.0f;
        human.m_HasLeftHand = true;
        human.m_HasRightHand = true;
        human.m_HasTranslationDoF = true;
        human.m_HumanSkeleton.Set(m_Skeleton);

        SkeletonPose* defaults = CreateSkeletonPose(*m_Skeleton, m_Arena);
        Hand* hands[2] = {new (m_Arena.Allocate(sizeof(Hand), 4)) Hand(),
                          new (m_Arena.Allocate(sizeof(Hand), 4)) Hand()};
        for (uint32_t i = 0; i < count; ++i)
        {
            const NodePlan& plan = plans[i];
            ids[i] = HashName(plan.m_Name.c_str());
            nodes[i] = {plan.m_Parent, i == 0 ? -1 : static_cast<int32_t>(i - 1)};
            defaults->m_Transforms.Get()[i].t = plan.m_Offset;
            if (i != 0)
                axes[i - 1] = MakeAxes(plan);
            if (plan.m_Bone >= 0)
            {
                human.m_BoneNode[plan.m_Bone] = static_cast<int32_t>(i);
                human.m_BoneMass[plan.m_Bone] = plan.m_Mass;
            }
            if (plan.m_Finger >= 0)
                hands[plan.m_Hand]->m_FingerNode[plan.m_Finger] = static_cast<int32_t>(i);
        }
        human.m_HumanSkeletonPose.Set(defaults);
        human.m_LeftHand.Set(hands[0]);
        human.m_RightHand.Set(hands[1]);
    }

    motrix::Human& GetHuman() { return *m_Human; }
    motrix::Skeleton& GetSkeleton() { return *m_Skeleton; }
    int32_t Node(int bone) const { return m_Human->m_BoneNode[bone]; }
    motrix::JointAxes& Axes(int bone)
    {
        return m_Skeleton->m_Axes.Get()[m_Skeleton->m_Nodes.Get()[Node(bone)].m_AxesId];
    }
    // A pose of the human skeleton, every transform the identity; freed with the humanoid.
    motrix::SkeletonPose& CreatePose() { return *motrix::CreateSkeletonPose(*m_Skeleton, m_Arena); }

private:
    struct NodePlan
    {
        std::string m_Name;
        int32_t m_Parent;
        motrix::float4 m_Offset;
        // The bone's direction (the axes' x) and a hint for the axes' z.
        motrix::float4 m_Direction;
        motrix::float4 m_BendAxis;
        int32_t m_Bone = -1;
        float m_Mass = 0.0f;
        // The phalanx's place in its hand's table, and the hand (0 left, 1 right).
        int32_t m_Finger = -1;
        int m_Hand = 0;
    };

    static motrix::float4 Vector(float x, float y, float z) { return {x, y, z, 0.0f}; }

    // Right-side nodes mirror the left's across x = 0.
    static motrix::float4 Mirrored(const motrix::float4& v) { return {-v.x, v.y, v.z, v.w}; }

    static std::vector<NodePlan> BodyPlans()
    {
        using namespace motrix;
        const float4 up = Vector(0.0f, 1.0f, 0.0f);
        const float4 lateral = Vector(1.0f, 0.0f, 0.0f);
        const float4 midline = Vector(-1.0f, 0.0f, 0.0f);
        const float4 forward = Vector(0.0f, 0.0f, 1.0f);
        std::vector<NodePlan> plans = {
            {"Root", -1, Vector(0.0f, 0.0f, 0.0f), up, midline},
            {"Hips", 0, Vector(0.0f, 1.0f, 0.0f), up, midline, kBoneHips, 0.15f},
        };
        // Legs: nodes 2 to 5 on the left, 6 to 9 on the right.
        for (int side = 0; side < 2; ++side)
        {
            const auto m = [&](const float4& v) { return side == 0 ? v : Mirrored(v); };
            const int32_t first = static_cast<int32_t>(plans.size());
            const char* prefix = side == 0 ? "Left" : "Right";
            const float4 knee = Vector(0.0f, -0.45f, 0.03f);
            const float4 ankle = Vector(0.0f, -0.45f, -0.03f);
            const float4 toes = Vector(0.0f, -0.05f, 0.15f);
            plans.push_back({std::string(prefix) + "UpperLeg", 1, m(Vector(-0.1f, -0.05f, 0.0f)), m(knee), lateral,
                             side == 0 ? kBoneLeftUpperLeg : kBoneRightUpperLeg, 0.1f});
            plans.push_back({std::string(prefix) + "LowerLeg", first, m(knee), m(ankle), lateral,
                             side == 0 ? kBoneLeftLowerLeg : kBoneRightLowerLeg, 0.05f});
            plans.push_back({std::string(prefix) + "Foot", first + 1, m(ankle), m(toes), lateral,
                             side == 0 ? kBoneLeftFoot : kBoneRightFoot, 0.015f});
            plans.push_back({std::string(prefix) + "Toes", first + 2, m(toes), forward, lateral,
                             side == 0 ? kBoneLeftToes : kBoneRightToes, 0.002f});
        }
        // Spine to head: nodes 10 to 13; eyes and jaw 14 to 16.
        plans.push_back({"Spine", 1, Vector(0.0f, 0.1f, 0.0f), up, midline, kBoneSpine, 0.1f});
        plans.push_back({"Chest", 10, Vector(0.0f, 0.2f, 0.0f), up, midline, kBoneChest, 0.15f});
        plans.push_back({"Neck", 11, Vector(0.0f, 0.2f, 0.0f), up, midline, kBoneNeck, 0.02f});
        plans.push_back({"Head", 12, Vector(0.0f, 0.1f, 0.0f), up, midline, kBoneHead, 0.07f});
        plans.push_back({"LeftEye", 13, Vector(-0.03f, 0.08f, 0.08f), forward, lateral, kBoneLeftEye, 0.0f});
        plans.push_back({"RightEye", 13, Vector(0.03f, 0.08f, 0.08f), forward, lateral, kBoneRightEye, 0.0f});
        plans.push_back({"Jaw", 13, Vector(0.0f, 0.02f, 0.05f), Vector(0.0f, -0.3f, 1.0f), lateral, kBoneJaw, 0.0f});
        // Arms: nodes 17 to 20 on the left, 21 to 24 on the right.
        for (int side = 0; side < 2; ++side)
        {
            const auto m = [&](const float4& v) { return side == 0 ? v : Mirrored(v); };
            const int32_t first = static_cast<int32_t>(plans.size());
            const char* prefix = side == 0 ? "Left" : "Right";
            const float4 upperArm = Vector(-0.1f, 0.0f, 0.0f);
            const float4 elbow = Vector(-0.28f, 0.0f, -0.03f);
            const float4 wrist = Vector(-0.25f, 0.0f, 0.03f);
            plans.push_back({std::string(prefix) + "Shoulder", 11, m(Vector(-0.05f, 0.15f, 0.0f)), m(upperArm), forward,
                             side == 0 ? kBoneLeftShoulder : kBoneRightShoulder, 0.01f});
            plans.push_back({std::string(prefix) + "UpperArm", first, m(upperArm), m(elbow), forward,
                             side == 0 ? kBoneLeftUpperArm : kBoneRightUpperArm, 0.03f});
            plans.push_back({std::string(prefix) + "LowerArm", first + 1, m(elbow), m(wrist), up,
                             side == 0 ? kBoneLeftLowerArm : kBoneRightLowerArm, 0.02f});
            plans.push_back({std::string(prefix) + "Hand", first + 2, m(wrist), m(Vector(-1.0f, 0.0f, 0.0f)), forward,
                             side == 0 ? kBoneLeftHand : kBoneRightHand, 0.006f});
        }
        return plans;
    }

    // Three phalanges per finger under the hand, on the side's x (-1 left).
    static void AddFingers(std::vector<NodePlan>& plans, float sideX)
    {
        using namespace motrix;
        const int hand = sideX < 0.0f ? 0 : 1;
        const int32_t handNode = hand == 0 ? 20 : 24;
        const char* prefix = hand == 0 ? "Left" : "Right";
        const char* fingers[] = {"Thumb", "Index", "Middle", "Ring", "Little"};
        for (int finger = 0; finger < kFingerCount; ++finger)
        {
            const float4 base = finger == 0 ? Vector(sideX * 0.03f, -0.01f, 0.05f)
                                            : Vector(sideX * 0.08f, 0.0f, 0.03f - 0.02f * static_cast<float>(finger));
            const float4 along = finger == 0 ? Normalize3(base) : Vector(sideX, 0.0f, 0.0f);
            const float lengths[] = {0.03f, 0.025f};
            int32_t parent = handNode;
            for (int phalange = 0; phalange < kPhalangeCount; ++phalange)
            {
                const float4 offset = phalange == 0 ? base : along * lengths[phalange - 1];
                NodePlan plan = {std::string(prefix) + fingers[finger] + std::to_string(phalange), parent, offset,
                                 along, Vector(0.0f, 1.0f, 0.0f)};
                plan.m_Finger = finger * kPhalangeCount + phalange;
                plan.m_Hand = hand;
                parent = static_cast<int32_t>(plans.size());
                plans.push_back(plan);
            }
        }
    }

    // Axes whose x follows the bone and whose z is the bend hint made
    // perpendicular to it; pre and post rotation alike, so that the zero
    // muscles give the identity. Limbs mix twist and swing, the rest not.
    static motrix::JointAxes MakeAxes(const NodePlan& plan)
    {
        using namespace motrix;
        const float4 x = Normalize3(plan.m_Direction);
        const float4 z = Normalize3(plan.m_BendAxis - x * Dot3(plan.m_BendAxis, x));
        const float4 frame = QuatFromAxes(x, Cross(z, x), z);
        JointAxes axes = {};
        axes.m_PreRotation = frame;
        axes.m_PostRotation = frame;
        axes.m_Sign = {1.0f, 1.0f, 1.0f, 1.0f};
        axes.m_RangeMin = {-0.5f, -0.6f, -1.2f, 0.0f};
        axes.m_RangeMax = {0.5f, 0.6f, 1.0f, 0.0f};
        axes.m_Length = Length3(plan.m_Direction);
        switch (plan.m_Bone)
        {
        case kBoneLeftUpperLeg:
        case kBoneRightUpperLeg:
        case kBoneLeftUpperArm:
        case kBoneRightUpperArm: axes.m_Type = 1; break;
        case kBoneLeftLowerLeg:
        case kBoneRightLowerLeg:
        case kBoneLeftLowerArm:
        case kBoneRightLowerArm:
            axes.m_Type = 2;
            axes.m_Sign = {-1.0f, 1.0f, -1.0f, 1.0f};
            break;
        default: axes.m_Type = 0; break;
        }
        return axes;
    }

    motrix::memory::ChainedAllocator m_Arena{64 * 1024};
    motrix::Skeleton* m_Skeleton = nullptr;
    motrix::Human* m_Human = nullptr;
};
