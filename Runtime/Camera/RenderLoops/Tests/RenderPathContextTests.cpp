/*
 * Checks how a camera's culled renderers become draw items and which values the render path writes
 * for shaders. A typical test builds shaders from text, gives their materials to a fake renderer,
 * adds that to the culling record at some position and calls Execute; the path then fills the
 * context's opaque and transparent lists, which the test reads. Helpers further down compare a
 * built-in vector in both places that hold it, the global property sheet and the device. Other
 * tests cover temporary textures, the sort mode and the device's sRGB and wireframe states.
 */
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/RenderLoops/Tests/TakenTexturesTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderBuildTestSupport.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderTestDevice.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "TestSupport/FakeColorSpaceSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A renderer with a material list whose subset of material i is 10 + i.
class DrawItemTestRenderer : public BaseRenderer
{
public:
    DrawItemTestRenderer() : BaseRenderer(kRendererSprite) {}

    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return int(materials.size()); }
    // There is no bounds check, so the index has to be below GetMaterialCount().
    InstanceID GetMaterialID(int index) const override { return materials[size_t(index)]; }
    // The offset of 10 keeps subset and material index apart, so an item that mixed them up would
    // fail the test.
    int GetSubsetIndex(int index) const override { return 10 + index; }
    void UpdateTransformInfo() override {}
    void Render(int, const VertexChannelBindings&) override {}
    Vector3f GetSortDistanceOffset() const override { return sortOffset; }
    // Mode 3 is the shadows-only one that a test below uses.
    void SetCastShadows(uint8_t mode) { m_CastShadows = mode; }

    // Holds instance ids and not pointers, so the list can name a material that has been deleted,
    // or 0 for none.
    std::vector<InstanceID> materials;
    Vector3f sortOffset{0.0f, 0.0f, 0.0f};
};

// Gives one complete subshader, so joining two results makes a shader whose subshaders have the
// indices 0 and 1 in that order.
std::string PathTaggedSubShader(const std::string& tags)
{
    return "SubShader { Tags { " + tags + " } " + Lumacode::ProgramPass("") + " }";
}

// A camera at the origin looking down +z with its render-loop context, and
// shaders and materials made from text on the test device.
class RenderPathContextTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_Camera = &MakeCamera();
        m_Context = std::make_unique<RenderPathContext>(*m_Camera);
    }

    void TearDown() override
    {
        m_Context.reset();
        // Materials are looked up by id because a test may have deleted one itself; such an id
        // finds no live object and is skipped. They go before the shaders they were made from.
        for (InstanceID material : m_Materials)
            if (Object* object = FindLiveObject(material))
                DeleteObject(object);
        for (Shader* shader : m_Shaders)
            DeleteObject(shader);
        CameraTest::TearDown();
    }

    Shader& MakeShader(const std::string& body)
    {
        Shader* shader = new (AllocateObjectStorage(sizeof(Shader), kMemBaseObject)) Shader(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(shader);
        m_Shaders.push_back(shader);
        // The shader was added to the list just above, so the count in the name starts at 1 and
        // differs for each shader of a test.
        shader->SetScript(Lumacode::ShaderText("Test/Shader" + std::to_string(m_Shaders.size()), body));
        return *shader;
    }

    // A customQueue of -1 means that the material sets no queue of its own and the subshader's
    // "Queue" tag counts.
    Material& MakeMaterial(Shader& shader, int customQueue)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetCustomRenderQueue(customQueue);
        m_Materials.push_back(material->GetInstanceID());
        return *material;
    }

    // A visible entry of the renderer with its bounds centred at the point.
    void AddVisible(DrawItemTestRenderer& renderer, const Vector3f& center)
    {
        VisibleEntry& entry = m_Cull.visibleNodes.emplace_back();
        // The entry keeps just the renderer's address, so the renderer has to live until the
        // test's last Execute. Entries stay in m_Cull from one run to the next.
        entry.renderer = &renderer;
        entry.transformInfo.worldAABB = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
    }

    // Runs the forward path over everything added so far. Each run refills the lists, so items
    // have to be read again after it and not through older references.
    void Execute() { ExecuteRenderPath(*m_Context, kRenderPathForward, m_Cull, nullptr, false); }

    const dynamic_array<DrawItem>& Opaque() const { return m_Context->opaqueObjects; }
    const dynamic_array<DrawItem>& Transparent() const { return m_Context->transparentObjects; }

    ShaderTestDevice m_Device;
    Camera* m_Camera = nullptr;
    std::unique_ptr<RenderPathContext> m_Context;
    CameraCullRecord m_Cull;

