/*
 * Moves a mesh's shared CPU data into device vertex and index buffers and fills the records that
 * draw calls take. UploadBuffers runs the vertex and index halves as the dirty bits in
 * m_StateFlags ask, and FillDrawBuffers calls it late, when a draw meets a mesh that is still
 * dirty. Strips and quads get an extra triangle list behind the mesh's own indices; its place is
 * kept in the sub-mesh, so that GetSubMeshForDrawing can switch to it.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshVertexFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
// The device's dynamic flag of a buffer upload.
uint32_t UploadFlags(uint8_t stateFlags)
{
    return (stateFlags & kMeshDynamic) ? 1 : 0;
}

bool NeedsTriangleListCopy(const SubMesh& subMesh)
{
    return subMesh.topology == kPrimitiveTriangleStrip || subMesh.topology == kPrimitiveQuads;
}
} // namespace

// Appends behind the existing indices, so the firstByte of each sub-mesh stays valid.
void Mesh::BuildTriangleListCopies(dynamic_array<SubMesh>& subMeshes, dynamic_array<uint16_t>& indices)
{
    for (SubMesh& subMesh : subMeshes)
    {
        const size_t first = subMesh.firstByte / 2;
        // Only the part of the range the indices hold takes part.
        const size_t count = first < indices.size() ? std::min<size_t>(subMesh.indexCount, indices.size() - first) : 0;
        const size_t start = indices.size();
        if (subMesh.topology == kPrimitiveTriangleStrip && count > 2)
        {
            for (size_t l = 0; l + 2 < count; ++l)
            {
                // The values are copied out first, since push_back may move the storage they are
                // read from.
                const uint16_t a = indices[first + l];
                const uint16_t b = indices[first + l + 1];
                const uint16_t d = indices[first + l + 2];
                // A triangle with a repeated index has no area and is left out; l still advances,
                // so the parity below keeps matching the strip position.
                if (a == b || a == d || b == d)
                    continue;
                // Every second strip triangle winds the other way, so odd ones swap their first
                // two indices: the strip 0 1 2 3 gives 0 1 2 and 2 1 3.
                const uint16_t triangle[3] = {l % 2 == 0 ? a : b, l % 2 == 0 ? b : a, d};
                for (uint16_t index : triangle)
                    indices.push_back(index);
            }
        }
        else if (subMesh.topology == kPrimitiveQuads && count > 3)
        {
            // Indices left over from an incomplete quad are ignored: a count of 10 gives two
            // quads.
            for (size_t q = first; q + 3 < first + count; q += 4)
            {
                const uint16_t quad[4] = {indices[q], indices[q + 1], indices[q + 2], indices[q + 3]};
                // Splits along the diagonal from corner 0 to corner 2 and keeps the winding: quad
                // 0 1 2 3 gives 0 1 2 and 0 2 3.
                for (uint16_t index : {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]})
                    indices.push_back(index);
            }
        }
        else
            continue;
        // With one strip of 4 indices in a buffer of 4, start is 4, so the copy begins at byte 8
        // and holds 6 indices.
        subMesh.triangleFirstByte = uint32_t(start * 2);
        subMesh.triangleIndexCount = uint32_t(indices.size() - start);
    }
}

void Mesh::UploadBuffers()
{
    SharedMeshData* data = AcquireSharedData();
    if (m_StateFlags & kMeshVerticesDirty)
        UploadVertices(*data);
    if (m_StateFlags & kMeshIndicesDirty)
        UploadIndices(*data);
    GetGfxDevice().ReleaseSharedMeshData(data);
    m_StateFlags &= ~(kMeshVerticesDirty | kMeshIndicesDirty);
    FreeSkinBuffers();
}

// A stream is uploaded when it has channels, vertices and CPU data. It is deleted when the mesh is
// empty, or when the data is there but the stream has no channels left. Otherwise it stays as it
// is.
void Mesh::UploadVertices(const SharedMeshData& data)
{
    GfxDevice& device = GetGfxDevice();
    const VertexData& vertices = data.m_VertexData;
    const uint32_t count = vertices.GetVertexCount();
    FreeSkinBuffers();
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const VertexStreamInfo& stream = vertices.GetStream(s);
        GpuVertexStream& gpu = m_GPUVertexStreams[s];
        // A mesh whose CPU copy was dropped keeps the buffers it uploaded.
        if (stream.channelMask != 0 && count > 0 && vertices.GetData() != nullptr)
        {
            if (gpu.buffer == nullptr)
                gpu.buffer = device.CreateVertexBuffer();
            if (gpu.buffer == nullptr)
                continue;
            // The streams lie in one block, each at its own offset: 1000 vertices with a stride of
            // 32 send 32000 bytes from there.
            device.UpdateVertexBuffer(gpu.buffer, kGfxBufferStatic, size_t(count) * stream.stride,
                                      vertices.GetData() + stream.offset, UploadFlags(m_StateFlags));
            device.SetVertexBufferLabel(gpu.buffer, GetName());
            gpu.stride = stream.stride;
        }
        else if (vertices.GetData() != nullptr || count == 0)
        {
            if (gpu.buffer != nullptr)
                device.DeleteVertexBuffer(gpu.buffer);
            gpu = GpuVertexStream();
        }
    }
    m_VertexFormat = GetMeshVertexFormatManager().GetVertexFormat(vertices.GetLayout());
}

// Takes the data as non-const because BuildTriangleListCopies writes the triangle ranges into its
// sub-meshes.
void Mesh::UploadIndices(SharedMeshData& data)
{
    GfxDevice& device = GetGfxDevice();
    const dynamic_array<uint8_t>& buffer = data.m_IndexBuffer;
    const size_t indexCount = buffer.size() / 2;
    if (indexCount < 1)
    {
        if (m_GPUIndexBuffer != nullptr)
            device.DeleteIndexBuffer(m_GPUIndexBuffer);
        m_GPUIndexBuffer = nullptr;
        return;
    }
    if (m_GPUIndexBuffer == nullptr)
        m_GPUIndexBuffer = device.CreateIndexBuffer();
    if (m_GPUIndexBuffer == nullptr)
        return;
    dynamic_array<SubMesh>& subMeshes = data.m_SubMeshes;
    if (std::any_of(subMeshes.begin(), subMeshes.end(), NeedsTriangleListCopy))
    {
        // The triangle lists go into a temporary copy, so m_IndexBuffer keeps its size and the
        // triangle ranges refer to the device buffer, past the end of the CPU one.
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        indices.resize(indexCount);
        std::memcpy(indices.data(), buffer.data(), indexCount * 2);
        BuildTriangleListCopies(subMeshes, indices);
        device.UpdateIndexBuffer(m_GPUIndexBuffer, kGfxBufferStatic, indices.size() * 2, indices.data(),
                                 UploadFlags(m_StateFlags));
    }
    else
        device.UpdateIndexBuffer(m_GPUIndexBuffer, kGfxBufferStatic, indexCount * 2, buffer.data(),
                                 UploadFlags(m_StateFlags));
    device.SetIndexBufferLabel(m_GPUIndexBuffer, GetName());
}

// Handles are reset after deletion, so a second call finds nothing to delete and the next upload
// creates new buffers.
void Mesh::DeleteGPUBuffers()
{
    GfxDevice& device = GetGfxDevice();
    if (m_GPUIndexBuffer != nullptr)
        device.DeleteIndexBuffer(m_GPUIndexBuffer);
    m_GPUIndexBuffer = nullptr;
    for (GpuVertexStream& stream : m_GPUVertexStreams)
    {
        if (stream.buffer != nullptr)
            device.DeleteVertexBuffer(stream.buffer);
        stream = GpuVertexStream();
    }
}

// Returns a changed copy; the stored sub-mesh keeps its topology. With convertStrips quads pass
// through as they are, without it strips do.
SubMesh Mesh::GetSubMeshForDrawing(uint32_t index, bool convertStrips) const
{
    SubMesh subMesh = GetSubMesh(index);
    const GfxPrimitiveType converted = convertStrips ? kPrimitiveTriangleStrip : kPrimitiveQuads;
    if (subMesh.topology == converted)
    {
        subMesh.topology = kPrimitiveTriangles;
        subMesh.firstByte = subMesh.triangleFirstByte;
        subMesh.indexCount = subMesh.triangleIndexCount;
    }
    return subMesh;
}

// With append, the streams go behind those already in the record, whose index buffer and
// declaration stay. A mesh without a vertex format or vertices clears the record, even one being
// appended to.
bool Mesh::FillDrawBuffers(MeshDrawBuffers& buffers, ChannelMask wanted, Mesh* second, bool append)
{
    if ((m_IsReadable || m_KeepVertices) && (m_StateFlags & (kMeshVerticesDirty | kMeshIndicesDirty)))
        UploadBuffers();
    if (m_VertexFormat == nullptr || GetVertexCount() == 0)
    {
        buffers = MeshDrawBuffers();
        return false;
    }
    if (!append)
    {
        buffers.indexBuffer = m_GPUIndexBuffer;
        buffers.streamCount = 0;
    }
    // The record holds two meshes' streams; what does not fit is left out.
    auto appendStreams = [&buffers](const GpuVertexStream* streams) {
        int added = 0;
        // Stops at the first stream without a buffer, so streams behind a gap are not added.
        for (int s = 0; s < kMaxVertexStreams && streams[s].buffer != nullptr; ++s)
        {
            if (buffers.streamCount >= 2 * kMaxVertexStreams)
                break;
            buffers.streams[buffers.streamCount++] = {streams[s].buffer, uint32_t(streams[s].stride)};
            ++added;
        }
        return added;
    };
    appendStreams(m_GPUVertexStreams);
    ChannelMask available = GetChannelMask();
    MeshVertexFormat* secondFormat = nullptr;
    // The second mesh's channels and format count only if at least one of its streams went into
    // the record.
    if (second != nullptr && appendStreams(second->m_GPUVertexStreams) != 0)
    {
        available |= second->GetChannelMask();
        secondFormat = second->m_VertexFormat;
    }
    if (!append)
    {
        buffers.streamCount =
            AddDefaultVertexStreams(buffers.streams, buffers.streamCount, GetVertexCount(), wanted, available);
        buffers.vertexDeclaration = m_VertexFormat->GetVertexDeclaration(wanted, secondFormat);
    }
    return buffers.indexBuffer != nullptr || buffers.streamCount != 0;
}
