/*
 * Deforms meshes by bones and blend shapes into a vertex buffer that replaces the mesh's stream 0
 * when drawing. PrepareSkin checks the mesh, gathers matrices and weights into a record and sizes
 * the buffer; SubmitSkin then skins on the GPU at once or fills a geometry job for the CPU. Bone
 * matrices come from the bone transforms or, when none are set, from a job on the animator's
 * skeleton. The matrix fence guards the skeleton indices that job reads, and the geometry job
 * handle guards the mapped buffer, so both must be waited on before those change.
 */
#include "Runtime/Camera/Renderer/SkinnedMeshRenderer.h"

#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Renderer/SkinnedPoseJobHook.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Modules/IAnimation.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GPUSkinning.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Mesh/MeshDrawNow.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Destination buffer usages: 1 (2 on a client-only device) for vertices
// written by the CPU, 3 for the GPU's skinning output.
constexpr GfxBufferUsage kSkinCPUWrittenUsage = 1;
constexpr GfxBufferUsage kSkinClientCPUWrittenUsage = 2;
constexpr GfxBufferUsage kSkinGPUWrittenUsage = 3;

// The only channels stream 0 may hold. One more in that stream, such as a colour, makes
// HasSkinnableStream reject the mesh.
constexpr ChannelMask kSkinnedChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);

// Links the m_SkinnedNode member of each renderer in the scene; the list does not own the
// renderers.
ListHead gSkinnedRenderers;
SkinningSettings gSkinningSettings;

// Only stream 0 counts, because that is the stream skinning reads and replaces.
bool IsFloatChannel(const VertexData& data, int channel, int dimension)
{
    const VertexChannelInfo& info = data.GetChannel(channel);
    return info.stream == 0 && info.format == kVertexFormatFloat && info.dimension == dimension;
}

// Stream 0 holds exactly position, then normal and tangent when present, as
// packed floats: the layout the skinning loops read and write.
bool HasSkinnableStream(const VertexData& data)
{
    const ChannelMask mask = data.GetStream(0).channelMask;
    if ((mask & ~kSkinnedChannels) != 0 || !IsFloatChannel(data, kShaderChannelVertex, 3))
        return false;
    // The running stride is also the offset the next channel must have. Position, normal and
    // tangent give a normal at 12, a tangent at 24 and a stride of 40; without a normal the
    // tangent must sit at 12 and the stride be 28. Padding anywhere breaks the match.
    uint32_t stride = 12;
    for (const auto& [channel, dimension] : {std::pair{kShaderChannelNormal, 3}, {kShaderChannelTangent, 4}})
    {
        if ((mask >> channel & 1) == 0)
            continue;
        if (!IsFloatChannel(data, channel, dimension) || data.GetChannel(channel).offset != stride)
            return false;
        stride += uint32_t(dimension) * 4;
    }
    return data.GetChannel(kShaderChannelVertex).offset == 0 && data.GetStream(0).stride == stride;
}
// The name hash of the path from below `top` down to the transform: the
// names joined with "/".
uint32_t PathHashBelow(const Transform& top, const Transform& transform)
{
    // Names are collected from the leaf upwards and hashed in reverse. For top/Hips/Spine with
    // Spine as the transform, the list is Spine, Hips and the hashed text is "Hips/Spine", without
    // the name of top. If top is not an ancestor, the walk ends at the hierarchy's root and
    // includes that root's name.
    std::vector<const char*> names;
    for (const Transform* step = &transform; step != nullptr && step != &top; step = step->GetParent())
        names.push_back(step->GetName());
    uint32_t running = CRC32Begin();
    for (auto name = names.rbegin(); name != names.rend(); ++name)
    {
        if (name != names.rbegin())
            running = CRC32Update(running, "/", 1);
        running = CRC32Update(running, *name, std::strlen(*name));
    }
    return CRC32Finish(running);
}
} // namespace

SkinningSettings& GetSkinningSettings()
{
    return gSkinningSettings;
}

const ListHead& SkinnedMeshRenderer::GetSkinnedList()
{
    return gSkinnedRenderers;
}

