/*
 * Converts rotations between Euler angles, quaternions and matrices, builds them from a viewing
 * direction and interpolates between them. The 3x3 matrix is the meeting point: Euler extraction
 * and look rotations pass through it, and the 4x4 form is filled from it. QuaternionToMatrix3x3
 * and the spherical branch of Slerp rely on unit input, while MatrixToQuaternion and the linear
 * branch of Slerp normalise their result. The functions share no state.
 */
#include "Runtime/Core/Math/Quaternion.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cmath>

namespace
{
constexpr float kHalfPI = 1.5707964f;
constexpr float kThreeHalvesPI = 4.712389f;
constexpr float kTwoPI = 6.2831855f;
constexpr float kAngleEpsilon = 0.0001f;
// The sine of about 87.4 degrees. Nearer to 90 degrees, cos(x) shrinks both atan2 arguments in the
// regular branch of MatrixToEuler towards zero.
constexpr float kGimbalLimit = 0.999f;
constexpr float kLookRotationEpsilon = 0.00001f;
constexpr float kOrthonormalEpsilon = 0.000001f;
constexpr float kSlerpLinearThreshold = 0.95f;

// Brings an angle into [0, 2pi), leaving tiny negative angles alone.
float MakeAnglePositive(float angle)
{
    // One added turn is enough because asin and atan2 return nothing below -pi: -pi/2 becomes
    // 4.712, while -0.00005 stays as it is.
    if (angle < -kAngleEpsilon)
        return angle + kTwoPI;
    if (angle > kTwoPI - kAngleEpsilon)
        return angle - kTwoPI;
    return angle;
}

// Each component divided by the length (not multiplied by its reciprocal,
// which rounds differently).
Quaternionf Normalize(const Quaternionf& q)
{
    const float length = std::sqrt(Dot(q, q));
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}
} // namespace

Quaternionf EulerToQuaternion(const Vector3f& euler)
{
    Vector3f s;
    Vector3f c;
    for (int i = 0; i < 3; ++i)
    {
        const float half = euler[i] * 0.5f;
        s[i] = std::sin(half);
        c[i] = std::cos(half);
    }
    const Quaternionf qX(s.x, 0.0f, 0.0f, c.x);
    const Quaternionf qY(0.0f, s.y, 0.0f, c.y);
    const Quaternionf qZ(0.0f, 0.0f, s.z, c.z);
    return (qY * qX) * qZ;
}

Vector3f QuaternionToEuler(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    Vector3f euler;
    MatrixToEuler(m, euler);
    return euler;
}

