/*
 * Checks how debug textures and bounds boxes reach the screen: first the plain calculations of
 * panel rectangles, decoding constants and box lines, then the draw calls. For the draw calls a
 * null device that records primitives becomes the current device, under a fixed 1024 x 768 screen
 * and with a 256 x 128 texture. A test sets device state, draws, and reads the primitives back in
 * the order they came: frame, texture, then overlay. The debug shaders must be added first, or
 * nothing is recorded.
 */
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GIRuntime/AtlasTextureSet.h"
#include "Runtime/GIRuntime/GIDebugDrawing.h"
#include "Runtime/GIRuntime/GIDebugTextures.h"
#include "Runtime/GIRuntime/Tests/MetaPassTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "TestSupport/FakeColorSpaceSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
bool SameRect(const RectInt& a, const RectInt& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string RectText(const RectInt& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}
} // namespace

// Scale 1 fits the texture into the screen less 5 pixels on all sides. 256 x 128 is bound by the
// width, 1024 - 10 = 1014, which gives the height 1014 x 128 / 256 = 507; 128 x 256 is bound by
// the height, 768 - 10 = 758, which gives the width 379. A scale of zero or below shows the
// texture at its own size.
TEST(GIDebugPanelTest, TheTextureKeepsItsAspectInsideTheScreenTimesTheScale)
{
    struct Case
    {
        int textureWidth, textureHeight, screenWidth, screenHeight;
        float scale;
        RectInt texture;
    };
    const Case cases[] = {
        {256, 128, 1024, 768, 1.0f, {5, 5, 1014, 507}},
        {128, 256, 1024, 768, 1.0f, {5, 5, 379, 758}},
        {256, 128, 1024, 768, 0.5f, {5, 5, 506, 253}},
        {256, 128, 1024, 768, 0.0f, {5, 5, 256, 128}},
        {256, 128, 1024, 768, -1.0f, {5, 5, 256, 128}},
        // The height is the fitted width times h, divided by w: times h / w
        // rounds it one pixel lower.
        {1014, 511, 1024, 768, 1.0f, {5, 5, 1014, 511}},
    };
    for (const Case& c : cases)
    {
        const GIDebugPanel panel =
            FitGIDebugPanel(c.textureWidth, c.textureHeight, c.screenWidth, c.screenHeight, c.scale);
        const RectInt frame{c.texture.x - 1, c.texture.y - 1, c.texture.width + 2, c.texture.height + 2};
        EXPECT_TRUE(SameRect(panel.texture, c.texture))
            << c.textureWidth << "x" << c.textureHeight << " at " << c.scale << ": " << RectText(panel.texture);
        EXPECT_TRUE(SameRect(panel.frame, frame)) << RectText(panel.frame);
    }
}

