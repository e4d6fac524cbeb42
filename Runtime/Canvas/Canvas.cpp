/*
 * Arranges canvases in a tree, lays out the root against the screen or its camera, and turns the
 * renderers below each canvas into ordered batches. A canvas without a parent, or one that
 * overrides sorting, sits in the manager's list; any other sits in its parent's m_NestedCanvases,
 * and changes of parent or override move it between the two. Setters and messages mostly just
 * raise flags in m_RenderData. UpdateBatches then rebuilds nodes and batches, and DrawOverlay or
 * SubmitToCamera walks the batches, stepping into a nested canvas wherever a batch marks one.
 */
#include "Runtime/Canvas/Canvas.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Renderer/IntermediateRenderer.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <cmath>

namespace UI
{
namespace
{
// Layout divides by the scale factor, so it must stay above zero.
constexpr float kMinScaleFactor = 0.0001f;
// What a loaded canvas is raised to; the setter's own bound is lower.
constexpr float kMinLoadedScaleFactor = 0.001f;
constexpr float kOverlayNear = -1000.0f;
constexpr float kOverlayFar = 1000.0f;
constexpr int kDefaultMaterialHideFlags = 61;
// Awake modes whose canvas was created, cloned or added from code.
constexpr int kAwakeFromCode = 0;
constexpr int kAwakeAddedFromCode = 4;
// Tested as bits, whereas the two modes above are compared whole: mode 4 caches the layer, mode 0
// does not.
constexpr int kAwakeCachesSortingLayer = 0x1 | 0x4 | 0x8;

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    // The message's integer is the mask of transform changes.
    static_cast<Canvas*>(receiver)->OnTransformChanged(data.GetData<uint32_t>());
}

void HandleHierarchyChanged(Object* receiver, int, MessageData&)
{
    static_cast<Canvas*>(receiver)->OnCanvasHierarchyChanged();
}

Canvas* FindCanvasAtOrAbove(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Canvas*>(gameObject->FindComponentInParents(ClassID::Canvas)) : nullptr;
}

// The size of what the camera renders into: its target texture, else the screen.
void CameraTargetSize(const Camera& camera, float& width, float& height)
{
    width = 0.0f;
    height = 0.0f;
    if (const RenderTexture* texture = camera.GetTargetTexture())
    {
        width = float(texture->GetWidth());
        height = float(texture->GetHeight());
    }
    else if (const ScreenManager* screen = GetScreenManager())
    {
        width = float(screen->GetWidth());
        height = float(screen->GetHeight());
    }
}

void ScreenSize(float& width, float& height)
{
    const ScreenManager* screen = GetScreenManager();
    width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
}

void EraseFirst(std::vector<Canvas*>& canvases, const Canvas* canvas)
{
    // A canvas that is not in the list is no error. Erasing keeps the others in order, which
    // matters because nested canvases are matched to batches by position.
    auto it = std::find(canvases.begin(), canvases.end(), canvas);
    if (it != canvases.end())
        canvases.erase(it);
}

bool IsEmptyBounds(const MinMaxAABB& bounds)
{
    // Either corner at its inverted infinity counts as empty. SubmitBatch relies on this, since
    // the centre of such a box would be infinity minus infinity, a NaN.
    const float inf = std::numeric_limits<float>::infinity();
    return bounds.m_Min == Vector3f(inf, inf, inf) || bounds.m_Max == Vector3f(-inf, -inf, -inf);
}

// Kept as an ID and not a pointer, so a destroyed material is simply not found and the next call
// creates another.
InstanceID gDefaultCanvasMaterial = 0;
} // namespace

Material* GetDefaultCanvasMaterial()
{
    if (Object* kept = FindLiveObject(gDefaultCanvasMaterial))
        return static_cast<Material*>(kept);
    // A missing mapper or shader caches nothing, so a later call tries again.
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("UI/Default") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, kDefaultMaterialHideFlags);
    material->SetName("Default UI Material");
    gDefaultCanvasMaterial = material->GetInstanceID();
    return material;
}

Canvas::Canvas(MemoryLabel label) : Behaviour(label)
{
    // Lets the render data wait for the jobs that work on this canvas's batches.
    m_RenderData.jobs = &m_BatchData;
}

Canvas::~Canvas()
{
    // The render data outlives the batch data it waits on only until here.
    m_RenderData.Clear();
    m_RenderData.jobs = nullptr;
}

void Canvas::InitializeClass()
{
    if (kOnTransformChanged.messageID < 0)
        return;
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kOnCanvasHierarchyChanged, &HandleHierarchyChanged, 0);
}

Transform* Canvas::GetTransform() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

RectTransform* Canvas::GetRectTransform() const
{
    // Null for a plain Transform as well as for no transform at all, so callers must check.
    Transform* transform = GetTransform();
    return transform != nullptr && transform->GetClassID() == ClassID::RectTransform
               ? static_cast<RectTransform*>(transform)
               : nullptr;
}