private:
    std::vector<Shader*> m_Shaders;
    std::vector<InstanceID> m_Materials;
};

TEST_F(RenderPathContextTest, QueuesUpTo2500AreOpaqueAndLaterOnesTransparent)
{
    Shader& shader = MakeShader(PathTaggedSubShader("\"Queue\"=\"Geometry\""));
    DrawItemTestRenderer renderer;
    // The transparent material comes first, so the material indices checked below show that an
    // item goes by its queue and not by its place in the renderer.
    renderer.materials = {MakeMaterial(shader, 2501).GetInstanceID(), MakeMaterial(shader, 2500).GetInstanceID()};
    AddVisible(renderer, Vector3f(0, 0, 5));

    Execute();

    ASSERT_EQ(Opaque().size(), 1u);
    EXPECT_EQ(Opaque()[0].renderQueue, 2500);
    EXPECT_EQ(Opaque()[0].materialIndex, 1);
    ASSERT_EQ(Transparent().size(), 1u);
    EXPECT_EQ(Transparent()[0].renderQueue, 2501);
    EXPECT_EQ(Transparent()[0].materialIndex, 0);
    EXPECT_EQ(m_Context->cullResults, nullptr) << "the culling results are only held while the path runs";
}

TEST_F(RenderPathContextTest, EachMaterialOfARendererBecomesOneItemWithItsSubset)
{
    Shader& shader = MakeShader(PathTaggedSubShader("\"Queue\"=\"Geometry\""));
    DrawItemTestRenderer renderer;
    for (int i = 0; i < 3; ++i)
        renderer.materials.push_back(MakeMaterial(shader, 2000).GetInstanceID());
    DrawItemTestRenderer shadowsOnly;
    shadowsOnly.materials = {MakeMaterial(shader, 2000).GetInstanceID()};
    shadowsOnly.SetCastShadows(3);
    // Added ahead of the drawn renderer, so it takes entry 0 and the items below have to point at
    // entry 1.
    AddVisible(shadowsOnly, Vector3f(0, 0, 4));
    AddVisible(renderer, Vector3f(0, 0, 5));

    Execute();

    ASSERT_EQ(Opaque().size(), 3u) << "a shadows-only renderer gives no items";
    for (int i = 0; i < 3; ++i)
    {
        const DrawItem& item = Opaque()[size_t(i)];
        // All three items have the same queue and distance, and they are expected to stay in
        // material order.
        EXPECT_EQ(item.materialIndex, i);
        EXPECT_EQ(item.subsetIndex, 10 + i);
        EXPECT_EQ(item.material->GetInstanceID(), renderer.materials[size_t(i)]);
        EXPECT_EQ(item.shader, &shader);
        EXPECT_EQ(item.subShaderIndex, 0) << "the forward loop stores the subshader it chose";
        EXPECT_EQ(item.visibleNode, &m_Cull.visibleNodes[1]);
    }
    EXPECT_TRUE(Transparent().empty());
}

TEST_F(RenderPathContextTest, EmptyOrGoneMaterialsDrawWithTheDefaultMaterial)
{
    Shader& shader = MakeShader(PathTaggedSubShader("\"Queue\"=\"Geometry\""));
    Material& gone = MakeMaterial(shader, 2000);
    DrawItemTestRenderer renderer;
    // The id is read before the deletion, because the object cannot be asked for it afterwards.
    renderer.materials = {0, gone.GetInstanceID()};
    DeleteObject(&gone);
    AddVisible(renderer, Vector3f(0, 0, 5));

    Execute();

    // The default material's own queue decides which list receives the items, so both lists are
    // counted together.
    const size_t total = Opaque().size() + Transparent().size();
    ASSERT_EQ(total, 2u);
    for (const DrawItem& item : Opaque())
        EXPECT_EQ(item.material, Material::GetDefaultMaterial());
    for (const DrawItem& item : Transparent())
        EXPECT_EQ(item.material, Material::GetDefaultMaterial());
}