// The range in decodeHDR.x is 97 for emission, 5 for output 0 and type 5, and -1 for the other
// types listed. Emission is converted to linear in a gamma project but not in a linear one. Types
// 5 and 6 use the static UVs.
TEST(GIDebugDecodingTest, EachDebugTypeHasItsRangeConversionAndUVs)
{
    FakeColorSpaceSettings colorSpace;
    struct Case
    {
        int type;
        bool linearProject;
        float range, convert, staticUV1;
    };
    const Case cases[] = {
        {kGIDebugEmission, false, 97, 1, 0},
        {kGIDebugEmission, true, 97, 0, 0},
        {kGIDebugOutput0, false, 5, 1, 0},
        {5, false, 5, 0, 1},
        {6, false, -1, 0, 1},
        {kGIDebugAlbedo, false, -1, 0, 0},
        {kGIDebugOutput1, false, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        colorSpace.playerSettingsColorSpace = c.linearProject ? 1 : 0;
        colorSpace.graphicsCapsAllow = true;
        const GIDebugTextureDecoding decoding = GetGIDebugTextureDecoding(c.type);
        EXPECT_EQ(decoding.decodeHDR.x, c.range) << "type " << c.type;
        EXPECT_EQ(decoding.decodeHDR.y, 1.0f);
        EXPECT_EQ(decoding.convertToLinearSpace, c.convert) << "type " << c.type << ", linear " << c.linearProject;
        EXPECT_EQ(decoding.staticUV1, c.staticUV1) << "type " << c.type;
    }
}

// The box is centred on the origin, so its corners lie at plus or minus 1.01 times the extents,
// and absolute values let one check serve them all.
TEST(GIDebugBoundsTest, TheWireBoxIsTheBoundsGrownByOnePercent)
{
    Vector3f points[24];
    GetBoundsWireBoxLines(Vector3f(0, 0, 0), Vector3f(1, 2, 3), points);
    for (const Vector3f& point : points)
    {
        EXPECT_NEAR(std::abs(point.x), 1.01f, 1e-5f);
        EXPECT_NEAR(std::abs(point.y), 2.02f, 1e-5f);
        EXPECT_NEAR(std::abs(point.z), 3.03f, 1e-5f);
    }
    // Every edge joins corners that differ on exactly one axis, and each of
    // the twelve edges of the box is there once.
    std::vector<std::pair<int, int>> edges;
    // Numbers the corners 0 to 7 with one bit for each positive axis, so (1.01, -2.02, 3.03) is 1
    // | 4 = 5. Two corners share an edge exactly when their numbers differ in one bit.
    auto corner = [](const Vector3f& p) { return (p.x > 0 ? 1 : 0) | (p.y > 0 ? 2 : 0) | (p.z > 0 ? 4 : 0); };
    for (int i = 0; i < 24; i += 2)
    {
        const int a = corner(points[i]);
        const int b = corner(points[i + 1]);
        EXPECT_EQ(__builtin_popcount(a ^ b), 1) << "edge " << i / 2;
        // The smaller corner goes first, so that an edge drawn in either direction gives the same
        // pair and a repeat shows as a duplicate.
        edges.emplace_back(std::min(a, b), std::max(a, b));
    }
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(std::unique(edges.begin(), edges.end()), edges.end());
    // The first eight lines lie on the lower and upper faces.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(points[i].y, -2.02f);
    // With the upper face in points 8 to 15, points 16 to 23 are left for the four upright edges.
    // The comparison can be exact because 2.02f is 1.01f doubled, which loses nothing in a float.
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(points[i].y, 2.02f);
}

namespace
{
// The null device keeping the viewports, primitives and wireframe state of
// what it is asked to draw.
class DebugRecordingDevice : public NullGfxDevice
{
public:
    // A copy of the device state at the start of the primitive, so restoring the viewport later
    // does not change it. The vertices are filled in immediate mode; a buffer draw leaves them
    // empty.
    struct Primitive
    {
        GfxPrimitiveType topology;
        RectInt viewport;
        bool wireframe;
        std::vector<Vector3f> vertices;
        Matrix4x4f world;
        // The built-in lightmap scale-offset the primitive is drawn with.
        BuiltinVector lightmapST;
    };

    void ImmediateBegin(GfxPrimitiveType topology, const VertexChannelBindings* bindings) override
    {
        primitives.push_back(Record(topology));
        m_InImmediate = true;
        NullGfxDevice::ImmediateBegin(topology, bindings);
    }
    // The flag is cleared after the base call, because the base draws the collected vertices from
    // inside it; with the flag already down, that draw would be recorded as a second primitive.
    void ImmediateEnd() override
    {
        NullGfxDevice::ImmediateEnd();
        m_InImmediate = false;
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        primitives.back().vertices.emplace_back(x, y, z);
        NullGfxDevice::ImmediateVertex(x, y, z);
    }
    // A call outside immediate mode adds one entry with the topology of its first range, however
    // many ranges it has, so it needs at least one.
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& channels) override
    {
        if (!m_InImmediate)
            primitives.push_back(Record(ranges[0].topology));
        NullGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
    }

    std::vector<Primitive> primitives;

private:
    Primitive Record(GfxPrimitiveType topology)
    {
        int index = 0;
        const BuiltinVector lightmapST = IsBuiltinVector("orvex_LightmapST", &index)
                                             ? GetBuiltinParamValues().GetVectorParam(index)
                                             : BuiltinVector();
        return {topology, GetViewport(), GetWireframe(), {}, GetWorldMatrix(), lightmapST};
    }

    // The immediate-mode end draws through DrawBuffers.
    bool m_InImmediate = false;
};

class GIDebugDrawingTest : public MetaPassScene
{
protected:
    void SetUp() override
    {
        MetaPassScene::SetUp();
        SetGfxDevice(&m_Device);
        CreateScreenManager(new FixedScreen(1024, 768));
        m_Texture = CreateGITexture2D(256, 128, kTexFormatRGBA32, kGILightmapFormatPlain, "debug");
    }
    // The device is removed last, so that the texture and the scene are taken down while it is
    // still current. The global pointer is cleared before the member m_Device is destroyed.
    void TearDown() override
    {
        DeleteObject(m_Texture);
        ReleaseScreenManager();
        MetaPassScene::TearDown();
        SetGfxDevice(nullptr);
    }

    DebugRecordingDevice m_Device;
    Texture2D* m_Texture = nullptr;
};
} // namespace

