/*
 * Deforms skinned meshes on the CPU and runs one skinning pass over the registered renderers.
 * UpdateAllSkinnedMeshes asks each renderer that suits the mode for a SkinJobRecord. Render
 * records then become device geometry jobs that run SkinJob, while cloth records are skinned by
 * ordinary jobs and handed to the physics. Both ways meet in SkinOneMesh, which waits for the bone
 * matrices, adds blend shapes in a scratch copy and then blends by bones. DestroySkinMeshInfo ends
 * a record and must come after its last use.
 */
#include "Runtime/Camera/Renderer/SkinnedMeshes.h"

#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/TransformLoops.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kSkinJobRecordAlignment = 64;

// Rounds the header up to a multiple of 64, so that the matrices behind it are aligned like the
// block: 200 bytes would take 256, and 256 stays 256.
size_t SkinJobRecordHeaderSize()
{
    return (sizeof(SkinJobRecord) + kSkinJobRecordAlignment - 1) / kSkinJobRecordAlignment * kSkinJobRecordAlignment;
}

// The offset is in bytes and the three floats are changed in place, so several shapes add up on
// one vertex.
void AddScaled(uint8_t* vertex, uint32_t offset, const Vector3f& delta, float weight)
{
    float* value = reinterpret_cast<float*>(vertex + offset);
    value[0] += delta.x * weight;
    value[1] += delta.y * weight;
    value[2] += delta.z * weight;
}

// Adds one shape at the weight, clamped to 1; vertices the shape names
// outside the mesh are skipped.
void ApplyBlendShapeFrame(const SkinJobRecord& record, const MeshBlendShape& shape, float weight, uint8_t* target)
{
    // This also drops the frame that gets no share when a channel's weight lies exactly on a key.
    if (weight <= kBlendWeightEpsilon)
        return;
    weight = std::min(weight, 1.0f);
    const BlendShapeData& data = *record.blendShapes;
    // The subtraction runs only once firstVertex is known to be in range, so it cannot wrap as the
    // sum of two large 32-bit values could. A shape reaching past the deltas is dropped whole.
    if (shape.firstVertex > data.vertices.size() || shape.vertexCount > data.vertices.size() - shape.firstVertex)
        return;
    const bool normals = record.hasNormal && shape.hasNormals;
    // Tangents follow only where normals do, which matches SkinPositionsOnly: without normals it
    // copies the tangents untouched.
    const bool tangents = normals && record.hasTangent && shape.hasTangents;
    for (uint32_t i = 0; i < shape.vertexCount; ++i)
    {
        const BlendShapeVertex& delta = data.vertices[shape.firstVertex + i];
        if (delta.index >= record.vertexCount)
            continue;
        uint8_t* vertex = target + size_t(delta.index) * record.sourceStride;
        AddScaled(vertex, 0, delta.vertex, weight);
        if (normals)
            AddScaled(vertex, record.normalOffset, delta.normal, weight);
        if (tangents)
            AddScaled(vertex, record.tangentOffset, delta.tangent, weight);
    }
}

// The channel's frames at the weight: below the first frame's full weight
// the first frame scaled, between two frames both blended, above the last
// the last at full weight.
void ApplyBlendShapeChannel(const SkinJobRecord& record, const MeshBlendShapeChannel& channel, float weight,
                            uint8_t* target)
{
    const BlendShapeData& data = *record.blendShapes;
    // Negative values become 0 before the conversion; as size_t they would turn into huge numbers.
    const size_t first = size_t(std::max(channel.frameIndex, 0));
    const size_t count = size_t(std::max(channel.frameCount, 0));
    if (count == 0 || first > data.shapes.size() || count > data.shapes.size() - first ||
        first + count > data.fullWeights.size())
        return;
    const MeshBlendShape* frames = &data.shapes[first];
    const float* full = &data.fullWeights[first];
    // With a full weight of 100, a weight of 50 applies the first frame at 0.5. A lone frame at
    // weight 150 gives 1.5, which ApplyBlendShapeFrame cuts to 1.
    if (count == 1 || weight < full[0])
    {
        if (full[0] > 0.0f)
            ApplyBlendShapeFrame(record, frames[0], weight / full[0], target);
        return;
    }
    // Takes the first pair whose upper key reaches the weight, which relies on ascending full
    // weights. With keys 50 and 100, a weight of 75 gives t = 0.5, half of each frame.
    for (size_t k = 0; k + 1 < count; ++k)
    {
        if (full[k + 1] >= weight)
        {
            const float span = full[k + 1] - full[k];
            // Two equal keys leave no span to divide by, so the upper frame is taken whole.
            const float t = span > 0.0f ? (weight - full[k]) / span : 1.0f;
            ApplyBlendShapeFrame(record, frames[k], 1.0f - t, target);
            ApplyBlendShapeFrame(record, frames[k + 1], t, target);
            return;
        }
    }
    ApplyBlendShapeFrame(record, frames[count - 1], 1.0f, target);
}