TEST_F(RenderPathContextTest, AReplacementShaderDrawsOnlyMaterialsWhoseTagValueItHas)
{
    const int renderType = Lumacode::GetTagID("RenderType");
    // Subshader 0 answers to the tag value "Opaque" and subshader 1 to "Transparent"; nothing
    // answers to "Water".
    Shader& replacement = MakeShader(PathTaggedSubShader("\"RenderType\"=\"Opaque\" \"Queue\"=\"Geometry\"") +
                                     PathTaggedSubShader("\"RenderType\"=\"Transparent\" \"Queue\"=\"Transparent\""));
    Shader& opaqueShader = MakeShader(PathTaggedSubShader("\"RenderType\"=\"Opaque\""));
    Shader& waterShader = MakeShader(PathTaggedSubShader("\"RenderType\"=\"Water\""));
    Material& opaque = MakeMaterial(opaqueShader, 2000);
    Material& water = MakeMaterial(waterShader, 2000);
    // The material's own tag value wins over its shader's; without a custom
    // queue the replacement subshader's queue counts.
    Material& overridden = MakeMaterial(waterShader, -1);
    overridden.SetTag(renderType, Lumacode::GetTagID("Transparent"));
    DrawItemTestRenderer renderer;
    renderer.materials = {opaque.GetInstanceID(), water.GetInstanceID(), overridden.GetInstanceID()};
    AddVisible(renderer, Vector3f(0, 0, 5));
    m_Cull.replacementShader = &replacement;
    m_Cull.replacementTag = renderType;

    Execute();

    EXPECT_TRUE(m_Context->hasReplacementShader);
    ASSERT_EQ(Opaque().size(), 1u) << "the water material has no matching subshader";
    EXPECT_EQ(Opaque()[0].material, &opaque);
    EXPECT_EQ(Opaque()[0].subShaderIndex, 0);
    // The item keeps its original material and takes only the shader from the replacement.
    EXPECT_EQ(Opaque()[0].shader, &replacement);
    ASSERT_EQ(Transparent().size(), 1u);
    EXPECT_EQ(Transparent()[0].material, &overridden);
    EXPECT_EQ(Transparent()[0].subShaderIndex, 1);
    // With no custom queue, the item takes the "Transparent" queue of replacement subshader 1,
    // which is 3000. That is above 2500, so it lands in the transparent list.
    EXPECT_EQ(Transparent()[0].renderQueue, 3000);
}

TEST_F(RenderPathContextTest, SortDistanceIsViewDepthOrMinusSquaredDistance)
{
    Shader& shader = MakeShader(PathTaggedSubShader("\"Queue\"=\"Transparent\""));
    DrawItemTestRenderer renderer;
    renderer.materials = {MakeMaterial(shader, 3000).GetInstanceID()};
    TransformOf(*m_Camera).SetPosition(Vector3f(0, 0, -2));
    // Seen from the camera at (0, 0, -2), the centre is (3, 0, 4) away: 9 + 16 = 25 squared, and 4
    // along the view axis. The sideways 3 keeps the two measures apart.
    AddVisible(renderer, Vector3f(3, 0, 2));

    Execute();
    ASSERT_EQ(Transparent().size(), 1u);
    EXPECT_FLOAT_EQ(Transparent()[0].sortDistance, -25.0f) << "perspective: minus the squared distance";
    EXPECT_FLOAT_EQ(Transparent()[0].negativeViewDepth, 4.0f);

    m_Camera->SetOrthographic(true);
    Execute();
    ASSERT_EQ(Transparent().size(), 1u) << "the lists start empty on every run";
    // The sideways distance of 3 no longer counts. The sign stays negative, so nearer items still
    // have the larger sort distance.
    EXPECT_FLOAT_EQ(Transparent()[0].sortDistance, -4.0f) << "orthographic: the view-space depth";
    EXPECT_FLOAT_EQ(Transparent()[0].negativeViewDepth, 4.0f);

    // Only the offset's x moves the sort distance; the view depth stays.
    renderer.sortOffset = Vector3f(1.5f, 7.0f, 9.0f);
    Execute();
    ASSERT_EQ(Transparent().size(), 1u);
    // The offset is subtracted: -4 - 1.5 = -5.5. Its y of 7 or z of 9 would have given a clearly
    // different result.
    EXPECT_FLOAT_EQ(Transparent()[0].sortDistance, -5.5f);
    EXPECT_FLOAT_EQ(Transparent()[0].negativeViewDepth, 4.0f);
}