// The odd viewport and the doubled world matrix differ from what the panel is drawn with, so
// finding them again afterwards shows that they were put back.
TEST_F(GIDebugDrawingTest, ThePanelIsFramedThenDrawnAndTheDeviceStateRestored)
{
    AddGIDebugShaders();
    const RectInt viewport{1, 2, 3, 4};
    m_Device.SetViewport(viewport);
    Matrix4x4f world;
    world.SetScale(Vector3f(2, 2, 2));
    m_Device.SetWorldMatrix(world);
    DrawGIDebugTexture(m_Texture, kGIDebugRealtimeUVs, nullptr, kGIDebugAlbedo, 1.0f);
    ASSERT_EQ(m_Device.primitives.size(), 2u);
    EXPECT_TRUE(SameRect(m_Device.primitives[0].viewport, RectInt{4, 4, 1016, 509}));
    EXPECT_TRUE(SameRect(m_Device.primitives[1].viewport, RectInt{5, 5, 1014, 507}));
    for (const auto& quad : m_Device.primitives)
    {
        EXPECT_EQ(quad.topology, kPrimitiveQuads);
        ASSERT_EQ(quad.vertices.size(), 4u);
        EXPECT_EQ(quad.vertices[2], Vector3f(1, 1, 0));
    }
    EXPECT_TRUE(SameRect(m_Device.GetViewport(), viewport));
    EXPECT_EQ(std::memcmp(&m_Device.GetWorldMatrix(), &world, sizeof(world)), 0);
}

TEST_F(GIDebugDrawingTest, AMeshRendererGetsItsUVLayoutInWireframeOnlyWhenScaled)
{
    AddGIDebugShaders();
    Material& material = MakeMaterial(AddShader("Test/Meta", true));
    // Both slots hold the same material, so the two overlay draws expected below follow the number
    // of slots, not of different materials.
    MeshRenderer& renderer = MakeMeshRenderer(MakeQuad(), {&material, &material});
    DrawGIDebugTexture(m_Texture, kGIDebugRealtimeUVs, &renderer, kGIDebugAlbedo, 1.0f);
    // Frame, texture, then one sub-mesh per material slot.
    ASSERT_EQ(m_Device.primitives.size(), 4u);
    for (size_t i = 2; i < 4; ++i)
    {
        EXPECT_EQ(m_Device.primitives[i].topology, kPrimitiveTriangles);
        EXPECT_TRUE(m_Device.primitives[i].wireframe);
        EXPECT_TRUE(SameRect(m_Device.primitives[i].viewport, RectInt{5, 5, 1014, 507}));
    }
    EXPECT_FALSE(m_Device.GetWireframe());

    m_Device.primitives.clear();
    DrawGIDebugTexture(m_Texture, kGIDebugRealtimeUVs, &renderer, kGIDebugAlbedo, 0.0f);
    ASSERT_EQ(m_Device.primitives.size(), 2u) << "unscaled: no overlay";
    EXPECT_TRUE(SameRect(m_Device.primitives[1].viewport, RectInt{5, 5, 256, 128}));
}

