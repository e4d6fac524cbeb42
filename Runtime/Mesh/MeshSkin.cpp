/*
 * Keeps a mesh's bone influences in its shared data and derives from them what drawing needs:
 * shorter two-bone and one-bone forms, a static vertex buffer per form, and the largest bone
 * index. Each is made on first request and then kept, so replacing the skin has to drop them. A
 * request for a buffer goes through the influence lookup first, which also turns away unsupported
 * bone counts.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Mesh/Mesh.h"

#include <algorithm>

namespace
{
// Index of a bones-per-vertex form among the skin buffers, or -1.
int SkinFormIndex(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
    case 4: return 0;
    case 2: return 1;
    case 1: return 2;
    default: return -1;
    }
}

uint32_t SkinBytesPerVertex(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
    case 4: return sizeof(BoneInfluence);
    case 2: return sizeof(BoneInfluence2);
    default: return sizeof(int32_t);
    }
}
} // namespace

// A count other than zero must equal the vertex count, or the call returns with the old skin kept;
// zero removes the skin.
void Mesh::SetSkin(const BoneInfluence* skin, uint32_t count)
{
    if (count != 0 && count != GetVertexCount())
        return;
    UnshareData();
    m_SharedData->m_Skin.assign(skin, skin + count);
    // GetSkinInfluences fills the short forms only while they are empty, so forms left from the
    // old skin would be handed out for the new one.
    ResetSkinCaches();
    SetChannelsDirty(0, false);
}

void Mesh::SetBindPoses(const Matrix4x4f* poses, uint32_t count)
{
    UnshareData();
    m_SharedData->m_BindPose.assign(poses, poses + count);
}

const void* Mesh::GetSkinInfluences(int bonesPerVertex)
{
    SharedMeshData& data = *m_SharedData;
    const dynamic_array<BoneInfluence>& skin = data.m_Skin;
    if (skin.empty() || SkinFormIndex(bonesPerVertex) < 0)
        return nullptr;
    if (bonesPerVertex == 4)
        return skin.data();
    if (bonesPerVertex == 2)
    {
        if (data.m_Skin2.empty())
        {
            data.m_Skin2.resize(skin.size());
            for (size_t v = 0; v < skin.size(); ++v)
            {
                const BoneInfluence& from = skin[v];
                // Dropping two bones loses weight, so the rest is scaled back to a sum of one: 0.5
                // and 0.3 become 0.625 and 0.375.
                const float sum = from.weight[0] + from.weight[1];
                // Two zero weights give the whole vertex to the first bone.
                const float first = sum > 0.0f ? from.weight[0] / sum : 1.0f;
                const float second = sum > 0.0f ? from.weight[1] / sum : 0.0f;
                data.m_Skin2[v] = {{first, second}, {from.boneIndex[0], from.boneIndex[1]}};
            }
        }
        return data.m_Skin2.data();
    }
    if (data.m_Skin1.empty())
    {
        data.m_Skin1.resize(skin.size());
        for (size_t v = 0; v < skin.size(); ++v)
            data.m_Skin1[v] = skin[v].boneIndex[0];
    }
    return data.m_Skin1.data();
}

VertexBuffer* Mesh::GetSkinBuffer(int bonesPerVertex)
{
    const void* influences = GetSkinInfluences(bonesPerVertex);
    if (influences == nullptr)
        return nullptr;
    MeshDrawBuffers buffers;
    FillDrawBuffers(buffers, GetChannelMask());
    if (buffers.indexBuffer == nullptr)
        return nullptr;
    // The reference makes the assignment below fill the slot itself; if creation fails, the slot
    // stays null and the next call tries again.
    VertexBuffer*& buffer = m_SkinBuffers[SkinFormIndex(bonesPerVertex)];
    if (buffer != nullptr)
        return buffer;
    GfxDevice& device = GetGfxDevice();
    buffer = device.CreateVertexBuffer();
    if (buffer != nullptr)
        device.UpdateVertexBuffer(buffer, kGfxBufferStatic,
                                  size_t(SkinBytesPerVertex(bonesPerVertex)) * GetVertexCount(), influences, 0);
    return buffer;
}

void Mesh::FreeSkinBuffers()
{
    for (VertexBuffer*& buffer : m_SkinBuffers)
    {
        if (buffer != nullptr)
            GetGfxDevice().DeleteVertexBuffer(buffer);
        buffer = nullptr;
    }
}

bool Mesh::BoneIndicesBelow(int boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex >= 0)
        return m_MaxBoneIndex < boneCount;
    // Stored before the scan so that the early return on a negative index leaves -2 behind, and
    // later calls answer false without scanning.
    m_MaxBoneIndex = -2;
    int32_t largest = 0;
    for (const BoneInfluence& influence : m_SharedData->m_Skin)
    {
        for (int32_t index : influence.boneIndex)
        {
            if (index < 0)
                return false;
            largest = std::max(largest, index);
        }
    }
    m_MaxBoneIndex = largest;
    return largest < boneCount;
}