TEST_F(RenderPathContextTest, TemporaryTexturesGoBackToThePoolOnceAndTheSlotsEmpty)
{
    TakenTemporaryTextures textures;
    m_Context->SetTemporaryTexture(4, textures.first.object);
    m_Context->SetTemporaryTexture(14, textures.second.object);
    // Neither this write nor the next may store anything: slot 1 stands for the active texture,
    // and kTemporaryTextureCount is one past the last slot. A stored copy could show up as a
    // second release of the same texture.
    m_Context->SetTemporaryTexture(RenderPathContext::kActiveTextureSlot, textures.second.object);
    m_Context->SetTemporaryTexture(RenderPathContext::kTemporaryTextureCount, textures.second.object);
    EXPECT_EQ(m_Context->GetTemporaryTexture(4), textures.first.object);
    EXPECT_NE(m_Context->GetTemporaryTexture(RenderPathContext::kActiveTextureSlot), textures.second.object)
        << "slot 1 reads the active render texture";

    m_Context->ReleaseTemporaryTextures();
    // The second call has to find the slots already empty; otherwise the release counts below
    // would be 2.
    m_Context->ReleaseTemporaryTextures();

    EXPECT_EQ(textures.ReleaseCount(*textures.first), 1);
    EXPECT_EQ(textures.ReleaseCount(*textures.second), 1);
    EXPECT_EQ(m_Context->GetTemporaryTexture(4), nullptr);
    EXPECT_EQ(m_Context->GetTemporaryTexture(14), nullptr);
}

TEST(RenderPathSortModeTest, TheCameraSortModeOverridesTheProjection)
{
    struct Case
    {
        int mode;
        bool orthographic;
        bool viewDepth;
    };
    // Mode 0 follows the projection, mode 1 sorts by distance and mode 2 by view depth, whatever
    // the projection is.
    const Case cases[] = {
        {0, false, false}, {0, true, true}, {1, true, false}, {1, false, false}, {2, false, true}, {2, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SortsByViewDepth(c.mode, c.orthographic), c.viewDepth)
            << "mode " << c.mode << " orthographic " << c.orthographic;
}

TEST_F(RenderPathContextTest, SRGBWriteFollowsTheColorSpaceAndWireframeIsKept)
{
    FakeColorSpaceSettings colorSpace;
    colorSpace.playerSettingsColorSpace = 1;
    colorSpace.graphicsCapsAllow = true;
    // Set before the run, because the path has to leave the caller's wireframe state as it found
    // it.
    m_Device.SetWireframe(true);
    // Nothing is visible here, so the sRGB write state has to be set even when there are no items
    // to draw.
    Execute();
    EXPECT_TRUE(m_Device.GetSRGBWrite());
    EXPECT_TRUE(m_Device.GetWireframe());

    colorSpace.playerSettingsColorSpace = 0;
    Execute();
    EXPECT_FALSE(m_Device.GetSRGBWrite());
}

// The global sheet's and the device's value of a built-in vector.
struct PathBuiltinVectorValues
{
    Vector4f sheet;
    BuiltinVector device;
};

PathBuiltinVectorValues ReadPathBuiltinVector(const char* name)
{
    PathBuiltinVectorValues values;
    // Stays -1 when no built-in vector has the name.
    int index = -1;
    for (int i = 0; i < kBuiltinVectorCount; ++i)
        if (std::strcmp(GetBuiltinVectorName(i), name) == 0)
            index = i;
    // An EXPECT reports the failure and goes on, so the reads after it are guarded against a
    // negative index or offset.
    EXPECT_GE(index, 0) << name;
    if (index >= 0)
        values.device = GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index);
    FastPropertyName property;
    property.Init(name);
    const Lumacode::PropertySheet& sheet = *Lumacode::GetGlobalShaderState()->sheet;
    const int offset = sheet.FindVector(property);
    EXPECT_GE(offset, 0) << name;
    if (offset >= 0)
        values.sheet = sheet.GetVector(offset);
    return values;
}

void ExpectPathBuiltinVector(const char* name, const Vector4f& expected)
{
    // Reads both copies once and compares them exactly. That works because the expected values are
    // small whole numbers, halves and quarters, which a float holds without rounding.
    const PathBuiltinVectorValues values = ReadPathBuiltinVector(name);
    EXPECT_EQ(values.sheet.x, expected.x) << name;
    EXPECT_EQ(values.sheet.y, expected.y) << name;
    EXPECT_EQ(values.sheet.z, expected.z) << name;
    EXPECT_EQ(values.sheet.w, expected.w) << name;
    EXPECT_EQ(values.device.x, expected.x) << name;
    EXPECT_EQ(values.device.y, expected.y) << name;
    EXPECT_EQ(values.device.z, expected.z) << name;
    EXPECT_EQ(values.device.w, expected.w) << name;
}

