#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstdint>

class Animator;
class SharedMeshData;

// What a skinned mesh asks of its Animator's last evaluated skeleton: the
// skeleton node of each bone, the node of the mesh's root bone and the bind
// poses (optional, released by the job), and where the bone matrices go.
struct SkinnedPoseJobData
{
    Animator* animator = nullptr;
    const uint16_t* skeletonIndices = nullptr;
    uint32_t rootSkeletonIndex = 0;
    int32_t boneCount = 0;
    const SharedMeshData* mesh = nullptr;
    Matrix4x4f* output = nullptr;
};

// The bone matrices relative to the root bone (times the bind poses). Without
// a pose it reports the failure and writes identities. Runs on a job worker
// after the Animator's job fence.
void ComputeSkinnedPose(SkinnedPoseJobData& data);