// ClearAnimatorBinding waits for the matrix job only while an animator is bound, so the fence is
// synced here as well. The geometry job has to end before the buffer is deleted, because it holds
// that buffer mapped.
SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    ClearAnimatorBinding();
    SyncJobFence(m_SkinMatrixFence);
    GfxDevice& device = GetGfxDevice();
    if (m_GeometryJobHandle != 0)
        device.EndGeometryJob(m_GeometryJobHandle);
    if (m_DestinationBuffer != nullptr)
        device.DeleteVertexBuffer(m_DestinationBuffer);
}

// Appending at the back keeps the skinning list in registration order.
void SkinnedMeshRenderer::AddToScene()
{
    Renderer::AddToScene();
    gSkinnedRenderers.PushBack(m_SkinnedNode);
}

void SkinnedMeshRenderer::RemoveFromScene()
{
    m_SkinnedNode.RemoveFromList();
    Renderer::RemoveFromScene();
}

// The skeleton indices were looked up for the old mesh's bones and the destination buffer holds
// its vertices, so both are given up. Render then draws nothing until the new mesh has been
// skinned. Setting the same mesh again keeps the binding and the vertices.
void SkinnedMeshRenderer::SetMesh(InstanceID mesh)
{
    if (mesh == m_Mesh.GetInstanceID())
        return;
    ClearAnimatorBinding();
    m_Mesh.SetInstanceID(mesh);
    m_HasSkinnedVertices = false;
}

void SkinnedMeshRenderer::Render(int subsetIndex, const VertexChannelBindings& channels)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr || !m_HasSkinnedVertices || m_DestinationBuffer == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // A geometry job holds the buffer mapped until it ends.
    if (m_GeometryJobHandle != 0)
    {
        device.EndGeometryJob(m_GeometryJobHandle);
        m_GeometryJobHandle = 0;
    }
    MeshDrawBuffers buffers;
    if (!mesh->FillDrawBuffers(buffers, channels.channelMask) || buffers.streamCount == 0)
        return;
    // The skinned vertices take the place of the mesh's stream 0; a mesh
    // edited since it was skinned may have more vertices than they cover.
    if (m_DestinationBuffer->GetBufferSize() < size_t(buffers.streams[0].stride) * mesh->GetVertexCount())
        return;
    buffers.streams[0].buffer = m_DestinationBuffer;
    DrawPreparedSubMesh(buffers, *mesh, channels, subsetIndex);
}

