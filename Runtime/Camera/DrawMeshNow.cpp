#include "Runtime/Camera/DrawMeshNow.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshDrawNow.h"

#include <algorithm>

void DrawMeshNowWithTransformType(const VertexChannelBindings& channels, Mesh& mesh, const Matrix4x4f& world,
                                  int subMeshIndex, uint32_t transformType)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    // Drawn from the point of view of the camera being rendered, if any.
    if (const CameraRenderManager* manager = GetCameraRenderManager())
    {
        if (const Camera* camera = manager->GetCurrentCamera())
            device.SetViewMatrix(camera->GetViewTransform());
    }
    device.SetWorldMatrixAndType(world, transformType);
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
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void DrawMeshNow(const VertexChannelBindings& channels, Mesh& mesh, const Matrix4x4f& world, int subMeshIndex)
{
    DrawMeshNowWithTransformType(channels, mesh, world, subMeshIndex, 1);
}

// Every device of this engine draws from the mesh's own buffers for the
// channels the bound program reads; only a device that copies the vertices
// into its dynamic buffer would take the mask's channels, and none does.
void DrawMeshFirstSubMesh(const VertexChannelBindings& channels, Mesh& mesh, uint32_t /*vertexChannelMask*/)
{
    DrawMeshSubMeshNow(channels, mesh, 0);
}
