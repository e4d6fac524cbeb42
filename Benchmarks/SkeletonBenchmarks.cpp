// The humanoid evaluation's skeleton work against the core's point transform
// over as many points as the skeleton has nodes: the retargeting and inverse
// kinematics of the test humanoid (55 nodes: retarget, make global, solve
// every look-at and limb goal, fix the limb twists), and the local-to-global
// conversion of a 64-node skeleton. A last table prints each one's time
// relative to its point transform.
#include "Benchmarks/BenchmarkRatios.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/TransformLoops.h"
#include "Runtime/Motrix/Human/HumanIK.h"
#include "Runtime/Motrix/Human/HumanTables.h"
#include "Runtime/Motrix/Human/Tests/TestHumanoid.h"
#include "Runtime/Motrix/Memory/ChainedAllocator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <new>
#include <vector>

using namespace motrix;

namespace
{
constexpr uint32_t kTreeNodeCount = 64;

void PointTransform(benchmark::State& state, int count)
{
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(1.0f, 2.0f, 3.0f), EulerToQuaternion(Vector3f(0.3f, 0.5f, -0.25f)),
                  Vector3f(1.5f, 1.5f, 1.5f));
    std::vector<Vector3f> input(count);
    for (int i = 0; i < count; ++i)
        input[i] = Vector3f(0.01f * static_cast<float>(i), 1.0f, -0.5f);
    std::vector<Vector3f> output(count);
    for (auto _ : state)
    {
        TransformPoints3x4(matrix, input.data(), sizeof(Vector3f), output.data(), sizeof(Vector3f), count);
        benchmark::ClobberMemory();
    }
}

void PointTransformHumanoid(benchmark::State& state)
{
    TestHumanoid humanoid;
    PointTransform(state, static_cast<int>(humanoid.GetSkeleton().m_NodeCount));
}

void PointTransformTree(benchmark::State& state)
{
    PointTransform(state, kTreeNodeCount);
}

void RetargetAndIK(benchmark::State& state)
{
    TestHumanoid humanoid;
    const Human& human = humanoid.GetHuman();
    SkeletonPose& local = humanoid.CreatePose();
    SkeletonPose& global = humanoid.CreatePose();
    SkeletonPose& scratch = humanoid.CreatePose();
    HumanPose pose;
    InitHumanPose(pose);
    pose.m_RootX.t = {0.0f, 1.0f, 0.0f, 0.0f};
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = 0.3f * std::sin(1.7f * static_cast<float>(i));
    // Each goal a little off its limb's end in the muscles' pose; looking up
    // and to the side.
    HumanPose output;
    InitHumanPose(output);
    RetargetHumanPose(human, pose, nullptr, XformIdentity(), output, local, global);
    SkeletonPoseToGlobal(humanoid.GetSkeleton(), local, global);
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
    {
        HumanGoal& target = pose.m_GoalArray[goal];
        target.m_X = global.m_Transforms.Get()[humanoid.Node(kGoalChains[goal].m_End)];
        target.m_X.t += float4{0.05f, 0.08f, 0.05f, 0.0f};
        target.m_WeightT = target.m_WeightR = target.m_HintWeightT = 1.0f;
        target.m_HintT = GoalHintPosition(human, global, goal);
    }
    pose.m_LookAtPosition = {0.8f, 2.0f, 1.5f, 0.0f};
    pose.m_LookAtWeight = {0.5f, 0.5f, 1.0f, 1.0f};

    for (auto _ : state)
    {
        RetargetHumanPose(human, pose, nullptr, XformIdentity(), output, local, global);
        SkeletonPoseToGlobal(humanoid.GetSkeleton(), local, global);
        SolveHumanIK(human, output, local, global, scratch);
        FixLimbTwists(human, local, scratch);
        benchmark::ClobberMemory();
    }
}

void SkeletonToGlobal(benchmark::State& state)
{
    // A tree of 64 nodes: each node's parent is the node at half its index.
    memory::ChainedAllocator arena(16 * 1024);
    Skeleton& skeleton = *new (arena.Allocate(sizeof(Skeleton), 8)) Skeleton();
    auto* nodes = static_cast<SkeletonNode*>(arena.Allocate(sizeof(SkeletonNode) * kTreeNodeCount, 4));
    for (uint32_t i = 0; i < kTreeNodeCount; ++i)
        nodes[i] = {i == 0 ? -1 : static_cast<int32_t>((i - 1) / 2), -1};
    skeleton.m_NodeCount = kTreeNodeCount;
    skeleton.m_Nodes.Set(nodes);
    SkeletonPose& local = *CreateSkeletonPose(skeleton, arena);
    SkeletonPose& global = *CreateSkeletonPose(skeleton, arena);
    for (uint32_t i = 0; i < kTreeNodeCount; ++i)
    {
        const float angle = 0.05f * static_cast<float>(i);
        local.m_Transforms.Get()[i] = {{0.1f, 0.2f * static_cast<float>(i % 3), 0.05f, 0.0f},
                                       {0.0f, std::sin(angle), 0.0f, std::cos(angle)},
                                       {1.0f, 1.0f, 1.0f, 1.0f}};
    }
    for (auto _ : state)
    {
        SkeletonPoseToGlobal(skeleton, local, global);
        benchmark::ClobberMemory();
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("PointTransform55", PointTransformHumanoid);
    benchmark::RegisterBenchmark("RetargetAndIK", RetargetAndIK);
    benchmark::RegisterBenchmark("PointTransform64", PointTransformTree);
    benchmark::RegisterBenchmark("SkeletonPoseToGlobal64", SkeletonToGlobal);
    return RunBenchmarksWithRatios(
        argc, argv, "Time relative to TransformPoints3x4 over as many points",
        {{"RetargetAndIK", "PointTransform55"}, {"SkeletonPoseToGlobal64", "PointTransform64"}});
}
