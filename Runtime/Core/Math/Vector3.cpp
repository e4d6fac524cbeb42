/*
 * Normalizes by way of the largest component: tiny components become zero, the dominant axis is
 * picked, the other two are divided by its magnitude, and the reciprocal length of that scaled
 * vector gives both the result and the inverse length.
 */
#include "Runtime/Core/Math/Vector3.h"

namespace
{
constexpr float kNormalizeEpsilon = 0.00001f;

float ZeroIfTiny(float value)
{
    return std::fabs(value) <= kNormalizeEpsilon ? 0.0f : value;
}

int DominantAxis(const Vector3f& magnitudes)
{
    if (magnitudes.y > magnitudes.x)
        return magnitudes.z > magnitudes.y ? 2 : 1;
    return magnitudes.z > magnitudes.x ? 2 : 0;
}
} // namespace

Vector3f NormalizeRobust(const Vector3f& v, float& invLength)
{
    const Vector3f cleaned(ZeroIfTiny(v.x), ZeroIfTiny(v.y), ZeroIfTiny(v.z));
    const Vector3f magnitudes(std::fabs(cleaned.x), std::fabs(cleaned.y), std::fabs(cleaned.z));
    const int dominant = DominantAxis(magnitudes);
    const float m = magnitudes[dominant];
    // The negated test also sends a NaN magnitude to the fallback.
    if (!(m > 0.0f))
    {
        invLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    // Dividing by the dominant magnitude first keeps the squares in range.
    const int other1 = (dominant + 1) % 3;
    const int other2 = (dominant + 2) % 3;
    const float a = cleaned[other1] / m;
    const float b = cleaned[other2] / m;
    const double da = a;
    const double db = b;
    const float s = static_cast<float>(1.0 / std::sqrt(da * da + db * db + 1.0));

    Vector3f result;
    result[dominant] = cleaned[dominant] < 0.0f ? -s : s;
    result[other1] = a * s;
    result[other2] = b * s;
    // For (0, 3, 4), m is 4 and s is 0.8, so invLength becomes 0.2.
    invLength = s / m;
    return result;
}
