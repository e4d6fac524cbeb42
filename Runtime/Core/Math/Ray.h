#pragma once

#include "Runtime/Core/Math/Vector3.h"

// A half-line: where it starts and the way it runs (unit length where the
// caller normalised it).
struct Ray
{
    Vector3f origin;
    Vector3f direction;
};
