// Screen-point tests and pixel snapping of rect transforms under canvases of
// a 640 x 1136 screen.
#include "Runtime/Canvas/RectTransformUtility.h"
#include "Runtime/Canvas/Tests/CanvasTestSupport.h"

namespace
{
class RectTransformUtilityTest : public CanvasTest
{
protected:
    // An overlay canvas of scale 1: its rectangle is (-320, -568, 640, 1136).
    UI::Canvas& MakeOverlayCanvas()
    {
        UI::Canvas& canvas = MakeCanvas("Canvas");
        canvas.SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
        // Lays the rectangle out at once, so a test can read it or hang elements under it without
        // running a frame.
        canvas.UpdateCanvasRectTransform(true);
        return canvas;
    }

    // A 100 x 100 element centred on its parent.
    RectTransform& MakeElement(Component& parent)
    {
        // The cast is unchecked: it relies on MakeObject giving the new object a RectTransform as
        // its transform.
        return *static_cast<RectTransform*>(MakeObject("Element", &ObjectOf(parent)).GetTransform());
    }
};

TEST_F(RectTransformUtilityTest, PointsSnapToTheCanvasPixelGrid)
{
    UI::Canvas& canvas = MakeOverlayCanvas();
    const Rectf& area = RectOf(canvas).GetRect();
    // The expected values rest on this corner. Both coordinates are whole, so at scale 1 the pixel
    // grid falls on the canvas's whole units; with any other corner the test stops here.
    ASSERT_EQ(area.x, -320.0f);
    ASSERT_EQ(area.y, -568.0f);
    RectTransform& element = MakeElement(canvas);

    struct Case
    {
        Vector2f point;
        Vector2f snapped;
    };
    for (const Case& c : {Case{{10.3f, 20.6f}, {10.0f, 21.0f}}, Case{{10.5f, 0.0f}, {11.0f, 0.0f}},
                          Case{{-0.4f, -7.5f}, {0.0f, -7.0f}}})
    {
        const Vector2f snapped = RectTransformUtility::PixelAdjustPoint(c.point, &element, &canvas);
        EXPECT_FLOAT_EQ(snapped.x, c.snapped.x) << c.point.x;
        EXPECT_FLOAT_EQ(snapped.y, c.snapped.y) << c.point.y;
    }
}

// At scale 2 a pixel is half a canvas unit. 10.3 is pixel 20.6, which rounds to 21 and comes back
// as 10.5; 20.6 is pixel 41.2, which rounds to 41 and comes back as 20.5.
TEST_F(RectTransformUtilityTest, SnappingAtScaleTwoUsesHalfUnits)
{
    UI::Canvas& canvas = MakeOverlayCanvas();
    canvas.SetScaleFactor(2.0f);
    RectTransform& element = MakeElement(canvas);
    const Vector2f snapped = RectTransformUtility::PixelAdjustPoint(Vector2f(10.3f, 20.6f), &element, &canvas);
    EXPECT_FLOAT_EQ(snapped.x, 10.5f);
    EXPECT_FLOAT_EQ(snapped.y, 20.5f);
}

TEST_F(RectTransformUtilityTest, AParentOffTheGridShiftsTheSnappedPoint)
{
    UI::Canvas& canvas = MakeOverlayCanvas();
    RectTransform& parent = MakeElement(canvas);
    parent.SetLocalPosition(Vector3f(0.5f, 0.0f, 0.0f));
    RectTransform& element = MakeElement(parent);

    // The canvas is the stop of this walk up the parents, so the offset comes from the parent's
    // 0.5 alone. The call without a stop gives the same x, since the canvas's 320 is whole and
    // adds nothing.
    const Vector3f offset = RectTransformUtility::ParentRoundingOffset(element, &RectOf(canvas), 1.0f);
    EXPECT_FLOAT_EQ(offset.x, -0.5f);
    EXPECT_FLOAT_EQ(offset.y, 0.0f);
    EXPECT_FLOAT_EQ(offset.z, 0.0f);
    // Without a stop every ancestor counts, the canvas at (320, 568) too.
    EXPECT_FLOAT_EQ(RectTransformUtility::ParentRoundingOffset(element, nullptr, 1.0f).x, -0.5f);

    // The element's 10 lies at 10.5 on the canvas; with the parent's offset
    // it stays on the canvas's 10.
    const Vector2f snapped = RectTransformUtility::PixelAdjustPoint(Vector2f(10.0f, 3.0f), &element, &canvas);
    // Back in the element's space the canvas's 10 is 10 - 0.5 = 9.5. Without the offset, 10.5
    // would round up to 11 and the result would be 10.5.
    EXPECT_FLOAT_EQ(snapped.x, 9.5f);
    EXPECT_FLOAT_EQ(snapped.y, 3.0f);
}

TEST_F(RectTransformUtilityTest, RectsSnapTheirEdgeMidpoints)
{
    UI::Canvas& canvas = MakeOverlayCanvas();
    RectTransform& element = MakeElement(canvas);
    element.SetSizeDelta(Vector2f(10.4f, 20.2f));
    element.SetAnchoredPosition(Vector2f(0.3f, 0.0f));
    const Rectf r = element.GetRect();
    ASSERT_FLOAT_EQ(r.x, -5.2f);

    // Left edge 0.3 - 5.2 = -4.9 on the canvas, right edge 5.5; bottom -10.1, top 10.1.
    const Rectf snapped = RectTransformUtility::PixelAdjustRect(&element, &canvas);
    // The left edge -4.9 snaps to -5, which is -5 - 0.3 = -5.3 in the element's space. The right
    // edge 5.5 snaps to 6, so the width is 6 + 5 = 11.
    EXPECT_NEAR(snapped.x, -5.3f, 1e-4f);
    EXPECT_NEAR(snapped.width, 11.0f, 1e-4f);
    // The element is not shifted in y, so the edges -10.1 and 10.1 snap to -10 and 10 and need no
    // conversion back.
    EXPECT_NEAR(snapped.y, -10.0f, 1e-4f);
    EXPECT_NEAR(snapped.height, 20.0f, 1e-4f);
}

TEST_F(RectTransformUtilityTest, UnsnappableCasesLeavePointsAndRectsAlone)
{
    UI::Canvas& world = MakeCanvas("World");
    RectTransform& inWorld = MakeElement(world);
    inWorld.SetSizeDelta(Vector2f(10.4f, 20.2f));
    const Rectf rect = inWorld.GetRect();
    const Rectf unchanged = RectTransformUtility::PixelAdjustRect(&inWorld, &world);
    // The comparisons are exact, unlike those of the snapping tests: a rectangle that is not
    // snapped must come back as it was, without rounding from a trip through canvas space.
    EXPECT_EQ(unchanged.x, rect.x);
    EXPECT_EQ(unchanged.y, rect.y);
    EXPECT_EQ(unchanged.width, rect.width);
    EXPECT_EQ(unchanged.height, rect.height);
    const Vector2f point(10.3f, 20.6f);
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(point, &inWorld, &world), point);

