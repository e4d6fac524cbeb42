// What the probe camera renders for a probe update, and the probes' textures.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/Graphics/Textures/TextureSize.h"
#include "Runtime/Lights/CubemapConvolution.h"
#include "Runtime/Lights/ReflectionProbeManager.h"

#include <algorithm>

namespace
{
// Engine-made objects: hidden, not saved and kept across scene loads.
constexpr int kProbeObjectHideFlags = 61;

// The quality level's settings with the probe's shadow distance, while the
// probe renders.
class ProbeShadowDistanceScope final : public RenderLoopSettings
{
public:
    // The outer settings are captured before this object replaces them. In the other order m_Outer
    // would refer to this object and each getter would call itself without end.
    explicit ProbeShadowDistanceScope(float distance) : m_Outer(GetRenderLoopSettings()), m_Distance(distance)
    {
        SetRenderLoopSettings(this);
    }
    // Puts back the settings found at construction, so nested scopes must end in reverse order, as
    // locals do.
    ~ProbeShadowDistanceScope() { SetRenderLoopSettings(&m_Outer); }
    ProbeShadowDistanceScope(const ProbeShadowDistanceScope&) = delete;
    ProbeShadowDistanceScope& operator=(const ProbeShadowDistanceScope&) = delete;

    // Everything but the shadow distance is asked of the outer settings at the time of the call,
    // so a change made there while the probe renders is seen here too.
    bool GetEnableDynamicBatching() override { return m_Outer.GetEnableDynamicBatching(); }
    int GetPixelLightCount() override { return m_Outer.GetPixelLightCount(); }
    bool GetSoftVegetation() override { return m_Outer.GetSoftVegetation(); }
    bool GetSoftParticles() override { return m_Outer.GetSoftParticles(); }
    int GetAntiAliasing() override { return m_Outer.GetAntiAliasing(); }
    int GetMobileRenderingPath() override { return m_Outer.GetMobileRenderingPath(); }
    bool GetRealtimeReflectionProbes() override { return m_Outer.GetRealtimeReflectionProbes(); }
    ShadowQualitySettings GetShadowSettings() override
    {
        // The distance is changed in a local copy; the outer settings keep their own.
        ShadowQualitySettings settings = m_Outer.GetShadowSettings();
        settings.distance = m_Distance;
        return settings;
    }

private:
    // A reference, not a copy: the outer settings have to outlive this scope.
    RenderLoopSettings& m_Outer;
    float m_Distance;
};

// Render textures are wanted for as long as a probe renders.
class RenderTexturesRequestedScope
{
public:
    RenderTexturesRequestedScope() { RenderTexture::SetRenderTexturesRequested(true); }
    ~RenderTexturesRequestedScope() { RenderTexture::SetRenderTexturesRequested(false); }
    RenderTexturesRequestedScope(const RenderTexturesRequestedScope&) = delete;
    RenderTexturesRequestedScope& operator=(const RenderTexturesRequestedScope&) = delete;
};

// The colour as 8 bits per channel with alpha 255, back in 0..1.
ColorRGBAf OpaqueBackground(const ColorRGBAf& color)
{
    // Clamping first keeps the product within 0 to 255, so adding 0.5 and cutting to int rounds to
    // the nearest step. A channel of 0.5 gives 127.5 + 0.5 = 128 and comes back as 128 / 255,
    // about 0.502; a channel of 1.7 comes back as 1.
    ColorRGBAf result;
    for (int c = 0; c < 3; ++c)
        result[c] = float(int(std::clamp(color[c], 0.0f, 1.0f) * 255.0f + 0.5f)) / 255.0f;
    result.a = 1.0f;
    return result;
}

// The capture settings a cube and a card share.
void SetUpProbeCamera(Camera& camera, const ReflectionProbe& probe, bool occlusionCulling)
{
    // One camera serves all probes, so each of these values is written for every capture; one left
    // out would carry over from the probe rendered before.
    camera.SetBackgroundColor(OpaqueBackground(probe.backgroundColor));
    camera.SetNear(probe.nearClip);
    camera.SetFar(probe.farClip);
    camera.SetClearFlags(probe.clearFlags);
    camera.SetCullingMask(probe.cullingMask);
    camera.SetOcclusionCulling(occlusionCulling);
}

// Only the sky: nothing of the scene survives culling.
void CullEverything(const RendererSlot*, const AABB*, IndexRun& survivors, void*)
{
    survivors.size = 0;
}

// Neither pointer is checked: the camera must sit on a game object with a transform, as the one
// from GetProbeCamera does.
Transform& TransformOf(Camera& camera)
{
    return *camera.GetGameObjectPtr()->GetTransform();
}
} // namespace

// Makes the camera on first use and again whenever m_ProbeCamera reads as null; otherwise the same
// camera is handed out, with the settings its last render left on it.
Camera& ReflectionProbeManager::GetProbeCamera()
{
    if (Camera* camera = m_ProbeCamera)
        return *camera;
    // The closing nullptr ends the variable list of component names.
    GameObject* gameObject = CreateGameObjectWithHideFlags("Reflection Probes Camera", true, kProbeObjectHideFlags,
                                                           "Transform", "Camera", nullptr);
    Camera* camera = static_cast<Camera*>(gameObject->FindComponentOfClass(Camera::kClassID));
    // Kept disabled because the functions below render it explicitly, one capture at a time.
    camera->SetEnabled(false);
    m_ProbeCamera = camera;
    return *camera;
}

