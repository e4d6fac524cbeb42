/*
 * Turns orientation numbers into rotations and rotations back into orientation numbers, and uses
 * both to turn a view. Orientations 1 to 4 map to transforms through InterfaceRotation, and
 * OrientationAfterTransform goes the other way by reading the angle out of a transform. The
 * functions hold no state of their own.
 */
#include "Classes/UI/OrientationSupport.h"

#include "Classes/HostInterface.h"
#include "Classes/HostState.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostViews.h"

#include <cmath>
#include <cstdio>

void HostAttemptRotationToDeviceOrientation()
{
    GetSharedApplication().AttemptRotationToDeviceOrientation();
}

int NormalizeOrientation(int orientation)
{
    // The unsigned cast catches negatives in the same test: -1 becomes 4294967295, which is above
    // 4, so the result is 1. 0 passes through, so callers that need a real orientation must handle
    // it.
    return unsigned(orientation) <= 4 ? orientation : 1;
}

HostAffineTransform OrientationRotation(int orientation)
{
    return InterfaceRotation(orientation);
}

HostAffineTransform RotationBetweenOrientations(int from, int to)
{
    // Undoes `from`, then applies `to`. From 3 to 4 undoes a quarter turn and adds a quarter turn
    // back, a half turn in all; equal orientations give the identity.
    return OrientationRotation(from).Inverted().Concat(OrientationRotation(to));
}

int OrientationAfterTransform(int orientation, const HostAffineTransform& transform)
{
    const float radians = std::atan2(float(transform.b), float(transform.a));
    // Rounding to whole degrees absorbs float error, so the exact comparisons below hold. An
    // all-zero transform has the angle 0 and so keeps the orientation.
    const int degrees = int(std::lround(float(double(radians) * 57.29577951308232)));
    if (degrees == 0)
        return orientation;
    HostAssert(degrees == 90 || degrees == -90 || degrees == 180 || degrees == -180,
               "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
    if (orientation < 1 || orientation > 4)
    {
        std::printf("rotation unhandled: %d\n", degrees);
        return orientation;
    }
    // Each row is indexed by orientation - 1. Repeated quarter turns run 1, 3, 2, 4 and back to 1;
    // the second row is the inverse of the first, and a half turn swaps 1 with 2 and 3 with 4.
    static constexpr int kQuarterTurn[] = {3, 4, 2, 1};
    static constexpr int kQuarterTurnBack[] = {4, 3, 1, 2};
    static constexpr int kHalfTurn[] = {2, 1, 4, 3};
    const int* row = degrees == 90 ? kQuarterTurn : degrees == -90 ? kQuarterTurnBack : kHalfTurn;
    return row[orientation - 1];
}

void ApplyOrientationToView(const HostViewController& controller, HostView& view, int orientation)
{
    const int current = ClampOrientation(controller.GetInterfaceOrientation());
    // From system 8.0 the turn is relative to the controller's current orientation; before that it
    // is the absolute rotation.
    const HostAffineTransform target = GetHostState().systemAtLeast8_0
                                           ? RotationBetweenOrientations(current, orientation)
                                           : OrientationRotation(orientation);
    // Must be worked out before SetTransform, as it is the step from the view's old transform to
    // the new one. For a quarter turn a and d are 0 and b and c are 1 and -1, so bounds of 320 by
    // 480 become 480 by 320; fabs drops the signs that turns bring in.
    const HostAffineTransform change = view.GetTransform().Inverted().Concat(target);
    const HostRect bounds = view.GetBounds();
    view.SetTransform(target);
    view.SetBounds({0.0, 0.0, std::fabs(bounds.width * change.a + bounds.height * change.c),
                    std::fabs(bounds.width * change.b + bounds.height * change.d)});
}