// A zero or negative count empties the list, which makes PrepareSkin take its matrices from the
// animator's skeleton instead.
void SkinnedMeshRenderer::SetBones(const InstanceID* bones, int count)
{
    m_Bones.resize(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        m_Bones[size_t(i)].SetInstanceID(bones[i]);
}

// Grows the array on demand and fills the gap with zero: setting channel 3 on an empty array
// leaves four weights, the first three 0. A negative channel is ignored. Channels beyond those of
// the mesh are kept here, but PrepareSkin does not read them.
void SkinnedMeshRenderer::SetBlendShapeWeight(int channel, float weight)
{
    if (channel < 0)
        return;
    if (size_t(channel) >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize(size_t(channel) + 1, 0.0f);
    m_BlendShapeWeights[size_t(channel)] = weight;
}

// Falls back to the renderer's own transform when no root bone is set or it no longer resolves.
// The result can still be null, which callers check.
Transform* SkinnedMeshRenderer::GetActualRootBone() const
{
    if (Transform* root = m_RootBone)
        return root;
    return GetTransform();
}

void SkinnedMeshRenderer::CopyClothResults(const std::vector<SkinnedMeshRenderer*>& renderers)
{
    GfxDevice& device = GetGfxDevice();
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        // An empty array means PrepareSkin was not asked to skin this renderer into CPU memory, so
        // there is nothing to upload.
        const dynamic_array<uint8_t>& vertices = renderer->m_ClothVertices;
        if (vertices.empty())
            continue;
        if (VertexBuffer* buffer = renderer->m_DestinationBuffer)
        {
            void* mapped = device.BeginVertexBufferWrite(buffer, 0, vertices.size());
            if (mapped != nullptr)
                std::memcpy(mapped, vertices.data(), vertices.size());
            // The write is closed even when mapping failed, then with 0 bytes written. In that
            // case the flag below goes false and Render skips the renderer rather than draw stale
            // vertices.
            device.EndVertexBufferWrite(buffer, mapped != nullptr ? vertices.size() : 0);
            renderer->m_HasSkinnedVertices = mapped != nullptr;
        }
        const Transform* root = renderer->GetActualRootBone();
        if (renderer->m_Cloth == nullptr || root == nullptr)
            continue;
        // The cloth reports world bounds while the renderer keeps its bounds relative to the root
        // bone, hence the conversion. Clearing the pending flag lets UpdateLocalAABB start
        // publishing them.
        renderer->m_LocalAABB = TransformAABB(renderer->m_Cloth->GetWorldBounds(), root->GetWorldToLocalMatrix());
        renderer->m_LocalAABBPending = false;
        renderer->MarkTransformDirty();
    }
}

void SkinnedMeshRenderer::UpdateLocalAABB()
{
    if (!m_LocalAABBPending)
        m_TransformInfo.localAABB = m_LocalAABB;
}

// A cloth needs its vertices in CPU memory, so it rules out the GPU path. The pose buffer, the
// player setting and the device's transform feedback must all be there as well; PrepareSkin adds
// its own conditions about bones and blend shapes.
bool SkinnedMeshRenderer::UseGPUSkinning() const
{
    return m_Cloth == nullptr && m_PoseBuffer != nullptr && gSkinningSettings.gpuSkinning &&
           GetGraphicsCaps().hasTransformFeedback;
}

int32_t SkinnedMeshRenderer::FindRootSkeletonNode(const Mesh& mesh, Component& animator) const
{
    if (animator.GetGameObjectPtr() == GetGameObjectPtr())
        return 0;
    // The hash stored in the mesh is preferred; 0 stands for none and leads to the path from the
    // animator down to this renderer.
    uint32_t hash = mesh.GetRootBoneNameHash();
    if (hash == 0)
        hash = PathHashBelow(*animator.GetGameObjectPtr()->GetTransform(), *GetGameObjectPtr()->GetTransform());
    uint16_t node = 0;
    if (hash == 0 || !GetMotrixAnimation()->GetSkeletonNodeIndices(animator, &hash, 1, &node))
        return -1;
    return node;
}

// Looks up a skeleton node for each bone name of the mesh and becomes bound only when every step
// succeeds. On failure the index array stays empty, which is how PrepareSkin recognises an unbound
// renderer and tries again at the next skinning.
void SkinnedMeshRenderer::BindToAnimator()
{
    ClearAnimatorBinding();
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    // Index i must mean the same bone in both arrays, since the matrices are built by pairing
    // skeleton nodes with bind poses.
    if (mesh->GetBoneNameHashes().size() != mesh->GetBindPoses().size())
    {
        ReportMessage("Bones do not match bindpose.", 0, __FILE__, __LINE__, kLogModeError, mesh->GetInstanceID());
        return;
    }
    GameObject* gameObject = GetGameObjectPtr();
    Component* animator = gameObject != nullptr ? gameObject->FindComponentInParents(ClassID::Animator) : nullptr;
    IAnimation* animation = GetMotrixAnimation();
    if (animator == nullptr || animation == nullptr)
        return;
    // A matrix job reads m_SkeletonIndices through a raw pointer, so none may be running when the
    // array is resized below.
    SyncJobFence(m_SkinMatrixFence);
    const int32_t root = FindRootSkeletonNode(*mesh, *animator);
    if (root < 0)
        return;
    const dynamic_array<uint32_t>& bones = mesh->GetBoneNameHashes();
    m_SkeletonIndices.resize(bones.size());
    if (!animation->GetSkeletonNodeIndices(*animator, bones.data(), uint32_t(bones.size()), m_SkeletonIndices.data()))
    {
        m_SkeletonIndices.clear();
        return;
    }
    m_RootSkeletonIndex = uint32_t(root);
    m_Animator = animator;
    // The callback drops the binding when the animator is about to be destroyed, so m_Animator
    // does not dangle.
    m_Animator->AddEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, this);
}

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object*, int eventKind)
{
    if (eventKind == kObjectEventWillDestroy)
        static_cast<SkinnedMeshRenderer*>(userData)->ClearAnimatorBinding();
}

// Waits for the matrix job before clearing, because that job reads both the index array and the
// animator. Calling it while unbound does nothing.
void SkinnedMeshRenderer::ClearAnimatorBinding()
{
    if (m_Animator == nullptr)
        return;
    m_Animator->RemoveEventCallback(&SkinnedMeshRenderer::OnAnimatorEvent, this);
    SyncJobFence(m_SkinMatrixFence);
    m_SkeletonIndices.clear();
    m_Animator = nullptr;
}

