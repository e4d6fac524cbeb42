#pragma once

// The value records that the core API passes to its natives by address, in
// the layouts the natives read.

namespace OrvexEngine
{
struct Vector3
{
    float x, y, z;
};
struct Quaternion
{
    float x, y, z, w;
};
struct Matrix4x4
{
    float m[16];
};
} // namespace OrvexEngine
