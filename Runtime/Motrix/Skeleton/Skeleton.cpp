/*
 * Creates and frees skeleton poses, copies transforms between poses directly or through index maps
 * built by matching node IDs, and converts poses between parent-relative and global space.
 * Whole-pose conversion runs once over the node array, while the chain functions touch only the
 * nodes from a given node up to a stop node. Those take the global transform of the stop node's
 * parent as given, so it must be up to date before they run. Maps hold one entry per source node,
 * with -1 for no counterpart.
 */
#include "Runtime/Motrix/Skeleton/Skeleton.h"

#include <algorithm>
#include <new>

namespace motrix
{
namespace
{
constexpr size_t kPoseRecordAlignment = 8;

// The child's transform in the parent's space: the inverse of the parent
// applied to the child.
xform LocalFromGlobal(const xform& parent, const xform& child)
{
    // Undoes the parent in reverse order: translation, rotation, then scale. With no rotation, a
    // parent at x = 1 with scale 2 and a child at x = 5 give a local x of (5 - 1) / 2 = 2.
    const float4 inverseScale = Reciprocal(parent.s);
    const float4 inverseRotation = QuatConj(parent.q);
    return {inverseScale * QuatRotate(inverseRotation, child.t - parent.t),
            QuatNormalize(QuatMul(inverseRotation, child.q)), inverseScale * child.s};
}

// Record and transforms are two allocations, and failure of either returns null with nothing left
// allocated. A count of zero gives a valid pose without a transform block.
SkeletonPose* CreatePose(uint32_t count, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(SkeletonPose), kPoseRecordAlignment);
    if (memory == nullptr)
        return nullptr;
    SkeletonPose* pose = new (memory) SkeletonPose();
    pose->m_Count = 0;
    if (count == 0)
        return pose;
    xform* transforms = static_cast<xform*>(allocator.Allocate(sizeof(xform) * count, alignof(xform)));
    if (transforms == nullptr)
    {
        DestroySkeletonPose(pose, allocator);
        return nullptr;
    }
    std::fill_n(transforms, count, XformIdentity());
    pose->m_Transforms.Set(transforms);
    pose->m_Count = count;
    return pose;
}
} // namespace

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    return CreatePose(skeleton.m_NodeCount, allocator);
}

SkeletonPose* CreateSkeletonPose(const SkeletonPose& pose, memory::Allocator& allocator)
{
    return CreatePose(pose.m_Count, allocator);
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    // The block goes first because the pointer to it lives inside the record.
    if (!pose->m_Transforms.IsNull())
        allocator.Deallocate(pose->m_Transforms.Get());
    pose->~SkeletonPose();
    allocator.Deallocate(pose);
}

void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination)
{
    // Only the shared leading nodes are copied; further destination nodes keep their transforms.
    const uint32_t count = std::min(source.m_Count, destination.m_Count);
    if (count != 0)
        std::copy_n(source.m_Transforms.Get(), count, destination.m_Transforms.Get());
}

// Destination nodes that no entry names keep their values. Entries other than -1 must be valid
// destination indices, as they are not checked here.
void ScatterSkeletonPose(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map)
{
    const xform* from = source.m_Transforms.Get();
    xform* to = destination.m_Transforms.Get();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (map[i] != -1)
            to[map[i]] = from[i];
    }
}

int32_t FindSkeletonNode(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton.m_NodeIDs.Get();
    for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
    {
        // With duplicate IDs the lowest index wins.
        if (ids[i] == id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void MapSkeletonNodes(int32_t* map, const Skeleton& a, const Skeleton& b)
{
    const uint32_t* ids = a.m_NodeIDs.Get();
    for (uint32_t i = 0; i < a.m_NodeCount; ++i)
        map[i] = FindSkeletonNode(b, ids[i]);
}

// The inverse needs room for b's node count. For three nodes on both sides, map {1, -1, 0} becomes
// {2, 0, -1}; if two nodes share a target, the later one wins.
void InvertNodeMap(int32_t* inverse, const int32_t* map, const Skeleton& a, const Skeleton& b)
{
    std::fill_n(inverse, b.m_NodeCount, -1);
    for (uint32_t i = 0; i < a.m_NodeCount; ++i)
    {
        if (map[i] != -1)
            inverse[map[i]] = static_cast<int32_t>(i);
    }
}

void SkeletonPoseToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    if (skeleton.m_NodeCount == 0)
        return;
    const SkeletonNode* nodes = skeleton.m_Nodes.Get();
    const xform* from = local.m_Transforms.Get();
    xform* to = global.m_Transforms.Get();
    to[0] = from[0];
    // Parents must come before their children in the node array, since a parent's global transform
    // is read as already final.
    for (uint32_t i = 1; i < skeleton.m_NodeCount; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        to[i] = parent < 0 ? from[i] : to[parent] * from[i];
    }
}

void ChainToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                   int32_t stop)
{
    const int32_t parent = ParentNode(skeleton, node);
    xform* to = global.m_Transforms.Get();
    if (parent < 0)
    {
        to[node] = local.m_Transforms.Get()[node];
        return;
    }
    // Recursion climbs first, so transforms are written from the top down. In a chain 0-1-2-3 with
    // node 3 and stop 2, node 2 is built from the existing global of 1, then node 3. A stop that
    // is not on the path lets the climb reach the root.
    if (node != stop)
        ChainToGlobal(skeleton, local, global, parent, stop);
    to[node] = to[parent] * local.m_Transforms.Get()[node];
}

void ChainRotationToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                           int32_t stop)
{
    const int32_t parent = ParentNode(skeleton, node);
    xform* to = global.m_Transforms.Get();
    if (parent < 0)
    {
        to[node].q = local.m_Transforms.Get()[node].q;
        return;
    }
    if (node != stop)
        ChainRotationToGlobal(skeleton, local, global, parent, stop);
    // Only rotations are written; global translations and scales stay as they were. Normalizing
    // keeps rounding errors from building up along the chain.
    to[node].q = QuatNormalize(QuatMul(to[parent].q, local.m_Transforms.Get()[node].q));
}

void ChainToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop)
{
    const xform* from = global.m_Transforms.Get();
    xform* to = local.m_Transforms.Get();
    for (;;)
    {
        const int32_t parent = ParentNode(skeleton, node);
        if (parent < 0)
        {
            to[node] = from[node];
            return;
        }
        // Working upwards reads the parent's global before that node's own turn to be written.
        to[node] = LocalFromGlobal(from[parent], from[node]);
        if (node == stop)
            return;
        node = parent;
    }
}

void ChainRotationToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                          int32_t stop)
{
    const xform* from = global.m_Transforms.Get();
    xform* to = local.m_Transforms.Get();
    for (;;)
    {
        const int32_t parent = ParentNode(skeleton, node);
        if (parent < 0)
        {
            to[node].q = from[node].q;
            return;
        }
        // The conjugate equals the inverse only for unit quaternions, so global rotations must be
        // normalized.
        to[node].q = QuatNormalize(QuatMul(QuatConj(from[parent].q), from[node].q));
        if (node == stop)
            return;
        node = parent;
    }
}
} // namespace motrix
