// Rect masks: the clip rectangle their graphics get in the canvas's space,
// and the culling of graphics outside it.
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/RectMask2D.h"
#include "Managed/OrvexEngine.UI/Tests/GraphicTestSupport.h"

namespace UITests
{
namespace
{
using OrvexEngine::Rect;
using OrvexEngine::RectTransform;
using OrvexEngine::UI::Clipping;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::RectMask2D;

using Box = std::tuple<float, float, float, float>;

Box BoxOf(Rect r)
{
    return Box{r.x, r.y, r.width, r.height};
}

class RectMasks : public GraphicTest
{
protected:
    // A rect of the given size whose lower-left corner lies (x, y) from the
    // parent's centre.
    RectTransform* Place(const char* name, RectTransform* parent, float x, float y, float size)
    {
        RectTransform* rect = MakeRect(name, parent);
        rect->set_pivot(Vector2{0.0f, 0.0f});
        rect->set_anchoredPosition(Vector2{x, y});
        rect->set_sizeDelta(Vector2{size, size});
        return rect;
    }
    RectMask2D* PlaceMask(const char* name, RectTransform* parent, float x, float y, float size)
    {
        return Place(name, parent, x, y, size)->get_gameObject()->AddComponent<RectMask2D>();
    }
    Image* PlaceImage(const char* name, RectTransform* parent, float x, float y, float size)
    {
        RectTransform* rect = Place(name, parent, x, y, size);
        rect->get_gameObject()->AddComponent<OrvexEngine::CanvasRenderer>();
        return rect->get_gameObject()->AddComponent<Image>();
    }
    static RectTransform* RectOf(RectMask2D* mask) { return mask->get_rectTransform(); }
    static bool Culled(Image* image) { return image->get_canvasRenderer()->get_cull(); }
    // A renderer culls only once it has moved: its first mesh moves it, so
    // the second update culls.
    static void UpdateTwice()
    {
        Update();
        Update();
    }
};

TEST_F(RectMasks, NestedMasksClipToTheirIntersectionAndCullWhatOnlyTouchesIt)
{
    RectMask2D* outer = PlaceMask("Outer", MakeCanvas(), 0, 0, 100);
    RectMask2D* inner = PlaceMask("Inner", RectOf(outer), 0, 0, 100);
    EXPECT_EQ(BoxOf(outer->get_canvasRect()), (Box{0, 0, 100, 100}));
    EXPECT_EQ(BoxOf(inner->get_canvasRect()), (Box{50, 50, 100, 100}));
    // Inner's centre is (100, 100) in the canvas.
    Image* inside = PlaceImage("Inside", RectOf(inner), -10, -10, 10);
    Image* touching = PlaceImage("Touching", RectOf(inner), 0, 0, 10);
    Image* unmasked = PlaceImage("Unmasked", RectOf(inner), 0, 0, 10);
    // The flag counts when the graphic looks for its clip parent.
    unmasked->set_maskable(false);
    unmasked->RecalculateClipping();
    UpdateTwice();

    EXPECT_EQ(BoxOf(inner->m_LastClipRectCanvasSpace), (Box{50, 50, 50, 50}));
    EXPECT_TRUE(inner->m_LastClipRectValid);
    EXPECT_EQ(inside->m_ParentMask, inner);
    EXPECT_FALSE(Culled(inside));
    EXPECT_TRUE(Culled(touching));
    EXPECT_EQ(unmasked->m_ParentMask, nullptr);
    EXPECT_FALSE(Culled(unmasked));
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(RectMasks, DisjointMasksClipToNothingAndCullEveryTarget)
{
    RectMask2D* outer = PlaceMask("Outer", MakeCanvas(), 0, 0, 100);
    RectMask2D* inner = PlaceMask("Inner", RectOf(outer), 150, 150, 100);
    Image* image = PlaceImage("Image", RectOf(inner), -10, -10, 20);
    UpdateTwice();
    EXPECT_EQ(BoxOf(inner->m_LastClipRectCanvasSpace), (Box{0, 0, 0, 0}));
    EXPECT_FALSE(inner->m_LastClipRectValid);
    EXPECT_TRUE(Culled(image));
}

TEST_F(RectMasks, ADisabledMaskHandsItsGraphicsToTheMaskAboveIt)
{
    RectMask2D* outer = PlaceMask("Outer", MakeCanvas(), 0, 0, 100);
    RectMask2D* inner = PlaceMask("Inner", RectOf(outer), 0, 0, 100);
    Image* image = PlaceImage("Image", RectOf(inner), -10, -10, 20);
    Update();
    ASSERT_EQ(image->m_ParentMask, inner);
    inner->set_enabled(false);
    EXPECT_EQ(image->m_ParentMask, outer);
    Update();
    EXPECT_EQ(BoxOf(outer->m_LastClipRectCanvasSpace), (Box{0, 0, 100, 100}));
    EXPECT_FALSE(Culled(image));
}

// The walks up from a graphic and from a mask end at the canvas: a rect
// mask on the canvas's object counts, one above it does not.
TEST_F(RectMasks, AMaskOnTheCanvasClipsItsGraphicsAndMasksAboveTheCanvasAreIgnored)
{
    RectMask2D* above = PlaceMask("Above", MakeRect("Root"), 1000, 1000, 10);
    RectTransform* canvas = MakeCanvas();
    canvas->SetParent(RectOf(above), false);
    RectMask2D* onCanvas = canvas->get_gameObject()->AddComponent<RectMask2D>();
    Image* image = PlaceImage("Image", canvas, -10, -10, 20);
    UpdateTwice();
    EXPECT_EQ(image->m_ParentMask, onCanvas);
    ASSERT_EQ(onCanvas->m_Clippers->get_Count(), 1);
    EXPECT_EQ((*onCanvas->m_Clippers)[0], onCanvas);
    EXPECT_EQ(BoxOf(onCanvas->m_LastClipRectCanvasSpace), (Box{-320, -568, 640, 1136}));
    EXPECT_TRUE(onCanvas->m_LastClipRectValid);
    EXPECT_FALSE(Culled(image));
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(RectMasks, RectanglesIntersectOnlyWhereBothSpansAreNotNegative)
{
    EXPECT_EQ(BoxOf(Clipping::RectIntersect(Rect{0, 0, 100, 100}, Rect{50, 50, 100, 100})), (Box{50, 50, 50, 50}));
    EXPECT_EQ(BoxOf(Clipping::RectIntersect(Rect{0, 0, 10, 10}, Rect{10, 0, 10, 10})), (Box{10, 0, 0, 10}));
    EXPECT_EQ(BoxOf(Clipping::RectIntersect(Rect{0, 0, 10, 10}, Rect{20, 0, 10, 10})), (Box{0, 0, 0, 0}));
}
} // namespace
} // namespace UITests
