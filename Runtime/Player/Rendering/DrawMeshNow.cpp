/*
 * Issues mesh draws directly on the graphics device. The functions that take a world matrix set
 * the device's matrices, draw and put the old ones back; the others draw with whatever matrices
 * the device holds. Either way the mesh first fills its draw buffers for the channels in the mask,
 * and DrawPreparedSubMesh then makes one device call per sub-mesh. When the buffers cannot be
 * filled, nothing is drawn.
 */
#include "Runtime/Player/Rendering/DrawMeshNow.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Core/Math/Matrix4x4.h"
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
    if (count == 0)
        return;
    // Out-of-range indices are clamped, not refused: with three sub-meshes, -2 draws sub-mesh 0
    // and 7 draws sub-mesh 2. The empty mesh has to leave earlier, because count - 1 would wrap
    // around in unsigned arithmetic.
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

void DrawMeshNowWithTransformType(const VertexChannelBindings& channels, Mesh& mesh, const Matrix4x4f& world,
                                  int subMeshIndex, uint32_t transformType)
{
    GfxDevice& device = GetGfxDevice();
    // Held as copies, so the setters below cannot change them before they are put back.
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    // Drawn from the point of view of the camera being rendered, if any.
    if (const CameraRenderManager* manager = GetCameraRenderManager())
    {
        if (const Camera* camera = manager->GetCurrentCamera())
            device.SetViewMatrix(camera->GetViewTransform());
    }
    device.SetWorldMatrixAndType(world, transformType);
    // Only -1 means every sub-mesh; another negative index reaches the clamp in
    // DrawPreparedSubMesh and draws sub-mesh 0.
    if (subMeshIndex == -1)
    {
        // The buffers are the same for every sub-mesh: prepared once.
        MeshDrawBuffers buffers;
        if (mesh.FillDrawBuffers(buffers, channels.channelMask))
        {
            for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
                DrawPreparedSubMesh(buffers, mesh, channels, int(i));
        }
    }
    else
    {
        DrawMeshSubMeshNow(channels, mesh, subMeshIndex);
    }
    // Both branches end here, even when no buffers could be filled, so an early return added above
    // would leave this draw's matrices on the device.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void DrawMeshNow(const VertexChannelBindings& channels, Mesh& mesh, const Matrix4x4f& world, int subMeshIndex)
{
    DrawMeshNowWithTransformType(channels, mesh, world, subMeshIndex, 1);
}

void DrawMeshFirstSubMesh(const VertexChannelBindings& channels, Mesh& mesh)
{
    DrawMeshSubMeshNow(channels, mesh, 0);
}
