/*
 * Reads and edits the CPU copy of a mesh: its vertex channels, indices and sub-meshes, and the
 * mesh as a whole. Editing methods call UnshareData before they write to m_SharedData, since other
 * meshes may hold the same block. Channel values pass through a VertexData view laid over the
 * caller's array, so that one general copy handles the formats in both directions. SetVertices
 * decides the vertex count that the other channel setters and SetIndices check against, so it has
 * to come first. Edits then mark the changed data dirty, for a later upload to pick up.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/VertexFormatConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
void ReportLengthMismatch(const char* arrayName)
{
    char message[160];
    snprintf(message, sizeof(message),
             "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
             arrayName);
    ErrorString(message);
}

// Copies count vertices of plain memory in the given format into or out of a channel.
void CopyIntoChannel(VertexData& data, int channel, const void* source, ChannelFormat format, uint32_t count)
{
    // The view describes the caller's array as vertex data with this single channel. The cast only
    // satisfies the constructor; the view is the source of the copy.
    VertexData view(const_cast<void*>(source), count, channel, format);
    CopyVertexDataChannels(count, ChannelBit(channel), view, data);
}

void CopyOutOfChannel(const VertexData& data, int channel, void* destination, ChannelFormat format, uint32_t count)
{
    // Here the view is the destination, so the caller's memory must have room for count values in
    // the given format.
    VertexData view(destination, count, channel, format);
    CopyVertexDataChannels(count, ChannelBit(channel), data, view);
}

// A vector of length 1e-5 or less gives Vector3f() instead of a division by nearly zero; a NaN
// length fails the comparison and ends there too.
Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-5f ? v / length : Vector3f();
}

// Adds up the matrix columns weighted by the components of v. No translation takes part, so
// callers add it for positions.
Vector3f RotateDirection(const Matrix3x3f& m, const Vector3f& v)
{
    return m.GetColumn(0) * v.x + m.GetColumn(1) * v.y + m.GetColumn(2) * v.z;
}
} // namespace

// Replaces the positions and, when count differs, resizes the whole mesh. Both refusals come
// before UnshareData, so a refused call changes nothing.
void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (count > kMaxMeshVertices)
    {
        ReportForMesh("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return;
    }
    const uint32_t oldCount = GetVertexCount();
    // Only a smaller count can leave an index without its vertex: going from 8 vertices to 6 is
    // refused if an index is 6 or 7.
    if (count < oldCount)
    {
        const dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(buffer.data());
        if (std::any_of(indices, indices + buffer.size() / 2, [count](uint16_t index) { return index >= count; }))
        {
            ReportForMesh("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                          "referenced by the triangles array.");
            return;
        }
    }
    UnshareData();
    const ChannelMask others = GetChannelMask() & ~ChannelBit(kShaderChannelVertex);
    if (count != oldCount)
    {
        ResizeVertices(count, GetChannelMask() | ChannelBit(kShaderChannelVertex));
        // The caller supplies positions only, so the other channels of the added vertices are
        // reset: growing from 4 to 6 resets vertices 4 and 5. Positions are left out because the
        // copy below fills them.
        if (oldCount != 0 && count > oldCount && others != 0)
            m_SharedData->m_VertexData.ResetChannels(oldCount, count - oldCount, others);
    }
    const VertexChannelInfo& position = GetVertexData().GetChannel(kShaderChannelVertex);
    // An existing channel may hold positions in another format or dimension; it is brought to the
    // default one before the copy.
    if (position.format != kVertexFormatFloat || position.dimension != 3)
        ResizeVertices(count, GetChannelMask() | ChannelBit(kShaderChannelVertex), ChannelBit(kShaderChannelVertex),
                       kDefaultChannelFormats);
    // Limits the copy to what both the caller's array and the resized mesh hold.
    const uint32_t copied = std::min(GetVertexCount(), count);
    if (copied != 0)
        CopyIntoChannel(m_SharedData->m_VertexData, kShaderChannelVertex, positions,
                        kDefaultChannelFormats[kShaderChannelVertex], copied);
    SetChannelsDirty(ChannelBit(kShaderChannelVertex), false);
    // With an unchanged count the bounds stay as they were, so a caller that moves vertices
    // outside them has to update them.
    if (copied != oldCount)
        RecalculateBounds();
}

namespace
{
// The shared path of the per-channel setters: removal on no data, the length
// check, then the channel in the wanted format with the values copied.
template<class SetChannel>
bool PrepareChannel(Mesh& mesh, const void* values, uint32_t count, int channel, const char* arrayName,
                    SetChannel setChannel)
{
    // Comes before setChannel, which reaches the data through m_SharedData and so writes to this
    // mesh's own block.
    mesh.UnshareData();
    if (values == nullptr || count == 0)
    {
        // Removal counts as a change, so the true result makes the setters mark the mesh and
        // notify its users here as well.
        mesh.RemoveChannel(channel);
        return true;
    }
    if (count != mesh.GetVertexCount())
    {
        ReportLengthMismatch(arrayName);
        return false;
    }
    setChannel();
    return true;
}
} // namespace

// Null or zero normals remove the channel, and a count other than the vertex count is reported and
// leaves the values alone. The lambda runs only after that check, and adds the channel before it
// copies into it.
void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    const bool changed = PrepareChannel(*this, normals, count, kShaderChannelNormal, "normals", [&] {
        ResizeVertices(count, GetChannelMask() | ChannelBit(kShaderChannelNormal), ChannelBit(kShaderChannelNormal),
                       kDefaultChannelFormats);
        CopyIntoChannel(m_SharedData->m_VertexData, kShaderChannelNormal, normals,
                        kDefaultChannelFormats[kShaderChannelNormal], count);
    });
    if (changed)
    {
        m_StateFlags |= kMeshVerticesDirty;
        NotifyUsers(kOnDidModifyMesh);
    }
}

// Takes the same path as SetNormals, with four components per vertex.
void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    const bool changed = PrepareChannel(*this, tangents, count, kShaderChannelTangent, "tangents", [&] {
        ResizeVertices(count, GetChannelMask() | ChannelBit(kShaderChannelTangent), ChannelBit(kShaderChannelTangent),
                       kDefaultChannelFormats);
        CopyIntoChannel(m_SharedData->m_VertexData, kShaderChannelTangent, tangents,
                        kDefaultChannelFormats[kShaderChannelTangent], count);
    });
    if (changed)
    {
        m_StateFlags |= kMeshVerticesDirty;
        NotifyUsers(kOnDidModifyMesh);
    }
}

// The values are packed floats, dimension of them per vertex, and count is in vertices: 100
// vertices of dimension 2 need 200 floats. An index outside 0 to 3 or a dimension outside 1 to 4
// is ignored without a report.
void Mesh::SetUV(int uvIndex, const float* values, int dimension, uint32_t count)
{
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    const int channel = kShaderChannelTexCoord0 + uvIndex;
    const ChannelFormat format{kVertexFormatFloat, uint8_t(dimension)};
    const bool changed = PrepareChannel(*this, values, count, channel, uvIndex == 1 ? "uv2" : "uv", [&] {
        ChannelFormat formats[kShaderChannelCount];
        std::copy_n(kDefaultChannelFormats, kShaderChannelCount, formats);
        // Only this channel departs from the default formats, so it is stored with as many
        // components as the caller supplied.
        formats[channel] = format;
        ResizeVertices(count, GetChannelMask() | ChannelBit(channel), ChannelBit(channel), formats);
        CopyIntoChannel(m_SharedData->m_VertexData, channel, values, format, count);
    });
    if (changed)
        SetChannelsDirty(ChannelBit(channel), false);
}

void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    const bool changed = PrepareChannel(*this, colors, count, kShaderChannelColor, "colors", [&] {
        ResizeVertices(count, GetChannelMask() | ChannelBit(kShaderChannelColor), ChannelBit(kShaderChannelColor),
                       kDefaultChannelFormats);
        CopyIntoChannel(m_SharedData->m_VertexData, kShaderChannelColor, colors,
                        kDefaultChannelFormats[kShaderChannelColor], count);
    });
    if (!changed)
        return;
    // The colours were copied as given, in stored order.
    m_StateFlags &= ~kMeshColorsInDeviceOrder;
    // Runs after the flag is cleared, so that the conversion starts from stored order. A removed
    // channel has nothing to convert.
    if (colors != nullptr && count != 0)
        ConvertColorsToDeviceOrder(true);
    m_StateFlags |= kMeshVerticesDirty;
    NotifyUsers(kOnDidModifyMesh);
}

namespace
{
// One value per vertex of the channel, converted to its default format.
template<class T>
void GetChannel(const VertexData& data, int channel, dynamic_array<T>& values)
{
    // The list gets one entry per vertex even when the channel is missing; only the copy is
    // skipped then.
    values.resize(data.GetVertexCount());
    if (data.GetChannelPointer(channel) != nullptr)
        CopyOutOfChannel(data, channel, values.data(), kDefaultChannelFormats[channel], data.GetVertexCount());
}
} // namespace

void Mesh::GetVertices(dynamic_array<Vector3f>& positions) const
{
    GetChannel(GetVertexData(), kShaderChannelVertex, positions);
}

void Mesh::GetNormals(dynamic_array<Vector3f>& normals) const
{
    GetChannel(GetVertexData(), kShaderChannelNormal, normals);
}

void Mesh::GetTangents(dynamic_array<Vector4f>& tangents) const
{
    GetChannel(GetVertexData(), kShaderChannelTangent, tangents);
}

void Mesh::GetColors32(dynamic_array<ColorRGBA32>& colors) const
{
    colors.resize(GetVertexCount());
    // Device order and stored order hold the same bytes, so an 8-bit channel copies as it is.
    if (GetVertexData().GetChannelPointer(kShaderChannelColor) != nullptr)
        CopyOutOfChannel(GetVertexData(), kShaderChannelColor, colors.data(),
                         kDefaultChannelFormats[kShaderChannelColor], GetVertexCount());
}

// Differs from GetColors32 in the format of the view: asking for four floats makes the channel
// copy convert the stored colours.
void Mesh::GetColors(dynamic_array<ColorRGBAf>& colors) const
{
    colors.resize(GetVertexCount());
    if (GetVertexData().GetChannelPointer(kShaderChannelColor) != nullptr)
        CopyOutOfChannel(GetVertexData(), kShaderChannelColor, colors.data(), {kVertexFormatFloat, 4},
                         GetVertexCount());
}

// Gives packed floats, so 10 vertices with dimension 3 give 30 values. A bad index or dimension
// leaves the list empty.
void Mesh::GetUV(int uvIndex, dynamic_array<float>& values, int dimension) const
{
    values.clear();
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    const int channel = kShaderChannelTexCoord0 + uvIndex;
    values.resize(size_t(GetVertexCount()) * dimension);
    if (GetVertexData().GetChannelPointer(channel) != nullptr)
        CopyOutOfChannel(GetVertexData(), channel, values.data(), {kVertexFormatFloat, uint8_t(dimension)},
                         GetVertexCount());
}

// Replaces the indices and topology of one existing sub-mesh. The checks run before the index
// buffer is touched, so a refused call leaves indices and sub-meshes as they were. count is in
// indices, not triangles.
bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t subMeshIndex, GfxPrimitiveType topology,
                      bool source16Bit)
{
    UnshareData();
    if (indices == nullptr && count > 0)
    {
        ReportForMesh("failed setting triangles. triangles is NULL");
        return false;
    }
    if (subMeshIndex >= GetSubMeshCount())
    {
        ReportForMesh("Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ReportForMesh("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    // Both widths are read as 32 bits, so the range check sees the full value. Narrowed first, an
    // index of 65536 would become 0 and pass.
    auto indexAt = [&](uint32_t i) -> uint32_t {
        return source16Bit ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        if (indexAt(i) >= GetVertexCount())
        {
            char message[160];
            snprintf(message, sizeof(message),
                     "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %u, "
                     "VertexCount: %u",
                     count, GetVertexCount());
            ReportForMesh(message);
            return false;
        }
    }

    // The submesh's range grows or shrinks at its end; later submeshes move with their data.
    dynamic_array<SubMesh>& subMeshes = m_SharedData->m_SubMeshes;
    dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    SubMesh& subMesh = subMeshes[subMeshIndex];
    // Both ends are clamped to the buffer, so a range that reaches past a short buffer cannot make
    // the copies below run over its end.
    const size_t start = std::min<size_t>(subMesh.firstByte, buffer.size());
    const size_t oldEnd = std::min<size_t>(start + size_t(subMesh.indexCount) * 2, buffer.size());
    const size_t newBytes = size_t(count) * 2;
    dynamic_array<uint8_t> rebuilt(kMemVertexData);
    // With sub-meshes of 6 and 3 indices the buffer has 18 bytes. Giving the first one 9 indices
    // makes start 0, oldEnd 12 and newBytes 18, so the result has 0 + 18 + 6 = 24 bytes.
    rebuilt.resize(start + newBytes + (buffer.size() - oldEnd));
    std::copy_n(buffer.begin(), start, rebuilt.begin());
    std::copy(buffer.begin() + oldEnd, buffer.end(), rebuilt.begin() + start + newBytes);
    buffer = std::move(rebuilt);
    subMesh.firstByte = uint32_t(start);
    subMesh.indexCount = count;
    subMesh.topology = topology;
    // Each start follows from the sub-mesh before it, so the ranges lie back to back in list
    // order. In the example above the second one moves from byte 12 to byte 18.
    for (size_t i = subMeshIndex + 1; i < subMeshes.size(); ++i)
        subMeshes[i].firstByte = subMeshes[i - 1].firstByte + 2 * subMeshes[i - 1].indexCount;

    // Taken only now, because the move above replaced the storage.
    uint16_t* destination = reinterpret_cast<uint16_t*>(buffer.data() + start);
    for (uint32_t i = 0; i < count; ++i)
        destination[i] = uint16_t(indexAt(i));

    // The vertex range and bounds of a sub-mesh follow from its indices, so they are refreshed
    // once the new ones are in place.
    RecalculateSubMeshVertexRange(subMeshIndex);
    RecalculateSubMeshBounds(subMeshIndex);
    NotifyUsers(kOnDidModifyMeshBounds);
    SetChannelsDirty(0, true);
    return true;
}

// Widens the stored 16-bit indices to 32 bits. The list is cleared first, so it comes back empty
// when the sub-mesh does not exist or has no index data.
void Mesh::GetIndices(uint32_t subMeshIndex, dynamic_array<uint32_t>& indices) const
{
    indices.clear();
    if (subMeshIndex >= GetSubMeshCount())
    {
        ReportForMesh("Failed getting indices. Submesh index is out of bounds.");
        return;
    }
    const SubMesh& subMesh = GetSubMesh(subMeshIndex);
    const uint16_t* source = GetSubMeshIndexPointer(subMeshIndex);
    if (source == nullptr)
        return;
    // A range reaching past a short buffer gives only the indices it holds.
    const size_t available = (m_SharedData->m_IndexBuffer.size() - subMesh.firstByte) / 2;
    indices.assign(source, source + std::min<size_t>(subMesh.indexCount, available));
}

// Shrinking also drops the index data of the removed sub-meshes. Growing adds empty ones that
// start at the end of the buffer, ready for SetIndices.
void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareData();
    dynamic_array<SubMesh>& subMeshes = m_SharedData->m_SubMeshes;
    dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    if (count == 0)
    {
        buffer.clear();
        subMeshes.clear();
    }
    else if (count < subMeshes.size())
    {
        // Cuts where the first removed sub-mesh starts, which relies on the ranges lying in list
        // order. Going from three sub-meshes of 6 indices to one, subMeshes[1] starts at byte 12
        // and 12 bytes remain.
        buffer.resize(std::min<size_t>(subMeshes[count].firstByte, buffer.size()));
        subMeshes.resize(count);
    }
    else if (count > subMeshes.size())
    {
        SubMesh appended;
        appended.firstByte = uint32_t(buffer.size());
        subMeshes.resize(count, appended);
        if (recalculateBounds)
            RecalculateBounds();
    }
}

// Leaves a mesh with one empty sub-mesh and no vertices, indices, shapes or skin. keepVertexLayout
// decides whether the channels and their formats outlast the vertices.
void Mesh::Clear(bool keepVertexLayout)
{
    UnshareData();
    // Read before the vertex data goes, because the dirty call at the end has to name the channels
    // that were there.
    const ChannelMask hadChannels = GetChannelMask();
    m_SharedData->m_SubMeshes.clear();
    m_SharedData->m_SubMeshes.push_back(SubMesh());
    m_Shapes.Clear();
    m_SharedData->m_IndexBuffer.clear();
    if (GetVertexCount() != 0)
    {
        if (keepVertexLayout)
        {
            ChannelFormat formats[kShaderChannelCount];
            GetVertexData().GetChannelFormats(formats);
            ResizeVertices(0, hadChannels, 0, formats);
        }
        else
        {
            VertexData empty;
            // Swapping with a fresh VertexData drops the vertices and their layout together.
            m_SharedData->m_VertexData.Swap(empty);
            m_StateFlags |= kMeshVerticesDirty;
        }
    }
    m_SharedData->m_Skin = dynamic_array<BoneInfluence>(GetMemoryLabel());
    m_StateFlags &= ~kMeshColorsInDeviceOrder;
    ResetSkinCaches();
    SetChannelsDirty(hadChannels, true);
}

// Makes this mesh a transformed copy of source. source may be this mesh itself: the copies are
// then skipped and the vertices are transformed where they are.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareData();
    const ChannelMask channels = source.GetChannelMask();
    const uint32_t count = source.GetVertexCount();
    ChannelMask streamMasks[kMaxVertexStreams];
    ChannelFormat formats[kShaderChannelCount];
    // The layout is read into locals before the resize, which would change it under a source that
    // is this mesh.
    source.GetVertexData().GetStreamMasks(streamMasks);
    source.GetVertexData().GetChannelFormats(formats);
    VertexData& data = m_SharedData->m_VertexData;
    data.Resize(count, channels, ~channels & kAllChannelsMask, streamMasks, formats);
    // Everything is copied as it is; positions, normals and tangents are then transformed in place.
    if (&source != this && source.GetVertexData().GetData() != nullptr && data.GetData() != nullptr)
        CopyVertexDataChannels(count, channels, source.GetVertexData(), data);

    Matrix3x3f rotation(matrix);
    Matrix3x3f normalMatrix = rotation;
    // Normals need the inverse transpose to stay perpendicular to the surface under uneven scale.
    // With a scale of (2, 1, 1) the normal direction (1, 1, 0) becomes (0.5, 1, 0) before it is
    // normalized.
    normalMatrix.InvertTranspose();
    StrideIterator<Vector3f> position = GetVertexBegin();
    StrideIterator<Vector3f> normal = GetNormalBegin();
    StrideIterator<Vector4f> tangent = GetTangentBegin();
    for (uint32_t v = 0; v < count; ++v)
    {
        // Only positions take the translation; normals and tangents are directions. An iterator
        // without a pointer has nothing to transform.
        if (position.pointer != nullptr)
            position[v] = RotateDirection(rotation, position[v]) + matrix.GetPosition();
        if (normal.pointer != nullptr)
            normal[v] = Normalized(RotateDirection(normalMatrix, normal[v]));
        if (tangent.pointer != nullptr)
        {
            Vector4f& t = tangent[v];
            // A tangent runs along the surface, so it uses the matrix itself rather than the
            // inverse transpose; w is not part of the direction and is kept.
            const Vector3f xyz = Normalized(RotateDirection(rotation, Vector3f(t.x, t.y, t.z)));
            t = Vector4f(xyz.x, xyz.y, xyz.z, t.w);
        }
    }
    if (source.m_SharedData != m_SharedData)
    {
        m_SharedData->m_IndexBuffer = source.m_SharedData->m_IndexBuffer;
        m_SharedData->m_SubMeshes = source.m_SharedData->m_SubMeshes;
        m_SharedData->m_Skin = source.m_SharedData->m_Skin;
    }
    // The colour bytes came over as they are, so the flag that tells their order has to come from
    // source too.
    m_StateFlags = (m_StateFlags & ~kMeshColorsInDeviceOrder) | (source.m_StateFlags & kMeshColorsInDeviceOrder);
    m_LocalAABB = source.m_LocalAABB;
    SetChannelsDirty(channels, true);
    ResetSkinCaches();
}
