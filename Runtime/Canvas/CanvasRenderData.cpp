/*
 * Does the box arithmetic of canvas nodes and keeps handles, nodes and render data linked. Attach
 * appends a node and refers to it by index, so the array may grow; Detach leaves the node and an
 * empty handle slot behind, so the other indices stay valid until Clear empties both arrays.
 * Detach and Clear wait for the batch jobs before they release meshes those jobs read.
 */
#include "Runtime/Canvas/CanvasRenderData.h"

#include "Runtime/Canvas/CanvasBatching.h"

#include <algorithm>
#include <cmath>

namespace
{
// Geometry this close to z = 0 counts as lying in the canvas plane.
constexpr float kFlatTolerance = 0.001f;
} // namespace

void EncapsulateBounds(MinMaxAABB& bounds, const MinMaxAABB& other)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        bounds.m_Min[axis] = std::min(bounds.m_Min[axis], other.m_Min[axis]);
        bounds.m_Max[axis] = std::max(bounds.m_Max[axis], other.m_Max[axis]);
    }
}

Vector3f TransformCanvasPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

MinMaxAABB TransformBoundsByCorners(const MinMaxAABB& bounds, const Matrix4x4f& matrix)
{
    MinMaxAABB result = EmptyCanvasBounds();
    for (int corner = 0; corner < 8; ++corner)
    {
        // Bit 0 of the corner number picks x, bit 1 y and bit 2 z: corner 5 is maximum x, minimum
        // y, maximum z.
        const Vector3f point((corner & 1) ? bounds.m_Max.x : bounds.m_Min.x,
                             (corner & 2) ? bounds.m_Max.y : bounds.m_Min.y,
                             (corner & 4) ? bounds.m_Max.z : bounds.m_Min.z);
        const Vector3f moved = TransformCanvasPoint(matrix, point);
        EncapsulateBounds(result, MinMaxAABB{moved, moved});
    }
    return result;
}

CanvasRenderNode::CanvasRenderNode() : localBounds(EmptyCanvasBounds()), canvasBounds(EmptyCanvasBounds())
{
    matrix.SetIdentity();
}

void CanvasRenderNode::UpdateCanvasBounds()
{
    canvasBounds = TransformBoundsByCorners(localBounds, matrix);
    const MinMaxAABB& b = canvasBounds;
    // Negated maxima turn the overlap test into the same comparison in all four lanes: x 1..10 and
    // y 2..5 give (1, 2, -10, -5) and (10, 5, -1, -2).
    overlapMin = Vector4f(b.m_Min.x, b.m_Min.y, -b.m_Max.x, -b.m_Max.y);
    overlapMax = Vector4f(b.m_Max.x, b.m_Max.y, -b.m_Min.x, -b.m_Min.y);
    flat = std::fabs(b.m_Min.z) <= kFlatTolerance && std::fabs(b.m_Max.z) <= kFlatTolerance;
}

void CanvasRenderNode::ReleaseMeshData()
{
    if (meshData == nullptr)
        return;
    meshData->Release(kMemVertexData);
    meshData = nullptr;
}

CanvasRenderNode& CanvasNodeHandle::GetNode() const
{
    return renderData->nodes[size_t(nodeIndex)];
}

void CanvasNodeHandle::Attach(CanvasRenderData& data)
{
    renderData = &data;
    // Both indices are the sizes before the append, so they name the two entries added next.
    nodeIndex = int32_t(data.nodes.size());
    slotIndex = int32_t(data.handles.size());
    data.nodes.emplace_back();
    data.handles.push_back(this);
    data.flags |= kCanvasRebuildAll;
}

void CanvasNodeHandle::Detach()
{
    if (!IsAttached())
        return;
    CanvasRenderData& data = *renderData;
    data.WaitForJobs();
    GetNode().ReleaseMeshData();
    data.handles[size_t(slotIndex)] = nullptr;
    // Clears renderData too, which is why the flags below are set through the reference taken
    // earlier.
    Reset();
    data.flags |= kCanvasRebuildAll;
}

void CanvasRenderData::WaitForJobs()
{
    if (jobs != nullptr)
        jobs->WaitForJobs();
}

void CanvasRenderData::Clear()
{
    WaitForJobs();
    for (CanvasNodeHandle* handle : handles)
    {
        // Skips the slots emptied by Detach and handles that have since been bound to other render
        // data.
        if (handle != nullptr && handle->renderData == this)
            handle->Reset();
    }
    handles.clear();
    for (CanvasRenderNode& node : nodes)
        node.ReleaseMeshData();
    nodes.clear();
    vertexTotal = 0;
    indexTotal = 0;
}
