// The graphic raycaster: which of a canvas's graphics lie under a pointer,
// in what order, and what drops them: the screen's edge, facing away, and
// physics objects in front of the canvas.
#include "Managed/OrvexEngine.UI/EventSystem/GraphicRaycaster.h"
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"
#include "Managed/OrvexEngine.UI/Tests/EventTestScripts.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Values/Quaternion.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Canvas/Canvas.h"

#include <climits>

namespace UITests
{
namespace
{
using OrvexEngine::RectTransform;
using OrvexEngine::EventSystems::EventSystem;
using OrvexEngine::UI::GraphicRaycaster;
using OrvexEngine::UI::Image;
using Blocking = GraphicRaycaster::BlockingObjects;

// The centre of the 640 x 1136 screen.
constexpr Vector2 kScreenCentre{320.0f, 568.0f};

// Each test follows the same path: make the canvas and its graphics, add a raycaster to that
// canvas, call PlaceGraphics, then Cast and read the list. PlaceGraphics has to come after the
// last graphic is made, because a graphic it hasn't reached keeps depth -1 and isn't hit.
class GraphicRaycasters : public ControlTest
{
protected:
    Image* ImageAt(const char* name, RectTransform* parent, Vector2 offset, Vector2 size = {100.0f, 100.0f})
    {
        // The offset is measured from the parent's centre, because MakeGraphic centres the rect
        // there. With no offset and the default size, a graphic on the screen canvas covers 270 to
        // 370 across and 518 to 618 up, so kScreenCentre falls in its middle.
        Image* image = MakeGraphic<Image>(name, parent, size);
        image->Graphic::get_rectTransform()->set_anchoredPosition(offset);
        return image;
    }
    static GraphicRaycaster* RaycasterOn(RectTransform* canvas)
    {
        return canvas->get_gameObject()->AddComponent<GraphicRaycaster>();
    }
    static EventSystem::ResultList* Cast(GraphicRaycaster* raycaster, Vector2 position)
    {
        auto* data = PointerEventData::New(nullptr);
        data->position = position;
        // A new list for each cast, so its count is the number of hits of that cast alone.
        auto* results = EventSystem::ResultList::New();
        raycaster->Raycast(data, results);
        return results;
    }
    static UI::Canvas* NativeCanvas(RectTransform* canvas)
    {
        // Render mode, camera and sorting order are set on the native canvas behind the script
        // component. The rect has to carry a Canvas already, as nothing here checks for null.
        return static_cast<UI::Canvas*>(canvas->GetComponent<OrvexEngine::Canvas>()->GetCachedPtr());
    }
    // A world-space canvas 400 units wide at the origin, seen by a camera 10
    // units in front of it.
    RectTransform* WorldCanvas()
    {
        OrvexEngine::Camera* camera = MakeRect("Camera")->get_gameObject()->AddComponent<OrvexEngine::Camera>();
        camera->get_transform()->set_position(Vector3::New(0.0f, 0.0f, -10.0f));
        RectTransform* canvas = MakeCanvas("World");
        // MakeCanvas leaves an overlay canvas with its rect already updated for that mode. The
        // switch to world space therefore comes before the size and position, which then replace
        // what the overlay mode had set.
        NativeCanvas(canvas)->SetRenderMode(UI::Canvas::kWorldSpace);
        NativeCanvas(canvas)->SetCamera(static_cast<::Camera*>(camera->GetCachedPtr()));
        canvas->set_sizeDelta(Vector2{400.0f, 400.0f});
        canvas->set_position(Vector3::New(0.0f, 0.0f, 0.0f));
        return canvas;
    }
};

TEST_F(GraphicRaycasters, OnlyPlacedRaycastTargetsAreHitHighestDepthFirst)
{
    std::vector<Image*> images;
    for (int i = 0; i < 8; ++i)
    {
        // The other five centre on (70, 968) and span 20 to 120 by 918 to 1018: on the screen, but
        // well away from the pointer.
        const bool underThePointer = i == 3 || i == 5 || i == 7;
        images.push_back(ImageAt("Image", m_Canvas, underThePointer ? Vector2{0, 0} : Vector2{-250, 400}));
    }
    // Image 5 lies under the pointer and still takes up a depth of its own, so image 7 keeps depth
    // 7 and only the hit on 5 disappears.
    images[5]->set_raycastTarget(false);
    GraphicRaycaster* raycaster = RaycasterOn(m_Canvas);
    PlaceGraphics();
    // Made after PlaceGraphics, so it has no depth yet. It lies under the pointer too, and would
    // be a third hit if depth -1 were not left out.
    Image* unplaced = ImageAt("Unplaced", m_Canvas, Vector2{0, 0});
    ASSERT_EQ(unplaced->get_depth(), -1);

    EventSystem::ResultList* results = Cast(raycaster, kScreenCentre);
    ASSERT_EQ(results->get_Count(), 2);
    EXPECT_EQ((*results)[0].m_GameObject, images[7]->get_gameObject());
    EXPECT_EQ((*results)[0].depth, 7);
    // The index is the hit's place in the result list, kept as a float; it is not the graphic's
    // place among its siblings.
    EXPECT_EQ((*results)[0].index, 0.0f);
    EXPECT_EQ((*results)[0].module, raycaster);
    EXPECT_EQ((*results)[0].distance, 0.0f) << "an overlay canvas has no distances";
    EXPECT_EQ((*results)[0].screenPosition.x, kScreenCentre.x);
    EXPECT_EQ((*results)[1].m_GameObject, images[3]->get_gameObject());
    EXPECT_EQ((*results)[1].depth, 3);
    EXPECT_EQ((*results)[1].index, 1.0f);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(GraphicRaycasters, PointersOnTheScreensEdgesPassAndOnePixelBeyondFindNothing)
{
    // Centred on the screen, this covers -680 to 1320 across and -432 to 1568 up. Every position
    // below lies inside it, so a miss can come only from the test against the screen's edges.
    ImageAt("Everything", m_Canvas, Vector2{0, 0}, Vector2{2000, 2000});
    GraphicRaycaster* raycaster = RaycasterOn(m_Canvas);
    PlaceGraphics();
    struct Case
    {
        Vector2 position;
        int hits;
    };
    // Both ends count as inside: x = 640 and y = 1136 still hit, although the last pixels are 639
    // and 1135. The first misses are 641, 1137 and -1.
    const Case cases[] = {{{640, 568}, 1},  {{641, 568}, 0},  {{0, 0}, 1},   {{-1, 568}, 0},
                          {{320, 1136}, 1}, {{320, 1137}, 0}, {{320, -1}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Cast(raycaster, c.position)->get_Count(), c.hits) << c.position.x << ", " << c.position.y;
}

TEST_F(GraphicRaycasters, AWorldGraphicFacingAwayIsDroppedOnlyWhileReversedGraphicsAreIgnored)
{
    RectTransform* canvas = WorldCanvas();
    Image* facing = ImageAt("Facing", canvas, Vector2{0, 0});
    GraphicRaycaster* raycaster = RaycasterOn(canvas);
    PlaceGraphics();
    // The distance runs from the ray's start on the camera's near plane.
    const float distance = 10.0f - raycaster->get_eventCamera()->get_nearClipPlane();
    EventSystem::ResultList* results = Cast(raycaster, kScreenCentre);
    ASSERT_EQ(results->get_Count(), 1);
    EXPECT_NEAR((*results)[0].distance, distance, 1e-4f);

    // Half a turn about the vertical axis through its centre leaves the graphic in the same plane.
    // Only its facing changes, which is why the last cast expects the same distance as the first.
    facing->get_transform()->set_localRotation(OrvexEngine::Quaternion::Euler(0.0f, 180.0f, 0.0f));
    EXPECT_EQ(Cast(raycaster, kScreenCentre)->get_Count(), 0);
    raycaster->set_ignoreReversedGraphics(false);
    results = Cast(raycaster, kScreenCentre);
    ASSERT_EQ(results->get_Count(), 1);
    EXPECT_NEAR((*results)[0].distance, distance, 1e-4f);
}

TEST_F(GraphicRaycasters, PhysicsObjectsNearerThanAGraphicBlockItAndThe2DCastDecidesWithBoth)
{
    RectTransform* canvas = WorldCanvas();
    ImageAt("Graphic", canvas, Vector2{0, 0});
    GraphicRaycaster* raycaster = RaycasterOn(canvas);
    PlaceGraphics();
    // The graphic lies 10 along the ray: a 3D blocker before it, a 2D one behind.
    FakeCollisionWorld::Get()->Place(MakeRect("Box")->get_gameObject(), 5.0f, FakeCollisionWorld::kOnly3D);
    FakeCollisionWorld::Get()->Place(MakeRect("Sprite")->get_gameObject(), 20.0f, FakeCollisionWorld::kOnly2D);
    struct Case
    {
        Blocking blocking;
        int hits;
    };
    // The graphic is hit unless the nearest blocker that counts lies before it. ThreeD finds the
    // box at 5, before 10, and drops the graphic; TwoD finds the sprite at 20 and keeps it. With
    // All, the 2D cast's 20 replaces the box's 5, so the graphic is hit although the box stands in
    // front of it.
    const Case cases[] = {{Blocking::None, 1}, {Blocking::ThreeD, 0}, {Blocking::TwoD, 1}, {Blocking::All, 1}};
    for (const Case& c : cases)
    {
        raycaster->set_blockingObjects(c.blocking);
        EXPECT_EQ(Cast(raycaster, kScreenCentre)->get_Count(), c.hits) << int(c.blocking);
    }
    OrvexEngine::Camera* camera = raycaster->get_eventCamera();
    // The physics ray starts on the near plane, so its length is far minus near; the full far
    // distance would overshoot the far plane.
    EXPECT_EQ(FakeCollisionWorld::Get()->lastDistance, camera->get_farClipPlane() - camera->get_nearClipPlane());

    // Nothing blocks the graphics of an overlay canvas.
    ImageAt("Overlay", m_Canvas, Vector2{0, 0});
    GraphicRaycaster* overlay = RaycasterOn(m_Canvas);
    // The box at 5 is still in the collision world and 3D blocking is on, so this hit shows that
    // the overlay canvas skips the physics test altogether.
    overlay->set_blockingObjects(Blocking::ThreeD);
    // A second call, because the overlay graphic was made after the first one and has no depth
    // until now.
    PlaceGraphics();
    EXPECT_EQ(Cast(overlay, kScreenCentre)->get_Count(), 1);
}

TEST_F(GraphicRaycasters, TheCanvasModeDecidesTheEventCameraAndThePriorities)
{
    GraphicRaycaster* overlay = RaycasterOn(m_Canvas);
    NativeCanvas(m_Canvas)->SetSortingOrder(5);
    EXPECT_EQ(overlay->get_eventCamera(), nullptr);
    EXPECT_EQ(overlay->get_sortOrderPriority(), 5);
    // Compared with the canvas's own render order, not a fixed number, since that order depends on
    // the other canvases present.
    EXPECT_EQ(overlay->get_renderOrderPriority(), m_Canvas->GetComponent<OrvexEngine::Canvas>()->get_renderOrder());

    // A camera-space canvas without its camera draws, and reads, as an overlay.
    RectTransform* cameraSpace = MakeCanvas("CameraSpace");
    NativeCanvas(cameraSpace)->SetRenderMode(UI::Canvas::kScreenSpaceCamera);
    NativeCanvas(cameraSpace)->SetSortingOrder(2);
    GraphicRaycaster* withoutCamera = RaycasterOn(cameraSpace);
    EXPECT_EQ(withoutCamera->get_eventCamera(), nullptr);
    EXPECT_EQ(withoutCamera->get_sortOrderPriority(), 2);

    RectTransform* world = WorldCanvas();
    GraphicRaycaster* seen = RaycasterOn(world);
    EXPECT_EQ(seen->get_eventCamera(), world->GetComponent<OrvexEngine::Canvas>()->get_worldCamera());
    EXPECT_NE(seen->get_eventCamera(), nullptr);
    // With an event camera, both priorities are INT_MIN in place of the canvas's own orders.
    EXPECT_EQ(seen->get_sortOrderPriority(), INT_MIN);
    EXPECT_EQ(seen->get_renderOrderPriority(), INT_MIN);
}
} // namespace
} // namespace UITests
