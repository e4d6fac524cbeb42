#pragma once

#include "Runtime/Camera/Renderer/IntermediateRenderer.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>
#include <memory>

class Camera;
class Material;
class PostEffectStack;
class RenderPathContext;
class RenderTexture;
class Shader;
class ShadowMapCache;
class Texture;
struct AABB;
struct CameraCullRecord;
struct IndexRun;
struct Plane;
struct RendererSlot;
struct SceneCullInputs;

namespace Lumacode
{
struct GlobalShaderState;
}

// What the render setup and the render loops read of a camera for one render.
struct CameraViewParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
    float fieldOfView = 0.0f;
    float aspect = 1.0f;
};

// The matrices a pass that changes them saves and restores.
struct CameraStateMatrices
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Matrix4x4f plainProjection;
    bool implicitWorldToCamera = true;
    bool implicitProjection = true;
    bool implicitPlainProjection = true;
};

// As CullingParameters.h declares it: a culling job's extra test.
typedef void (*CustomCullCallback)(const RendererSlot* nodes, const AABB* bounds, IndexRun& survivors, void* userData);

// One culling of a camera, made on the stack for each cull.
struct CameraCullRequest
{
    enum Flags : uint32_t
    {
        // Cull even when the game object is inactive or the camera disabled.
        kCullWhenDisabled = 1,
        kUseOcclusionCulling = 2,
        kCullShadowCasters = 4,
    };

    Camera* camera = nullptr;
    uint32_t flags = 0;
    Shader* replacementShader = nullptr;
    // Name index of the replacement tag, -1 for none.
    int32_t replacementTag = -1;
    CustomCullCallback customCullCallback = nullptr;
    void* customCullUserData = nullptr;
};

// The flags word of Camera::Render.
enum CameraRenderFlags : uint32_t
{
    // Image filters, flares, render-object callbacks and the GUI layer run
    // even when the camera is disabled.
    kRenderPostLoopAlways = 0x1,
    kRenderSetViewport = 0x2,
    kRenderPrepareImageFilters = 0x4,
    // The caller keeps the device state itself.
    kRenderKeepDeviceState = 0x8,
    kRenderToContinueTarget = 0x10,
    kRenderNoScriptCallbacks = 0x20,
    // Further stereo eyes follow: the intermediate renderers stay for them.
    kRenderMoreEyesFollow = 0x40,
};

// The bits of a camera's depth-texture mode: the textures it asks for.
enum DepthTextureModeBits : uint32_t
{
    kDepthTextureModeDepth = 1,
    kDepthTextureModeDepthNormals = 2,
};

// The component through which a scene is seen: projection, viewport, clear
// settings and render target. Matrices are cached and rebuilt on the next
// read after a change. Rectangles are in pixels of the target, origin at the
// bottom left; view space looks down negative z; clip z runs from -1 to 1.
class Camera : public Behaviour
{
public:
    DECLARE_CLASS_CONSTANTS(Camera)

    enum ClearFlags : uint32_t
    {
        kClearSkybox = 1,
        kClearSolidColor = 2,
        kClearDepthOnly = 3,
        kClearNothing = 4,
    };
    static constexpr int kMaxColorTargets = 8;

    explicit Camera(MemoryLabel label);
    ~Camera() override;

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;
    void CleanupBeforeDelete() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Class initialise callback: the transform-changed handler.
    static void InitializeClass();
    void OnTransformChanged();

