/*
 * Answers hit tests and pixel snapping for UI rectangles. A hit test turns the rectangle into four
 * world corners and checks them either as a flat quad in screen positions or as two triangles
 * against a camera ray. Snapping first gathers a grid from the element and its canvas, then
 * carries points into canvas space, rounds them there and carries them back. When no grid can be
 * made, the input is handed back unchanged.
 */
#include "Runtime/Canvas/RectTransformUtility.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Transform/RectTransform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace RectTransformUtility
{
namespace
{
typedef std::array<Vector3f, 4> Corners;

// Bottom-left, top-left, top-right, bottom-right, in world space.
Corners WorldCorners(RectTransform& rect)
{
    const Rectf r = rect.GetRect();
    return {rect.TransformPoint(Vector3f(r.x, r.y, 0.0f)), rect.TransformPoint(Vector3f(r.x, r.y + r.height, 0.0f)),
            rect.TransformPoint(Vector3f(r.x + r.width, r.y + r.height, 0.0f)),
            rect.TransformPoint(Vector3f(r.x + r.width, r.y, 0.0f))};
}

// Projects p on the segment's line, clamps the parameter to the ends and measures to the point
// found. For p (5, 3) and a segment from (0, 0) to (10, 0), t is 50 / 100 = 0.5 and the distance
// is 3.
float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    float t = 0.0f;
    // An edge of zero length keeps t at 0, so the distance is taken to a and nothing is divided by
    // zero.
    if (lengthSquared > 0.0f)
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0f, 1.0f);
    const float ex = p.x - (a.x + t * dx);
    const float ey = p.y - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// Even-odd crossing test over the quad's edges; a point the test leaves out
// is still inside when it lies exactly on an edge.
bool QuadContainsPoint(const Corners& corners, const Vector2f& p)
{
    bool inside = false;
    float nearest = std::numeric_limits<float>::infinity();
    for (int i = 1; i <= 4; ++i)
    {
        const Vector2f a(corners[size_t(i % 4)].x, corners[size_t(i % 4)].y);
        const Vector2f b(corners[size_t(i - 1)].x, corners[size_t(i - 1)].y);
        // An edge counts when p.y is less than exactly one of its end heights. A horizontal edge
        // therefore drops out before the division by b.y - a.y. In a square from 0 to 10, the
        // point (5, 5) passes left of the right edge alone: one flip, inside.
        if ((p.y < a.y) != (p.y < b.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
        nearest = std::min(nearest, DistanceToSegment(p, a, b));
    }
    return inside || nearest == 0.0f;
}

// M applied to the point with perspective division; 0 for a degenerate w.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    // The divisor is tested before use, so a point on the projection's vanishing plane gives zeros
    // instead of infinities.
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f result;
    for (int row = 0; row < 3; ++row)
        result[row] = (m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3)) / w;
    return result;
}

// What snapping an element's points needs: the element-to-canvas matrix and
// its inverse, the canvas scale and rectangle origin, and the parents' offset.
struct PixelGrid
{
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    float scale;
    Vector2f origin;
    Vector3f offset;

    // With identity matrices, no offset, scale 2 and origin.x -50, x = 3.3 becomes floor(6.6 + 50
    // + 0.5) = 57, then (-50 + 57) / 2 = 3.5. The depth q.z passes through unrounded.
    Vector2f Snap(const Vector2f& point) const
    {
        const Vector3f q = ProjectPoint(toCanvas, Vector3f(point.x + offset.x, point.y + offset.y, offset.z));
        const Vector3f snapped((origin.x + std::floor(scale * q.x - origin.x + 0.5f)) / scale,
                               (origin.y + std::floor(scale * q.y - origin.y + 0.5f)) / scale, q.z);
        const Vector3f back = ProjectPoint(fromCanvas, snapped);
        return Vector2f(back.x, back.y);
    }
};

// False when the element's points stay as they are.
bool MakePixelGrid(Transform* element, const UI::Canvas* canvas, PixelGrid& grid)
{
    if (element == nullptr || canvas == nullptr || canvas->GetRenderMode() == UI::Canvas::kWorldSpace)
        return false;
    grid.scale = canvas->GetScaleFactor();
    RectTransform* canvasRect = canvas->GetRectTransform();
    // Snap and ParentRoundingOffset both divide by the scale, so zero has to be refused before
    // either runs.
    if (grid.scale == 0.0f || canvasRect == nullptr)
        return false;
    // The element's points go to world space first and from there into the canvas's space, hence
    // this operand order.
    MultiplyMatrices4x4(canvasRect->GetWorldToLocalMatrix(), element->GetLocalToWorldMatrix(), grid.toCanvas);
    Matrix4x4f::Invert(grid.toCanvas, grid.fromCanvas);
    const Rectf& canvasArea = canvasRect->GetRect();
    grid.origin = Vector2f(canvasArea.x, canvasArea.y);
    grid.offset = ParentRoundingOffset(*element, canvasRect, grid.scale);
    return true;
}
} // namespace

bool RectangleContainsScreenPoint(RectTransform& rect, const Vector2f& screenPoint, const Camera* camera)
{
    const Corners corners = WorldCorners(rect);
    if (camera == nullptr)
        return QuadContainsPoint(corners, screenPoint);
    Ray ray;
    camera->ScreenPointToRay(screenPoint.x, screenPoint.y, ray.origin, ray.direction);
    float t = 0.0f;
    // The quad is split along the diagonal from corner 0 to corner 2, so together the two
    // triangles cover it.
    return RayHitsTriangle(ray, corners[0], corners[1], corners[2], t) ||
           RayHitsTriangle(ray, corners[0], corners[2], corners[3], t);
}

Vector3f ParentRoundingOffset(const Transform& element, const Transform* stop, float scale)
{
    Vector3f offset(0.0f, 0.0f, 0.0f);
    for (const Transform* parent = element.GetParent(); parent != nullptr && parent != stop;
         parent = parent->GetParent())
    {
        const float dx = parent->GetLocalPosition().x * scale;
        const float dy = parent->GetLocalPosition().y * scale;
        // Adding 0.4999 sends an exact half down: 2.5 goes to 2, an offset of -0.5, while 3.7 goes
        // to 4, an offset of 0.3.
        offset.x += std::floor(dx + 0.4999f) - dx;
        offset.y += std::floor(dy + 0.4999f) - dy;
    }
    return Vector3f(offset.x / scale, offset.y / scale, 0.0f);
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, const UI::Canvas* canvas)
{
    PixelGrid grid;
    if (!MakePixelGrid(element, canvas, grid))
        return point;
    return grid.Snap(point);
}

Rectf PixelAdjustRect(RectTransform* rect, const UI::Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const Rectf r = rect->GetRect();
    PixelGrid grid;
    if (!MakePixelGrid(rect, canvas, grid))
        return r;
    // Edge midpoints are snapped, and one coordinate of each is used. With identity matrices,
    // scale 1 and origin 0, x 0.4 and width 10.3 put the sides at 0 and 11, so the width becomes
    // 11.
    const Vector2f left = grid.Snap(Vector2f(r.x, r.y + r.height / 2.0f));
    const Vector2f bottom = grid.Snap(Vector2f(r.x + r.width / 2.0f, r.y));
    const Vector2f right = grid.Snap(Vector2f(r.x + r.width, r.y + r.height / 2.0f));
    const Vector2f top = grid.Snap(Vector2f(r.x + r.width / 2.0f, r.y + r.height));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
} // namespace RectTransformUtility