// The record takes its own reference to the mesh data, which the job releases.
SkinMatrixJobData* SkinnedMeshRenderer::CreateSkinMatrixJobData(Mesh& mesh, Matrix4x4f* output, int bones)
{
    // Null tells the caller that no matrices can be made: no animator is bound, or no pose job
    // hook is installed.
    if (m_Animator == nullptr || m_SkeletonIndices.empty() || GetSkinnedPoseJobHook() == nullptr)
        return nullptr;
    auto* data = new (AllocateWithLabel(sizeof(SkinMatrixJobData), alignof(SkinMatrixJobData), kMemTempJobAlloc))
        SkinMatrixJobData{m_Animator, m_SkeletonIndices.data(), m_RootSkeletonIndex,
                          bones,      mesh.AcquireSharedData(), output};
    return data;
}

// Fills one matrix per bone and returns false when it cannot. With bone transforms, each result
// combines the base, the bone's world matrix and its bind pose, which takes a vertex from mesh
// space to the space of the base. Without them the animator's pose hook is called directly, so the
// matrices are ready on return.
bool SkinnedMeshRenderer::ComputeBoneMatrices(const Matrix4x4f& base, Matrix4x4f* matrices, int bones)
{
    Mesh* mesh = GetMesh();
    if (m_Bones.empty() && mesh != nullptr && !mesh->GetBindPoses().empty())
    {
        SkinMatrixJobData* data = CreateSkinMatrixJobData(*mesh, matrices, bones);
        if (data == nullptr)
            return false;
        GetSkinnedPoseJobHook()(data);
        return true;
    }
    // Surplus bones are ignored, but too few fail: 5 transforms serve a mesh with 3 bind poses,
    // while 2 do not.
    if (bones == 0 || int(m_Bones.size()) < bones)
        return false;
    bool anyBone = false;
    for (int i = 0; i < bones; ++i)
    {
        const Transform* bone = m_Bones[size_t(i)];
        // One missing bone does not stop the skinning; it counts as a bone at the world origin.
        // Only when all are missing does the method fail.
        if (bone == nullptr)
        {
            matrices[i].SetIdentity();
            continue;
        }
        bone->GetWorldMatrixAndType(matrices[i]);
        anyBone = true;
    }
    if (!anyBone)
        return false;
    // Works in place: the array supplies the world matrices and receives the products.
    MultiplyMatrixArrayWithBase4x4(base, matrices, mesh->GetBindPoses().data(), matrices, bones);
    return true;
}

void SkinnedMeshRenderer::PrepareDestinationBuffer(bool gpu, uint32_t bytes)
{
    GfxDevice& device = GetGfxDevice();
    if (m_DestinationBuffer == nullptr)
        m_DestinationBuffer = device.CreateVertexBuffer();
    if (m_DestinationBuffer == nullptr)
        return;
    const GfxBufferUsage usage = gpu                                                  ? kSkinGPUWrittenUsage
                                 : device.GetRendererType() == kGfxRendererClientOnly ? kSkinClientCPUWrittenUsage
                                                                                      : kSkinCPUWrittenUsage;
    // Storage is specified again only when its usage or size changes, so an unchanged mesh reuses
    // its buffer. No data is passed, so the contents are not meaningful until skinning writes
    // them.
    if (usage != m_DestinationUsage || m_DestinationBuffer->GetBufferSize() != bytes)
    {
        device.UpdateVertexBuffer(m_DestinationBuffer, usage, bytes, nullptr, 0);
        m_DestinationUsage = usage;
    }
}

