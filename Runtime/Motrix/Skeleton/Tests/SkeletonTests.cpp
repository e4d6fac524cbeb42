/*
 * Exercises pose creation, copying, node lookup and the conversions between local and global on
 * small hand-made skeletons. A TestSkeleton keeps its skeleton and the poses made from it in one
 * arena, so the tests don't destroy those poses one by one; the creation test uses the counting
 * allocator instead and destroys what it makes. The conversion tests fill a local pose with
 * differing transforms, take the global pose from SkeletonPoseToGlobal as the expected result and
 * compare the chain functions with it. The whole-pose conversion is itself compared with products
 * written out by hand.
 */
#include "Runtime/Motrix/Memory/ChainedAllocator.h"
#include "Runtime/Motrix/Skeleton/Skeleton.h"
#include "Runtime/Motrix/Tests/CountingAllocator.h"
#include "Runtime/Motrix/Tests/Float4Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <new>
#include <vector>

namespace motrix
{

namespace
{
// A skeleton of the given parents and node IDs, without joint axes, in its own arena.
class TestSkeleton
{
public:
    // Puts the record and then the two node arrays in the arena. Both arrays are sized by the
    // number of parents, so ids must have exactly as many entries as parents.
    TestSkeleton(std::initializer_list<int32_t> parents, std::initializer_list<uint32_t> ids)
    {
        m_Skeleton = new (m_Arena.Allocate(sizeof(Skeleton), 8)) Skeleton();
        const uint32_t count = static_cast<uint32_t>(parents.size());
        m_Skeleton->m_NodeCount = count;
        m_Skeleton->m_AxesCount = 0;
        // With no nodes the node pointers stay as the record's construction left them, so whatever
        // reads the nodes has to go by m_NodeCount.
        if (count == 0)
            return;
        auto* nodes = static_cast<SkeletonNode*>(m_Arena.Allocate(sizeof(SkeletonNode) * count, 4));
        auto* nodeIds = static_cast<uint32_t*>(m_Arena.Allocate(sizeof(uint32_t) * count, 4));
        uint32_t i = 0;
        // An axes index of -1 makes FindNodeAxes return null for each of these nodes.
        for (int32_t parent : parents)
            nodes[i++] = {parent, -1};
        i = 0;
        for (uint32_t id : ids)
            nodeIds[i++] = id;
        m_Skeleton->m_Nodes.Set(nodes);
        m_Skeleton->m_NodeIDs.Set(nodeIds);
    }