int SkinBoneCountIndex(int bonesPerVertex)
{
    return bonesPerVertex == 4 ? kSkinFourBones : bonesPerVertex == 2 ? kSkinTwoBones : kSkinOneBone;
}

// The bone matrices of vertex i blended by its weights.
Matrix4x4f BlendBoneMatrix(const SkinJobRecord& record, uint32_t i)
{
    const Matrix4x4f* bones = record.boneMatrices;
    // The influences are untyped and their layout follows bonesPerVertex: bare bone indices for 1,
    // BoneInfluence2 for 2, BoneInfluence otherwise. A count that doesn't match the array would
    // misread it.
    if (record.bonesPerVertex == 1)
        return bones[static_cast<const int32_t*>(record.influences)[i]];
    Matrix4x4f blended;
    const int count = record.bonesPerVertex;
    const float* weights;
    const int32_t* indices;
    if (count == 2)
    {
        const BoneInfluence2& influence = static_cast<const BoneInfluence2*>(record.influences)[i];
        weights = influence.weight;
        indices = influence.boneIndex;
    }
    else
    {
        const BoneInfluence& influence = static_cast<const BoneInfluence*>(record.influences)[i];
        weights = influence.weight;
        indices = influence.boneIndex;
    }
    // The weights are used as they are, without being normalised; where they don't add up to 1,
    // the vertex is scaled as well as moved.
    for (int b = 0; b < count; ++b)
    {
        for (int e = 0; e < 16; ++e)
            blended.m_Data[e] += weights[b] * bones[indices[b]].m_Data[e];
    }
    return blended;
}

// A stream with tangents but no normals: only the positions move; the other
// bytes of each vertex are copied as they are.
void SkinPositionsOnly(const SkinJobRecord& record, const uint8_t* source)
{
    const size_t stride = record.sourceStride;
    for (uint32_t i = 0; i < record.vertexCount; ++i)
    {
        const uint8_t* from = source + i * stride;
        uint8_t* to = record.destination + i * stride;
        // The whole vertex is copied first, because the transform then overwrites just the
        // position at its start. memmove also allows the source and destination to be the same.
        std::memmove(to, from, stride);
        TransformPoints3x4(BlendBoneMatrix(record, i), from, stride, to, stride, 1);
    }
}

void SkinVerticesOfRecord(const SkinJobRecord& record, const uint8_t* source)
{
    // This has to come before the choice of layout, which takes a tangent to mean that there is a
    // normal too.
    if (record.hasTangent && !record.hasNormal)
    {
        SkinPositionsOnly(record, source);
        return;
    }
    const VertexLayout layout = record.hasTangent  ? kVertexLayoutPNT
                                : record.hasNormal ? kVertexLayoutPN
                                                   : kVertexLayoutP;
    const SkinVerticesFunction skin = SkinVertices[size_t(SkinBoneCountIndex(record.bonesPerVertex))][size_t(layout)];
    skin(record.boneMatrices, source, source + size_t(record.vertexCount) * record.sourceStride, record.influences,
         record.destination);
}

// Geometry-job records of up to this many renderers stay on the stack.
constexpr size_t kStackGeometryJobs = 24;

