/*
 * Checks how clip rectangles nest and shift an event's mouse position, and how a clip reaches the
 * shaders. The stack is used in the order Begin, Push, Pop, End, each call taking the event whose
 * mouse fields it may rewrite. The last two tests cover the drawing side: a matrix that maps a
 * rectangle onto a 16 by 16 alpha mask, and that mask, whose transparent border is why the matrix
 * stops short of the texture's edges.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/Tests/IMGUITestFixture.h"

#include <string>

namespace IMGUITests
{
namespace
{
using GUIClipStackTest = IMGUITest;

TEST_F(GUIClipStackTest, ABalancedPassLeavesTheMouseAsItCameAndOnlyScrollWheelsKeepTheirDelta)
{
    GUIClipStack& clips = State().m_ClipStack;
    InputEvent event = MakeEvent(kEventMouseDrag, 30.0f, 40.0f);
    event.m_MouseDelta = Vector2f(2.0f, 3.0f);
    clips.Begin(event);
    clips.Push(event, Rectf(10.0f, 20.0f, 100.0f, 100.0f), Vector2f(), Vector2f(), false);
    // The clip's corner is taken off the mouse position: (30, 40) less (10, 20) gives (20, 20),
    // inside the 100 by 100 clip.
    EXPECT_EQ(event.m_MousePosition, Vector2f(20.0f, 20.0f));
    EXPECT_EQ(event.m_MouseDelta, Vector2f(2.0f, 3.0f));
    EXPECT_TRUE(clips.IsMouseInside());
    clips.Pop(event);
    clips.End(event);
    EXPECT_EQ(event.m_MousePosition, Vector2f(30.0f, 40.0f));
    EXPECT_EQ(event.m_MouseDelta, Vector2f(2.0f, 3.0f));
    EXPECT_TRUE(m_Console.Lines().empty());

    InputEvent wheel = MakeEvent(kEventScrollWheel, 30.0f, 40.0f);
    wheel.m_MouseDelta = Vector2f(0.0f, -7.0f);
    clips.Begin(wheel);
    // Changing the delta after Begin tells two cases apart: a Push that rebuilt it from what Begin
    // saw would bring back -7, while -5 shows the wheel's delta was left alone.
    wheel.m_MouseDelta = Vector2f(0.0f, -5.0f);
    clips.Push(wheel, Rectf(10.0f, 20.0f, 100.0f, 100.0f), Vector2f(), Vector2f(), false);
    EXPECT_EQ(wheel.m_MouseDelta, Vector2f(0.0f, -5.0f));
}

TEST_F(GUIClipStackTest, AClipStartingLeftOfItsParentLosesTheCutOffPartAndScrollsByIt)
{
    GUIClipStack& clips = State().m_ClipStack;
    InputEvent event = MakeEvent(kEventMouseDown);
    clips.Begin(event);
    clips.Push(event, Rectf(100.0f, 100.0f, 200.0f, 200.0f), Vector2f(), Vector2f(), false);
    clips.Push(event, Rectf(-20.0f, 0.0f, 50.0f, 50.0f), Vector2f(5.0f, 0.0f), Vector2f(), false);
    // The child asks for x from 80 to 130 on screen but its parent starts at 100, so 20 are cut
    // off and 30 of the 50 remain. The scroll takes up the loss, 5 - 20 = -15, and the visible
    // rectangle starts at 15, the scroll with its sign turned.
    EXPECT_EQ(clips.GetTop().screenRect, Rectf(100.0f, 100.0f, 30.0f, 50.0f));
    EXPECT_EQ(clips.GetTop().scrollOffset, Vector2f(-15.0f, 0.0f));
    EXPECT_EQ(clips.GetVisibleRect(), Rectf(15.0f, 0.0f, 30.0f, 50.0f));
}

TEST_F(GUIClipStackTest, UnbalancedStacksAndBadPopsAndMatricesAreReported)
{
    GUIClipStack& clips = State().m_ClipStack;
    InputEvent event = MakeEvent(kEventMouseDown);
    clips.Begin(event);
    // Only the clip made by Begin is on the stack, and it can't be popped: the call reports and
    // the count stays 1.
    clips.Pop(event);
    EXPECT_TRUE(m_Console.Contains("Invalid GUIClip stack popping"));
    EXPECT_EQ(clips.GetCount(), 1u);

    Matrix4x4f flat;
    flat.SetScale(Vector3f(2.0f, 2.0f, 0.0f));
    clips.SetMatrix(event, flat);
    EXPECT_TRUE(
        m_Console.Contains("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. "
                           "Did you scale by 0 on Z-axis?"));
    EXPECT_TRUE(clips.GetMatrix().IsIdentity(0.0f));

    clips.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), Vector2f(), Vector2f(), false);
    m_Console.Clear();
    // A used event ends without a word however the stack stands.
    event.m_Type = kEventUsed;
    clips.End(event);
    EXPECT_TRUE(m_Console.Lines().empty());
    clips.Begin(event);
    clips.Push(event, Rectf(0.0f, 0.0f, 10.0f, 10.0f), Vector2f(), Vector2f(), false);
    event.m_Type = kEventMouseDown;
    // Begin and Push ran while the event was used; the type it has when End runs decides whether
    // the leftover clip is reported.
    clips.End(event);
    EXPECT_EQ(m_Console.Count("You are pushing more GUIClips than you are popping"), 1);
}

TEST_F(GUIClipStackTest, TheClipTextureMatrixMapsTheRectangleOntoTheMaskInterior)
{
    const Matrix4x4f m = MakeClipTextureMatrix(Rectf(0.0f, 0.0f, 100.0f, 50.0f));
    const Vector2f topLeft = TransformGUIPoint(m, Vector2f(0.0f, 0.0f));
    const Vector2f bottomRight = TransformGUIPoint(m, Vector2f(100.0f, 50.0f));
    // One texel of 16 is border on each side, so the corners land at 1/16 = 0.0625 and 15/16 =
    // 0.9375.
    EXPECT_FLOAT_EQ(topLeft.x, 0.0625f);
    EXPECT_FLOAT_EQ(topLeft.y, 0.0625f);
    EXPECT_FLOAT_EQ(bottomRight.x, 0.9375f);
    EXPECT_FLOAT_EQ(bottomRight.y, 0.9375f);

    // It reaches the shaders as the device's built-in "_GUIClipTextureMatrix".
    SetClipTextureMatrix(Rectf(0.0f, 0.0f, 100.0f, 50.0f));
    int index = 0;
    while (GetBuiltinMatrixName(index) != nullptr &&
           std::string(GetBuiltinMatrixName(index)) != "_GUIClipTextureMatrix")
        ++index;
    // The search also stops at a null name once the list runs out, and that index would name no
    // parameter to read below.
    ASSERT_NE(GetBuiltinMatrixName(index), nullptr);
    const Matrix4x4f& published = GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(index);
    EXPECT_FLOAT_EQ(published.Get(0, 3), 0.0625f);
    EXPECT_FLOAT_EQ(published.Get(1, 1), 0.875f / 50.0f);
}
TEST_F(GUIClipStackTest, TheClipMaskIsOpaqueInsideATransparentOnePixelBorder)
{
    Texture2D* mask = GetGUIClipTexture();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(GetGUIClipTexture(), mask);
    EXPECT_EQ(mask->GetName(), std::string("OrvexGUIClip"));
    EXPECT_EQ(mask->GetHideFlags(), 61);
    EXPECT_EQ(mask->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_EQ(mask->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(mask->GetSettings().m_WrapMode, 1);
    ASSERT_EQ(mask->GetDataWidth(), 16);
    ASSERT_EQ(mask->GetDataHeight(), 16);
    const uint8_t* alpha = mask->GetTextureData()->GetData();
    std::string rows;
    for (int y = 0; y < 16; ++y)
    {
        // Alpha strictly between 0 and 255 becomes '?', so a blended texel fails the comparison,
        // and a failure prints the mask as a picture.
        for (int x = 0; x < 16; ++x)
            rows += alpha[y * 16 + x] == 255 ? '#' : alpha[y * 16 + x] == 0 ? '.' : '?';
        rows += '\n';
    }
    const std::string edge(16, '.');
    const std::string inner = "." + std::string(14, '#') + ".";
    std::string expected = edge + "\n";
    for (int y = 1; y < 15; ++y)
        expected += inner + "\n";
    expected += edge + "\n";
    EXPECT_EQ(rows, expected);
}

} // namespace
} // namespace IMGUITests
