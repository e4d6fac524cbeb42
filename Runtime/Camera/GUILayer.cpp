/*
 * Keeps one process-wide registry of GUI elements by instance ID, from which any GUI layer draws
 * and hit-tests. Additions and removals are only queued: DrawElements applies the queue before it
 * looks for its camera, while HitTest reads the set as the last applied queue left it. IDs are
 * resolved to objects anew on each use, and those that give no element, or one without a game
 * object, are skipped. The registry has to exist before elements are added, or the calls are
 * dropped.
 */
#include "Runtime/Camera/GUILayer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Memory/ListedPoolNodeAllocator.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Player/Screen/ScreenManager.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace
{
// Layer 2 holds what rays and the pointer ignore.
constexpr uint32_t kIgnoreHitsLayerMask = 1u << 2;

// The registry's set takes its nodes from a listed "mempoolalloc" pool. Its
// blocks are 32 bytes, or a node's size where this standard library's nodes
// are larger.
ListedMemoryPool gElementNodePool(32, 32 * 1024);

// Changes go to pending alone, so one made while the set is being walked does not disturb the
// walk.
struct GUIElementRegistry
{
    std::set<InstanceID, std::less<InstanceID>, ListedPoolNodeAllocator<InstanceID, gElementNodePool>> elements;
    // (add, element), applied in order.
    std::vector<std::pair<bool, InstanceID>> pending;
};

// Declared after the node pool, so at process exit it is destroyed first, while the pool its nodes
// came from still exists.
std::unique_ptr<GUIElementRegistry> gElementRegistry;

// Null when the ID resolves to nothing or to an object of another type, so callers must check.
OverlayElement* ResolveElement(InstanceID id)
{
    return dynamic_cast<OverlayElement*>(PPtrToObject(id));
}

// The element must have a game object, which callers check first. One without a transform counts
// as z 0.
float LocalZ(const OverlayElement& element)
{
    const Transform* transform = element.GetGameObjectPtr()->GetTransform();
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

void ApplyPendingChanges(GUIElementRegistry& registry)
{
    // Order decides the result for an element queued twice: add then remove leaves it out, remove
    // then add leaves it in. Adding a present ID or removing an absent one changes nothing.
    for (const auto& [add, element] : registry.pending)
    {
        if (add)
            registry.elements.insert(element);
        else
            registry.elements.erase(element);
    }
    registry.pending.clear();
}

Camera* CameraOf(const GUILayer& layer)
{
    const GameObject* gameObject = layer.GetGameObjectPtr();
    Component* camera = gameObject != nullptr ? gameObject->FindComponentOfClass(Camera::kClassID) : nullptr;
    return static_cast<Camera*>(camera);
}

bool InLayers(const OverlayElement& element, uint32_t mask)
{
    return (mask & (1u << element.GetGameObjectPtr()->GetLayer())) != 0;
}
} // namespace

void GUILayer::DrawElements()
{
    if (gElementRegistry == nullptr)
        return;
    ApplyPendingChanges(*gElementRegistry);
    Camera* camera = CameraOf(*this);
    if (gElementRegistry->elements.empty() || camera == nullptr)
        return;
    // Filtered before the sort because LocalZ and InLayers dereference the game object.
    std::vector<OverlayElement*> elements;
    for (InstanceID id : gElementRegistry->elements)
        if (OverlayElement* element = ResolveElement(id); element != nullptr && element->GetGameObjectPtr() != nullptr)
            elements.push_back(element);
    // The set yields ascending IDs and the sort is stable, so elements of equal z are drawn in ID
    // order.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const OverlayElement* a, const OverlayElement* b) { return LocalZ(*a) < LocalZ(*b); });

    const uint32_t mask = camera->GetCullingMask();
    const Rectf rect = camera->GetPixelViewport();
    GfxDevice& device = GetGfxDevice();
    // Elements draw with sRGB writing off; the previous state is put back afterwards for whatever
    // draws next.
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    for (OverlayElement* element : elements)
        if (InLayers(*element, mask))
            element->RenderElement(rect);
    device.SetSRGBWrite(sRGBWrite);
}

OverlayElement* GUILayer::HitTest(const Vector3f& screenPoint) const
{
    const Camera* camera = CameraOf(*this);
    const ScreenManager* screen = GetScreenManager();
    if (gElementRegistry == nullptr || camera == nullptr || screen == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPoint.x, screenPoint.y, camera->GetNear()));
    // Written as a negated range test so that a NaN coordinate is rejected too.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf rect = camera->GetPixelViewport();
    const float px = float(screen->GetWidth()) * viewport.x;
    const float py = float(screen->GetHeight()) * viewport.y;
    // Clears bit 2 whatever the camera shows: a culling mask of 7 becomes 3.
    const uint32_t mask = camera->GetCullingMask() & ~kIgnoreHitsLayerMask;

    OverlayElement* best = nullptr;
    float bestZ = 0.0f;
    for (InstanceID id : gElementRegistry->elements)
    {
        OverlayElement* element = ResolveElement(id);
        if (element == nullptr || element->GetGameObjectPtr() == nullptr || !InLayers(*element, mask))
            continue;
        const Rectf r = element->GetScreenRect(rect);
        // Left and lower bounds are inside, the far ones outside: an element at x 100 of width 50
        // is hit at 100 but not at 150, so adjoining elements never share a point.
        if (px < r.x || px >= r.x + r.width || py < r.y || py >= r.y + r.height)
            continue;
        const float z = LocalZ(*element);
        // The strict comparison keeps the first element met among equal z, which is the one with
        // the lowest ID.
        if (best == nullptr || z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

void AddGUIElement(InstanceID element)
{
    if (gElementRegistry != nullptr)
        gElementRegistry->pending.emplace_back(true, element);
}

void RemoveGUIElement(InstanceID element)
{
    if (gElementRegistry != nullptr)
        gElementRegistry->pending.emplace_back(false, element);
}

const MemoryPool* GetGUIElementNodePool()
{
    return gElementNodePool.GetPool();
}

bool HasGUIElementRegistry()
{
    return gElementRegistry != nullptr;
}

// Starts with an empty set and queue; an earlier registry is discarded with its contents.
void CreateGUIElementRegistry()
{
    gElementRegistry = std::make_unique<GUIElementRegistry>();
}

void DestroyGUIElementRegistry()
{
    gElementRegistry.reset();
}

void RegisterGUILayerCallbacks()
{
    RegisterClassCallbacks(GUILayer::kClassID, &RegisterObjectClass<GUILayer>, nullptr, &CreateGUIElementRegistry,
                           &DestroyGUIElementRegistry);
}
