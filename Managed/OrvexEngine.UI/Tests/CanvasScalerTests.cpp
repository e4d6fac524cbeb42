// The canvas scaler on a root canvas: each scale mode against a screen of
// known size and density, the writes it spares and what disabling restores.
#include "Managed/OrvexEngine.UI/Layout/CanvasScaler.h"
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Player/Screen/ScreenManager.h"

namespace UITests
{
namespace
{
using OrvexEngine::UI::CanvasScaler;

// The size is fixed, while the density is a plain field that a test can change between two
// scalings.
class ScalerScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1600; }
    int GetHeight() const override { return 900; }
    float GetDPI() const override { return dpi; }

    float dpi = 326.0f;
};

class CanvasScaling : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The fixture keeps this pointer only to alter the density later. The screen stays
        // installed through the base teardown and is released after it.
        m_Screen = new ScalerScreen;
        CreateScreenManager(m_Screen);
        m_CanvasRect = MakeRect("Canvas");
        m_Canvas = m_CanvasRect->get_gameObject()->AddComponent<OrvexEngine::Canvas>();
        NativeCanvas().SetRenderMode(::UI::Canvas::kScreenSpaceOverlay);
    }

    void TearDown() override
    {
        UITest::TearDown();
        ReleaseScreenManager();
    }

    ::UI::Canvas& NativeCanvas() { return *static_cast<::UI::Canvas*>(m_Canvas->GetCachedPtr()); }

    // Adding the component already enables it in its default mode, so the chosen mode is applied
    // by hand here and a test can check the scale without running a frame.
    CanvasScaler* AddScaler(CanvasScaler::ScaleMode mode)
    {
        CanvasScaler* scaler = m_CanvasRect->get_gameObject()->AddComponent<CanvasScaler>();
        scaler->set_uiScaleMode(mode);
        scaler->ApplyScaling();
        return scaler;
    }

    ScalerScreen* m_Screen = nullptr;
    OrvexEngine::RectTransform* m_CanvasRect = nullptr;
    OrvexEngine::Canvas* m_Canvas = nullptr;
};

// One row of the table: a match mode, the width-or-height weight and the scale the canvas should
// end with.
struct ScreenSizeCase
{
    CanvasScaler::ScreenMatchMode mode;
    float match;
    float scale;
};

