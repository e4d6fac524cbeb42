/*
 * Owns a mesh's CPU geometry and keeps what is derived from it in step: bounds, submesh ranges,
 * skin caches, dirty flags and device-ready vertex formats. The geometry sits in a
 * reference-counted SharedMeshData block that other holders may be reading, so resizing and format
 * changes call UnshareData first and then work on a private copy. Edits mark vertices or indices
 * dirty, and those flags decide whether loading uploads to the device. Loading ends in
 * FinalizeLoadedData, which converts formats, uploads, and only then drops CPU data that need not
 * stay.
 */
#include "Runtime/Mesh/Mesh.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace
{
// The block itself is allocated under kMemVertexData whatever label is passed, so each Release
// must name kMemVertexData too. The label reaches only the bind pose and skin arrays.
SharedMeshData* NewSharedMeshData(MemoryLabel label)
{
    return new (AllocateWithLabel(sizeof(SharedMeshData), alignof(SharedMeshData), kMemVertexData))
        SharedMeshData(label);
}

// Starts inverted, so the first point added becomes both corners. ToAABB needs at least one Add
// before it, because the sum of the two opposite infinities is not a number. Corners at x 1 and 5
// give centre 3 and half-size 2.
struct MinMax
{
    Vector3f min{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                 std::numeric_limits<float>::infinity()};
    Vector3f max{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                 -std::numeric_limits<float>::infinity()};

    void Add(const Vector3f& p)
    {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    AABB ToAABB() const { return AABB((max + min) * 0.5f, (max - min) * 0.5f); }
};
} // namespace

SharedMeshData::SharedMeshData(MemoryLabel label)
    : m_SubMeshes(1, kMemGeometry), m_BindPose(label), m_Skin(label), m_Skin2(label), m_Skin1(label)
{
}

// The base class is default-constructed here, so the copy does not take over the reference count
// of the block it came from.
SharedMeshData::SharedMeshData(const SharedMeshData& other)
    : m_VertexData(other.m_VertexData, other.m_VertexData.GetChannelMask()), m_IndexBuffer(other.m_IndexBuffer),
      m_SubMeshes(other.m_SubMeshes), m_BindPose(other.m_BindPose), m_Skin(other.m_Skin), m_Skin2(other.m_Skin2),
      m_Skin1(other.m_Skin1)
{
}

Mesh::Mesh(MemoryLabel label) : NamedObject(label), m_SharedData(NewSharedMeshData(label)), m_BoneNameHashes(label) {}

Mesh::~Mesh()
{
    // A mesh destroyed without its clean-up still gives its buffers back.
    ReleaseCollisionMeshes();
    DeleteGPUBuffers();
    FreeSkinBuffers();
    // CleanupBeforeDelete leaves this null after releasing its reference; the check prevents a
    // second release.
    if (m_SharedData != nullptr)
        m_SharedData->Release(kMemVertexData);
}

void Mesh::CleanupBeforeDelete()
{
    // Users hear of the deletion while the geometry is still there, and before the list that
    // reaches them is cleared.
    NotifyUsers(kOnDidModifyMeshDelete);
    m_Users.Clear();
    ReleaseCollisionMeshes();
    DeleteGPUBuffers();
    m_VertexFormat = nullptr;
    FreeSkinBuffers();
    m_StateFlags |= kMeshVerticesDirty | kMeshIndicesDirty;
    m_SharedData->Release(kMemVertexData);
    m_SharedData = nullptr;
}

void Mesh::AwakeAfterLoad(int)
{
    FinalizeLoadedData();
}

void Mesh::ReportForMesh(const char* message) const
{
    ReportMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
}

SharedMeshData* Mesh::AcquireSharedData()
{
    m_SharedData->Retain();
    return m_SharedData;
}

void Mesh::UnshareData()
{
    // A count of one means this mesh is the only holder, so it may write in place.
    if (m_SharedData->GetRefCount() == 1)
        return;
    SharedMeshData* copy = new (AllocateWithLabel(sizeof(SharedMeshData), alignof(SharedMeshData), kMemVertexData))
        SharedMeshData(*m_SharedData);
    // Released only after copying, since this may have become the last reference by now. Pointers
    // and iterators taken from the old block must be fetched again.
    m_SharedData->Release(kMemVertexData);
    m_SharedData = copy;
}

void Mesh::GetStreamMasks(ChannelMask masks[kMaxVertexStreams]) const
{
    // Skinned and blend-shaped meshes take the fixed split layout instead of their present one.
    if (!m_SharedData->m_Skin.empty() || !m_Shapes.vertices.empty())
    {
        std::copy_n(kSplitStreamMasks, kMaxVertexStreams, masks);
        return;
    }
    GetVertexData().GetStreamMasks(masks);
    // Stream 0 takes every channel the other three do not claim, including absent ones, so a
    // channel added later has a stream to go to.
    masks[0] = kAllChannelsMask & ~(masks[1] | masks[2] | masks[3]);
}

void Mesh::ResizeVertices(uint32_t vertexCount, ChannelMask channels, ChannelMask reformat,
                          const ChannelFormat formats[kShaderChannelCount],
                          const ChannelMask streamMasks[kMaxVertexStreams])
{
    const ChannelMask current = GetChannelMask();
    if (vertexCount == GetVertexCount() && reformat == 0 && channels == current)
        return;
    UnshareData();
    // Colours leave device order before they change to another format, because the flag describes
    // only the kVertexFormatColor layout.
    if ((reformat >> kShaderChannelColor & 1) && (current >> kShaderChannelColor & 1) &&
        formats[kShaderChannelColor].format != kVertexFormatColor)
        ConvertColorsToStoredOrder(true);
    // The masks passed are the channels to add or reformat and the channels to drop. With current
    // 0b0011, wanted 0b0110 and no reformat, 0b0100 is added and 0b0001 dropped.
    m_SharedData->m_VertexData.Resize(vertexCount, reformat | (channels & ~current), current & ~channels, streamMasks,
                                      formats);
    if (!m_SharedData->m_Skin.empty() && m_SharedData->m_Skin.size() != vertexCount)
    {
        m_SharedData->m_Skin.resize(vertexCount, BoneInfluence{});
        // The 2- and 1-bone forms and the skin buffers were made for the old
        // count; kept, skinning would read past their ends.
        ResetSkinCaches();
    }
    m_StateFlags |= kMeshVerticesDirty;
}

void Mesh::ResizeVertices(uint32_t vertexCount, ChannelMask channels, ChannelMask reformat,
                          const ChannelFormat formats[kShaderChannelCount])
{
    ChannelMask streamMasks[kMaxVertexStreams];
    GetStreamMasks(streamMasks);
    ResizeVertices(vertexCount, channels, reformat, formats, streamMasks);
}

void Mesh::ResizeVertices(uint32_t vertexCount, ChannelMask channels)
{
    ResizeVertices(vertexCount, channels, 0, kDefaultChannelFormats);
}

void Mesh::RemoveChannel(int channel)
{
    UnshareData();
    ChannelMask streamMasks[kMaxVertexStreams];
    GetStreamMasks(streamMasks);
    m_SharedData->m_VertexData.Resize(GetVertexCount(), 0, 1u << channel, streamMasks, kDefaultChannelFormats);
}

void Mesh::SetChannelsDirty(ChannelMask changed, bool indicesChanged)
{
    if (changed != 0)
        m_StateFlags |= kMeshVerticesDirty;
    if (indicesChanged)
        m_StateFlags |= kMeshIndicesDirty;
    // What is derived from the skin lives until the next vertex or index change.
    ResetSkinCaches();
    // Sent last, so a user that reacts at once finds the dirty flags set and the old skin caches
    // gone.
    NotifyUsers(kOnDidModifyMesh);
}

void Mesh::SetDynamic(bool dynamic)
{
    m_StateFlags = dynamic ? (m_StateFlags | kMeshDynamic) : (m_StateFlags & ~kMeshDynamic);
}

void Mesh::ResetSkinCaches()
{
    m_SharedData->m_Skin2.clear();
    m_SharedData->m_Skin1.clear();
    m_MaxBoneIndex = -1;
    FreeSkinBuffers();
}

void Mesh::NotifyUsers(const MessageIdentifier& message)
{
    m_Users.SendMessage(message);
}

void Mesh::RecalculateBounds()
{
    MinMax box;
    const uint32_t vertexCount = GetVertexCount();
    StrideIterator<Vector3f> position = GetVertexBegin();
    if (position.pointer != nullptr)
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            box.Add(position[v]);
        // Every shape at full weight widens the bounds.
        for (const BlendShapeVertex& shapeVertex : m_Shapes.vertices)
        {
            // Shape vertices hold offsets from the base position: base x 1 with offset 2 widens
            // the box to 3. An index past the vertex count is skipped, as it has no base position.
            if (shapeVertex.index < vertexCount)
                box.Add(position[shapeVertex.index] + shapeVertex.vertex);
        }
    }
    m_LocalAABB = vertexCount == 0 ? AABB() : box.ToAABB();
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubMeshBounds(i);
    NotifyUsers(kOnDidModifyMeshBounds);
}

