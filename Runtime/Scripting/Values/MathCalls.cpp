// Natives of the quaternion, matrix and box members that script code does not
// compute itself. Value types arrive by address in the engine's own layouts.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Scripting/Values/ValueCallGroups.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The script ray: origin, then direction.
struct ScriptRay
{
    // The order matters: the script's ray is read in place through a reference to this struct.
    Vector3f origin;
    Vector3f direction;
};

// The conjugate equals the inverse only for a quaternion of unit length; there is no division by
// the squared length here.
Quaternionf Quaternion_Inverse(const Quaternionf& q)
{
    return Conjugate(q);
}

// Each component is divided by the length: multiplying by its reciprocal
// rounds differently and moves the angles by a unit in the last place.
Vector3f Quaternion_ToEulerRad(const Quaternionf& q)
{
    const float length = std::sqrt(Dot(q, q));
    // Keeps the division below away from zero: an all-zero quaternion has length 0 and gets the
    // angles of a default-constructed quaternion instead.
    if (length < 1e-5f)
        return QuaternionToEuler(Quaternionf());
    // Scales to unit length first, so (0, 0, 0, 2) with length 2 is converted as (0, 0, 0, 1).
    return QuaternionToEuler(Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length));
}

Quaternionf Quaternion_FromEulerRad(const Vector3f& euler)
{
    return EulerToQuaternion(euler);
}

// Drops the success flag that Invert returns; a script that has to know whether the inversion
// worked uses Matrix_Invert.
Matrix4x4f Matrix_Inverse(const Matrix4x4f& m)
{
    Matrix4x4f result;
    Matrix4x4f::Invert(m, result);
    return result;
}

Matrix4x4f Matrix_Transpose(const Matrix4x4f& m)
{
    Matrix4x4f result;
    TransposeMatrix4x4(m, result);
    return result;
}

// Writes the inverse through the caller's reference and returns the success flag, unlike
// Matrix_Inverse.
bool Matrix_Invert(const Matrix4x4f& m, Matrix4x4f& result)
{
    return Matrix4x4f::Invert(m, result);
}

// Compares with a tolerance of 1e-5, so small rounding errors from earlier products need not make
// the answer false.
bool Matrix_IsIdentity(const Matrix4x4f& m)
{
    return m.IsIdentity(1e-5f);
}

Matrix4x4f Matrix_TRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    Matrix4x4f result;
    result.SetTRS(position, rotation, scale);
    return result;
}

Matrix4x4f Matrix_Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetOrtho(left, right, bottom, top, zNear, zFar);
    return result;
}

Matrix4x4f Matrix_Perspective(float fov, float aspect, float zNear, float zFar)
{
    Matrix4x4f result;
    result.SetPerspective(fov, aspect, zNear, zFar);
    return result;
}

// Faces count as inside: with centre 0 and extent 1 on an axis, both -1 and 1 pass. The comparison
// is written positively and then negated, so a NaN coordinate gives false.
bool Bounds_Contains(const AABB& box, const Vector3f& point)
{
    for (int i = 0; i < 3; ++i)
        if (!(box.m_Center[i] - box.m_Extent[i] <= point[i] && point[i] <= box.m_Center[i] + box.m_Extent[i]))
            return false;
    return true;
}

// Sums the squared overshoot past the nearer face on each axis; an axis where the point lies
// within the box adds nothing. For centre 0, extent 1 and point (3, -2, 0) the sum is 4 + 1 + 0 =
// 5. No square root is taken.
float Bounds_SqrDistance(const AABB& box, const Vector3f& point)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = point[i] - box.m_Center[i];
        if (d < -box.m_Extent[i])
            sum += (d + box.m_Extent[i]) * (d + box.m_Extent[i]);
        else if (d > box.m_Extent[i])
            sum += (d - box.m_Extent[i]) * (d - box.m_Extent[i]);
    }
    return sum;
}