    const Skeleton& Get() const { return *m_Skeleton; }
    // The pose comes from this object's arena and must not be used after the object is gone.
    SkeletonPose& CreatePose() { return *CreateSkeletonPose(*m_Skeleton, m_Arena); }

private:
    memory::ChainedAllocator m_Arena{4096};
    Skeleton* m_Skeleton = nullptr;
};

// A chain root - 1 - 2 with a branch 3 under 1, and 4 a second root.
TestSkeleton MakeBranchedSkeleton()
{
    // The unnamed result is constructed directly in the caller's variable, so the arena and the
    // pointer into it are neither copied nor moved.
    return TestSkeleton({-1, 0, 1, 1, -1}, {10, 11, 12, 13, 14});
}

// The rotation and the uneven scale make a wrong order of factors or a forgotten scale show in the
// result. The scale must not reach 0, which ChainToLocal cannot undo: z is 1.2 - 0.05 * seed, so
// 0.75 at seed 9, the largest used here, and 0 only at seed 24.
xform SampleTransform(float seed)
{
    return {{seed, -0.5f * seed, 0.25f + seed, 0.0f},
            Normalized({0.1f * seed, 0.3f, -0.2f * seed, 0.9f}),
            {1.0f + 0.1f * seed, 0.8f, 1.2f - 0.05f * seed, 1.0f}};
}

// Node i gets the sample of seed i + 1, so no two nodes hold the same transform and a value taken
// from the wrong node is noticed.
void FillSample(SkeletonPose& pose)
{
    for (uint32_t i = 0; i < pose.m_Count; ++i)
        pose.m_Transforms.Get()[i] = SampleTransform(static_cast<float>(i + 1));
}

// Compares translation, rotation and scale in turn and returns the first failure with its values.
// Rotations are compared lane by lane, so q and -q count as different although they turn alike.
testing::AssertionResult XformNear(const xform& actual, const xform& expected, float tolerance)
{
    for (const auto& [a, e] : {std::pair{actual.t, expected.t}, {actual.q, expected.q}, {actual.s, expected.s}})
    {
        testing::AssertionResult lane = Float4Near(a, e, tolerance);
        if (!lane)
            return lane;
    }
    return testing::AssertionSuccess();
}
} // namespace

TEST(SkeletonPose, CreationAllocatesTheRecordAndOneTransformBlockOfIdentities)
{
    // Live counts blocks: the pose of an empty skeleton is the record alone, one block, while a
    // pose with nodes has the transforms as a second block.
    CountingAllocator allocator;
    const TestSkeleton empty({}, {});
    SkeletonPose* none = CreateSkeletonPose(empty.Get(), allocator);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->m_Count, 0u);
    EXPECT_TRUE(none->m_Transforms.IsNull());
    EXPECT_EQ(allocator.Live(), 1);
    DestroySkeletonPose(none, allocator);
    EXPECT_EQ(allocator.Live(), 0);

    const TestSkeleton three({-1, 0, 1}, {1, 2, 3});
    SkeletonPose* pose = CreateSkeletonPose(three.Get(), allocator);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(allocator.Live(), 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pose->m_Transforms.Get()) % 16, 0u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(pose->m_Transforms.Get()[i], XformIdentity());
    SkeletonPose* copy = CreateSkeletonPose(*pose, allocator);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_Count, 3u);
    DestroySkeletonPose(copy, allocator);
    DestroySkeletonPose(pose, allocator);
    // Destroying null must be accepted and leave the count as it is.
    DestroySkeletonPose(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);

    // A transform block that cannot be had gives back the record too.
    allocator.FailAfter(1);
    // FailAfter(1) grants the first allocation, the record, and refuses the second, the
    // transforms.
    EXPECT_EQ(CreateSkeletonPose(three.Get(), allocator), nullptr);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(SkeletonPose, CopyTakesTheCommonPrefixAndScatterFollowsTheMap)
{
    TestSkeleton small({-1, 0, 1}, {1, 2, 3});
    TestSkeleton large({-1, 0, 1, 2, 3}, {1, 2, 3, 4, 5});
    SkeletonPose& three = small.CreatePose();
    SkeletonPose& five = large.CreatePose();
    FillSample(three);
    // Nodes 3 and 4 lie beyond the end of the smaller pose. They get a transform that no node of
    // three holds, so a copy running past the common prefix would be seen.
    const xform untouched = SampleTransform(9.0f);
    five.m_Transforms.Get()[3] = untouched;
    five.m_Transforms.Get()[4] = untouched;

    CopySkeletonPose(three, five);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(five.m_Transforms.Get()[i], three.m_Transforms.Get()[i]);
    EXPECT_EQ(five.m_Transforms.Get()[3], untouched);
    EXPECT_EQ(five.m_Transforms.Get()[4], untouched);

    // Entries of -1 have no counterpart and write nothing.
    FillSample(five);
    // Source node 0 goes to destination node 4 and source node 2 to node 0, while source node 1
    // goes nowhere.
    const int32_t map[] = {4, -1, 0};
    const xform keptAt1 = five.m_Transforms.Get()[1];
    ScatterSkeletonPose(three, five, 3, map);
    EXPECT_EQ(five.m_Transforms.Get()[4], three.m_Transforms.Get()[0]);
    EXPECT_EQ(five.m_Transforms.Get()[0], three.m_Transforms.Get()[2]);
    EXPECT_EQ(five.m_Transforms.Get()[1], keptAt1);
}

