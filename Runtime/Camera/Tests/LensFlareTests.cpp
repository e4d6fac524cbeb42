#include "Runtime/Camera/LensFlares.h"

#include "Runtime/Camera/Tests/CameraFeatureTestSupport.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(FlareCellTest, LayoutsCutTheAtlasIntoTheirCells)
{
    constexpr float h = 0.01f;
    struct Case
    {
        int layout, cell;
        FlareCellRect want;
    };
    const Case cases[] = {
        {0, 0, {h, 1 - h, h, 0.5f - h}},
        {0, 1, {h, 0.5f - h, 0.5f + h, 0.75f - h}},
        {0, 4, {0.5f + h, 1 - h, 0.75f + h, 1 - h}},
        // The upper and left edges of the large images are not inset.
        {1, 0, {0, 1 - h, 0, 0.5f - h}},
        {1, 2, {0, 0.5f - h, 0.75f, 1 - h}},
        {1, 5, {0.5f + h, 0.75f - h, 0.625f + h, 0.75f - h}},
        {1, 6, {0.75f + h, 1 - h, 0.625f + h, 0.75f - h}},
        // A 2 x 2 grid.
        {3, 3, {0.5f + h, 1 - h, 0.5f + h, 1 - h}},
        {5, 5, {0.25f + h, 0.5f - h, 0.25f + h, 0.5f - h}},
    };
    for (const Case& c : cases)
    {
        const FlareCellRect cell = FlareCellOf(c.layout, c.cell, h, h);
        EXPECT_FLOAT_EQ(cell.u0, c.want.u0) << c.layout << "/" << c.cell;
        EXPECT_FLOAT_EQ(cell.u1, c.want.u1) << c.layout << "/" << c.cell;
        EXPECT_FLOAT_EQ(cell.r0, c.want.r0) << c.layout << "/" << c.cell;
        EXPECT_FLOAT_EQ(cell.r1, c.want.r1) << c.layout << "/" << c.cell;
    }
}

struct FlareVertexBytes
{
    Vector3f position;
    ColorRGBA32 color;
    float uv[2];
};

// A camera at the origin looking down +z with a flare layer, and a flare
// look of one part; the registry is made again for each test.
class LensFlareTest : public CameraFeatureTest
{
protected:
    void SetUp() override
    {
        CameraFeatureTest::SetUp();
        device.handsOutChunks = true;
        MakeShader("Hidden/Internal-Flare", "SubShader { " + PlainPass() + " }");
        camera = &MakeCamera();
        Manager().SetCurrentCamera(camera);
        ASSERT_TRUE(atlas->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, 1));
        look.atlas = PPtr<Texture>(atlas.object);
        look.atlasLayout = 3;
        look.parts.push_back(FlarePart());
        device.BeginFrame();
    }
    void TearDown() override
    {
        device.EndFrame();
        LensFlareRegistry::Destroy();
        CameraFeatureTest::TearDown();
    }

    static LensFlareRegistry& Flares() { return LensFlareRegistry::Instance(); }

    int AddFlare(const Vector3f& place, float intensity = 1.0f, bool atInfinity = false)
    {
        const int handle = Flares().InsertFlare();
        Flares().ChangeFlare(handle, &look, place, atInfinity, ColorRGBAf(1, 1, 1, 1), ~0u, ~0u, intensity, 2.0f);
        return handle;
    }
    void AddFlareLayer() { AddComponentByName(*camera->GetGameObjectPtr(), "FlareLayer", nullptr); }
    float FadeOf(int handle) const { return (*Flares().GetFades(*camera))[size_t(handle)]; }

    std::vector<FlareVertexBytes> Draw()
    {
        device.drawnVertexBytes.clear();
        Flares().DrawForCurrentCamera();
        std::vector<FlareVertexBytes> vertices;
        for (const std::vector<uint8_t>& bytes : device.drawnVertexBytes)
        {
            const size_t first = vertices.size();
            vertices.resize(first + bytes.size() / sizeof(FlareVertexBytes));
            std::memcpy(vertices.data() + first, bytes.data(), bytes.size());
        }
        return vertices;
    }

    Camera* camera = nullptr;
    FlareLook look;
    ScopedObject<Texture2D> atlas;
};

