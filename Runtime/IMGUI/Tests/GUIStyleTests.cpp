/*
 * Checks the native style in three steps: which state block is drawn, where image and text go, and
 * how a button answers the mouse. The first two call the style's functions directly, the state
 * choice also depending on the enabled flag in the shared GUI state. The button test runs whole
 * dispatches through the fixture, where a press in one dispatch must be remembered as the hot
 * control until a release in a later one.
 */
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Tests/IMGUITestFixture.h"

namespace IMGUITests
{
namespace
{
class GUIStyleTest : public IMGUITest
{
protected:
    // The textures go first, while what the base fixture tears down is still in place.
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            ImmediateDestroyObject(texture, 0);
        IMGUITest::TearDown();
    }

    // The style refers to the texture through a PPtr, so the raw pointer is kept in the list for
    // TearDown to destroy.
    PPtr<Texture2D> MakeTexture(int width, int height)
    {
        auto* texture = NewTextureFromCode<Texture2D>(4, kMemBaseObject);
        texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0);
        m_Textures.push_back(texture);
        return PPtr<Texture2D>(texture);
    }

    std::vector<Texture2D*> m_Textures;
};

TEST_F(GUIStyleTest, TheStateBlockIsOneWithABackgroundElseNormalAndDisabledAlwaysNormal)
{
    GUIStyle style;
    style.m_States[GUIStyle::kNormal].background = MakeTexture(4, 4);
    style.m_States[GUIStyle::kActive].background = MakeTexture(4, 4);
    style.m_States[GUIStyle::kOnNormal].background = MakeTexture(4, 4);
    const GUIStyleState* normal = &style.m_States[GUIStyle::kNormal];
    const GUIStyleState* active = &style.m_States[GUIStyle::kActive];
    const GUIStyleState* onNormal = &style.m_States[GUIStyle::kOnNormal];

    // The hover block has no background: hovering draws the normal block.
    EXPECT_EQ(&style.GetStyleState(true, false, false, false), normal);
    EXPECT_EQ(&style.GetStyleState(true, true, false, false), active);
    // Pressed without the mouse over the control does not count as active.
    EXPECT_EQ(&style.GetStyleState(false, true, false, false), normal);
    // The on flag switches to the on blocks. The pressed one among them has no background, so the
    // choice falls back to the on normal block.
    EXPECT_EQ(&style.GetStyleState(true, true, true, false), onNormal);

    style.m_States[GUIStyle::kHover].background = MakeTexture(4, 4);
    EXPECT_EQ(&style.GetStyleState(true, false, false, false), &style.m_States[GUIStyle::kHover]);
    // Focused without a focus background falls back to hover.
    EXPECT_EQ(&style.GetStyleState(false, false, false, true), &style.m_States[GUIStyle::kHover]);

    // Disabled, hover, press and focus are ignored, but the on flag still chooses between the two
    // normal blocks. The flag is shared state and is set back below.
    State().m_Enabled = 0;
    EXPECT_EQ(&style.GetStyleState(true, true, false, true), normal);
    EXPECT_EQ(&style.GetStyleState(true, true, true, true), onNormal);
    State().m_Enabled = 1;
}

struct PlacementCase
{
    const char* name;
    Vector2f image;
    Vector2f text;
    Rectf content;
    // As the cases show, 0 puts the image beside the text, 1 puts it above, 2 places the image
    // alone and 3 the text alone.
    int imagePosition;
    // Counts along rows of three: 4 is the centre, and 10 gives column 10 % 3 = 1 with the row at
    // the top.
    int anchor;
    Rectf expectedImage;
    Rectf expectedText;
};

TEST_F(GUIStyleTest, ContentRectsScaleTheImageDownAndPlaceTheTextBesideIt)
{
    // Scaling keeps the proportions: 64 by 64 in a height of 32 halves to 32 by 32. Beside the
    // image, the text starts at 10 + 16 + 1 = 27 and is centred on it at 20 + (16 - 10) / 2 = 23.
    const PlacementCase cases[] = {
        {"a lone image shrinks to the height", {64, 64}, {0, 0}, {0, 0, 200, 32}, 0, 0, {0, 0, 32, 32}, {}},
        {"text starts a pixel after the image",
         {16, 16},
         {40, 10},
         {10, 20, 200, 32},
         0,
         0,
         {10, 20, 16, 16},
         {27, 23, 40, 10}},
        {"centred in the middle", {0, 0}, {40, 10}, {0, 0, 100, 50}, 3, 4, {}, {30, 20, 40, 10}},
        {"image above the text", {20, 20}, {40, 10}, {0, 0, 100, 100}, 1, 0, {10, 0, 20, 20}, {0, 20, 40, 10}},
        {"image only fits both ways", {200, 100}, {40, 10}, {0, 0, 100, 100}, 2, 0, {0, 0, 100, 50}, {}},
        {"an anchor past the ninth keeps its column at the top",
         {0, 0},
         {40, 10},
         {0, 0, 100, 50},
         3,
         10,
         {},
         {30, 0, 40, 10}},
    };
    for (const PlacementCase& c : cases)
    {
        const GUIContentRects placed =
            GUIStyle::CalcContentRects(c.image, c.text, Vector2f(), c.content, c.imagePosition, c.anchor);
        EXPECT_EQ(placed.image, c.expectedImage) << c.name;
        EXPECT_EQ(placed.text, c.expectedText) << c.name;
    }
}

TEST_F(GUIStyleTest, AButtonClicksOncePressedAndReleasedInsideAndReleasesTheMouseOutside)
{
    GUIStyle style;
    const Rectf rect(10.0f, 10.0f, 50.0f, 20.0f);
    std::vector<bool> results;
    // One result for each event, so a dispatch adds two: the layout's and the input's.
    AddPanel([&] { results.push_back(DoButtonControl(rect, GUIContent(), style)); });

    EXPECT_EQ(DispatchInput(MakeEvent(kEventMouseDown, 20.0f, 20.0f)), kEventUsed);
    EXPECT_NE(State().m_SharedIDs.hotControl, 0);
    // The drag is far outside, yet it is used because the button holds the mouse.
    EXPECT_EQ(DispatchInput(MakeEvent(kEventMouseDrag, 200.0f, 20.0f)), kEventUsed);
    results.clear();
    EXPECT_EQ(DispatchInput(MakeEvent(kEventMouseUp, 25.0f, 20.0f)), kEventUsed);
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_EQ(State().m_Changed, 1);
    EXPECT_EQ(State().m_SharedIDs.hotControl, 0);

    DispatchInput(MakeEvent(kEventMouseDown, 20.0f, 20.0f));
    results.clear();
    // Releasing outside gives no click, but the event is used and the hot control is cleared.
    // Otherwise the button would keep the mouse.
    EXPECT_EQ(DispatchInput(MakeEvent(kEventMouseUp, 300.0f, 20.0f)), kEventUsed);
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    EXPECT_EQ(State().m_SharedIDs.hotControl, 0);

    // A space key reaches the button only while it has the keyboard, which
    // Tab never gives it.
    InputEvent space = MakeEvent(kEventKeyDown);
    space.m_Character = 32;
    results.clear();
    EXPECT_EQ(DispatchInput(space), kEventKeyDown);
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
}

} // namespace
} // namespace IMGUITests