TEST(SkeletonNodes, FindMapAndInvert)
{
    // ID 8 stands at nodes 1 and 3 of a, so the search must settle on node 1.
    const TestSkeleton a({-1, 0, 0, 2}, {7, 8, 9, 8});
    const TestSkeleton b({-1, 0, 1}, {9, 8, 5});
    const TestSkeleton empty({}, {});
    EXPECT_EQ(FindSkeletonNode(a.Get(), 8), 1);
    EXPECT_EQ(FindSkeletonNode(a.Get(), 5), -1);
    EXPECT_EQ(FindSkeletonNode(empty.Get(), 0), -1);

    int32_t map[4];
    // The IDs 7, 8, 9, 8 of a are looked up among 9, 8, 5 of b: 7 is missing, 8 is node 1 and 9 is
    // node 0, which gives -1, 1, 0, 1.
    MapSkeletonNodes(map, a.Get(), b.Get());
    EXPECT_EQ(std::vector<int32_t>(map, map + 4), (std::vector<int32_t>{-1, 1, 0, 1}));
    // Nodes 1 and 3 of a both map to node 1 of b: the later one stays.
    int32_t inverse[3];
    // The map -1, 1, 0, 1 read backwards: node 0 of b comes from node 2, node 1 from node 1 and
    // then 3, and node 2 from none, which gives 2, 3, -1.
    InvertNodeMap(inverse, map, a.Get(), b.Get());
    EXPECT_EQ(std::vector<int32_t>(inverse, inverse + 3), (std::vector<int32_t>{2, 3, -1}));
}

TEST(SkeletonPoseTransforms, WholePoseToGlobalComposesParentsBeforeChildren)
{
    TestSkeleton skeleton = MakeBranchedSkeleton();
    SkeletonPose& local = skeleton.CreatePose();
    SkeletonPose& global = skeleton.CreatePose();
    FillSample(local);
    SkeletonPoseToGlobal(skeleton.Get(), local, global);
    const xform* l = local.m_Transforms.Get();
    const xform* g = global.m_Transforms.Get();
    // A root has no parent to compose with, so its global transform equals its local one exactly.
    EXPECT_EQ(g[0], l[0]);
    // The parent stands on the left of the product. Nodes 2 and 3 are both children of node 1, so
    // their chains share the first two factors.
    EXPECT_TRUE(XformNear(g[2], (l[0] * l[1]) * l[2], 1e-5f));
    EXPECT_TRUE(XformNear(g[3], (l[0] * l[1]) * l[3], 1e-5f));
    // A second root stays as it is.
    EXPECT_EQ(g[4], l[4]);
    // The translation follows the parent's scale and rotation.
    EXPECT_TRUE(Float4Near(g[1].t, l[0].t + QuatRotate(l[0].q, l[0].s * l[1].t), 1e-6f));

    // An empty skeleton has nothing to convert.
    TestSkeleton empty({}, {});
    SkeletonPoseToGlobal(empty.Get(), empty.CreatePose(), empty.CreatePose());
}

