/*
 * Turns a camera's settings into the inputs of one culling and runs it into the record that the
 * later render draws from. Cull builds the frame's own request, and CullWithRequest carries out
 * that request or another caller's: it lets scripts run, fills planes and layer distances, gathers
 * renderer lists, selects levels of detail, prepares shadows and then culls. These steps share
 * results.sceneCullingParameters, and later ones use what earlier ones stored, so their order has
 * to stay.
 */
#include "Runtime/Camera/Camera.h"

#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/Culling/CullingJobs.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Culling/LODSelection.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/CameraScriptHooks.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Shaders/Assets/Shader.h"

#include <algorithm>

namespace
{
constexpr float kMinAxisLength = 1e-5f;

bool IsCameraActiveAndEnabled(const Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && camera.GetEnabled();
}

// The camera's selection of every LOD manager into the record.
void SelectLevelsOfDetail(const Camera& camera, CameraCullRecord& results)
{
    dynamic_array<LODSelectionManager*> managers(kMemTempAlloc);
    CollectLODSelectionManagers(&camera, managers, 0);
    const TimeManager* time = GetTimeManagerPtr();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    results.lodData.clear();
    results.lodData.resize(managers.size());
    for (size_t i = 0; i < managers.size(); ++i)
    {
        if (managers[i] == nullptr)
            continue;
        // The selection is given the record's culling parameters, so they must be filled first. A
        // null manager is skipped but keeps its slot, so index i still belongs to manager i.
        results.lodData[i] = managers[i]->SelectForCamera(results.sceneCullingParameters, &camera, deltaTime);
        managers[i]->DropIdleCameras();
    }
    // Taken after the resize, which may move the array. The pointer is good only while the record
    // lives and lodData keeps its size.
    results.sceneCullingParameters.lodData = results.lodData.data();
}
} // namespace

float Camera::GetShadowDistance() const
{
    // A quality distance of 150 with a far clip of 100 gives 100.
    return std::min(GetRenderLoopSettings().GetShadowSettings().distance, m_FarClip);
}

void Camera::Cull(CameraCullRecord& results)
{
    CameraCullRequest request;
    request.camera = this;
    request.flags = CameraCullRequest::kCullShadowCasters |
                    (m_OcclusionCulling ? uint32_t(CameraCullRequest::kUseOcclusionCulling) : 0u);
    CullWithRequest(request, results);
}

void Camera::CullWithRequest(const CameraCullRequest& request, CameraCullRecord& results)
{
    if (m_IsCulling)
    {
        ReportMessage("Recursive culling with the same camera is not possible.", 0, __FILE__, __LINE__, kLogModeError,
                      GetInstanceID());
        return;
    }
    if (!CanRender())
        return;

    // Scripts may change or disable the camera here.
    MessageData data;
    SendMessage(kOnPreCull, data);
    if (CameraScriptEvents* events = GetCameraScriptEvents())
        events->Fire(kCameraFireOnPreCull, *this);
    // Asked after the callbacks, so a camera they disabled is skipped. This return, like those
    // above, leaves results.culled as it was.
    if (!IsCameraActiveAndEnabled(*this) && (request.flags & CameraCullRequest::kCullWhenDisabled) == 0)
        return;

    // Raised only after the last early return, so no exit can leave the camera marked as culling.
    m_IsCulling = true;
    // No occlusion data is ever loaded, so the occlusion request finds none to use.
    const int renderPath = GetEffectiveRenderingPath();
    SceneCullInputs& parameters = results.sceneCullingParameters;
    // Filled after the callbacks, so matrices and settings changed by scripts take part in this
    // culling.
    FillCullingParameters(parameters);
    parameters.cullLights = (request.flags & CameraCullRequest::kCullShadowCasters) != 0;
    parameters.isForwardPath = renderPath == kRenderPathForward;
    parameters.renderPath = renderPath;
    parameters.cullingOption = m_CullingOption;
    parameters.customCullCallback = request.customCullCallback;
    parameters.customCullUserData = request.customCullUserData;

    CullSphereGroupsForCamera(*this, parameters);
    Renderer::UpdatePendingRenderers(false);
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RefreshQueuedBounds();
    FillCullingSceneInputs(results);
    SelectLevelsOfDetail(*this, results);

    // A shader in the request wins over the camera's own, and each brings its own tag. With
    // neither, the tag is -1.
    if (request.replacementShader != nullptr)
    {
        results.replacementShader = request.replacementShader;
        results.replacementTag = request.replacementTag;
    }
    else
    {
        results.replacementShader = GetReplacementShader();
        results.replacementTag = results.replacementShader != nullptr ? m_ReplacementTag : -1;
    }

    if (parameters.cullLights)
        PrepareShadowCulling(*this, results);

    RunCameraCulling(parameters, this, results);
    results.culled = true;
    m_IsCulling = false;
}

