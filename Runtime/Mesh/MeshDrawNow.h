#pragma once

class Mesh;
struct MeshDrawBuffers;
struct VertexChannelBindings;

// Drawing a sub-mesh at once on the graphics device, outside the renderers
// and batching: the caller has bound a material pass. Main thread only.

// Draws one sub-mesh with the channels the bound program reads. The streams
// of extraStreams (a second mesh) follow the mesh's own. Nothing is drawn
// when the mesh has no buffers for those channels.
void DrawMeshSubMeshNow(const VertexChannelBindings& channels, Mesh& mesh, int subMeshIndex,
                        Mesh* extraStreams = nullptr);
// Draws a sub-mesh (clamped to the last one) from buffers already prepared.
void DrawPreparedSubMesh(const MeshDrawBuffers& buffers, const Mesh& mesh, const VertexChannelBindings& channels,
                         int subMeshIndex);