    // Settings. Each projection setter marks the projection dirty.
    float GetNear() const { return m_NearClip; }
    void SetNear(float value);
    float GetFar() const { return m_FarClip; }
    void SetFar(float value);
    float GetFov() const { return m_FieldOfView; }
    void SetFov(float degrees);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size);
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool orthographic);
    float GetAspect() const { return m_Aspect; }
    // An explicit aspect stays until DeriveAspect.
    void SetAspect(float aspect);
    float GetDepth() const { return m_Depth; }
    // Takes effect in the render order when the camera is next added.
    void SetDepth(float depth) { m_Depth = depth; }
    ColorRGBAf GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetOcclusionCulling() const { return m_OcclusionCulling; }
    void SetOcclusionCulling(bool enabled) { m_OcclusionCulling = enabled; }
    uint32_t GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(uint32_t display) { m_TargetDisplay = display; }
    int GetTargetEye() const { return m_TargetEye; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    bool GetStereoMirrorMode() const { return m_StereoMirrorMode; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    // Per layer; 0 culls at the far plane.
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[32]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    uint32_t GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(uint32_t mode) { m_DepthTextureMode = mode; }
    bool GetIsRendering() const { return m_IsRendering; }
    bool GetUsesHDR() const { return m_UsesHDR; }
    Shader* GetReplacementShader() const;
    int GetReplacementTag() const { return m_ReplacementTag; }
    // A null shader renders with the materials' own shaders.
    void SetReplacementShader(Shader* shader, int tagIndex);
    int GetCullingOption() const { return m_CullingOption; }
    const Vector3f& GetVelocity() const { return m_Velocity; }

    // Targets. Null is the back buffer.
    PPtr<RenderTexture> GetTargetTexture() const { return m_TargetTexture; }
    void SetTargetBuffers(RenderTexture* texture);
    void SetTargetBuffersMultiple(RenderTexture* texture, int count, RenderSurfaceBase* const* colors,
                                  RenderSurfaceBase* depth, RenderTexture* const* colorTextures);
    RenderSurfaceBase* GetTargetColorSurface(int index) const { return m_TargetColorSurfaces[index]; }
    int GetTargetColorSurfaceCount() const { return m_TargetColorSurfaceCount; }
    RenderSurfaceBase* GetTargetDepthSurface() const { return m_TargetDepthSurface; }
    // The texture drawn into during the current render when the image filters
    // chose an intermediate one; null otherwise.
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }

    // Matrices.
    const Matrix4x4f& GetViewTransform() const;
    const Matrix4x4f& GetProjectionTransform() const;
    const Matrix4x4f& GetViewProjectionTransform() const;
    // Camera to world: its third column points backwards, away from the view.
    Matrix4x4f GetInverseViewTransform() const;
    Vector3f GetPosition() const;
    void SetExplicitViewTransform(const Matrix4x4f& matrix);
    void SetExplicitProjectionTransform(const Matrix4x4f& matrix);
    // The projection is derived from the settings again.
    void ResetProjectionTransform();
    CameraStateMatrices GetStateMatrices() const;
    void SetStateMatrices(const CameraStateMatrices& state);
    // The projection without oblique terms, with the near plane moved.
    Matrix4x4f GetPlainProjectionForNear(float zNear) const;
    // The projection of the settings with other planes, explicit matrices aside.
    Matrix4x4f CalculateProjectionForPlanes(float zNear, float zFar) const;
    float GetEffectiveNear() const;
    float GetEffectiveFar() const;
    // How far shadows reach: the quality level's distance, at most the far clip.
    float GetShadowDistance() const;
    CameraViewParams GetViewParams() const;

    // Rectangles.
    void DeriveAspect();
    bool IsAspectImplicit() const { return m_ImplicitAspect; }
    Rectf GetPixelViewport() const;
    RectInt GetRoundedPixelViewport() const;
    Rectf GetDrawTargetRect() const;
    bool CanRender() const;

    // Conversions between world points, pixels (z the distance in front of
    // the camera) and viewport coordinates (0..1 over the pixel viewport).
    Vector3f WorldToScreenPoint(const Vector3f& point, bool* success = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& point) const;
    Vector3f WorldToViewportPoint(const Vector3f& point) const;
    Vector3f ViewportToWorldPoint(const Vector3f& point) const;
    Vector3f ScreenToViewportPoint(const Vector3f& point) const;
    // A world ray: origin and unit direction.
    void ScreenPointToRay(float x, float y, Vector3f& origin, Vector3f& direction) const;
    Vector3f ViewportToCameraPoint(const Vector3f& point) const;

    // Culling. Cull is the frame's culling into the record; a disabled or
    // inactive camera is culled only when the request says so.
    void Cull(CameraCullRecord& results);
    void CullWithRequest(const CameraCullRequest& request, CameraCullRecord& results);
    void FillCullingParameters(SceneCullInputs& parameters) const;
    // The six frustum planes, the far one at the given distance; also gives
    // the base distance of the per-layer far planes.
    void ComputeCullingPlanes(Plane planes[6], float farDistance, float& layerBaseDistance,
                              bool rebuildFromTransform = false) const;
    void FillCommonCullingParameters(SceneCullInputs& parameters, const Plane planes[6]) const;
    void FillCullingSceneInputs(CameraCullRecord& results) const;

    // Rendering decisions of the current device and settings.
    int GetEffectiveRenderingPath() const;
    bool DecideHDR() const;
    bool GetUsesImageFilterPass() const;
    int GetAntiAliasingSamples() const;
    bool ShouldRenderDirectlyToBackBuffer(bool usesImageFilterPass) const;
    bool UsesStereo() const;

    // The frame's render of culled results, with the caller's matrices or,
    // when none are given, the camera's own.
    void Render(CameraCullRecord& results, uint32_t flags, const CameraViewParams* params = nullptr);
    // Keywords, targets, viewport, matrices and built-in values of a render.
    void PrepareRenderState(const CameraViewParams& params, uint32_t flags);
    // The camera's built-in shader values: position, matrices, planes, screen.
    void WriteShaderBuiltins(const CameraViewParams& params) const;
    // Binds the render's target; true when a back-buffer surface is bound.
    bool ActivateTargetSurfaces();
    // A render outside the frame's walk, culled for itself.
    void RenderOnRequest(uint32_t flags, Shader* replacementShader, int replacementTag);
    void RenderPerEye(uint32_t flags);
    void ClearWithRect(uint32_t mask, const ColorRGBAf& color, const Rectf& rect);
    // The depth textures the depth texture mode (and the path) ask for,
    // before the render setup; published as global shader textures.
    void PrepareDepthTextures(CameraCullRecord& results);
    void DrawDepthTexture(CameraCullRecord& results, Lumacode::GlobalShaderState& passContext);
    void DrawDepthNormalsTexture(CameraCullRecord& results, Lumacode::GlobalShaderState& passContext);
    // Shadows are rendered and the projection has no oblique near plane.
    bool WantsScreenShadowDepth() const;
    // "Hidden/Camera-DepthNormalTexture" when it runs on the device, else null.
    static Shader* FindDepthNormalsShader();
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    // Renders the faces of the mask (bit i face i) into a readable Cubemap
    // or a cube RenderTexture; false, mostly reported, when it cannot.
    bool RenderCubeFaces(Texture* texture, uint32_t faceMask, CustomCullCallback cullCallback, void* userData);
    // Returns what one render held: temporary textures and shadow maps.
    void ReleaseRenderResources(CameraCullRecord* results);

    RenderPathContext& GetRenderPathContext() { return *m_RenderLoop; }
    PostEffectStack& GetPostEffectStack();
    // The camera's command buffers per event; the lists hold a reference each.
    CommandBufferLists& GetCommandBuffers() { return m_CommandBuffers; }
    ShadowMapCache& GetShadowMapCache() { return *m_ShadowMapCache; }

    // Render-loop steps: clears the draw target by the clear mode (colour
    // only when asked), without the skybox; draws the skybox when the camera
    // clears with it.
    void ClearWithoutSky(bool colorOnly);
    void DrawSkyStep();

    // Renderers submitted for this camera only; cleared after it rendered.
    IntermediateRendererList& GetIntermediateRenderers() { return m_IntermediateRenderers; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    // What a standalone render changes on the device and puts back.
    struct SavedDeviceState
    {
        RectInt viewport;
        RenderTexture* activeTexture = nullptr;
        bool sRGBWrite = false;
        InstanceID currentCamera = 0;
        Matrix4x4f view;
        Matrix4x4f world;
        Matrix4x4f projection;
    };
    void SaveDeviceState(SavedDeviceState& state) const;
    void RestoreDeviceState(const SavedDeviceState& state);
    void RunRenderLoop(CameraCullRecord& results, uint32_t flags);
    void DrawPostLoopObjects();
    void DrawGUILayerStep();
    Material* FindSkyboxMaterial() const;
    bool HasPlainExplicitProjection() const;
    void MarkProjectionDirty();
    void ApplyResetValues();
    Matrix4x4f BuildProjection(float zNear, float zFar) const;
    void ReaddToRenderManager();

    mutable Matrix4x4f m_WorldToCamera;
    mutable Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldToClip;
    mutable Matrix4x4f m_PlainProjection;

    PPtr<RenderTexture> m_TargetTexture;
    RenderSurfaceBase* m_TargetColorSurfaces[kMaxColorTargets] = {};
    int32_t m_TargetColorSurfaceCount = 1;
    RenderSurfaceBase* m_TargetDepthSurface = nullptr;
    RenderTexture* m_TargetColorTextures[kMaxColorTargets] = {};
    RenderTexture* m_CurrentTargetTexture = nullptr;
    IntermediateRendererList m_IntermediateRenderers;
    uint32_t m_TargetDisplay = 0;
    int32_t m_TargetEye = 3;

    uint32_t m_ClearFlags = kClearSkybox;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    uint32_t m_EventMask = 0xFFFFFFFFu;
    float m_Depth = 0.0f;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize = 0.0f;
    float m_FieldOfView = 0.0f;
    float m_NearClip = 0.0f;
    float m_FarClip = 0.0f;
    int32_t m_RenderingPath = -1;
    float m_LayerCullDistances[32] = {};
    float m_Aspect = 1.0f;
    int32_t m_OpaqueSortMode = 0;
    int32_t m_TransparencySortMode = 0;
    uint32_t m_DepthTextureMode = 0;

    mutable bool m_DirtyWorldToCamera = true;
    mutable bool m_DirtyProjection = true;
    mutable bool m_DirtyWorldToClip = true;
    bool m_ImplicitWorldToCamera = true;
    bool m_ImplicitProjection = true;
    bool m_ImplicitPlainProjection = true;
    bool m_ImplicitAspect = true;
    bool m_Orthographic = false;
    bool m_OcclusionCulling = true;
    bool m_LayerCullSpherical = false;
    bool m_HDR = false;
    bool m_IsRendering = false;
    bool m_IsCulling = false;
    bool m_IsRenderingStereo = false;
    bool m_UsesHDR = false;
    PPtr<Shader> m_ReplacementShader;
    int32_t m_ReplacementTag = -1;
    std::unique_ptr<RenderPathContext> m_RenderLoop;
    CommandBufferLists m_CommandBuffers;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
    ShadowMapCache* m_ShadowMapCache = nullptr;
    float m_StereoSeparation = 0.022f;
    float m_StereoConvergence = 10.0f;
    // Travels with every culling's parameters to the culling module hooks.
    int32_t m_CullingOption = 1;
    bool m_StereoMirrorMode = false;
};