void Camera::FillCullingParameters(SceneCullInputs& parameters) const
{
    parameters.worldToClip = GetViewProjectionTransform();
    parameters.position = GetPosition();
    Plane planes[kFrustumPlaneCount];
    float layerBase = 0.0f;
    ComputeCullingPlanes(planes, m_FarClip, layerBase);
    // This sets layerCullMode to none, so it has to come before the mode is chosen below.
    FillCommonCullingParameters(parameters, planes);

    // Spherical distances are copied raw, so a 0 stays 0 here, while the planar branch replaces it
    // with the far clip.
    if (m_LayerCullSpherical)
    {
        std::copy(m_LayerCullDistances, m_LayerCullDistances + 32, parameters.layerCullDistances);
        parameters.layerCullMode = kLayerCullSpherical;
        return;
    }
    for (int layer = 0; layer < 32; ++layer)
    {
        const float distance = m_LayerCullDistances[layer] != 0.0f ? m_LayerCullDistances[layer] : m_FarClip;
        // Stored as a plane distance, not as a depth. With a base of 10, a layer distance of 30
        // gives 40 and an unset one with a far clip of 100 gives 110, which is the far plane
        // itself.
        parameters.layerCullDistances[layer] = layerBase + distance;
    }
    parameters.layerCullMode = kLayerCullPlanar;
}

void Camera::ComputeCullingPlanes(Plane planes[6], float farDistance, float& layerBaseDistance,
                                  bool rebuildFromTransform) const
{
    ExtractProjectionPlanes(GetViewProjectionTransform(), planes);
    if (!m_ImplicitWorldToCamera && !rebuildFromTransform)
    {
        // The extracted planes are kept, and the base is chosen so that base plus farDistance
        // gives the far plane's distance back.
        layerBaseDistance = planes[kPlaneFar].m_Distance - farDistance;
        return;
    }
    // The camera-to-world matrix's third column points backwards.
    const Matrix4x4f cameraToWorld = GetInverseViewTransform();
    const Vector3f position = cameraToWorld.GetPosition();
    Vector3f axis = cameraToWorld.GetAxisZ();
    const float length = Magnitude(axis);
    // A degenerate matrix gives a zero axis instead of a division by almost nothing.
    axis = length > kMinAxisLength ? axis / length : Vector3f();
    const float along = Dot(position, axis);
    // Near and far are rebuilt square to the view axis, whatever tilt the projection gave them.
    // For a camera at z = 10 looking along +z, the axis is (0, 0, -1) and along is -10, so a far
    // distance of 100 gives plane distance 110 and base 10.
    planes[kPlaneNear] = Plane(-axis, along - m_NearClip);
    planes[kPlaneFar] = Plane(axis, -along + farDistance);
    layerBaseDistance = -along;
}

void Camera::FillCommonCullingParameters(SceneCullInputs& parameters, const Plane planes[6]) const
{
    parameters.isOrthographic = m_Orthographic;
    parameters.position = GetPosition();
    parameters.fieldOfView = m_FieldOfView;
    parameters.orthographicSize = m_OrthographicSize;
    // The fraction is cut off: a height of 600.7 becomes 600.
    parameters.viewportPixelHeight = int32_t(GetPixelViewport().height);
    StoreCullPlanes(parameters, planes, kFrustumPlaneCount);
    parameters.layerCullMode = kLayerCullNone;
    parameters.cullingMask = m_CullingMask;
}

void Camera::FillCullingSceneInputs(CameraCullRecord& results) const
{
    SceneCullInputs& parameters = results.sceneCullingParameters;
    // The static list stays empty: no occlusion data indexes a static section.
    parameters.renderers[kListStatic] = RendererListView();
    // Without a scene these two lists stay as the record had them.
    if (RendererScene* scene = GetRendererScenePtr())
    {
        parameters.renderers[kListDynamic] = scene->GetDynamicList();
        parameters.renderers[kListSharedIntermediate] = scene->GetGlobalIntermediateRenderers().GetListView();
    }
    parameters.renderers[kListCameraIntermediate] = m_IntermediateRenderers.GetListView();
    // The culling module of the last list is never installed.
    ReserveCullSurvivorLists(results);
}
