#pragma once

#include "Runtime/Mesh/MeshDrawNow.h"

#include <cstdint>

class Matrix4x4f;
class Mesh;
struct VertexChannelBindings;

// Drawing a mesh at once on the graphics device, outside the renderers and
// batching: the caller has bound a material pass, these functions only feed
// the mesh's buffers to the device's draw call. Main thread only.

// With the world matrix and transform type set meanwhile, and the view matrix
// of the render manager's current camera when there is one: every sub-mesh
// for index -1, else the given one. The device's view and world matrices are the
// caller's again afterwards.
void DrawMeshNowWithTransformType(const VertexChannelBindings& channels, Mesh& mesh, const Matrix4x4f& world,
                                  int subMeshIndex, uint32_t transformType);
// DrawMeshNowWithTransformType with transform type 1.
void DrawMeshNow(const VertexChannelBindings& channels, Mesh& mesh, const Matrix4x4f& world, int subMeshIndex);
// Sub-mesh 0 with DrawMeshSubMeshNow, as every device of this engine draws it:
// the buffers follow the bound program's channels. vertexChannelMask names
// the channels a device copying the mesh into its dynamic vertex buffer would
// take; no device of this engine does.
void DrawMeshFirstSubMesh(const VertexChannelBindings& channels, Mesh& mesh, uint32_t vertexChannelMask);