void Mesh::RecalculateSubMeshBounds(uint32_t index)
{
    SubMesh& subMesh = m_SharedData->m_SubMeshes[index];
    const uint16_t* indices = GetSubMeshIndexPointer(index);
    StrideIterator<Vector3f> position = GetVertexBegin();
    MinMax box;
    bool any = false;
    if (indices != nullptr && position.pointer != nullptr)
    {
        // Only indices inside both the buffer and the vertices count.
        const size_t available = (m_SharedData->m_IndexBuffer.size() - subMesh.firstByte) / 2;
        // With 20 bytes of indices and firstByte 8, six indices are available, so an indexCount of
        // 9 is cut to 6. The subtraction cannot wrap, because a non-null index pointer means
        // firstByte lies inside the buffer.
        const size_t count = std::min<size_t>(subMesh.indexCount, available);
        for (size_t i = 0; i < count; ++i)
        {
            if (indices[i] < GetVertexCount())
            {
                box.Add(position[indices[i]]);
                any = true;
            }
        }
    }
    subMesh.localAABB = any ? box.ToAABB() : AABB();
}

void Mesh::RecalculateSubMeshVertexRange(uint32_t index)
{
    // Must come before the reference and pointer below, which would otherwise point into the block
    // being given up.
    UnshareData();
    SubMesh& subMesh = m_SharedData->m_SubMeshes[index];
    const uint16_t* indices = GetSubMeshIndexPointer(index);
    // Cleared first, so that each early return leaves an empty range rather than a stale one.
    subMesh.firstVertex = 0;
    subMesh.vertexCount = 0;
    if (indices == nullptr || subMesh.indexCount == 0)
        return;
    const size_t available = (m_SharedData->m_IndexBuffer.size() - subMesh.firstByte) / 2;
    const size_t count = std::min<size_t>(subMesh.indexCount, available);
    // Reached when a single byte remains after firstByte. Searching an empty range would yield its
    // end, which must not be dereferenced.
    if (count == 0)
        return;
    const auto [smallest, largest] = std::minmax_element(indices, indices + count);
    // Indices 4, 9 and 6 give firstVertex 4 and vertexCount 6; vertices inside the range count
    // even when no index uses them.
    subMesh.firstVertex = *smallest;
    subMesh.vertexCount = uint32_t(*largest - *smallest + 1);
}