Canvas& Canvas::GetRootCanvas()
{
    // Climbs the m_ParentCanvas links, not the transforms. UpdateParentCanvas maintains those
    // links, and canvases not added to the manager are left out of them.
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

const Canvas& Canvas::GetRootCanvas() const
{
    return const_cast<Canvas*>(this)->GetRootCanvas();
}

// The nearest canvas, starting with this one, that overrides sorting, or else the root. With root
// A, an overriding B below it and a plain C below B, both B and C sort as B.
const Canvas& Canvas::GetSortingCanvas() const
{
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

int Canvas::GetRenderMode() const
{
    const Canvas& root = GetRootCanvas();
    // A camera canvas whose camera is gone acts as an overlay. The stored mode is untouched, so
    // assigning a camera brings camera mode back.
    if (root.m_RenderMode == kScreenSpaceCamera && static_cast<Camera*>(root.m_Camera) == nullptr)
        return kScreenSpaceOverlay;
    return root.m_RenderMode;
}

bool Canvas::GetPixelPerfect() const
{
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

int Canvas::GetSortingLayerID() const
{
    return GetSortingCanvas().m_SortingLayerID;
}

int Canvas::GetSortingOrder() const
{
    return GetSortingCanvas().m_SortingOrder;
}

int Canvas::GetSortingLayerValue() const
{
    return GetSortingCanvas().m_SortingLayerValue;
}

float Canvas::GetScaleFactor() const
{
    return GetRootCanvas().m_ScaleFactor;
}

float Canvas::GetReferencePixelsPerUnit() const
{
    return GetRootCanvas().m_ReferencePixelsPerUnit;
}

Camera* Canvas::GetWorldCamera() const
{
    return GetRootCanvas().m_Camera;
}

// Takes the groups between this canvas and its parent canvas, starting from the alpha the parent
// inherits itself; a root starts from 1. UpdateBatches builds no nodes when the result is zero.
float Canvas::GetInheritedAlpha() const
{
    const Transform* transform = GetTransform();
    if (m_ParentCanvas == nullptr)
        return GetGroupAlphaUpTo(transform, nullptr, 1.0f);
    return GetGroupAlphaUpTo(transform, m_ParentCanvas->GetTransform(), m_ParentCanvas->GetInheritedAlpha());
}

void Canvas::CacheSortingLayerValue()
{
    // The ID identifies a layer while this value gives its place in the order. It is a cached
    // copy, so it must be refreshed whenever the ID changes.
    const TagManager* tags = GetTagManager();
    m_SortingLayerValue =
        int16_t(tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(unsigned(m_SortingLayerID)) : 0);
}

void Canvas::RefreshRootMatrix()
{
    // Node matrices are expressed in the root's space, so this copy must follow both a move of the
    // root and a change of root. Without a root transform the previous matrix stays.
    const Transform* rootTransform = GetRootCanvas().GetTransform();
    if (rootTransform != nullptr)
        m_RenderData.rootWorldToLocal = rootTransform->GetWorldToLocalMatrix();
}

void Canvas::BroadcastToHierarchy(const MessageIdentifier& message)
{
    if (Transform* transform = GetTransform())
    {
        MessageData data;
        transform->BroadcastMessage(message, data);
    }
}

void Canvas::SetRenderMode(int mode)
{
    // Stored on this canvas alone, while GetRenderMode reads the root. On a nested canvas the
    // value has no effect until that canvas becomes a root.
    m_RenderMode = mode;
    m_RenderData.flags |= kCanvasRebuildAll;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SortCanvases();
}

void Canvas::SetCamera(Camera* camera)
{
    m_Camera = camera;
    m_RenderData.flags |= kCanvasRebuildAll;
}

void Canvas::SetPlaneDistance(float distance)
{
    m_PlaneDistance = distance;
    m_RenderData.flags |= kCanvasRebuildAll;
}

void Canvas::SetPixelPerfect(bool pixelPerfect)
{
    m_PixelPerfect = pixelPerfect;
    m_RenderData.flags |= kCanvasRebuildAll;
}

void Canvas::SetOverridePixelPerfect(bool overridePixelPerfect)
{
    m_OverridePixelPerfect = overridePixelPerfect;
    m_RenderData.flags |= kCanvasRebuildAll;
}

void Canvas::SetScaleFactor(float value)
{
    // NaN would pass through std::max unchanged, never compare equal to the stored factor, and
    // spoil each size divided by it.
    if (std::isnan(value))
        return;
    Canvas& root = GetRootCanvas();
    value = std::max(value, kMinScaleFactor);
    if (value == root.m_ScaleFactor)
        return;
    root.m_ScaleFactor = value;
    // The rect is resized before the broadcast so that receivers already see the new dimensions.
    root.UpdateCanvasRectTransform(true);
    root.BroadcastToHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas& root = GetRootCanvas();
    if (value < kMinScaleFactor)
        value = kMinScaleFactor;
    if (value == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = value;
    // Only a broadcast is needed, since the size and scale of the canvas rect do not depend on
    // this value.
    root.BroadcastToHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetOverrideSorting(bool value)
{
    // A root is in the manager's list either way, so there is no place to change.
    if (IsRootCanvas() || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    CanvasManager* manager = GetCanvasManagerPtr();
    if (value)
    {
        EraseFirst(m_ParentCanvas->m_NestedCanvases, this);
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
    {
        if (manager != nullptr)
            manager->RemoveCanvas(this);
        m_ParentCanvas->m_NestedCanvases.push_back(this);
    }
    // Only nested canvases that do not override sorting get a node in the parent, so the parent's
    // node list changes in both directions.
    m_ParentCanvas->m_RenderData.flags |= kCanvasNodeListDirty;
    BroadcastToHierarchy(kOnCanvasHierarchyChanged);
    RefreshRootMatrix();
}

void Canvas::SetSortingLayerID(int id)
{
    // Has no effect on overlays, which ignore sorting layers, nor on a nested canvas that takes
    // its sorting from above.
    if (GetRenderMode() == kScreenSpaceOverlay || (!IsRootCanvas() && !m_OverrideSorting))
        return;
    const TagManager* tags = GetTagManager();
    if (tags == nullptr || !tags->IsValidSortingLayerUniqueID(unsigned(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    CacheSortingLayerValue();
}

void Canvas::SetSortingOrder(int order)
{
    if (!IsRootCanvas() && !m_OverrideSorting)
        return;
    // Kept in 16 bits, so callers must stay within -32768 to 32767.
    m_SortingOrder = int16_t(order);
    // Overlays draw in the order of the manager's list, so that list is sorted again. In the other
    // modes the order reaches the renderers through the sort key set in SubmitBatch.
    if (GetRenderMode() != kScreenSpaceOverlay)
        return;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SortCanvases();
}

void Canvas::UpdateCanvasRectTransform(bool alignWithCamera)
{
    RectTransform* rect = GetRectTransform();
    // Tests the stored mode, so a camera canvas without a camera is still laid out, as an overlay.
    // World-space and nested canvases keep the rect they were given.
    if (IsRootCanvas() && (m_RenderMode == kScreenSpaceOverlay || m_RenderMode == kScreenSpaceCamera) &&
        rect != nullptr)
    {
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
        rect->SetPivot(Vector2f(0.5f, 0.5f));
        const int mode = GetRenderMode();
        float width = 0.0f;
        float height = 0.0f;
        float scale = m_ScaleFactor;
        if (mode == kScreenSpaceCamera)
        {
            // The dereference holds because GetRenderMode reports camera mode for a root only
            // while its camera exists.
            const Camera& camera = *static_cast<Camera*>(m_Camera);
            CameraTargetSize(camera, width, height);
            float unit = 1.0f;
            if (height != 0.0f && !std::isnan(height))
            {
                // The height of the camera's view at the canvas plane, in world units. A size of 5
                // gives 10; a field of view of 60 degrees at distance 100 gives 200 * tan(30) =
                // 115.47.
                if (camera.GetOrthographic())
                    unit = 2.0f * camera.GetOrthographicSize();
                else
                    unit = (2.0f * m_PlaneDistance) * std::tan(camera.GetFov() * 0.5f / 360.0f * 2.0f * 3.1415927f);
                // Now the world size of one pixel: 10 units over 1080 pixels is about 0.00926.
                // With a zero height the unit stays 1 and nothing is divided by zero.
                unit /= height;
            }
            scale = unit * m_ScaleFactor;
        }
        else
            ScreenSize(width, height);
        // The scale factor shrinks the rect here and enlarges it again through the local scale, so
        // the canvas still covers its target. At 1920 by 1080 and factor 2 the rect is 960 by 540.
        rect->SetSizeDelta(Vector2f(width / m_ScaleFactor, height / m_ScaleFactor));
        // Collects the changes that are stored without notice, so that one message at the end
        // announces them together, and none is sent when nothing changed.
        uint32_t mask = 0;
        const Vector3f& localScale = rect->GetLocalScale();
        if (localScale.x != scale || localScale.y != scale || localScale.z != scale)
        {
            // Stored as it is: a deferred setter would drop a change too small
            // to notice, and the mask would announce it again every frame.
            rect->SetLocalScalePending(Vector3f(scale, scale, scale));
            mask |= kScaleChanged;
        }
        if (mode == kScreenSpaceOverlay)
        {
            // The pivot is the centre, so half the screen size puts the lower left corner at the
            // origin.
            rect->SetAnchoredPosition(Vector2f(width * 0.5f, height * 0.5f));
            if (!(rect->GetRotation() == Quaternionf()))
            {
                rect->SetRotationSilently(Quaternionf());
                mask |= kRotationChanged;
            }
        }
        else if (alignWithCamera)
            mask |= UpdateCameraPlacement();
        if (mask != 0)
            rect->SendTransformChanged(mask);
    }
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateCanvasRectTransform(true);
}

// Puts the canvas at the plane distance in front of the camera, turned like the camera. It sends
// no message itself; the caller must announce the returned mask.
uint32_t Canvas::UpdateCameraPlacement()
{
    if (!IsRootCanvas() || GetRenderMode() != kScreenSpaceCamera)
        return 0;
    Transform* transform = GetTransform();
    const Camera* camera = m_Camera;
    const GameObject* cameraObject = camera->GetGameObjectPtr();
    const Transform* cameraTransform = cameraObject != nullptr ? cameraObject->GetTransform() : nullptr;
    // A camera below the canvas would move along with it, and the target would run ahead of each
    // update.
    if (transform == nullptr || cameraTransform == nullptr || IsChildOrSameTransform(cameraTransform, transform))
        return 0;
    const Quaternionf q = cameraTransform->GetRotation();
    // The z axis turned by the camera's rotation. The identity gives (0, 0, 1); a quarter turn
    // about y, with y and w about 0.7071, gives (1, 0, 0).
    const Vector3f forward(2.0f * (q.x * q.z + q.y * q.w), 2.0f * (q.y * q.z - q.x * q.w),
                           1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    const Vector3f target = cameraTransform->GetPosition() + m_PlaneDistance * forward;
    uint32_t mask = 0;
    // Writes only on a difference, so a still camera yields an empty mask and no message each
    // frame.
    if (!(transform->GetPosition() == target))
    {
        transform->SetPositionSilently(target);
        mask |= kPositionChanged;
    }
    if (!(transform->GetRotation() == q))
    {
        transform->SetRotationSilently(q);
        mask |= kRotationChanged;
    }
    return mask;
}

void Canvas::MarkBoundsDirtyUpward()
{
    // The bounds of a canvas include those of its nested canvases, so a change below makes each
    // one above stale too.
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = true;
}

void Canvas::UpdateParentCanvas()
{
    Canvas* newParent = nullptr;
    const Transform* transform = GetTransform();
    const Transform* level = transform != nullptr ? transform->GetParent() : nullptr;
    // Looks for the nearest canvas above that is added to the manager. One that is not added is
    // skipped and the search goes on above it, so its nested canvases attach to the next active
    // one.
    while (level != nullptr)
    {
        Canvas* candidate = FindCanvasAtOrAbove(level->GetGameObjectPtr());
        if (candidate == nullptr)
            break;
        if (candidate->IsAddedToManager())
        {
            newParent = candidate;
            break;
        }
        const Transform* candidateTransform = candidate->GetTransform();
        level = candidateTransform != nullptr ? candidateTransform->GetParent() : nullptr;
    }
    if (newParent == m_ParentCanvas)
        return;

    // Must run while m_ParentCanvas is still the old one, so that the chain being left is marked;
    // the new chain is marked separately.
    MarkBoundsDirtyUpward();
    if (newParent != nullptr)
        newParent->MarkBoundsDirtyUpward();
    CanvasManager* manager = GetCanvasManagerPtr();
    // The old parent and the override flag together tell which list holds the canvas now, so it is
    // taken out before the parent changes.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    else
        RemoveFromNestedVector();
    // The new parent decides the render mode the manager files the canvas under.
    m_ParentCanvas = newParent;
    if (newParent == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
    {
        newParent->m_NestedCanvases.push_back(this);
        newParent->m_RenderData.flags |= kCanvasNodeListDirty;
    }
    RefreshRootMatrix();
}

void Canvas::RemoveFromNestedVector()
{
    if (m_ParentCanvas == nullptr)
        return;
    EraseFirst(m_ParentCanvas->m_NestedCanvases, this);
    m_ParentCanvas->m_RenderData.flags |= kCanvasNodeListDirty;
}

void Canvas::AwakeAfterLoad(int mode)
{
    Behaviour::AwakeAfterLoad(mode);
    m_RenderData.flags |= kCanvasRebuildAll;
    // A canvas made from code gets its size at once, so code that follows can read the dimensions
    // without waiting for the next update.
    if ((mode == kAwakeFromCode || mode == kAwakeAddedFromCode) && IsAddedToManager())
    {
        UpdateCanvasRectTransform(true);
        BroadcastToHierarchy(kOnRectTransformDimensionsChange);
    }
    if ((mode & kAwakeCachesSortingLayer) != 0)
        CacheSortingLayerValue();
}

// Brings the canvas back in line after its fields were set without the setters: the scale is
// raised to its minimum, the list membership is matched to the override flag and the rect
// transform is ensured.
void Canvas::CheckConsistency()
{
    if (m_ScaleFactor < kMinLoadedScaleFactor)
        m_ScaleFactor = kMinLoadedScaleFactor;
    CanvasManager* manager = GetCanvasManagerPtr();
    if (m_ParentCanvas != nullptr)
    {
        std::vector<Canvas*>& siblings = m_ParentCanvas->m_NestedCanvases;
        // Being in the parent's list or not shows which override value was last applied. If that
        // disagrees with the current flag, the canvas moves to the other list, as
        // SetOverrideSorting would have done.
        const bool inVector = std::find(siblings.begin(), siblings.end(), this) != siblings.end();
        if (inVector && m_OverrideSorting)
        {
            EraseFirst(siblings, this);
            if (manager != nullptr)
                manager->AddCanvas(this);
        }
        else if (!inVector && !m_OverrideSorting)
        {
            siblings.push_back(this);
            if (manager != nullptr)
                manager->RemoveCanvas(this);
        }
    }
    if (GetRenderMode() == kScreenSpaceOverlay && manager != nullptr)
        manager->SortCanvases();
    GameObject* gameObject = GetGameObjectPtr();
    // Added without the add rules: they refuse any component on a generated
    // prefab, and a canvas must not be left without its rect transform.
    if (gameObject != nullptr && GetRectTransform() == nullptr)
        AddComponentWithScriptClass(*gameObject, RectTransform::kClassID, nullptr, nullptr);
    BroadcastToHierarchy(kOnCanvasHierarchyChanged);
    m_RenderData.flags |= kCanvasRebuildAll;
}

void Canvas::AddToManager()
{
    // Files the canvas in the manager first. The broadcast that follows makes canvases look up
    // their parents again, which can move one from the manager's list to a parent's.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddCanvas(this);
    BroadcastToHierarchy(kOnCanvasHierarchyChanged);
    RefreshRootMatrix();
    m_RenderData.flags |= kCanvasRebuildAll;
    // Read after the broadcast, since handling it may have just set the parent.
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->m_RenderData.flags |= kCanvasRebuildAll;
}

void Canvas::RemoveFromManager()
{
    // Comes before m_ParentCanvas is cleared, because the parent decides which list the canvas has
    // to leave.
    DetachFromPlace();
    BroadcastToHierarchy(kOnCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    m_RenderData.Clear();
}

// Out of the manager's list, or out of the parent's nested canvases; either
// way the renderers waiting for this canvas are forgotten, since the next
// node-list rebuild registers them again.
void Canvas::DetachFromPlace()
{
    CanvasManager* manager = GetCanvasManagerPtr();
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(this);
        return;
    }
    RemoveFromNestedVector();
    if (manager != nullptr)
        manager->DropDirtyRenderers(this);
}

void Canvas::CleanupBeforeDelete()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->DropDirtyRenderers(this);
    // Cleared before the batch data is reset, because the render data waits on the jobs held
    // there.
    m_RenderData.Clear();
    m_BatchData.Reset();
}

void Canvas::OnTransformChanged(uint32_t mask)
{
    // A canvas that is not added has no place to update; AddToManager refreshes the matrix and has
    // the parent looked up again.
    if (!IsAddedToManager())
        return;
    if ((mask & kParentChanged) != 0)
        UpdateParentCanvas();
    // Sibling order sets the order in which the parent's walk meets its nodes. The parent is read
    // after UpdateParentCanvas, so a canvas that moved marks its new one.
    if ((mask & kSiblingOrderChanged) != 0 && m_ParentCanvas != nullptr)
        m_ParentCanvas->m_RenderData.flags |= kCanvasNodeListDirty;
    if (Transform* transform = GetTransform())
        MarkCanvasMovedBelow(*transform);
    RefreshRootMatrix();
}

void Canvas::MarkCanvasMovedBelow(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        // Stops at another canvas, whose renderers belong to it. This canvas's own object must
        // pass the test, or the walk would end where it starts.
        if (&transform != GetTransform() && gameObject->FindComponentByExactClassID(ClassID::Canvas) != nullptr)
            return;
        if (auto* renderer =
                static_cast<CanvasRenderer*>(gameObject->FindComponentByExactClassID(ClassID::CanvasRenderer)))
            renderer->MarkCanvasMoved();
    }
    for (int i = 0; i < transform.GetChildCount(); ++i)
        MarkCanvasMovedBelow(*transform.GetChild(i));
}

void Canvas::OnCanvasHierarchyChanged()
{
    // Other canvases may gain or lose nodes through the same change, so all lists are marked even
    // when this canvas is not added itself.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->MarkAllNodeListsDirty();
    if (IsAddedToManager())
        UpdateParentCanvas();
}

bool Canvas::NestedCanvasLess(const Canvas* a, const Canvas* b)
{
    if (a->GetRenderMode() != kScreenSpaceOverlay && a->m_SortingLayerValue != b->m_SortingLayerValue)
        return a->m_SortingLayerValue < b->m_SortingLayerValue;
    const int orderA = a->GetSortingCanvas().m_SortingOrder;
    const int orderB = b->GetSortingCanvas().m_SortingOrder;
    if (orderA != orderB)
        return orderA < orderB;
    // -1 marks a canvas that the last walk gave no place, and it sorts behind all placed ones. Two
    // such canvases compare equal, which keeps the ordering consistent for the sort.
    if (a->m_AppearanceOrder == -1.0f)
        return false;
    return a->m_AppearanceOrder < b->m_AppearanceOrder || b->m_AppearanceOrder == -1.0f;
}

// Collects this canvas's nodes in hierarchy order, sorts its nested canvases and renumbers the
// depths. It does nothing unless the node list is marked dirty.
void Canvas::RebuildRenderNodes()
{
    if ((m_RenderData.flags & kCanvasNodeListDirty) == 0)
        return;
    m_RenderData.Clear();
    // WalkForNodes takes -1 to mean not met yet, so the marks must be reset before each walk.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_AppearanceOrder = -1.0f;
    int counter = 0;
    if (Transform* transform = GetTransform())
        WalkForNodes(*transform, counter);
    // The draw loops match the nth nested batch to the nth entry of this list, so its order is the
    // draw order. The stable sort keeps equal canvases as they were.
    std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), &NestedCanvasLess);
    int depth = 0;
    // Numbering restarts from the sorting canvas, because depths run on through all canvases that
    // are sorted together.
    const_cast<Canvas&>(GetSortingCanvas()).AssignAbsoluteDepths(depth);
    // New nodes make the old batches stale, so UpdateBatches sees the batch flag next.
    m_RenderData.flags = uint16_t((m_RenderData.flags & ~kCanvasNodeListDirty) | kCanvasBatchesDirty);
}

// Visits a parent before its children, and siblings in order, so later nodes draw over earlier
// ones. A renderer is attached only if its nearest canvas is this one.
void Canvas::WalkForNodes(Transform& transform, int& counter)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    auto* renderer =
        gameObject != nullptr
            ? static_cast<CanvasRenderer*>(gameObject->FindComponentByExactClassID(ClassID::CanvasRenderer))
            : nullptr;
    Canvas* owner = FindCanvasAtOrAbove(gameObject);
    if (renderer != nullptr && owner == this)
        renderer->AttachNode(this, false);
    else if (owner != nullptr && owner != this)
    {
        // Climbs to the canvas directly below this one: if the walk in A meets C, which is nested
        // in B, the place goes to B. A canvas with no link to this one ends the climb without a
        // node.
        Canvas* nested = owner;
        while (nested->m_ParentCanvas != nullptr && nested->m_ParentCanvas != this)
            nested = nested->m_ParentCanvas;
        // Only the nested canvases this one draws get a place among its nodes.
        if (nested->m_ParentCanvas == this && !nested->m_OverrideSorting && nested->m_AppearanceOrder == -1.0f)
        {
            // Setting the order here also keeps the other objects of the same canvas from adding a
            // second node.
            nested->m_AppearanceOrder = float(counter++);
            CanvasRenderNode& node = m_RenderData.nodes.emplace_back();
            // This node has no renderer. It holds the place and bounds of the nested canvas among
            // the nodes, so that batches are split around it.
            node.nestedCanvas = 1;
            node.nodeIndex = int32_t(m_RenderData.nodes.size() - 1);
            if (Transform* nestedTransform = nested->GetTransform())
            {
                Matrix4x4f localToWorld;
                nestedTransform->GetWorldMatrixAndType(localToWorld);
                // Bounds can be compared between nodes only in a common space, so the matrix goes
                // from the nested canvas to the root.
                MultiplyMatrices3x4(m_RenderData.rootWorldToLocal, localToWorld, node.matrix);
            }
            Rectf rect;
            if (RectTransform* nestedRect = nested->GetRectTransform())
                rect = nestedRect->GetRect();
            // The rect stands in for the contents, as a flat box at z 0.
            node.localBounds = {Vector3f(rect.x, rect.y, 0.0f),
                                Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f)};
            node.UpdateCanvasBounds();
        }
    }
    for (int i = 0; i < transform.GetChildCount(); ++i)
        WalkForNodes(*transform.GetChild(i), counter);
    // Attached a second time after all children, so that the pop follows everything drawn below
    // this renderer.
    if (renderer != nullptr && owner == this && renderer->GetHasPopInstruction())
        renderer->AttachNode(this, true);
}

void Canvas::AssignAbsoluteDepths(int& counter)
{
    size_t nextNested = 0;
    int position = 0;
    for (CanvasNodeHandle* handle : m_RenderData.handles)
    {
        if (handle != nullptr)
        {
            // A gap in the node indices is the place of a nested canvas, which has no handle. For
            // handles at 0 and 2, the first gets depth 0, a nested canvas with two renderers gets
            // 1 and 2, and the second handle gets 3.
            while (position < handle->nodeIndex && nextNested < m_NestedCanvases.size())
            {
                m_NestedCanvases[nextNested++]->AssignAbsoluteDepths(counter);
                ++position;
            }
            handle->absoluteDepth = counter++;
        }
        ++position;
    }
    // Nested canvases placed behind the last handle, or given no place, are numbered at the end.
    while (nextNested < m_NestedCanvases.size())
        m_NestedCanvases[nextNested++]->AssignAbsoluteDepths(counter);
}

void Canvas::UpdateBatches(bool updateRect)
{
    if (updateRect)
        UpdateCanvasRectTransform(true);
    const float alpha = GetInheritedAlpha();
    // Jobs from the previous build may still be using the nodes, so they must finish before the
    // list is rebuilt.
    m_BatchData.WaitForJobs();
    RebuildRenderNodes();
    // Follows the rebuild, so renderers write into the current nodes, and comes before the flag
    // test, so batches are built from synced data.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SyncRenderers(this);
    if ((m_RenderData.flags & kCanvasBatchesDirty) != 0)
    {
        // A fully transparent canvas builds from zero nodes, so it draws nothing.
        const int nodeCount = alpha > 0.0f ? int(m_RenderData.nodes.size()) : 0;
        m_BatchData.BuildBatches(nodeCount, m_RenderData.nodes.data(), uint32_t(std::max(m_RenderData.vertexTotal, 0)),
                                 uint32_t(std::max(m_RenderData.indexTotal, 0)), alpha);
        m_RenderData.flags &= uint16_t(~kCanvasBatchesDirty);
        MarkBoundsDirtyUpward();
    }
    // Nested canvases keep nodes and batches of their own. Those that override sorting are not in
    // this list; the manager holds them.
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateBatches(updateRect);
}

const MinMaxAABB& Canvas::GetBounds()
{
    if (m_BoundsDirty)
    {
        // The bounds come out of the batch jobs, so they are not final until those are done.
        m_BatchData.WaitForJobs();
        m_Bounds = m_BatchData.bounds;
        // Each nested call refreshes and clears its own flag, so one call on the root settles the
        // whole nested tree.
        for (Canvas* nested : m_NestedCanvases)
            EncapsulateBounds(m_Bounds, nested->GetBounds());
        m_BoundsDirty = false;
    }
    return m_Bounds;
}

void Canvas::SetOverlayMatrices()
{
    float width = 0.0f;
    float height = 0.0f;
    ScreenSize(width, height);
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, width, 0.0f, height, kOverlayNear, kOverlayFar);
    Matrix4x4f rootToWorld;
    if (const Transform* rootTransform = GetRootCanvas().GetTransform())
        rootTransform->GetWorldMatrixAndType(rootToWorld);
    else
        rootToWorld.SetIdentity();
    Matrix4x4f projection;
    // The root's matrix is folded into the projection while world and view are identity, because
    // the vertices are already in the root's space.
    MultiplyMatrices4x4(ortho, rootToWorld, projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(identity);
    device.SetViewMatrix(identity);
}

void Canvas::DrawBatch(const CanvasBatch& batch)
{
    auto* material = static_cast<Material*>(PPtrToObject(batch.material));
    Lumacode::GlobalShaderState* globals = Lumacode::GetGlobalShaderState();
    if (material == nullptr || globals == nullptr)
        return;
    const Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    GfxDevice& device = GetGfxDevice();
    const VertexStreamSource stream{m_BatchData.vertexBuffer, uint32_t(m_BatchData.stride)};
    // The default UI shader has variants without its clip rectangle and
    // without its alpha clip, for draws where the switch is off: the same
    // pixels for less work a fragment. Other shaders draw with their best
    // match, as without the keywords.
    const ShaderKeyword clipRectOff = GetShaderKeywordIndex("CLIP_RECT_OFF");
    const ShaderKeyword alphaClipOff = GetShaderKeywordIndex("ALPHA_CLIP_OFF");
    const FastPropertyName useAlphaClip = GetCanvasShaderProperties().useAlphaClip;
    // A material without the property counts as clipping, so the variant without alpha clip is
    // chosen only where the switch is known to be off.
    const bool alphaClip = !material->HasProperty(useAlphaClip) || material->GetFloat(useAlphaClip) > 0.5f;
    const ShaderKeywordSet callerKeywords = globals->keywords;
    // Each pass starts from the caller's keywords and restores them afterwards, so a variant
    // chosen for one sub-batch does not leak into the next. A negative index means the keyword is
    // not available and is left out.
    const auto setPass = [&](int pass, bool clipped) {
        globals->keywords = callerKeywords;
        if (!clipped && clipRectOff >= 0)
            globals->keywords.Enable(clipRectOff);
        if (!alphaClip && alphaClipOff >= 0)
            globals->keywords.Enable(alphaClipOff);
        const VertexChannelBindings* channels = material->SetPass(pass, *globals, subShader);
        globals->keywords = callerKeywords;
        return channels;
    };
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        // Set up for the first sub-batch's clipping, and again where it changes.
        bool clipped = batch.subBatchCount == 0 || m_BatchData.subBatches[size_t(batch.firstSubBatch)].clipEnabled;
        const VertexChannelBindings* channels = setPass(pass, clipped);
        for (int i = 0; i < batch.subBatchCount; ++i)
        {
            if (m_BatchData.vertexBuffer == nullptr || m_BatchData.indexBuffer == nullptr)
                break;
            const CanvasSubBatch& subBatch = m_BatchData.subBatches[size_t(batch.firstSubBatch + i)];
            if (subBatch.clipEnabled != clipped)
            {
                clipped = subBatch.clipEnabled;
                channels = setPass(pass, clipped);
            }
            // Skips only this sub-batch, since a later one with the other clip setting may select
            // a variant that does have bindings.
            if (channels == nullptr)
                continue;
            device.SetShaderProperties(*subBatch.properties);
            device.DrawBuffers(m_BatchData.indexBuffer, &stream, 1, &subBatch.range, 1, m_BatchData.vertexDeclaration,
                               *channels);
        }
    }
}

void Canvas::DrawOverlay()
{
    m_BatchData.WaitForJobs();
    size_t nextNested = 0;
    for (const CanvasBatch& batch : m_BatchData.batches)
    {
        // A nested batch carries no geometry to draw here; it is the point where the next nested
        // canvas draws all of its own.
        if (batch.nested && nextNested < m_NestedCanvases.size())
        {
            m_NestedCanvases[nextNested++]->DrawOverlay();
            continue;
        }
        // Set again for each batch, so a draw does not depend on what the previous one left in the
        // device.
        SetOverlayMatrices();
        DrawBatch(batch);
    }
}

void Canvas::SubmitToCamera(Camera* camera, uint16_t& counter, bool standalone)
{
    m_BatchData.WaitForJobs();
    // A camera that is not added to its manager gets nothing, except in a standalone submission.
    if (camera != nullptr && !standalone && !camera->IsAddedToManager())
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    const int layer = gameObject != nullptr ? int(gameObject->GetLayer()) : 0;
    Matrix4x4f rootToWorld;
    rootToWorld.SetIdentity();
    if (const Transform* rootTransform = GetRootCanvas().GetTransform())
        rootTransform->GetWorldMatrixAndType(rootToWorld);
    size_t nextNested = 0;
    for (const CanvasBatch& batch : m_BatchData.batches)
    {
        if (batch.nested && nextNested < m_NestedCanvases.size())
        {
            // The counter is passed by reference through the nested canvases, so numbers follow
            // the draw order over the whole tree: two batches, a nested canvas with one, then
            // another get 1, 2, 3 and 4.
            m_NestedCanvases[nextNested++]->SubmitToCamera(camera, counter, standalone);
            continue;
        }
        ++counter;
        SubmitBatch(batch, camera, counter, layer, rootToWorld);
    }
}

void Canvas::SubmitBatch(const CanvasBatch& batch, Camera* camera, uint16_t counter, int layer,
                         const Matrix4x4f& rootMatrix)
{
    // Batches under one sorting canvas share its bounds and its sort key, which leaves the counter
    // to tell them apart.
    Canvas& sorting = const_cast<Canvas&>(GetSortingCanvas());
    const MinMaxAABB& bounds = sorting.GetBounds();
    if (IsEmptyBounds(bounds) || m_BatchData.vertexBuffer == nullptr || m_BatchData.indexBuffer == nullptr)
        return;
    // Converts corners to centre and half size: (0, 0, 0) and (200, 100, 0) become centre (100,
    // 50, 0) and extent (100, 50, 0).
    const AABB local((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
    CanvasBatchIntermediateRenderer* renderer = CreateCanvasBatchIntermediateRenderer(
        m_BatchData.vertexBuffer, m_BatchData.vertexDeclaration, m_BatchData.stride, m_BatchData.indexBuffer,
        rootMatrix, counter, local, batch.material, layer, 0, false, camera);
    if (renderer == nullptr)
        return;
    renderer->SetSortKey(MakeRendererSortKey(sorting.m_SortingLayerValue, sorting.m_SortingOrder));
    for (int i = 0; i < batch.subBatchCount; ++i)
    {
        const CanvasSubBatch& subBatch = m_BatchData.subBatches[size_t(batch.firstSubBatch + i)];
        renderer->AddDrawRange(subBatch.range, subBatch.properties);
    }
}
} // namespace UI