// Renders the faces in faceMask into the target. With a null probe the result is the sky alone,
// seen from the world origin; otherwise it is the scene from the probe's position. The manager
// must exist, since its camera is used unchecked.
void RenderCubeProbe(const ReflectionProbe* probe, RenderTexture& target, uint32_t faceMask, bool occlusionCulling)
{
    RenderTexturesRequestedScope requested;
    // Old contents may go only when all faces are redrawn. With a partial mask the other faces can
    // still hold the results of earlier calls.
    DiscardContentsIfCreated(&target, faceMask == kAllCubeFaces, true);
    Camera& camera = GetReflectionProbeManager()->GetProbeCamera();
    // RenderCardProbe leaves the shared camera orthographic and with the card's aspect, so both
    // are reset for the square cube faces.
    camera.SetOrthographic(false);
    camera.SetAspect(1.0f);
    // Lives until the function returns and so covers the sky path as well as the scene path.
    const ReflectionProbeRenderScope rendering;
    Transform& transform = TransformOf(camera);
    if (probe == nullptr)
    {
        transform.SetPositionAndRotation(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        camera.SetClearFlags(Camera::kClearSkybox);
        camera.RenderCubeFaces(&target, faceMask, &CullEverything, nullptr);
        return;
    }
    // Faces in world axes, from the probe's place.
    transform.SetPositionAndRotation(probe->GetPosition(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    // Has to be a named local: a temporary would end at the semicolon and the faces would render
    // with the outer shadow distance.
    const ProbeShadowDistanceScope shadows(probe->shadowDistance);
    SetUpProbeCamera(camera, *probe, occlusionCulling);
    camera.RenderCubeFaces(&target, faceMask, nullptr, nullptr);
}

// Renders a flat card as one orthographic picture. The view looks along the probe's negative Z
// axis with its negative Y axis as up, and the probe's X and Y scale set the size of the view.
void RenderCardProbe(const ReflectionProbe& probe, RenderTexture& target, bool occlusionCulling)
{
    // Scale is left out of the matrix so that its axes can serve as directions; it is read
    // separately below. Without a transform the card sits at the origin, unrotated and with scale
    // 1.
    const Matrix4x4f placement =
        probe.transform != nullptr ? probe.transform->GetWorldMatrixNoScale() : Matrix4x4f().SetIdentity();
    const Vector3f scale = probe.transform != nullptr ? probe.transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    Camera& camera = GetReflectionProbeManager()->GetProbeCamera();
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    LookRotationToQuaternion(-placement.GetAxisZ(), -placement.GetAxisY(), rotation);
    // Stepping back along Z by the near distance puts the near plane on the probe's own position.
    // With nearClip 0.3 the camera stands 0.3 in front and starts to see exactly at the card.
    TransformOf(camera).SetPositionAndRotation(placement.GetPosition() + placement.GetAxisZ() * probe.nearClip,
                                               rotation);
    const ProbeShadowDistanceScope shadows(probe.shadowDistance);
    SetUpProbeCamera(camera, probe, occlusionCulling);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // The floor of 0.01 keeps the aspect division below from dividing by zero for a flat or
    // negative scale. A scale of 4 by 2 gives size 2 and aspect 4 / 2 = 2.
    const float height = std::max(scale.y, 0.01f);
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(height);
    camera.SetAspect(std::max(scale.x, 0.01f) / height);
    camera.SetTargetBuffers(&target);
    camera.RenderOnRequest(kRenderSetViewport, nullptr, -1);
    // The camera outlives this call, so it must not keep pointing at a texture that belongs to the
    // caller.
    camera.SetTargetBuffers(nullptr);
}

// Returns a new square texture of the probe's resolution. No pointer to it is kept here, so the
// caller has to hold on to it.
RenderTexture* CreateProbeRenderTexture(const ReflectionProbe& probe, bool mipMapped)
{
    RenderTexture* texture = NewTextureFromCode<RenderTexture>(0, kMemTexture);
    texture->SetHideFlags(kProbeObjectHideFlags);
    // The owner's name makes the texture recognisable; a probe without a transform or game object
    // gets the fixed name.
    const GameObject* owner = probe.transform != nullptr ? probe.transform->GetGameObjectPtr() : nullptr;
    texture->SetName(owner != nullptr ? owner->GetName() : "Reflection Probe");
    texture->SetWidth(probe.resolution);
    texture->SetHeight(probe.resolution);
    GfxDevice& device = GetGfxDevice();
    texture->SetColorFormat(probe.hdr ? device.GetDefaultHDRRenderTextureFormat()
                                      : device.GetDefaultRenderTextureFormat());
    texture->SetDepthFormat(0);
    texture->SetDimension(probe.type == kReflectionProbeCard ? kTexDimension2D : kTexDimensionCube);
    // Only non-HDR colours in a linear colour space are stored as sRGB; an HDR texture, or a
    // project in gamma space, gets false.
    texture->SetSRGB(IsLinearColorSpaceActive() && !probe.hdr);
    texture->SetMipMap(mipMapped);
    // Even with mipMapped set, no level is generated automatically from the base level; the chain
    // has to be written explicitly.
    texture->SetGenerateMips(false);
    // Size, formats, dimension and mip flags are all set before this call, because the texture is
    // created from them.
    texture->Create();
    texture->AwakeAfterLoad(4);
    return texture;
}
