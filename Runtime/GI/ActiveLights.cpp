#include "Runtime/GI/ActiveLights.h"

#include <atomic>
#include <cmath>

namespace
{
// Identifiers of stand-in lights count down from -1, apart from every
// object's instance ID and from 0 (no light).
std::atomic<int32_t> gNextLightID{-1};
} // namespace

Light::Light() : instanceID(gNextLightID.fetch_sub(1)) {}

void Light::SetPositionAndRotation(const Vector3f& newPosition, const Quaternionf& newRotation)
{
    position = newPosition;
    rotation = newRotation;
    worldToLocal.SetTRInverse(position, rotation);
}

Vector3f Light::GetForward() const
{
    Matrix4x4f matrix;
    QuaternionToMatrix(rotation, matrix);
    return matrix.GetAxisZ();
}

float Light::GetCotanHalfSpotAngle() const
{
    return 1.0f / std::tan(spotAngle * float(M_PI) / 360.0f);
}

float Light::GetLuminance() const
{
    return intensity * (0.3f * color.r + 0.59f * color.g + 0.11f * color.b);
}

int Light::GetShadowResolution(int qualityResolution) const
{
    return shadowResolution == -1 ? qualityResolution : shadowResolution;
}

dynamic_array<Light*>& GetLightList()
{
    static dynamic_array<Light*> lights(kMemRenderer);
    return lights;
}