// Each cloth takes its mesh's skinned vertices (with their normals and
// tangents) from the renderer's array, into which it writes its particles
// back; the physics then has CopyClothResults upload them.
void SkinClothsAndHandOver(const dynamic_array<SkinJobRecord*>& records,
                           const dynamic_array<SkinnedMeshRenderer*>& prepared)
{
    // All the jobs are scheduled before the first wait, so meshes are skinned side by side while
    // this thread hands over finished cloths in record order. Entry i of both arrays must belong
    // to the same renderer.
    dynamic_array<JobFence> fences(kMemTempAlloc);
    fences.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        ScheduleJobNoDepends(
            fences[i], [](void* record) { SkinOneMesh(*static_cast<SkinJobRecord*>(record)); }, records[i]);
    IPhysics* physics = GetPhysicsModule();
    for (size_t i = 0; i < records.size(); ++i)
    {
        SyncJobFence(fences[i]);
        SkinJobRecord& record = *records[i];
        // Without a physics module the vertices go nowhere, but the job is still waited for and
        // its record destroyed.
        if (physics != nullptr && record.destination != nullptr)
            physics->UpdateClothFromSkinning(*prepared[i]->GetCloth(), record.destination,
                                             record.hasNormal ? record.destination + record.normalOffset : nullptr,
                                             record.hasTangent ? record.destination + record.tangentOffset : nullptr,
                                             int(record.destinationStride), false);
        DestroySkinMeshInfo(records[i]);
    }
}
} // namespace

SkinJobRecord* CreateSkinJobRecord(int boneCount, int blendShapeCount)
{
    // There is room for one matrix even without bones, since SkinOneMesh reads matrix 0 for the
    // cloth scale. Three bones and five weights take the header, three matrices and five floats.
    // The matrices and weights are not filled in here.
    const size_t matrices = size_t(std::max(boneCount, 1));
    const size_t header = SkinJobRecordHeaderSize();
    const size_t size = header + matrices * sizeof(Matrix4x4f) + size_t(std::max(blendShapeCount, 0)) * sizeof(float);
    auto* block = static_cast<uint8_t*>(AllocateWithLabel(size, kSkinJobRecordAlignment, kMemTempJobAlloc));
    auto* record = new (block) SkinJobRecord();
    record->boneMatrices = reinterpret_cast<Matrix4x4f*>(block + header);
    record->blendWeights = reinterpret_cast<float*>(block + header + matrices * sizeof(Matrix4x4f));
    record->boneCount = boneCount;
    record->blendShapeCount = blendShapeCount;
    return record;
}

void DestroySkinMeshInfo(SkinJobRecord* record)
{
    // The matrix job writes into this very block, so it must be done before anything is released.
    SyncJobFence(record->skinMatrixFence);
    if (record->sharedData != nullptr)
        record->sharedData->Release(kMemVertexData);
    // The record was built by placement new inside the block, so its destructor is called by hand
    // before the memory goes back under the label it came from.
    record->~SkinJobRecord();
    FreeWithLabel(record, kMemTempJobAlloc);
}

void ApplyBlendShapes(const SkinJobRecord& record, uint8_t* target)
{
    // Whole vertices are copied, so data the shapes don't touch survives; the target needs
    // vertexCount times sourceStride bytes.
    std::memcpy(target, record.source, size_t(record.vertexCount) * record.sourceStride);
    const BlendShapeData& data = *record.blendShapes;
    // The record's weights and the mesh's channels may differ in number; only pairs that exist on
    // both sides are used.
    const size_t channels = std::min(size_t(std::max(record.blendShapeCount, 0)), data.channels.size());
    for (size_t i = 0; i < channels; ++i)
    {
        const float weight = record.blendWeights[i];
        if (weight > kBlendWeightEpsilon)
            ApplyBlendShapeChannel(record, data.channels[i], weight, target);
    }
}

