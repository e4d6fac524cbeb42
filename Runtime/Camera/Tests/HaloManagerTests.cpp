/*
 * Covers the halo list and what it draws. The first tests use a local HaloManager to pin down how
 * handles are given out and how a halo's fields are stored, and one checks the distance fade by
 * itself. HaloDrawTest then uses the shared instance: it adds halos, draws them through the
 * recording device and decodes the captured vertex bytes, so positions, colours and culling are
 * checked on the data that was really submitted. Its draws need the current camera, the halo
 * shader and the open frame that SetUp provides.
 */
#include "Runtime/Camera/HaloManager.h"

#include "Runtime/Camera/Tests/CameraFeatureTestSupport.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/FakeColorSpaceSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Mirrors one vertex as it lies in the recorded buffers, so the order and types of the fields
// matter.
struct DrawnHaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float uv[2];
};
// 12 bytes of position, 4 of colour and 8 of texture coordinates. Padding would make the byte copy
// in Draw shift every later field.
static_assert(sizeof(DrawnHaloVertex) == 24);

TEST(HaloHandlesTest, HandlesFollowTheLastHaloAndStartAgainAtOne)
{
    HaloManager halos;
    EXPECT_EQ(halos.InsertHalo(), 1);
    EXPECT_EQ(halos.InsertHalo(), 2);
    EXPECT_EQ(halos.InsertHalo(), 3);
    // The middle handle is not reused while a later one lives.
    halos.EraseHalo(2);
    // A new handle is the last entry's handle plus one: with 1 and 3 left it is 4, and once 3 is
    // gone the last entry is 4 and the next handle is 5.
    EXPECT_EQ(halos.InsertHalo(), 4);
    halos.EraseHalo(3);
    EXPECT_EQ(halos.InsertHalo(), 5);
    // Erasing a handle that does not exist changes nothing; the three entries below are still
    // there.
    halos.EraseHalo(99);
    ASSERT_EQ(halos.GetHalos().size(), 3u);
    EXPECT_EQ(halos.GetHalos()[0].handle, 1);
    EXPECT_EQ(halos.GetHalos()[1].handle, 4);
    EXPECT_EQ(halos.GetHalos()[2].handle, 5);
    for (int handle : {1, 4, 5})
        halos.EraseHalo(handle);
    // With the list empty there is no last handle to follow, so numbering restarts and an old
    // handle value can come back.
    EXPECT_EQ(halos.InsertHalo(), 1);
}