    UI::Canvas& overlay = MakeOverlayCanvas();
    RectTransform& element = MakeElement(overlay);
    // With the element or the canvas missing there is no grid to snap to, and the point comes back
    // as given.
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(point, nullptr, &overlay), point);
    EXPECT_EQ(RectTransformUtility::PixelAdjustPoint(point, &element, nullptr), point);
    // A null element has no rectangle to hand back, so the result is an empty one, even though the
    // canvas is valid.
    const Rectf none = RectTransformUtility::PixelAdjustRect(nullptr, &overlay);
    EXPECT_EQ(none.width, 0.0f);
    EXPECT_EQ(none.height, 0.0f);
}

TEST_F(RectTransformUtilityTest, ScreenPointsWithoutACameraCountTheEdgesAsInside)
{
    UI::Canvas& canvas = MakeOverlayCanvas();
    RectTransform& element = MakeElement(canvas);
    // The canvas's centre sits on the screen's centre: the element covers
    // x 270 to 370 and y 518 to 618 in screen pixels.
    struct Case
    {
        Vector2f point;
        bool inside;
    };
    // The points at 270, 370 and 618 lie exactly on an edge, and (370, 618) on a corner; all count
    // as inside. 370.01 and 517.9 are just past the right and bottom edges.
    for (const Case& c : {Case{{320.0f, 568.0f}, true}, Case{{270.0f, 568.0f}, true}, Case{{370.0f, 568.0f}, true},
                          Case{{320.0f, 618.0f}, true}, Case{{370.0f, 618.0f}, true}, Case{{370.01f, 568.0f}, false},
                          Case{{320.0f, 517.9f}, false}, Case{{0.0f, 0.0f}, false}})
    {
        EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(element, c.point, nullptr), c.inside)
            << c.point.x << ", " << c.point.y;
    }
}

TEST_F(RectTransformUtilityTest, ScreenPointsThroughACameraMeetTheCanvasFarAhead)
{
    // The list of class names ends with nullptr.
    GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    Camera& camera = *static_cast<Camera*>(cameraObject->FindComponentByExactClassID(ClassID::Camera));
    UI::Canvas& canvas = MakeCanvas("Canvas");
    canvas.SetRenderMode(UI::Canvas::kScreenSpaceCamera);
    canvas.SetCamera(&camera);
    canvas.UpdateCanvasRectTransform(true);
    RectTransform& element = MakeElement(canvas);

    // The canvas stands 100 units in front of the camera and fills its view.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(element, Vector2f(320.0f, 568.0f), &camera));
    // The element covers the same pixels as under an overlay canvas, x 270 to 370 and y 518 to
    // 618. The points near its edges keep at least 5 pixels away, so small float errors on the way
    // through the camera cannot change the answer.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(element, Vector2f(365.0f, 610.0f), &camera));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(element, Vector2f(375.0f, 568.0f), &camera));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(element, Vector2f(10.0f, 10.0f), &camera));
    // The camera was not made through the fixture's MakeObject, so the test destroys it itself.
    DestroyGameObjectHierarchy(*cameraObject);
}
} // namespace