// The weight blends the two ratios by their logarithms: at 0.5 the result is the square root of 2
// x 1.5, about 1.732, not the mean 1.75. A weight of 3 is clamped to 1 and gives the height's 1.5.
// Expand takes the smaller ratio and Shrink the larger, whatever the weight.
TEST_F(CanvasScaling, ScreenSizeScalingMatchesTheReferenceResolutionByTheMatchMode)
{
    using Mode = CanvasScaler::ScreenMatchMode;
    // 800 x 600 on 1600 x 900: 2 across, 1.5 down.
    const ScreenSizeCase cases[] = {
        {Mode::MatchWidthOrHeight, 0.0f, 2.0f},
        {Mode::MatchWidthOrHeight, 1.0f, 1.5f},
        {Mode::MatchWidthOrHeight, 0.5f, 1.7320508f},
        {Mode::MatchWidthOrHeight, 3.0f, 1.5f},
        {Mode::Expand, 0.0f, 1.5f},
        {Mode::Shrink, 0.0f, 2.0f},
    };
    CanvasScaler* scaler = AddScaler(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    for (const ScreenSizeCase& c : cases)
    {
        scaler->set_screenMatchMode(c.mode);
        scaler->set_matchWidthOrHeight(c.match);
        scaler->ApplyScaling();
        EXPECT_NEAR(m_Canvas->get_scaleFactor(), c.scale, 1e-5f) << "mode " << int(c.mode) << " match " << c.match;
    }
    EXPECT_EQ(m_Canvas->get_referencePixelsPerUnit(), 100.0f);

    // A reference with a zero side gives no scale: the last one stays.
    scaler->set_referenceResolution({0, 600});
    // The last row, Shrink, left the scale at 2. The pixels per unit still reach the canvas
    // although the scale cannot be worked out.
    scaler->set_referencePixelsPerUnit(50);
    scaler->ApplyScaling();
    EXPECT_EQ(m_Canvas->get_scaleFactor(), 2.0f);
    EXPECT_EQ(m_Canvas->get_referencePixelsPerUnit(), 50.0f);
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(CanvasScaling, PhysicalSizeFollowsTheScreenDensity)
{
    CanvasScaler* scaler = AddScaler(CanvasScaler::ScaleMode::ConstantPhysicalSize);
    // The default unit is the point, 72 to the inch, so the scale is 326 / 72, about 4.53. The
    // reference pixels per unit become 100 x 72 / 96 = 75.
    EXPECT_NEAR(m_Canvas->get_scaleFactor(), 326.0f / 72.0f, 1e-5f);
    EXPECT_EQ(m_Canvas->get_referencePixelsPerUnit(), 75.0f);
    // A screen that reports no density counts as the fallback's; the frame's
    // update picks the change up.
    m_Screen->dpi = 0.0f;
    scaler->set_physicalUnit(CanvasScaler::Unit::Inches);
    Frame();
    // One inch to the inch on a 96-dot fallback gives 96 / 1, and the pixels per unit shrink to
    // 100 x 1 / 96.
    EXPECT_EQ(m_Canvas->get_scaleFactor(), 96.0f);
    EXPECT_EQ(m_Canvas->get_referencePixelsPerUnit(), 100.0f / 96.0f);
}

TEST_F(CanvasScaling, OnlyChangedValuesReachTheCanvasAndDisablingRestoresTheDefaults)
{
    // The caches start at 1 and 100, not at the canvas's values.
    NativeCanvas().SetScaleFactor(2.0f);
    CanvasScaler* scaler = AddScaler(CanvasScaler::ScaleMode::ConstantPixelSize);
    // The scaler's factor of 1 equals its cached 1, so nothing is written and the canvas keeps the
    // 2 set behind its back. The 3 set next differs from the cache and goes through.
    EXPECT_EQ(m_Canvas->get_scaleFactor(), 2.0f);
    scaler->set_scaleFactor(3.0f);
    Frame();
    EXPECT_EQ(m_Canvas->get_scaleFactor(), 3.0f);

    scaler->set_enabled(false);
    EXPECT_EQ(m_Canvas->get_scaleFactor(), 1.0f);
    EXPECT_EQ(m_Canvas->get_referencePixelsPerUnit(), 100.0f);

    // A world-space canvas takes the dynamic pixels per unit in every mode.
    NativeCanvas().SetRenderMode(::UI::Canvas::kWorldSpace);
    scaler->set_dynamicPixelsPerUnit(4.0f);
    // Enabling applies the scaling at once, with no frame in between. The 4 wins over the scale
    // factor of 3 that the constant-pixel mode would use.
    scaler->set_enabled(true);
    EXPECT_EQ(m_Canvas->get_scaleFactor(), 4.0f);

    // A scaler brings its canvas.
    OrvexEngine::RectTransform* bare = MakeRect("Bare");
    bare->get_gameObject()->AddComponent<CanvasScaler>();
    EXPECT_NE(bare->GetComponent<OrvexEngine::Canvas>(), nullptr);
}

TEST_F(CanvasScaling, AScalerOnANestedCanvasLeavesTheRootCanvasAlone)
{
    NativeCanvas().SetScaleFactor(2.0f);
    OrvexEngine::RectTransform* nestedRect = MakeRect("Nested", m_CanvasRect);
    auto* nested = nestedRect->get_gameObject()->AddComponent<OrvexEngine::Canvas>();
    // If the nested canvas counted as a root, the scaler would act on it and the checks below
    // would prove nothing about nesting.
    ASSERT_FALSE(nested->get_isRootCanvas());
    CanvasScaler* scaler = nestedRect->get_gameObject()->AddComponent<CanvasScaler>();
    scaler->set_scaleFactor(3.0f);
    scaler->set_referencePixelsPerUnit(50.0f);
    scaler->ApplyScaling();
    Frame();
    EXPECT_EQ(m_Canvas->get_scaleFactor(), 2.0f);
    EXPECT_EQ(m_Canvas->get_referencePixelsPerUnit(), 100.0f);
    // Disabling normally writes 1 and 100 back; here the root has to keep its 2.
    scaler->set_enabled(false);
    EXPECT_EQ(m_Canvas->get_scaleFactor(), 2.0f);
}
} // namespace
} // namespace UITests