// Builds the record for one skinning, or returns null when there is nothing to skin. A returned
// record belongs to the caller, who passes it on to SubmitSkin; on a failure after its creation it
// is destroyed here.
SkinJobRecord* SkinnedMeshRenderer::PrepareSkin(int flags, JobBatchDispatcher& dispatcher)
{
    // Cleared before the checks, so that an early return leaves the renderer undrawn. With the
    // keep flag the buffer's earlier vertices stay valid.
    if ((flags & kSkinKeepDestinationBuffer) == 0)
        m_HasSkinnedVertices = false;
    Mesh* mesh = GetMesh();
    if (mesh == nullptr || mesh->GetVertexCount() == 0)
        return nullptr;
    const VertexData& vertices = mesh->GetVertexData();
    if (vertices.GetData() == nullptr || !HasSkinnableStream(vertices))
        return nullptr;

    int bones = int(mesh->GetBindPoses().size());
    // The count reaches up to the last channel whose weight exceeds the epsilon. Weights 0, 50, 0,
    // 20, 0 give 4: the zeros in between are carried along and the trailing one is dropped.
    const size_t channels = std::min(m_BlendShapeWeights.size(), mesh->GetBlendShapes().channels.size());
    int blendCount = 0;
    for (size_t i = 0; i < channels; ++i)
    {
        if (m_BlendShapeWeights[i] > kBlendWeightEpsilon)
            blendCount = int(i) + 1;
    }
    if (bones >= 1)
    {
        // An influence that names a bone past the end would make skinning read beyond the matrix
        // array.
        if (!mesh->BoneIndicesBelow(bones))
        {
            ReportMessage("Bone influences do not match bones.", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            return nullptr;
        }
        const bool hasInfluences = mesh->GetSkinInfluences(4) != nullptr;
        // Binding happens on first need, and only when no bone transforms were given.
        if (hasInfluences && m_Bones.empty() && m_SkeletonIndices.empty())
            BindToAnimator();
        // Without influences or a source of matrices the mesh is not rejected; it goes on
        // unskinned, so blend shapes and cloth still work.
        if (!hasInfluences || (m_Bones.empty() && m_SkeletonIndices.empty()))
            bones = 0;
    }
    const bool skinning = bones > 0;
    // Any active blend shape sends the mesh to the CPU path.
    const bool gpu = skinning && (flags & kSkinOnGPUAllowed) != 0 && blendCount == 0 && UseGPUSkinning();

    m_ChannelMask = mesh->GetChannelMask();
    SkinJobRecord* record = CreateSkinJobRecord(bones, gpu ? 0 : blendCount);
    record->vertexCount = mesh->GetVertexCount();
    record->skinOnGPU = gpu;
    if (skinning)
    {
        record->bonesPerVertex = m_Quality != 0 ? m_Quality : gSkinningSettings.blendWeights;
        record->influences = mesh->GetSkinInfluences(record->bonesPerVertex);
        const Transform* root = GetActualRootBone();
        // Skinned vertices end up relative to the root bone, with its scale left out of the
        // conversion.
        const Matrix4x4f base = root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f().SetIdentity();
        if (record->influences == nullptr)
        {
            DestroySkinMeshInfo(record);
            return nullptr;
        }
        // Bone transforms are read here, before the method returns; a skeleton pose is left to a
        // job, whose output is the record's matrix array.
        if (!m_Bones.empty() || mesh->GetBindPoses().empty())
        {
            if (!ComputeBoneMatrices(base, record->boneMatrices, bones))
            {
                DestroySkinMeshInfo(record);
                return nullptr;
            }
        }
        else
        {
            SkinMatrixJobData* data = CreateSkinMatrixJobData(*mesh, record->boneMatrices, bones);
            if (data == nullptr)
            {
                DestroySkinMeshInfo(record);
                return nullptr;
            }
            // After the animator's evaluation; the animator waits for this
            // job before it evaluates again or releases its data.
            JobFence& animatorFence = GetMotrixAnimation()->GetJobFence(*m_Animator);
            dispatcher.ScheduleJob(m_SkinMatrixFence, GetSkinnedPoseJobHook(), data, animatorFence);
            animatorFence = m_SkinMatrixFence;
            // SubmitSkin waits on this copy before it uploads the matrices to the GPU.
            record->skinMatrixFence = m_SkinMatrixFence;
        }
        if (gpu)
            record->skinBuffer = mesh->GetSkinBuffer(record->bonesPerVertex);
    }
    else if (m_Cloth != nullptr)
    {
        const Transform* root = GetActualRootBone();
        if (root != nullptr)
        {
            // With no bones to skin by, the first matrix slot carries the root's world scale
            // instead, and hasClothScale marks that use.
            record->boneMatrices[0] = Matrix4x4f(root->GetWorldScaleMatrix());
            record->hasClothScale = true;
        }
    }
    if (record->blendShapeCount > 0)
    {
        // The weights are copied, so a later SetBlendShapeWeight does not affect this record; the
        // shapes themselves are only pointed to.
        std::copy_n(m_BlendShapeWeights.data(), record->blendShapeCount, record->blendWeights);
        record->blendShapes = &mesh->GetBlendShapes();
    }
    const VertexStreamInfo& stream = vertices.GetStream(0);
    record->source = vertices.GetData() + stream.offset;
    // Input and output share one stride because the result stands in for stream 0 with the same
    // layout.
    record->sourceStride = record->destinationStride = stream.stride;
    if ((flags & kSkinKeepDestinationBuffer) == 0)
        PrepareDestinationBuffer(gpu, stream.stride * record->vertexCount);
    if (gpu)
        return record;
    record->hasNormal = vertices.HasChannel(kShaderChannelNormal);
    record->normalOffset = vertices.GetChannel(kShaderChannelNormal).offset;
    record->hasTangent = vertices.HasChannel(kShaderChannelTangent);
    record->tangentOffset = vertices.GetChannel(kShaderChannelTangent).offset;
    if ((flags & kSkinToCPUArray) != 0)
    {
        // The record keeps a raw pointer into this array, so it must not be resized until the
        // skinning is finished. CopyClothResults uploads it later.
        m_ClothVertices.resize(size_t(stream.stride) * record->vertexCount);
        record->destination = m_ClothVertices.data();
    }
    return record;
}

// Takes over a record from PrepareSkin; the mesh must still be the one it was prepared from. The
// GPU branch uses the record up and returns false, even if no draw buffers could be had, and then
// the vertices are not marked as skinned.
bool SkinnedMeshRenderer::SubmitSkin(SkinJobRecord* record, bool lastGPUSkinned, GeometryJobData& job)
{
    GfxDevice& device = GetGfxDevice();
    if (m_GeometryJobHandle != 0)
    {
        device.EndGeometryJob(m_GeometryJobHandle);
        m_GeometryJobHandle = 0;
    }
    Mesh& mesh = *GetMesh();
    if (record->skinOnGPU)
    {
        // The matrix job may still be writing the matrices that the next call uploads.
        SyncJobFence(record->skinMatrixFence);
        device.UpdateGPUSkinningPoseBuffer(m_PoseBuffer, record->boneMatrices, record->boneCount);
        MeshDrawBuffers buffers;
        const ChannelMask streamChannels = mesh.GetVertexData().GetStream(0).channelMask;
        if (mesh.FillDrawBuffers(buffers, streamChannels) && buffers.streamCount > 0)
        {
            GPUSkinningInfo info;
            info.source = buffers.streams[0];
            info.skinData = record->skinBuffer;
            info.poseBuffer = m_PoseBuffer;
            info.destination = m_DestinationBuffer;
            info.vertexCount = record->vertexCount;
            info.bonesPerVertex = uint32_t(record->bonesPerVertex);
            info.channelMask = streamChannels;
            // Only the last GPU-skinned renderer of a batch asks for the flush.
            info.flush = lastGPUSkinned;
            device.SkinOnGPU(info);
            m_HasSkinnedVertices = true;
            GfxFrameCounters& counters = device.GetFrameStats().counters;
            ++counters.skinnedMeshes;
            counters.skinnedVertices += int32_t(record->vertexCount);
        }
        DestroySkinMeshInfo(record);
        return false;
    }
    // The CPU job works after this call returns, so the record holds its own reference to the mesh
    // data.
    record->sharedData = mesh.AcquireSharedData();
    m_GeometryJobHandle = device.GetGeometryJobHandles().Allocate();
    job = GeometryJobData();
    job.handle = m_GeometryJobHandle;
    job.output = &record->output;
    // The record travels with the job, so it is not destroyed on this path.
    job.userData = record;
    job.vertexStride = record->destinationStride;
    job.vertexCount = record->vertexCount;
    job.vertexBuffer = m_DestinationBuffer;
    job.vertexBytes = record->destinationStride * record->vertexCount;
    // Set before the job has run. That works because Render ends the geometry job before it uses
    // the buffer.
    m_HasSkinnedVertices = m_DestinationBuffer != nullptr;
    return true;
}