TEST_F(LensFlareTest, AFreedSlotIsReusedWithItsFadesBackToZeroAndItsFieldsKept)
{
    AddFlareLayer();
    EXPECT_EQ(AddFlare(Vector3f(0, 0, 10), 0.5f), 0);
    EXPECT_EQ(AddFlare(Vector3f(0, 0, 10)), 1);
    Flares().UpdateFades(*camera, 0.25f);
    EXPECT_FLOAT_EQ(FadeOf(0), 0.5f);
    Flares().EraseFlare(0);
    EXPECT_EQ(Flares().InsertFlare(), 0);
    EXPECT_EQ(FadeOf(0), 0.0f);
    EXPECT_FLOAT_EQ(FadeOf(1), 0.5f);
    EXPECT_TRUE(Flares().GetFlares()[0].inUse);
    EXPECT_EQ(Flares().GetFlares()[0].intensity, 0.5f);
}

TEST_F(LensFlareTest, ALayerEnabledAfterTheFlaresGetsZeroFadesAndLeavesWithItsLayer)
{
    AddFlare(Vector3f(0, 0, 10));
    AddFlare(Vector3f(0, 0, 10));
    EXPECT_EQ(Flares().GetFades(*camera), nullptr);
    AddFlareLayer();
    ASSERT_NE(Flares().GetFades(*camera), nullptr);
    EXPECT_EQ(*Flares().GetFades(*camera), (std::vector<float>{0.0f, 0.0f}));
    auto* layer = static_cast<Behaviour*>(camera->GetGameObjectPtr()->FindComponentOfClass(FlareLayer::kClassID));
    layer->SetEnabled(false);
    EXPECT_EQ(Flares().GetFades(*camera), nullptr);
}

TEST_F(LensFlareTest, OnTheViewportEdgeAFlareFadesOutAtHalfSpeedOnScreenItFadesIn)
{
    // An orthographic view whose left edge is x = -1.
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    camera->SetAspect(1.0f);
    AddFlareLayer();
    const int edge = AddFlare(Vector3f(-1, 0, 10));
    const int inside = AddFlare(Vector3f(0.5f, 0, 10));
    ASSERT_EQ(camera->WorldToViewportPoint(Vector3f(-1, 0, 10)).x, 0.0f);
    // No physics module: nothing occludes the one on screen.
    Flares().UpdateFades(*camera, 0.1f);
    EXPECT_EQ(FadeOf(edge), 0.0f);
    EXPECT_FLOAT_EQ(FadeOf(inside), 0.2f);
    Flares().UpdateFades(*camera, 1.0f);
    EXPECT_EQ(FadeOf(inside), 1.0f);

    Flares().ChangeFlare(inside, &look, Vector3f(-1, 0, 10), false, ColorRGBAf(), ~0u, ~0u, 1.0f, 2.0f);
    Flares().UpdateFades(*camera, 0.1f);
    EXPECT_FLOAT_EQ(FadeOf(inside), 0.9f);
}

TEST_F(LensFlareTest, APartAtAxisOffsetOneSitsAtTheViewCentre)
{
    look.parts[0].axisOffset = 1.0f;
    look.parts[0].scale = 10.0f;
    AddFlareLayer();
    AddFlare(Vector3f(3, 2, 10));
    Flares().UpdateFades(*camera, 1.0f);
    const std::vector<FlareVertexBytes> vertices = Draw();
    ASSERT_EQ(vertices.size(), 4u);
    // Half-size 10 x z x 0.01 = -1 in camera space, depth -10.
    EXPECT_EQ(vertices[0].position, Vector3f(1, 1, -10));
    EXPECT_EQ(vertices[2].position, Vector3f(-1, -1, -10));
    // Full brightness keeps the white tint.
    EXPECT_EQ(vertices[0].color, ColorRGBA32(255, 255, 255, 255));
    // Cell 0 of the 2 x 2 grid, inset by half a texel: the top-left quarter.
    EXPECT_FLOAT_EQ(vertices[0].uv[0], 0.5f - 0.5f / 64);
    EXPECT_FLOAT_EQ(vertices[0].uv[1], 1.0f - 0.5f / 64);
}

TEST_F(LensFlareTest, AFlareAtInfinityShowsAgainstItsDirectionTwiceTheNearPlaneAway)
{
    AddFlareLayer();
    // A light shining towards the camera, from in front of it.
    const int facing = AddFlare(Vector3f(0, 0, -1), 1.0f, true);
    // Off to the side: the light is outside the view.
    const int aside = AddFlare(Vector3f(-1, 0, 0), 1.0f, true);
    Flares().UpdateFades(*camera, 1.0f);
    EXPECT_EQ(FadeOf(facing), 1.0f);
    EXPECT_EQ(FadeOf(aside), 0.0f);
    const std::vector<FlareVertexBytes> vertices = Draw();
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_FLOAT_EQ(vertices[0].position.z, -2.0f * camera->GetNear());
}