TEST(SkeletonPoseTransforms, ChainsConvertOnlyTheirNodesAndUndoEachOther)
{
    TestSkeleton skeleton = MakeBranchedSkeleton();
    SkeletonPose& local = skeleton.CreatePose();
    SkeletonPose& global = skeleton.CreatePose();
    SkeletonPose& expected = skeleton.CreatePose();
    FillSample(local);
    SkeletonPoseToGlobal(skeleton.Get(), local, expected);
    const xform* l = local.m_Transforms.Get();
    xform* g = global.m_Transforms.Get();
    const xform* e = expected.m_Transforms.Get();

    // From a valid parent, one node; from the root, the whole chain; the
    // branch node 3 is not on the chain of 2.
    g[1] = e[1];
    // With stop equal to node, the walk converts node 2 alone and takes node 1 as already global.
    // Node 0 of global still holds the identity from its creation, so a walk that went on upwards
    // would be noticed.
    ChainToGlobal(skeleton.Get(), local, global, 2, 2);
    EXPECT_TRUE(XformNear(g[2], e[2], 1e-6f));
    EXPECT_EQ(g[0], XformIdentity());
    // global now holds local transforms and is both source and destination. The conversion has to
    // run from the root down, since each node needs its parent already global.
    CopySkeletonPose(local, global);
    ChainToGlobal(skeleton.Get(), global, global, 2, 0);
    for (int node : {0, 1, 2})
        EXPECT_TRUE(XformNear(g[node], e[node], 1e-6f)) << node;
    EXPECT_EQ(g[3], l[3]);

    // Back to local, in place, up to and including the root.
    ChainToLocal(skeleton.Get(), global, global, 2, 0);
    // The way back has to start at node 2, while node 1 is still global: converting from the root
    // down in place would overwrite the parents that the children still need. The tolerance is
    // wider because the rounding of two conversions adds up.
    for (int node : {0, 1, 2})
        EXPECT_TRUE(XformNear(g[node], l[node], 2e-5f)) << node;

    // From the global pose into another: the root copies its global transform.
    SkeletonPose& back = skeleton.CreatePose();
    ChainToLocal(skeleton.Get(), expected, back, 3, 0);
    for (int node : {0, 1, 3})
        EXPECT_TRUE(XformNear(back.m_Transforms.Get()[node], l[node], 2e-5f)) << node;
    // Node 2 is not on the chain from 3 over 1 to 0, so it keeps the identity from its creation.
    EXPECT_EQ(back.m_Transforms.Get()[2], XformIdentity());
}

TEST(SkeletonPoseTransforms, RotationChainsLeaveTranslationsAndScalesAlone)
{
    TestSkeleton skeleton = MakeBranchedSkeleton();
    SkeletonPose& local = skeleton.CreatePose();
    SkeletonPose& global = skeleton.CreatePose();
    SkeletonPose& expected = skeleton.CreatePose();
    FillSample(local);
    SkeletonPoseToGlobal(skeleton.Get(), local, expected);
    FillSample(global);
    const xform before = global.m_Transforms.Get()[3];
    // With stop at the root, the rotations of nodes 0, 1 and 3 are all made from local; the sample
    // rotations already in global must not enter the result.
    ChainRotationToGlobal(skeleton.Get(), local, global, 3, 0);
    const xform& g3 = global.m_Transforms.Get()[3];
    EXPECT_TRUE(Float4Near(g3.q, expected.m_Transforms.Get()[3].q, 1e-6f));
    EXPECT_EQ(g3.t, before.t);
    EXPECT_EQ(g3.s, before.s);

    SkeletonPose& back = skeleton.CreatePose();
    const xform untouched = SampleTransform(5.0f);
    for (uint32_t i = 0; i < back.m_Count; ++i)
        back.m_Transforms.Get()[i] = untouched;
    // Stop at node 1 converts nodes 3 and 1. Node 0 is only read, from expected, as the parent of
    // node 1.
    ChainRotationToLocal(skeleton.Get(), expected, back, 3, 1);
    const xform& b3 = back.m_Transforms.Get()[3];
    EXPECT_TRUE(Float4Near(b3.q, local.m_Transforms.Get()[3].q, 2e-6f));
    EXPECT_EQ(b3.t, untouched.t);
    EXPECT_EQ(b3.s, untouched.s);
    EXPECT_TRUE(Float4Near(back.m_Transforms.Get()[1].q, local.m_Transforms.Get()[1].q, 2e-6f));
    // The walk ended after the stop node.
    EXPECT_EQ(back.m_Transforms.Get()[0], untouched);
}
} // namespace motrix
