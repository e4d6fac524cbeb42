#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

class Camera;
class RectTransform;
class Transform;

namespace UI
{
class Canvas;
}

// Questions about a UI rectangle on the screen: whether a screen point falls
// inside it, and where a point or a rectangle lands when snapped to the pixel
// grid of its canvas.
namespace RectTransformUtility
{
// Without a camera the rectangle's world corners are taken as screen
// positions, and a point on an edge counts as inside; with one, the camera's
// ray through the point is tested against the rectangle's two triangles.
bool RectangleContainsScreenPoint(RectTransform& rect, const Vector2f& screenPoint, const Camera* camera);
// Both leave their input unsnapped without element or canvas, for a
// world-space canvas, a zero scale factor or a canvas without a rect transform.
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, const UI::Canvas* canvas);
// (0, 0, 0, 0) without a rect.
Rectf PixelAdjustRect(RectTransform* rect, const UI::Canvas* canvas);
// How far the element's ancestors below `stop` sit from the pixel grid at
// the scale, in the element's units; z is 0.
Vector3f ParentRoundingOffset(const Transform& element, const Transform* stop, float scale);
} // namespace RectTransformUtility