TEST(HaloHandlesTest, ANewHaloIsABlackUnitHaloOnTheFirstLayerUntilChanged)
{
    HaloManager halos;
    const int handle = halos.InsertHalo();
    // This reference stays usable because nothing is inserted or erased in the rest of the test.
    const HaloManager::Halo& halo = halos.GetHalos()[0];
    EXPECT_EQ(halo.color, ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(halo.size, 1.0f);
    EXPECT_EQ(halo.layers, 1u);
    // No halo has this handle, so the call must leave the existing one as it was.
    halos.ChangeHalo(handle + 1, Vector3f(1, 2, 3), ColorRGBAf(1, 1, 1, 1), 5.0f, 4);
    EXPECT_EQ(halo.size, 1.0f);
    // Channels are clamped and rounded to bytes: 1.5 becomes 255, 0.5 x 255 = 127.5 becomes 128,
    // and -1 becomes 0.
    halos.ChangeHalo(handle, Vector3f(1, 2, 3), ColorRGBAf(1.5f, 0.5f, -1.0f, 1.0f), 5.0f, 4);
    EXPECT_EQ(halo.position, Vector3f(1, 2, 3));
    EXPECT_EQ(halo.color, ColorRGBA32(255, 128, 0, 255));
    EXPECT_EQ(halo.size, 5.0f);
    EXPECT_EQ(halo.layers, 4u);
}

TEST(HaloFadeTest, TheColourFadesFromBlackAtOneSizeToFullAtTwo)
{
    const ColorRGBA32 color(200, 100, 50, 255);
    struct Case
    {
        float z;
        ColorRGBA32 want;
    };
    // With size 2 the fade runs from depth 2 to depth 4. Halfway, at -3, a channel is scaled by
    // 129 / 256 and cut to a whole number: 200 gives 100 and alpha 255 gives 128, so alpha fades
    // too.
    const Case cases[] = {
        {-2.0f, ColorRGBA32(0, 0, 0, 0)},
        {-3.0f, ColorRGBA32(200 * 129 / 256, 100 * 129 / 256, 50 * 129 / 256, 255 * 129 / 256)},
        {-4.0f, color},
        {-40.0f, color},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FadeHaloColor(color, c.z, 2.0f), c.want) << c.z;
}

class HaloDrawTest : public CameraFeatureTest
{
protected:
    // The frame is opened last, once the shader and the current camera are in place, and TearDown
    // closes it first.
    void SetUp() override
    {
        CameraFeatureTest::SetUp();
        device.handsOutChunks = true;
        MakeShader("Hidden/Internal-Halo", "SubShader { " + PlainPass() + " }");
        camera = &MakeCamera();
        Manager().SetCurrentCamera(camera);
        device.BeginFrame();
    }
    void TearDown() override
    {
        device.EndFrame();
        // Walks a copy, because EraseHalo changes the list that GetHalos refers to.
        for (const HaloManager::Halo& halo : std::vector<HaloManager::Halo>(Halos().GetHalos()))
            Halos().EraseHalo(halo.handle);
        CameraFeatureTest::TearDown();
    }

    static HaloManager& Halos() { return *HaloManagerInstance(); }

    void AddHalo(const Vector3f& position, float size, uint32_t layers = 1,
                 const ColorRGBAf& color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f))
    {
        Halos().ChangeHalo(Halos().InsertHalo(), position, color, size, layers);
    }

    // Returns the vertices of this call only, joined in draw order even when the halos are split
    // over several buffers.
    std::vector<DrawnHaloVertex> Draw(Shader* replacement = nullptr)
    {
        CameraCullRecord record;
        record.replacementShader = replacement;
        device.drawnVertexBytes.clear();
        Halos().DrawHalos(record, *Lumacode::GetGlobalShaderState());
        std::vector<DrawnHaloVertex> vertices;
        for (const std::vector<uint8_t>& bytes : device.drawnVertexBytes)
        {
            const size_t first = vertices.size();
            // Relies on each recorded buffer holding whole 24-byte vertices.
            vertices.resize(first + bytes.size() / sizeof(DrawnHaloVertex));
            std::memcpy(vertices.data() + first, bytes.data(), bytes.size());
        }
        return vertices;
    }

    Camera* camera = nullptr;
};

TEST_F(HaloDrawTest, TheManagerDrawsAtTheTransparentQueue)
{
    const auto& renderables = Manager().GetRenderables();
    const auto found = renderables.find(HaloManager::kRenderQueue);
    ASSERT_NE(found, renderables.end());
    EXPECT_EQ(found->second, &Halos());
}

