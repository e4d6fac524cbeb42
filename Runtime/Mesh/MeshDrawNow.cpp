#include "Runtime/Mesh/MeshDrawNow.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Mesh/Mesh.h"

#include <algorithm>

void DrawMeshSubMeshNow(const VertexChannelBindings& channels, Mesh& mesh, int subMeshIndex, Mesh* extraStreams)
{
    MeshDrawBuffers buffers;
    if (mesh.FillDrawBuffers(buffers, channels.channelMask, extraStreams))
        DrawPreparedSubMesh(buffers, mesh, channels, subMeshIndex);
}

void DrawPreparedSubMesh(const MeshDrawBuffers& buffers, const Mesh& mesh, const VertexChannelBindings& channels,
                         int subMeshIndex)
{
    const uint32_t count = mesh.GetSubMeshCount();
    // A mesh without sub-meshes has no range to draw: reading "sub-mesh 0"
    // of it would read past its sub-mesh list.
    if (count == 0)
        return;
    const uint32_t index = std::min(uint32_t(std::max(subMeshIndex, 0)), count - 1);
    // With a tessellation stage bound strips are drawn as their triangle copy;
    // without one quads are.
    GfxDevice& device = GetGfxDevice();
    const bool tessellating = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    const SubMesh subMesh = mesh.GetSubMeshForDrawing(index, tessellating);
    if (subMesh.indexCount == 0)
        return;
    DrawBuffersRange range;
    range.topology = subMesh.topology;
    range.firstIndexByte = subMesh.firstByte;
    range.indexCount = subMesh.indexCount;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.vertexDeclaration,
                       channels);
}