// The slab test; the distance is the entry, negative when the origin is inside.
bool Bounds_IntersectRay(const ScriptRay& ray, const AABB& box, float& distance)
{
    // The interval of ray parameters inside the slabs seen so far. It starts unbounded and each
    // axis can only narrow it.
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i)
    {
        const float d = box.m_Center[i] - ray.origin[i];
        // A zero component gives an infinite inverse. With the origin strictly between that axis's
        // faces, t1 and t2 become infinities of opposite sign, which leave the interval as it was.
        const float inverse = 1.0f / ray.direction[i];
        float t1 = inverse * (d + box.m_Extent[i]);
        float t2 = inverse * (d - box.m_Extent[i]);
        // Orders the pair so that t1 is the entry and t2 the exit, whichever way the ray points.
        // For centre 0, extent 1, origin x -5 and direction x 1, d is 5 and the pair 6, 4 becomes
        // 4, 6.
        if (!(t1 < t2))
            std::swap(t1, t2);
        if (t2 < tFar)
            tFar = t2;
        if (t1 > tNear)
            tNear = t1;
        // An exit before the entry means the slabs share no stretch of the ray; a negative exit
        // means the box lies wholly behind the origin. On this path distance is left unwritten.
        if (tFar < tNear || tFar < 0.0f)
            return false;
    }
    // Measured in multiples of the direction's length, as the direction is not normalised here: an
    // entry at 4 for direction (1, 0, 0) becomes 2 for (2, 0, 0).
    distance = tNear;
    return true;
}

// Clamps each axis on its own, so a point inside comes back unchanged. For centre 0 and extent 1,
// (3, -2, 0) becomes (1, -1, 0), whose squared distance from the point is the 5 that
// Bounds_SqrDistance gives.
Vector3f Bounds_GetClosestPoint(const AABB& box, const Vector3f& point)
{
    Vector3f result = point;
    for (int i = 0; i < 3; ++i)
    {
        const float low = box.m_Center[i] - box.m_Extent[i];
        const float high = box.m_Center[i] + box.m_Extent[i];
        if (result[i] < low)
            result[i] = low;
        else if (result[i] > high)
            result[i] = high;
    }
    return result;
}
} // namespace

// Each name must stay paired with a native whose parameters and return type fit the script
// declaration, since the cast hides the signature from the compiler.
void RegisterMathCalls()
{
    RegisterInternalCall("OrvexEngine.Quaternion::INTERNAL_CALL_Inverse",
                         reinterpret_cast<const void*>(&Quaternion_Inverse));
    RegisterInternalCall("OrvexEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
                         reinterpret_cast<const void*>(&Quaternion_ToEulerRad));
    RegisterInternalCall("OrvexEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
                         reinterpret_cast<const void*>(&Quaternion_FromEulerRad));
    RegisterInternalCall("OrvexEngine.Matrix4x4::INTERNAL_CALL_Inverse",
                         reinterpret_cast<const void*>(&Matrix_Inverse));
    RegisterInternalCall("OrvexEngine.Matrix4x4::INTERNAL_CALL_Transpose",
                         reinterpret_cast<const void*>(&Matrix_Transpose));
    RegisterInternalCall("OrvexEngine.Matrix4x4::INTERNAL_CALL_Invert", reinterpret_cast<const void*>(&Matrix_Invert));
    RegisterInternalCall("OrvexEngine.Matrix4x4::get_isIdentity", reinterpret_cast<const void*>(&Matrix_IsIdentity));
    RegisterInternalCall("OrvexEngine.Matrix4x4::INTERNAL_CALL_TRS", reinterpret_cast<const void*>(&Matrix_TRS));
    RegisterInternalCall("OrvexEngine.Matrix4x4::Ortho", reinterpret_cast<const void*>(&Matrix_Ortho));
    RegisterInternalCall("OrvexEngine.Matrix4x4::Perspective", reinterpret_cast<const void*>(&Matrix_Perspective));
    RegisterInternalCall("OrvexEngine.Bounds::INTERNAL_CALL_Internal_Contains",
                         reinterpret_cast<const void*>(&Bounds_Contains));
    RegisterInternalCall("OrvexEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance",
                         reinterpret_cast<const void*>(&Bounds_SqrDistance));
    RegisterInternalCall("OrvexEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay",
                         reinterpret_cast<const void*>(&Bounds_IntersectRay));
    RegisterInternalCall("OrvexEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint",
                         reinterpret_cast<const void*>(&Bounds_GetClosestPoint));
}
