#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// The bone matrices of one skinned mesh as a back end keeps them for its GPU.
class GPUSkinningPoseBuffer
{
public:
    GPUSkinningPoseBuffer() = default;
    GPUSkinningPoseBuffer(const GPUSkinningPoseBuffer&) = delete;
    GPUSkinningPoseBuffer& operator=(const GPUSkinningPoseBuffer&) = delete;
    virtual ~GPUSkinningPoseBuffer() = default;

    // The bones it has room for.
    virtual uint32_t GetBoneCapacity() const = 0;
};

// One skinning request: the bind-pose vertices (position, then optionally
// normal and tangent, as floats), the per-vertex bone indices and weights,
// the pose, and the buffer that receives the skinned vertices. Channel-mask
// bits: 0 position, 1 normal, 7 tangent.
struct GPUSkinningInfo
{
    VertexStreamSource source;
    VertexBuffer* skinData = nullptr;
    GPUSkinningPoseBuffer* poseBuffer = nullptr;
    VertexBuffer* destination = nullptr;
    uint32_t vertexCount = 0;
    // 1, 2 or 4.
    uint32_t bonesPerVertex = 1;
    uint32_t channelMask = 1;
    // Runs every queued request.
    bool flush = true;
};
