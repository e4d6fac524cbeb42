#pragma once

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GeometryJobs.h"

#include <cstdint>
#include <vector>

class SharedMeshData;
class SkinnedMeshRenderer;
class VertexBuffer;
struct BlendShapeData;

// Channel weights at or below this are off.
constexpr float kBlendWeightEpsilon = 0.0001f;

// One renderer's skinning work for one pass. It is one 64-byte-aligned block
// of the job allocator: this header, then the bone matrices, then the blend
// weights.
struct SkinJobRecord
{
    // Filled by the device before a geometry job runs.
    GeometryJobOutput output;
    // 1, 2 or 4.
    int32_t bonesPerVertex = 1;
    // Of the mesh's skin for bonesPerVertex; null without skinning.
    const void* influences = nullptr;
    int32_t boneCount = 0;
    const uint8_t* source = nullptr;
    uint8_t* destination = nullptr;
    uint32_t sourceStride = 0;
    uint32_t destinationStride = 0;
    uint32_t normalOffset = 0;
    uint32_t tangentOffset = 0;
    bool hasNormal = false;
    bool hasTangent = false;
    // Matrix 0 scales the positions of a cloth that has no bones.
    bool hasClothScale = false;
    uint32_t vertexCount = 0;
    Matrix4x4f* boneMatrices = nullptr;
    float* blendWeights = nullptr;
    int32_t blendShapeCount = 0;
    const BlendShapeData* blendShapes = nullptr;
    // Of the job that writes the bone matrices; empty when they are written already.
    JobFence skinMatrixFence;
    bool skinOnGPU = false;
    VertexBuffer* skinBuffer = nullptr;
    // Held while a geometry job reads the mesh's vertices.
    SharedMeshData* sharedData = nullptr;
};

// Room for the bones (at least one matrix) and the blend weights; null never.
SkinJobRecord* CreateSkinJobRecord(int boneCount, int blendShapeCount);
// Waits for the matrices, drops the mesh data reference, frees the block.
void DestroySkinMeshInfo(SkinJobRecord* record);
// The source vertices into target, with the active blend shapes added.
void ApplyBlendShapes(const SkinJobRecord& record, uint8_t* target);
// Deforms the source vertices into the destination on the CPU.
void SkinOneMesh(SkinJobRecord& record);
// The body of a skinning geometry job: skins into the mapped destination
// when the device mapped one, then destroys the record.
void SkinJob(void* record, const GeometryJobOutput& output);

enum SkinningMode
{
    kSkinForCloth = 0,
    kSkinForRender = 1,
};

// Skins every registered skinned renderer: render mode for the frame (no
// list), cloth mode for the physics, which receives the prepared renderers in
// its list.
void UpdateAllSkinnedMeshes(SkinningMode mode, std::vector<SkinnedMeshRenderer*>* renderers = nullptr);