TEST_F(RenderPathContextTest, AmbientSHBecomesSevenVectors)
{
    // Coefficient k of channel ch is ch * 9 + k + 1.
    float sh[27];
    // Gives each coefficient its own value, red 1 to 9, green 10 to 18 and blue 19 to 27, so a
    // swapped index or channel shows.
    for (int i = 0; i < 27; ++i)
        sh[i] = float(i + 1);

    WriteAmbientSHProperties(*Lumacode::GetGlobalShaderState(), sh);

    // With c0 to c8 as a channel's nine values, these three vectors hold c3, c1, c2 and c0 - c6;
    // for red that is 4, 2, 3 and 1 - 7 = -6. The linear terms come in y, z, x order, so c3 is the
    // x term and goes first.
    ExpectPathBuiltinVector("orvex_SHAr", Vector4f(4, 2, 3, 1 - 7));
    ExpectPathBuiltinVector("orvex_SHAg", Vector4f(13, 11, 12, 10 - 16));
    ExpectPathBuiltinVector("orvex_SHAb", Vector4f(22, 20, 21, 19 - 25));
    // Holds c4, c5, 3 * c6 and c7. The c6 term has the form 3 * z * z - 1, so its z part is
    // tripled here and its -1 part was taken from the constant above.
    ExpectPathBuiltinVector("orvex_SHBr", Vector4f(5, 6, 3 * 7, 8));
    ExpectPathBuiltinVector("orvex_SHBg", Vector4f(14, 15, 3 * 16, 17));
    ExpectPathBuiltinVector("orvex_SHBb", Vector4f(23, 24, 3 * 25, 26));
    // The last coefficient, c8, of red, green and blue, followed by a fixed 1.
    ExpectPathBuiltinVector("orvex_SHC", Vector4f(9, 18, 27, 1));
}

TEST_F(RenderPathContextTest, ReflectionProbesGiveBoxesWithTheBlendOnTheFirst)
{
    ReflectionProbeBlend blend{};
    blend.probes[0].boxCenter = Vector3f(1, 2, 3);
    blend.probes[0].boxExtents = Vector3f(0.5f, 1, 2);
    blend.probes[0].hdrDecode = Vector4f(2, 1, 0, 0);
    blend.probes[0].position = Vector4f(1, 2, 3, 1);
    blend.probes[1].boxCenter = Vector3f(-4, 0, 0);
    blend.probes[1].boxExtents = Vector3f(1, 1, 1);
    blend.probes[1].hdrDecode = Vector4f(1, 1, 0, 0);
    // The w differs from the first probe's 1, so the checks show that each position is passed on
    // with its own w.
    blend.probes[1].position = Vector4f(-4, 0, 0, 0);
    blend.blendFactor = 0.25f;

    WriteReflectionProbeProperties(*Lumacode::GetGlobalShaderState(), blend);

    // The minimum is centre minus extents, (1 - 0.5, 2 - 1, 3 - 2), and the maximum is their sum,
    // (1.5, 3, 5). The w of this minimum carries the blend factor.
    ExpectPathBuiltinVector("orvex_SpecCube0_BoxMin", Vector4f(0.5f, 1, 1, 0.25f));
    ExpectPathBuiltinVector("orvex_SpecCube0_BoxMax", Vector4f(1.5f, 3, 5, 1));
    ExpectPathBuiltinVector("orvex_SpecCube0_HDR", Vector4f(2, 1, 0, 0));
    ExpectPathBuiltinVector("orvex_SpecCube0_ProbePosition", Vector4f(1, 2, 3, 1));
    // Here -4 - 1 = -5 and w is a plain 1, since the blend factor goes with the first probe alone.
    ExpectPathBuiltinVector("orvex_SpecCube1_BoxMin", Vector4f(-5, -1, -1, 1));
    ExpectPathBuiltinVector("orvex_SpecCube1_BoxMax", Vector4f(-3, 1, 1, 1));
    ExpectPathBuiltinVector("orvex_SpecCube1_HDR", Vector4f(1, 1, 0, 0));
    ExpectPathBuiltinVector("orvex_SpecCube1_ProbePosition", Vector4f(-4, 0, 0, 0));
}
} // namespace