const uint16_t* Mesh::GetSubMeshIndexPointer(uint32_t index) const
{
    const dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    const SubMesh& subMesh = m_SharedData->m_SubMeshes[index];
    // A non-null result promises only that the start is inside the buffer. Callers still have to
    // limit indexCount to the bytes that remain.
    if (buffer.empty() || subMesh.firstByte >= buffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(buffer.data() + subMesh.firstByte);
}

void SwapIndexBytes(dynamic_array<uint8_t>& indexBuffer)
{
    // Testing i + 1 keeps an empty buffer from being touched and leaves an odd last byte alone: of
    // 5 bytes, pairs 0-1 and 2-3 are swapped. A second call restores the first order.
    for (size_t i = 0; i + 1 < indexBuffer.size(); i += 2)
        std::swap(indexBuffer[i], indexBuffer[i + 1]);
}

void Mesh::ConvertColorsToDeviceOrder(bool)
{
    const VertexChannelInfo& color = GetVertexData().GetChannel(kShaderChannelColor);
    // The rewrite between the two orders keeps every byte, so only the flag changes.
    if (color.dimension == 0 || color.format != kVertexFormatColor || !GetGraphicsCaps().hasColorsInDeviceOrder)
        m_StateFlags &= ~kMeshColorsInDeviceOrder;
    else
        m_StateFlags |= kMeshColorsInDeviceOrder;
}

void Mesh::ConvertColorsToStoredOrder(bool)
{
    m_StateFlags &= ~kMeshColorsInDeviceOrder;
}

void Mesh::PrepareVertexFormatsForDevice()
{
    ChannelFormat formats[kShaderChannelCount];
    GetVertexData().GetChannelFormats(formats);
    ChannelMask convert = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        const uint8_t format = formats[c].format;
        // Only channels that are present and in a format the device cannot read are widened to
        // float; the others keep their format.
        if (formats[c].dimension != 0 && ((format == kVertexFormatFloat16 && !caps.hasHalfFloatVertex) ||
                                          (format == kVertexFormatSInt8 && !caps.hasSignedByteVertex)))
        {
            formats[c].format = kVertexFormatFloat;
            convert |= 1u << c;
        }
    }
    // A converted normal is stored with three components, whatever dimension its packed form had.
    if (convert >> kShaderChannelNormal & 1)
        formats[kShaderChannelNormal].dimension = 3;
    if (convert != 0)
    {
        // Unsharing waits until a conversion is known to be needed, so a mesh the device can
        // already read stays shared without a copy.
        UnshareData();
        ChannelMask streamMasks[kMaxVertexStreams];
        GetStreamMasks(streamMasks);
        m_SharedData->m_VertexData.Resize(GetVertexCount(), convert, 0, streamMasks, formats);
    }
    // Runs after the conversion because it looks at the final colour format: a colour channel
    // widened to float must end with the flag cleared.
    ConvertColorsToDeviceOrder(true);
}

void Mesh::FinalizeLoadedData()
{
    ResetSkinCaches();
    PrepareVertexFormatsForDevice();
    // The upload has to follow the format conversion and precede the freeing below, which may take
    // away the data it reads.
    if (m_StateFlags & (kMeshVerticesDirty | kMeshIndicesDirty))
        UploadBuffers();
    // Skinned meshes keep their data for skinning.
    if (m_IsReadable || !m_SharedData->m_Skin.empty())
        return;
    // Only a private copy is emptied; other holders of the block keep their vertices and indices.
    UnshareData();
    if (!m_KeepVertices)
        m_SharedData->m_VertexData.FreeData();
    if (!m_KeepIndices)
        m_SharedData->m_IndexBuffer = dynamic_array<uint8_t>(kMemVertexData);
}