bool MatrixToEuler(const Matrix3x3f& m, Vector3f& euler)
{
    // For this rotation order the element is -sin(x). The four elements read by atan2 below are
    // the sine or cosine of y or z times cos(x), a positive factor that cancels.
    const float s = m.Get(1, 2);
    if (s < kGimbalLimit && s > -kGimbalLimit)
    {
        euler.x = MakeAnglePositive(std::asin(-s));
        euler.y = MakeAnglePositive(std::atan2(m.Get(0, 2), m.Get(2, 2)));
        euler.z = MakeAnglePositive(std::atan2(m.Get(1, 0), m.Get(1, 1)));
        return true;
    }
    if (s <= -kGimbalLimit)
    {
        euler.x = kHalfPI;
        // At x = +90 degrees these two elements are sin(y - z) and cos(y - z), so only the
        // difference can be recovered; at -90 degrees it is the sum y + z.
        euler.y = MakeAnglePositive(std::atan2(m.Get(0, 1), m.Get(0, 0)));
    }
    else
    {
        euler.x = kThreeHalvesPI;
        euler.y = MakeAnglePositive(std::atan2(-m.Get(0, 1), m.Get(0, 0)));
    }
    euler.z = 0.0f;
    return false;
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& m)
{
    const float x2 = q.x * 2.0f;
    const float y2 = q.y * 2.0f;
    const float z2 = q.z * 2.0f;
    m.Get(0, 0) = 1.0f - (y2 * q.y + z2 * q.z);
    m.Get(1, 0) = x2 * q.y + 2.0f * q.w * q.z;
    m.Get(2, 0) = x2 * q.z - 2.0f * q.w * q.y;
    m.Get(0, 1) = x2 * q.y - 2.0f * q.w * q.z;
    m.Get(1, 1) = 1.0f - (x2 * q.x + z2 * q.z);
    m.Get(2, 1) = y2 * q.z + 2.0f * q.w * q.x;
    m.Get(0, 2) = x2 * q.z + 2.0f * q.w * q.y;
    m.Get(1, 2) = y2 * q.z - 2.0f * q.w * q.x;
    m.Get(2, 2) = 1.0f - (x2 * q.x + y2 * q.y);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out)
{
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(q, rotation);
    out = rotation;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        // For a rotation matrix the trace is 4w^2 - 1, so r is 2w and f is 1 / (4w), which turns a
        // difference such as 4wx into x. The identity has trace 3, giving r = 2 and w = 1.
        const float r = std::sqrt(trace + 1.0f);
        q.w = 0.5f * r;
        const float f = 0.5f / r;
        q.x = f * (m.Get(2, 1) - m.Get(1, 2));
        q.y = f * (m.Get(0, 2) - m.Get(2, 0));
        q.z = f * (m.Get(1, 0) - m.Get(0, 1));
    }
    else
    {
        // Build from the largest diagonal element so that the square root
        // stays well away from zero.
        static constexpr int kNext[3] = {1, 2, 0};
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // j and k must follow i cyclically, or the difference used for w changes sign. A half turn
        // about y has the diagonal (-1, 1, -1), so i = 1, r = 2 and q = (0, 1, 0, 0).
        const int j = kNext[i];
        const int k = kNext[j];
        const float r = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = 0.5f * r;
        const float f = 0.5f / r;
        q.w = f * (m.Get(k, j) - m.Get(j, k));
        q[j] = f * (m.Get(j, i) + m.Get(i, j));
        q[k] = f * (m.Get(k, i) + m.Get(i, k));
    }
    q = Normalize(q);
}

bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    const float forwardLength = Magnitude(forward);
    if (forwardLength < kLookRotationEpsilon)
    {
        out.SetIdentity();
        return false;
    }
    const Vector3f z = forward / forwardLength;
    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    // up need not have unit length: this length is |up| times the sine of its angle to forward, so
    // the limit scales with up.
    if (xLength < kLookRotationEpsilon)
    {
        out.SetIdentity();
        return false;
    }
    x = x / xLength;
    const Vector3f y = Cross(z, x);
    // x and z are unit vectors here, so y has unit length only if they are perpendicular. This
    // exit leaves out unwritten, unlike the two above.
    if (std::fabs(SqrMagnitude(y) - 1.0f) > kOrthonormalEpsilon)
        return false;

    out.SetColumn(0, x);
    out.SetColumn(1, y);
    out.SetColumn(2, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    MatrixToQuaternion(m, out);
    return true;
}

Quaternionf Slerp(const Quaternionf& q1, const Quaternionf& q2, float t)
{
    float c = Dot(q1, q2);
    Quaternionf target = q2;
    if (c < 0.0f)
    {
        // q2 and -q2 are the same rotation; flipping the sign makes the path the shorter one and
        // keeps c within the range of acos used below.
        c = -c;
        target = -q2;
    }
    if (c < kSlerpLinearThreshold)
    {
        const float angle = std::acos(c);
        const float sinAngle = std::sin(angle);
        return (q1 * std::sin((1.0f - t) * angle) + target * std::sin(t * angle)) * (1.0f / sinAngle);
    }
    // Nearly parallel: sin(angle) is too small to divide by.
    return Normalize(q1 + (target - q1) * t);
}