TEST_F(HaloDrawTest, AHaloIsAStripOfEightTrianglesAroundItsPulledCentreInCameraSpace)
{
    AddHalo(Vector3f(1, 2, 10), 2.0f);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(5, 0, 0));
    // An offset in the world matrix that must not reach the halo: its centre is still expected at
    // x = 1, not 6.
    device.SetWorldMatrix(world);
    const Matrix4x4f view = device.GetViewMatrix();
    const std::vector<DrawnHaloVertex> vertices = Draw();
    ASSERT_EQ(vertices.size(), size_t(HaloManager::kVerticesPerHalo));
    // The centre is pulled towards the camera by a third of the size, from -10 to about -9.33,
    // while the rim stays at -10.
    const Vector3f centre(1, 2, -10.0f + 0.333f * 2.0f);
    // The rim is a square of half-width 2 around (1, 2). The ninth point repeats the first to
    // close the loop.
    const float rim[9][2] = {{-1, 2}, {-1, 0}, {1, 0}, {3, 0}, {3, 2}, {3, 4}, {1, 4}, {-1, 4}, {-1, 2}};
    const float rimUV[9][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}};
    // Odd positions in the strip return to the centre, while the rim takes the even ones from 2 to
    // 18. The centre is doubled at both ends, and a triangle with a repeated vertex covers no
    // area.
    for (int i : {0, 1, 3, 19, 20})
    {
        EXPECT_EQ(vertices[i].position, centre) << i;
        EXPECT_EQ(vertices[i].uv[0], 0.5f);
    }
    for (int r = 0; r < 9; ++r)
    {
        const DrawnHaloVertex& v = vertices[size_t(2 + 2 * r)];
        EXPECT_EQ(v.position, Vector3f(rim[r][0], rim[r][1], -10.0f)) << r;
        EXPECT_EQ(v.uv[0], rimUV[r][0]) << r;
        EXPECT_EQ(v.uv[1], rimUV[r][1]) << r;
    }
    // Beyond twice its size: the halo's own colour.
    EXPECT_EQ(vertices[0].color, ColorRGBA32(255, 128, 64, 255));
    // The vertices are already in camera space, so the view must be identity during the draw. Both
    // matrices must then come back bit for bit.
    ASSERT_EQ(device.drawnViews.size(), 1u);
    EXPECT_TRUE(device.drawnViews[0].IsIdentity(0.0f));
    EXPECT_EQ(std::memcmp(&device.GetViewMatrix(), &view, sizeof(view)), 0);
    EXPECT_EQ(std::memcmp(&device.GetWorldMatrix(), &world, sizeof(world)), 0);
}

TEST_F(HaloDrawTest, HalosBehindTouchingOrOffTheMaskWriteNoVertices)
{
    camera->SetCullingMask(1u << 3);
    // One shared layer bit is enough: the mask holds only layer 3 and this halo is on layers 0 and
    // 3. It is the only one of the four to be drawn.
    AddHalo(Vector3f(0, 0, 10), 1.0f, 1u << 3 | 1u);
    AddHalo(Vector3f(0, 0, -10), 1.0f, 1u << 3);
    AddHalo(Vector3f(0, 0, 10), 1.0f, 1u << 4);
    // Nearer than its size: it would reach through the camera.
    AddHalo(Vector3f(0, 0, 0.5f), 1.0f, 1u << 3);
    EXPECT_EQ(Draw().size(), size_t(HaloManager::kVerticesPerHalo));
    camera->SetCullingMask(1u << 5);
    EXPECT_TRUE(Draw().empty());
}

TEST_F(HaloDrawTest, AReplacementShaderDrawsNoHalos)
{
    AddHalo(Vector3f(0, 0, 10), 1.0f);
    Shader& replacement = MakeShader("Test/Replacement", "SubShader { " + PlainPass() + " }");
    EXPECT_TRUE(Draw(&replacement).empty());
    // The same halo draws without the replacement, so it was the replacement that held it back.
    EXPECT_EQ(Draw().size(), size_t(HaloManager::kVerticesPerHalo));
}

TEST_F(HaloDrawTest, OnlyTheFirst3120HalosDraw)
{
    for (int i = 0; i < HaloManager::kMaxDrawnHalos + 1; ++i)
        AddHalo(Vector3f(0, 0, 10), 1.0f);
    // One halo more than the limit was added, and its vertices must be missing from the total.
    EXPECT_EQ(Draw().size(), size_t(HaloManager::kMaxDrawnHalos * HaloManager::kVerticesPerHalo));
}

TEST_F(HaloDrawTest, LinearColourSpaceConvertsTheColourButNotItsAlpha)
{
    FakeColorSpaceSettings linear;
    linear.playerSettingsColorSpace = 1;
    linear.graphicsCapsAllow = true;
    // At depth 10 a halo of size 1 is past its fade, so only the conversion alters the colour. Red
    // becomes 0.2158 x 255 = 55, while the same 0.5 in alpha stays 128.
    AddHalo(Vector3f(0, 0, 10), 1.0f, 1, ColorRGBAf(0.5f, 1.0f, 0.0f, 0.5f));
    const std::vector<DrawnHaloVertex> vertices = Draw();
    ASSERT_FALSE(vertices.empty());
    // 128 / 255 in gamma is 0.2158 linear.
    EXPECT_EQ(vertices[0].color, ColorRGBA32(55, 255, 0, 128));
}
} // namespace
