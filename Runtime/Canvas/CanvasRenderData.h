#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/BoxRecords.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mesh/Mesh.h"

#include <cstdint>
#include <limits>
#include <vector>

// A renderer node draws at most this many sub-meshes, each with the material
// of the same slot.
constexpr int kMaxCanvasNodeDraws = 5;

// Bits of CanvasRenderData::flags.
enum CanvasRenderDataFlags : uint16_t
{
    kCanvasBatchesDirty = 0x2,
    kCanvasNodeListDirty = 0x4,
    kCanvasRebuildAll = kCanvasBatchesDirty | kCanvasNodeListDirty,
};

// Boxes of the canvas: minimum and maximum corners; the empty box has the
// minimum at +inf and the maximum at -inf, so that any box extends it.
inline MinMaxAABB EmptyCanvasBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    return {Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf)};
}
void EncapsulateBounds(MinMaxAABB& bounds, const MinMaxAABB& other);
// The eight corners carried through the matrix and enclosed.
MinMaxAABB TransformBoundsByCorners(const MinMaxAABB& bounds, const Matrix4x4f& matrix);
Vector3f TransformCanvasPoint(const Matrix4x4f& matrix, const Vector3f& point);

// One draw of a canvas renderer (or the placeholder of a nested canvas) in
// its canvas's node array; every field is what the batch jobs read.
struct CanvasRenderNode
{
    CanvasRenderNode();

    int32_t materials[kMaxCanvasNodeDraws] = {};
    SubMesh subMeshes[kMaxCanvasNodeDraws];
    int32_t drawCount = 0;
    int32_t texture = 0;
    // One counted reference while set.
    SharedMeshData* meshData = nullptr;
    int32_t nodeIndex = 0;
    // Element space to root canvas space.
    Matrix4x4f matrix;
    MinMaxAABB localBounds;
    MinMaxAABB canvasBounds;
    // (min x, min y, -max x, -max y) and (max x, max y, -min x, -min y) of
    // the canvas bounds: one item overlaps another when every lane of its
    // max vector is above the other's min vector.
    Vector4f overlapMin;
    Vector4f overlapMax;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float groupAlpha = 1.0f;
    Rectf clipRect;
    uint8_t alphaTexture = 0;
    uint8_t clipEnabled = 0;
    uint8_t nestedCanvas = 0;
    // Both z extremes of the canvas bounds within 0.001 of 0.
    uint8_t flat = 1;
    uint8_t cull = 0;

    // Canvas bounds from the local bounds and the matrix, then the overlap
    // vectors and the flat flag from those.
    void UpdateCanvasBounds();
    // Drops the mesh reference the node holds.
    void ReleaseMeshData();
};

struct CanvasRenderData;
class CanvasBatchData;

// Binds one draw of a renderer to its node in a canvas's render data.
struct CanvasNodeHandle
{
    CanvasRenderData* renderData = nullptr;
    int32_t nodeIndex = -1;
    // Position in the render data's handle list.
    int32_t slotIndex = -1;
    // Draw order across the sorting canvas and its nested canvases.
    int32_t absoluteDepth = -1;

    bool IsAttached() const { return renderData != nullptr; }
    CanvasRenderNode& GetNode() const;
    // Appends a new node and this handle to the render data.
    void Attach(CanvasRenderData& data);
    // Releases the node's mesh and leaves the node in the array until the
    // next node-list rebuild; waits for the jobs reading the nodes first.
    void Detach();
    void Reset() { *this = CanvasNodeHandle(); }
};

// What a canvas keeps of its renderers: their nodes, the handles pointing at
// them and the totals of their geometry.
struct CanvasRenderData
{
    CanvasRenderData() { rootWorldToLocal.SetIdentity(); }
    ~CanvasRenderData() { Clear(); }
    CanvasRenderData(const CanvasRenderData&) = delete;
    CanvasRenderData& operator=(const CanvasRenderData&) = delete;

    // Waits for the jobs reading the nodes, resets every handle still
    // pointing here, releases every node's mesh and empties both arrays and
    // the totals.
    void Clear();
    void WaitForJobs();

    // World to local space of the root canvas.
    Matrix4x4f rootWorldToLocal;
    std::vector<CanvasNodeHandle*> handles;
    dynamic_array<CanvasRenderNode> nodes{kMemRenderer};
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    uint16_t flags = 0;
    // The batch data whose jobs read the nodes; null for none.
    CanvasBatchData* jobs = nullptr;
};