void SkinOneMesh(SkinJobRecord& record)
{
    SyncJobFence(record.skinMatrixFence);
    if (record.destination == nullptr)
        return;
    const size_t bytes = size_t(record.vertexCount) * record.sourceStride;
    const bool blending = record.blendShapeCount > 0 && record.blendShapes != nullptr;
    // Nothing deforms here, so the vertices are copied. The cloth scale then works in place and
    // uses only the 3x3 part of the matrix, so no translation is applied.
    if (record.boneCount == 0 && !blending)
    {
        std::memcpy(record.destination, record.source, bytes);
        if (record.hasClothScale)
            TransformDirections3x3(record.boneMatrices[0], record.destination, record.destinationStride,
                                   record.destination, record.destinationStride, int(record.vertexCount));
        return;
    }
    const uint8_t* source = record.source;
    uint8_t* scratch = nullptr;
    if (blending)
    {
        // Blend shapes read back and add to their target repeatedly, so they work in scratch
        // memory; the destination receives the finished vertices.
        scratch = static_cast<uint8_t*>(AllocateWithLabel(bytes, 16, kMemTempAlloc));
        ApplyBlendShapes(record, scratch);
        if (record.boneCount > 0)
            source = scratch;
        else
            std::memcpy(record.destination, scratch, bytes);
    }
    if (record.boneCount > 0)
        SkinVerticesOfRecord(record, source);
    if (scratch != nullptr)
        FreeWithLabel(scratch, kMemTempAlloc);
}

void SkinJob(void* data, const GeometryJobOutput& output)
{
    auto* record = static_cast<SkinJobRecord*>(data);
    // When nothing was mapped, the destination already in the record stays. If that is null too,
    // SkinOneMesh only waits for the matrices, and the record is still destroyed.
    if (output.vertices != nullptr)
        record->destination = static_cast<uint8_t*>(output.vertices);
    SkinOneMesh(*record);
    DestroySkinMeshInfo(record);
}

void UpdateAllSkinnedMeshes(SkinningMode mode, std::vector<SkinnedMeshRenderer*>* renderers)
{
    const ListHead& list = SkinnedMeshRenderer::GetSkinnedList();
    size_t registered = 0;
    // Counts renderers of both kinds, an upper bound that keeps the arrays from growing in the
    // loop below.
    for (const ListElement* node = list.First(); node != &list; node = node->m_Next)
        ++registered;
    dynamic_array<SkinJobRecord*> records(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> prepared(kMemTempAlloc);
    records.reserve(registered);
    prepared.reserve(registered);
    JobBatchDispatcher dispatcher(0, -1);
    const bool forCloth = mode == kSkinForCloth;
    SkinJobRecord* lastGPUSkinned = nullptr;
    for (ListElement* node = list.First(); node != &list; node = node->m_Next)
    {
        SkinnedMeshRenderer* renderer = static_cast<ListNode<SkinnedMeshRenderer>*>(node)->GetData();
        if ((renderer->GetCloth() != nullptr) != forCloth)
            continue;
        SkinJobRecord* record = renderer->PrepareSkin(forCloth ? kSkinToCPUArray : kSkinOnGPUAllowed, dispatcher);
        if (record == nullptr)
            continue;
        records.push_back(record);
        prepared.push_back(renderer);
        if (record->skinOnGPU)
            lastGPUSkinned = record;
    }
    // Started before any skinning job can wait on a matrix fence, and before the early return, so
    // that no queued work is left behind.
    dispatcher.Kick();
    if (records.empty())
        return;

    if (!forCloth)
    {
        GeometryJobData stackJobs[kStackGeometryJobs];
        dynamic_array<GeometryJobData> tempJobs(kMemTempAlloc);
        GeometryJobData* jobs = stackJobs;
        if (records.size() > kStackGeometryJobs)
        {
            tempJobs.resize(records.size());
            jobs = tempJobs.data();
        }
        int jobCount = 0;
        for (size_t i = 0; i < records.size(); ++i)
        {
            // A slot is kept only when SubmitSkin returns true; otherwise the next record reuses
            // it. If the second of three returns false, jobs 0 and 1 belong to records 0 and 2.
            if (prepared[i]->SubmitSkin(records[i], records[i] == lastGPUSkinned, jobs[jobCount]))
                ++jobCount;
        }
        if (jobCount > 0)
            GetGfxDevice().ScheduleGeometryJobs(SkinJob, jobs, jobCount);
    }
    else
        SkinClothsAndHandOver(records, prepared);

    if (renderers != nullptr)
        renderers->assign(prepared.begin(), prepared.end());
}
