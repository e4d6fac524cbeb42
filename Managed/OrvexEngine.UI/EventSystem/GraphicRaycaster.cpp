/*
 * Finds the graphics of one canvas that lie under the pointer and appends a result for each to the
 * caller's list. The public Raycast drops positions outside the view, measures how far away the
 * nearest blocking collider is, and has its overload collect the hits, highest depth first. It
 * then filters those by facing and distance. The collected hits live in a list of each raycaster,
 * while the sorting list is shared by all raycasters and must be empty between calls.
 */
#include "Managed/OrvexEngine.UI/EventSystem/GraphicRaycaster.h"

#include "Managed/OrvexEngine.UI/Graphics/Graphic.h"
#include "Managed/OrvexEngine.UI/Utility/FormerName.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Physics.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Values/Quaternion.h"
#include "Managed/OrvexEngine/Values/Screen.h"

#include <algorithm>
#include <limits>

namespace OrvexEngine::UI
{
namespace
{
// The canvas render modes the raycaster tells apart.
constexpr int32_t kOverlayCanvasMode = 0;
// Any other mode counts as a canvas in the world, which may fall back to the main camera.
constexpr int32_t kCameraCanvasMode = 1;
// Layers of every kind.
constexpr int32_t kEveryLayer = -1;
// How far the blockers are looked for without an event camera.
constexpr float kBlockingRayLengthWithoutCamera = 100.0f;
// The largest float, so the test of hit distance against graphic distance lets every ordinary
// distance through.
constexpr float kNothingBlocks = std::numeric_limits<float>::max();

const auto s_BlockingObjects =
    Moxtar::ClassBuilder<GraphicRaycaster::BlockingObjects>(kUIAssemblyName, kUINamespace, "BlockingObjects")
        .DeclaredIn<GraphicRaycaster>();
// The three settings carry SerializeField. The canvas and the result list do not, as one is looked
// up on demand and the other refilled by each raycast.
const auto s_GraphicRaycaster =
    Moxtar::ClassBuilder<GraphicRaycaster>(kUIAssemblyName, kUINamespace, "GraphicRaycaster")
        .Parent<EventSystems::BaseRaycaster>()
        .Attribute<ComponentMenuAttribute>(
            []() -> System::Object* { return Moxtar::New<ComponentMenuAttribute>(u"Event/Graphic Raycaster"_s); })
        .StaticField("s_SortedGraphics", &GraphicRaycaster::s_SortedGraphics, Moxtar::kFieldPrivate)
        .Field("m_IgnoreReversedGraphics", &GraphicRaycaster::m_IgnoreReversedGraphics, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_BlockingObjects", &GraphicRaycaster::m_BlockingObjects, Moxtar::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_BlockingMask", &GraphicRaycaster::m_BlockingMask, Moxtar::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("m_Canvas", &GraphicRaycaster::m_Canvas, Moxtar::kFieldPrivate)
        .Field("m_RaycastResults", &GraphicRaycaster::m_RaycastResults, Moxtar::kFieldPrivate)
        .Constructor<&GraphicRaycaster::_ctor>();
// Has to stay below s_GraphicRaycaster, whose class it reads while the statics are initialised in
// order.
const bool s_GraphicRaycasterFormerNames =
    AddFormerName<"ignoreReversedGraphics">(s_GraphicRaycaster.Get(), "m_IgnoreReversedGraphics") &&
    AddFormerName<"blockingObjects">(s_GraphicRaycaster.Get(), "m_BlockingObjects");

// Treats the setting as a set of bits, so one setting can name both kinds: 3 would match kind 1 as
// well as kind 2.
bool Blocks(GraphicRaycaster::BlockingObjects setting, GraphicRaycaster::BlockingObjects kind)
{
    return (int32_t(setting) & int32_t(kind)) != 0;
}

Vector2 PlanarPart(Vector3 v)
{
    return Vector2::New(v.x, v.y);
}

Vector3 FacingOf(Transform* transform)
{
    return transform->get_rotation() * Vector3::get_forward();
}

// The borders count as inside, so 0 and 1 pass while 1.01 does not.
bool InsideViewport(Vector2 position)
{
    return position.x >= 0.0f && position.x <= 1.0f && position.y >= 0.0f && position.y <= 1.0f;
}
} // namespace

GraphicRaycaster::GraphicList* GraphicRaycaster::s_SortedGraphics = nullptr;

void GraphicRaycaster::_ctor()
{
    m_IgnoreReversedGraphics = true;
    // With None, Raycast skips the physics queries altogether and the mask has no effect.
    m_BlockingObjects = BlockingObjects::None;
    m_BlockingMask = kEveryLayer;
    m_RaycastResults = GraphicList::New();
}

// The component is looked up again whenever the cached reference no longer tests as valid. The
// result can still be null, which Raycast checks for before it uses the other getters.
Canvas* GraphicRaycaster::get_canvas()
{
    if (!OrvexEngine::Object::op_Implicit(m_Canvas))
        m_Canvas = GetComponent<Canvas>();
    return m_Canvas;
}

// Null means that screen positions are used directly. That is the case for an overlay canvas and
// for a camera canvas without a camera; a world canvas without one takes the main camera, which
// may itself be null.
Camera* GraphicRaycaster::get_eventCamera()
{
    Canvas* canvas = Moxtar::NotNull(get_canvas());
    const int32_t renderMode = canvas->get_renderMode();
    Camera* worldCamera = canvas->get_worldCamera();
    if (renderMode == kOverlayCanvasMode ||
        (renderMode == kCameraCanvasMode && OrvexEngine::Object::op_Equality(worldCamera, nullptr)))
        return nullptr;
    return OrvexEngine::Object::op_Inequality(worldCamera, nullptr) ? worldCamera : Camera::get_main();
}

// Only overlay canvases are ranked by their own order here; the others report the lowest priority,
// as they do in get_renderOrderPriority.
int32_t GraphicRaycaster::get_sortOrderPriority()
{
    Canvas* canvas = Moxtar::NotNull(get_canvas());
    return canvas->get_renderMode() == kOverlayCanvasMode ? canvas->get_sortingOrder() : kLowestPriority;
}

int32_t GraphicRaycaster::get_renderOrderPriority()
{
    Canvas* canvas = Moxtar::NotNull(get_canvas());
    return canvas->get_renderMode() == kOverlayCanvasMode ? canvas->get_renderOrder() : kLowestPriority;
}

float GraphicRaycaster::BlockingDistance(Camera* eventCamera, Ray ray)
{
    const bool hasCamera = OrvexEngine::Object::op_Inequality(eventCamera, nullptr);
    // Near and far planes at 1 and 101 give a search length of 100.
    const float distanceToClipPlane = hasCamera ? eventCamera->get_farClipPlane() - eventCamera->get_nearClipPlane()
                                                : kBlockingRayLengthWithoutCamera;
    float hitDistance = kNothingBlocks;
    if (Blocks(m_BlockingObjects, BlockingObjects::ThreeD))
    {
        RaycastHit hit{};
        if (Physics::Raycast(ray, hit, distanceToClipPlane, m_BlockingMask))
            hitDistance = hit.get_distance();
    }
    if (Blocks(m_BlockingObjects, BlockingObjects::TwoD))
    {
        const RaycastHit2D hit = Physics2D::Raycast(PlanarPart(ray.get_origin()), PlanarPart(ray.get_direction()),
                                                    distanceToClipPlane, m_BlockingMask);
        // The 2D hit is read as a fraction of the cast length: 0.25 of a length of 100 becomes a
        // distance of 25.
        if (OrvexEngine::Object::op_Inequality(hit.get_collider(), nullptr))
            hitDistance = distanceToClipPlane * hit.get_fraction();
    }
    return hitDistance;
}

void GraphicRaycaster::Raycast(PointerEventData* eventData, ResultList* resultAppendList)
{
    // Tested before get_eventCamera is called, since that getter requires a canvas.
    Canvas* canvas = get_canvas();
    if (OrvexEngine::Object::op_Equality(canvas, nullptr))
        return;
    Camera* eventCamera = get_eventCamera();
    const bool hasCamera = OrvexEngine::Object::op_Inequality(eventCamera, nullptr);
    const Vector2 position = eventData->position;
    // Both branches yield a share of the view: without a camera, x = 960 on a screen 1920 wide
    // becomes 0.5.
    const Vector2 viewportPosition =
        hasCamera ? PlanarPart(eventCamera->ScreenToViewportPoint(Vector2::op_Implicit(position)))
                  : Vector2::New(position.x / float(Screen::get_width()), position.y / float(Screen::get_height()));
    if (!InsideViewport(viewportPosition))
        return;

    const bool overlay = canvas->get_renderMode() == kOverlayCanvasMode;
    const Ray ray = hasCamera ? eventCamera->ScreenPointToRay(Vector2::op_Implicit(position)) : Ray{};
    const float hitDistance =
        !overlay && m_BlockingObjects != BlockingObjects::None ? BlockingDistance(eventCamera, ray) : kNothingBlocks;

    // The overload only appends, so hits of the previous raycast would otherwise be reported
    // again.
    m_RaycastResults->Clear();
    Raycast(canvas, eventCamera, position, m_RaycastResults);
    const Vector3 referenceFacing = hasCamera ? FacingOf(eventCamera->get_transform()) : Vector3::get_forward();
    for (int32_t i = 0; i < m_RaycastResults->get_Count(); ++i)
    {
        Graphic* graphic = (*m_RaycastResults)[i];
        GameObject* go = graphic->get_gameObject();
        Transform* transform = go->get_transform();
        const Vector3 facing = FacingOf(transform);
        // Zero is dropped too, so a graphic seen exactly edge-on is ignored. One turned by 60
        // degrees gives 0.5 and stays; one turned by 180 gives -1 and goes.
        if (m_IgnoreReversedGraphics && Vector3::Dot(referenceFacing, facing) <= 0.0f)
            continue;
        float distance = 0.0f;
        if (hasCamera && !overlay)
        {
            // Distance along the ray to the plane of the graphic. With facing (0, 0, 1), the plane
            // 8 units ahead and ray direction (0.6, 0, 0.8), it is 8 / 0.8 = 10.
            distance = Vector3::Dot(facing, transform->get_position() - ray.get_origin()) /
                       Vector3::Dot(facing, ray.get_direction());
            // A negative value puts the plane behind the start of the ray.
            if (distance < 0.0f)
                continue;
        }
        // A blocker at the same distance hides the graphic. On an overlay canvas the distance
        // stays 0 and nothing blocks.
        if (hitDistance <= distance)
            continue;
        EventSystems::RaycastResult castResult{};
        castResult.m_GameObject = go;
        castResult.module = this;
        castResult.distance = distance;
        castResult.screenPosition = position;
        // Counts on from results already in the list: after three earlier ones the next index is
        // 3.
        castResult.index = float(resultAppendList->get_Count());
        castResult.depth = graphic->get_depth();
        castResult.sortingLayer = canvas->get_sortingLayerID();
        castResult.sortingOrder = canvas->get_sortingOrder();
        resultAppendList->Add(castResult);
    }
}

// Appends the hits to results without clearing it or looking at facing and blockers, which are
// left to the caller.
void GraphicRaycaster::Raycast(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, GraphicList* results)
{
    if (s_SortedGraphics == nullptr)
        s_SortedGraphics = GraphicList::New();
    GraphicRegistry::GraphicSet::List* foundGraphics = GraphicRegistry::GetGraphicsForCanvas(canvas);
    for (int32_t i = 0; i < foundGraphics->get_Count(); ++i)
    {
        Graphic* graphic = (*foundGraphics)[i];
        // Depth -1: the canvas has not placed the graphic yet.
        if (graphic->get_depth() == -1 || !graphic->get_raycastTarget())
            continue;
        // The rectangle is tested first; the graphic's own Raycast then has the final say.
        if (!RectTransformUtility::RectangleContainsScreenPoint(graphic->get_rectTransform(), pointerPosition,
                                                                eventCamera))
            continue;
        if (graphic->Raycast(pointerPosition, eventCamera))
            s_SortedGraphics->Add(graphic);
    }
    // Higher depth comes first. The sort is not stable, so graphics of equal depth have no fixed
    // order among themselves.
    std::sort(s_SortedGraphics->begin(), s_SortedGraphics->end(),
              [](Graphic* g1, Graphic* g2) { return g2->get_depth() < g1->get_depth(); });
    for (int32_t i = 0; i < s_SortedGraphics->get_Count(); ++i)
        results->Add((*s_SortedGraphics)[i]);
    // The list is static, so anything left in it would show up in the next canvas's results.
    s_SortedGraphics->Clear();
}
} // namespace OrvexEngine::UI