TEST_F(LensFlareTest, FlaresOffTheCameraOrFadedOutDrawNothing)
{
    AddFlare(Vector3f(0, 0, 10));
    EXPECT_TRUE(Draw().empty());
    AddFlareLayer();
    // Faded out: nothing yet, though this draw's own fade step has no time.
    EXPECT_TRUE(Draw().empty());
    Flares().UpdateFades(*camera, 1.0f);
    EXPECT_EQ(Draw().size(), 4u);
}
// The pass is applied again only where the texture changes from the slot
// drawn before.
TEST_F(LensFlareTest, ConsecutiveFlaresOfOneTextureApplyThePassOnce)
{
    ScopedObject<Texture2D> otherAtlas;
    ASSERT_TRUE(otherAtlas->InitTexture(32, 32, kTexFormatRGBA32, 0, 1, 1));
    FlareLook other = look;
    other.atlas = PPtr<Texture>(otherAtlas.object);
    AddFlareLayer();
    AddFlare(Vector3f(0, 0, 10));
    AddFlare(Vector3f(1, 0, 10));
    const int third = AddFlare(Vector3f(2, 0, 10));
    Flares().UpdateFades(*camera, 1.0f);
    int before = device.setShadersCalls;
    EXPECT_EQ(Draw().size(), 12u);
    EXPECT_EQ(device.setShadersCalls - before, 1);

    Flares().ChangeFlare(third, &other, Vector3f(2, 0, 10), false, ColorRGBAf(1, 1, 1, 1), ~0u, ~0u, 1.0f, 2.0f);
    before = device.setShadersCalls;
    EXPECT_EQ(Draw().size(), 12u);
    EXPECT_EQ(device.setShadersCalls - before, 2);
}
// Brightness 0.25 is 0.5371 in gamma form: parts take it, the light's
// colour, or both.
TEST_F(LensFlareTest, PartsAreTintedByTheGammaBrightnessTheLightOrBoth)
{
    look.parts.assign(3, FlarePart());
    look.parts[1].tintByLight = true;
    look.parts[2].tintByLight = true;
    look.parts[2].dimWithIntensity = true;
    AddFlareLayer();
    const int handle = Flares().InsertFlare();
    Flares().ChangeFlare(handle, &look, Vector3f(0, 0, 10), false, ColorRGBAf(1, 0.5f, 0.25f, 1), ~0u, ~0u, 0.25f,
                         2.0f);
    Flares().UpdateFades(*camera, 1.0f);
    const std::vector<FlareVertexBytes> vertices = Draw();
    ASSERT_EQ(vertices.size(), 12u);
    EXPECT_EQ(vertices[0].color, ColorRGBA32(137, 137, 137, 137));
    EXPECT_EQ(vertices[4].color, ColorRGBA32(255, 128, 64, 255));
    EXPECT_EQ(vertices[8].color, ColorRGBA32(137, 68, 34, 137));
}

// A fogged look dims by the render settings' fog factor at the flare's depth,
// whatever the fog mode; an unfogged one, or fog off, leaves it as it is.
TEST_F(LensFlareTest, FoggedFlaresFadeByTheFogFactorAtTheirDepth)
{
    ScopedObject<RenderSettings> settings;
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings.object);
    AddFlareLayer();
    AddFlare(Vector3f(0, 0, 10));
    Flares().UpdateFades(*camera, 1.0f);
    const struct
    {
        bool fogged;
        bool fog;
        uint8_t want;
    } cases[] = {
        // LinearToGamma(e^-(0.1 x 10)^2) = 0.638 of full brightness.
        {true, true, 163},
        {false, true, 255},
        {true, false, 255},
    };
    for (const auto& c : cases)
    {
        look.fogged = c.fogged;
        settings->SetFog(c.fog, RenderSettings::kFogLinear, 0.1f, 0, 300, ColorRGBAf(1, 1, 1, 1));
        const std::vector<FlareVertexBytes> vertices = Draw();
        ASSERT_EQ(vertices.size(), 4u);
        EXPECT_NEAR(vertices[0].color.r, c.want, 1) << c.fogged << c.fog;
    }
    SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
}
} // namespace
