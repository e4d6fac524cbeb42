#pragma once

#include "Platform/Host/HostGeometry.h"

class HostView;
class HostViewController;

// 0 to 4 stay; every other value becomes 1 (portrait).
int NormalizeOrientation(int orientation);
// Values above 4 count as 1 (portrait).
constexpr int ClampOrientation(int orientation)
{
    return orientation > 4 ? 1 : orientation;
}
// Portrait the identity, 2 a half turn, 3 a quarter turn, 4 a quarter turn back.
HostAffineTransform OrientationRotation(int orientation);
HostAffineTransform RotationBetweenOrientations(int from, int to);
// The orientation reached by turning `orientation` by the transform's angle
// (a multiple of 90 degrees); an orientation outside 1 to 4 is kept with a
// console line.
int OrientationAfterTransform(int orientation, const HostAffineTransform& transform);
// Turns the view to `orientation` from its controller's, keeping its area.
void ApplyOrientationToView(const HostViewController& controller, HostView& view, int orientation);
