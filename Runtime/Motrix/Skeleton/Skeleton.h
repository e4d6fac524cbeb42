#pragma once

#include "Runtime/Motrix/Math/Xform.h"
#include "Runtime/Motrix/Memory/Allocator.h"
#include "Runtime/Motrix/Memory/OffsetPtr.h"

#include <cstdint>

// An avatar's bones as a skeleton of nodes, their transforms during
// evaluation as a skeleton pose (local: each node relative to its parent;
// global: each node in the skeleton's root space), and the operations on
// them. Indices and counts are trusted; the caller owns every pose.
namespace motrix
{
struct SkeletonNode
{
    // The parent's node index, -1 for a root.
    int32_t m_ParentId;
    // The node's joint axes index, -1 for none.
    int32_t m_AxesId;
};

// How a joint may turn: the frame its angles are measured in and their
// ranges. In the axes frame x is the bone's own axis (twist), y and z the two
// swing axes.
struct JointAxes
{
    // Turns the joint's axes frame into the parent's frame.
    float4 m_PreRotation;
    // Turns the axes frame into the bone's own frame.
    float4 m_PostRotation;
    // The sign bits of x, y and z flip the joint angles of that axis.
    float4 m_Sign;
    // Angles in radians at muscle values -1 and +1.
    float4 m_RangeMin;
    float4 m_RangeMax;
    float m_Length;
    // The conversion between joint angles and rotations, 0 to 3.
    int32_t m_Type;
};

// Node 0 is the root and every node comes after its parent.
struct Skeleton
{
    uint32_t m_NodeCount;
    OffsetPtr<SkeletonNode> m_Nodes;
    // The hash of each node's transform path.
    OffsetPtr<uint32_t> m_NodeIDs;
    uint32_t m_AxesCount;
    OffsetPtr<JointAxes> m_Axes;
};

// One transform per node of the skeleton it was made for.
struct SkeletonPose
{
    uint32_t m_Count;
    OffsetPtr<xform> m_Transforms;
};

// The parent's node index, -1 for a root.
inline int32_t ParentNode(const Skeleton& skeleton, int32_t node)
{
    return skeleton.m_Nodes.Get()[node].m_ParentId;
}

// The node's joint axes, null when it has none.
inline const JointAxes* FindNodeAxes(const Skeleton& skeleton, int32_t node)
{
    const int32_t axes = skeleton.m_Nodes.Get()[node].m_AxesId;
    return axes < 0 ? nullptr : skeleton.m_Axes.Get() + axes;
}

// A pose of the skeleton's (or the given pose's) node count, every transform
// the identity; null when memory cannot be had. With no nodes there is no
// transform block.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator);
SkeletonPose* CreateSkeletonPose(const SkeletonPose& pose, memory::Allocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);
// The first min(source count, destination count) transforms.
void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination);
// destination[map[i]] = source[i] for i below count, where map[i] is not -1.
void ScatterSkeletonPose(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map);

// The first node with this ID, -1 when none.
int32_t FindSkeletonNode(const Skeleton& skeleton, uint32_t id);
// map[i], for each node i of a, is the node of b with a's ID i, or -1.
void MapSkeletonNodes(int32_t* map, const Skeleton& a, const Skeleton& b);
// inverse[j], for each node j of b, is the node of a that map sends to j (the
// last one when several do), or -1.
void InvertNodeMap(int32_t* inverse, const int32_t* map, const Skeleton& a, const Skeleton& b);

// Local to global for the whole pose, parents before children.
void SkeletonPoseToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
// Makes node global from its parent's global transform, first doing the same
// for the parent unless node is stop (or a root): stop's parent must already
// be global. local and global may be one pose, converting the chain in place.
void ChainToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                   int32_t stop);
// The same on rotations only; translations and scales of global stay.
void ChainRotationToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node,
                           int32_t stop);
// Makes node local from its own and its parent's global transforms, then
// the parent and upwards, ending after stop (or at a root, which takes its
// global transform). global and local may be one pose. A parent scale of 0
// gives non-numbers.
void ChainToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                  int32_t stop);
// The same on rotations only; translations and scales of local stay.
void ChainRotationToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node,
                          int32_t stop);
} // namespace motrix