// Realtime UVs take the scale-offset stored for the renderer in the scene mapping, and static UVs
// take the renderer's own. Realtime UVs of a renderer that the mapping does not know fall back to
// the identity, (1, 1, 0, 0).
TEST_F(GIDebugDrawingTest, TheOverlayPlacesTheRealtimeUVsByTheSceneMapping)
{
    AddGIDebugShaders();
    Material& material = MakeMaterial(AddShader("Test/Meta", true));
    MeshRenderer& renderer = MakeMeshRenderer(MakeQuad(), {&material});
    ScopedObject<LightmapSettings> settings;
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings.object);
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    mapping.GetRenderers().push_back(
        {PPtr<Object>(renderer.GetInstanceID()), Vector4f(0.5f, 0.25f, 0.125f, 0.75f), 0, {}});
    mapping.GetSystems().push_back({0u, 1, 0, 0, 0, Hash128(), {}});
    mapping.RebuildRendererMap();
    struct Case
    {
        int uvSet;
        bool mapped;
        Vector4f lightmapST;
    };
    const Case cases[] = {
        {kGIDebugRealtimeUVs, true, Vector4f(0.5f, 0.25f, 0.125f, 0.75f)},
        {kGIDebugStaticUVs, true, renderer.GetLightmapScaleOffset()},
        {kGIDebugRealtimeUVs, false, Vector4f(1, 1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        if (!c.mapped)
        {
            // mapping is a reference, so this empties the mapping inside the settings. Nothing
            // fills it again, which is why the unmapped case has to come last.
            mapping = EnlightenSceneMapping();
            mapping.RebuildRendererMap();
        }
        m_Device.primitives.clear();
        DrawGIDebugTexture(m_Texture, c.uvSet, &renderer, kGIDebugAlbedo, 1.0f);
        ASSERT_EQ(m_Device.primitives.size(), 3u) << "UV set " << c.uvSet;
        const BuiltinVector& st = m_Device.primitives[2].lightmapST;
        EXPECT_EQ(Vector4f(st.x, st.y, st.z, st.w), c.lightmapST) << "UV set " << c.uvSet << ", mapped " << c.mapped;
        const BuiltinVector& panel = m_Device.primitives[1].lightmapST;
        EXPECT_EQ(Vector4f(panel.x, panel.y, panel.z, panel.w), Vector4f(1, 1, 0, 0)) << "the texture fills the panel";
    }
    // settings goes out of scope at the end of the test, so the manager context must let go of it
    // first.
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
}

// The first two draws run before the shaders are added and the null texture is tried after, so
// that the two reasons for skipping are tested apart.
TEST_F(GIDebugDrawingTest, MissingShadersOrTextureSkipTheDrawing)
{
    DrawGIDebugTexture(m_Texture, kGIDebugRealtimeUVs, nullptr, kGIDebugAlbedo, 1.0f);
    DrawBoundsWireBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_TRUE(m_Device.primitives.empty());
    AddGIDebugShaders();
    DrawGIDebugTexture(nullptr, kGIDebugRealtimeUVs, nullptr, kGIDebugAlbedo, 1.0f);
    EXPECT_TRUE(m_Device.primitives.empty());
    EXPECT_EQ(GetUVOverlayMaterialPass(ColorRGBAf(1, 1, 1, 1), Vector4f(1, 1, 0, 0), -1), nullptr);
}

// A world scale of 3 would move the box if it leaked into the drawing. The first vertex is at 10 -
// 1.01 = 8.99 under an identity matrix, and the scale is back afterwards.
TEST_F(GIDebugDrawingTest, TheBoundsBoxIsDrawnAsLinesInWorldSpace)
{
    AddGIDebugShaders();
    Matrix4x4f world;
    world.SetScale(Vector3f(3, 3, 3));
    m_Device.SetWorldMatrix(world);
    DrawBoundsWireBox(Vector3f(10, 0, 0), Vector3f(1, 2, 3));
    ASSERT_EQ(m_Device.primitives.size(), 1u);
    EXPECT_EQ(m_Device.primitives[0].topology, kPrimitiveLines);
    ASSERT_EQ(m_Device.primitives[0].vertices.size(), 24u);
    EXPECT_NEAR(m_Device.primitives[0].vertices[0].x, 10 - 1.01f, 1e-5f);
    EXPECT_TRUE(m_Device.primitives[0].world.IsIdentity(0.0f)) << "drawn in world space";
    EXPECT_EQ(std::memcmp(&m_Device.GetWorldMatrix(), &world, sizeof(world)), 0);
}
