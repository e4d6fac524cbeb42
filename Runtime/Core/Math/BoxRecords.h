#pragma once

#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3.h"

// A box as its callers store it: seven floats, the first one theirs, then the
// box's minimum and maximum corners.
struct BoxRecord
{
    float m_UserValue;
    Vector3f m_Min;
    Vector3f m_Max;
};
static_assert(sizeof(BoxRecord) == 7 * sizeof(float));

struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;
};

// The box enclosing all records; no records give the inverted box
// (+inf min, -inf max) that any later box extends.
MinMaxAABB ComputeBoundsOfBoxes(const BoxRecord* records, int count);

// True when the box lies wholly on the negative side of at least one plane.
bool IsBoxOutsideAnyPlane(const BoxRecord& box, const Plane* planes, int count);
