#pragma once

// The value records that the core API passes to its natives by address, in
// the layouts the natives read.

namespace OrvexEngine
{
struct Vector2
{
    float x, y;
};
struct Vector3
{
    float x, y, z;
};
struct Quaternion
{
    float x, y, z, w;
};
struct Rect
{
    float x, y, width, height;
};
struct Matrix4x4
{
    float m[16];
};
} // namespace OrvexEngine
