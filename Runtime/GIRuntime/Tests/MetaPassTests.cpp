/*
 * Checks which renderers and materials the meta pass draws for albedo and emission, which shader
 * globals it sets, and how its result gets back to the CPU. A null device records the calls, so
 * draws are counted rather than looked at, and read-backs return a fixed texel whatever was drawn.
 * Renderers are handed over as records of instance IDs, which the code under test looks up itself.
 * The fixture swaps in this device and permissive graphics caps, and puts the caps back after each
 * test.
 */
#include "Runtime/Core/Image/Image.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GIRuntime/MetaPass.h"
#include "Runtime/GIRuntime/Tests/MetaPassTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/FakeColorSpaceSettings.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
// The null device in recording mode, answering read-backs with a fixed texel.
class MetaRecordingDevice : public NullGfxDevice
{
public:
    // Ignores the source position and fills the image from its first texel, assuming four bytes
    // per texel. Finding this texel in a result proves that the read-back arrived there.
    bool ReadbackImage(ImageView& image, int, int, int width, int height, int, int) override
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                std::memcpy(image.GetRowPtr(y) + x * 4, readBackTexel, 4);
        return true;
    }
    // Counts each recorded operation with "Draw" in its name, so different kinds of draw calls add
    // up. Calls recorded before the last ClearRecordedCalls are not included.
    int DrawCount() const
    {
        return int(std::count_if(GetRecordedCalls().begin(), GetRecordedCalls().end(), [](const RecordedCall& call) {
            return std::strstr(call.operation, "Draw") != nullptr;
        }));
    }

    uint8_t readBackTexel[4] = {10, 20, 30, 255};
};

// Answers -1 in all components when the sheet or the property is missing. The tests expect only 0
// and 1, so an unset global cannot pass for a set one.
Vector4f GlobalMetaVector(const char* name)
{
    const Lumacode::PropertySheet* sheet = Lumacode::GetGlobalPropertySheet();
    const int offset = sheet != nullptr ? sheet->FindVector(PropertyName(name)) : -1;
    return offset >= 0 ? sheet->GetVector(offset) : Vector4f(-1, -1, -1, -1);
}

float GlobalMetaFloat(const char* name)
{
    const Lumacode::PropertySheet* sheet = Lumacode::GetGlobalPropertySheet();
    const int offset = sheet != nullptr ? sheet->FindFloat(PropertyName(name)) : -1;
    return offset >= 0 ? sheet->GetFloat(offset) : -1.0f;
}

class MetaPassTest : public MetaPassScene
{
protected:
    void SetUp() override
    {
        MetaPassScene::SetUp();
        SetGfxDevice(&m_Device);
        // The caps are process-wide, so they are saved before the lines below change them.
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().hasRenderToTexture = true;
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        std::fill(std::begin(GetGraphicsCaps().supportsRenderTextureFormat),
                  std::end(GetGraphicsCaps().supportsRenderTextureFormat), true);
        m_Device.SetRecording(true);
    }
    void TearDown() override
    {
        // The base class deletes the objects and the render-texture pool while the device is still
        // set. Only then is the device taken away, before the fixture's member is destroyed.
        MetaPassScene::TearDown();
        GetGraphicsCaps() = m_SavedCaps;
        SetGfxDevice(nullptr);
    }

    // How many sub-meshes the emission rendering draws for one renderer of the material.
    int EmissionDraws(Material& material, uint32_t metaFlags)
    {
        // Each call makes a new quad and renderer, so draws of an earlier case cannot be mixed in.
        MeshRenderer& renderer = MakeMeshRenderer(MakeQuad(), {&material});
        const MetaRendererRecord record{renderer.GetInstanceID()};
        Image image;
        m_Device.ClearRecordedCalls();
        EXPECT_TRUE(RenderMetaPass(kMetaPassEmission, 4, 4, &record, 1, metaFlags, image));
        return m_Device.DrawCount();
    }

    MetaRecordingDevice m_Device;
    GraphicsCaps m_SavedCaps;
};
} // namespace

TEST_F(MetaPassTest, TheLastMetaPassOfTheActiveSubshaderIsFound)
{
    Material& withMeta = MakeMaterial(AddShader("Test/Meta", true));
    Material& withoutMeta = MakeMaterial(AddShader("Test/NoMeta", false));
    // 7 is no possible result here, so the checks show that the index is written on success and on
    // failure alike.
    int index = 7;
    Lumacode::Pass* pass = FindMetaPass(withMeta, index);
    ASSERT_NE(pass, nullptr);
    // The ordinary pass comes first in the shader text, which puts the meta pass at index 1.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(pass->GetLightMode(), Lumacode::kLightModeMeta);
    EXPECT_EQ(FindMetaPass(withoutMeta, index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(GetMetaPassIndex(withoutMeta), -1);
}

TEST_F(MetaPassTest, EmissionIsDrawnOnlyForMaterialsEmissiveInTheAskedGI)
{
    Shader& shader = AddShader("Test/Meta", true);
    struct Case
    {
        uint32_t lightmapFlags;
        uint32_t metaFlags;
        bool drawn;
    };
    // The rows show how the material's bits work: 1 allows real-time emission, 2 baked emission,
    // and 4 rules out both. So 5 (1 + 4) draws nothing where 1 does, and 6 (2 + 4) nothing where 2
    // does. One matching kind is enough when both are asked for.
    const Case cases[] = {
        {1, kMetaRealtimeEmission, true},
        {3, kMetaRealtimeEmission, true},
        {5, kMetaRealtimeEmission, false},
        {2, kMetaRealtimeEmission, false},
        {2, kMetaRealtimeEmission | kMetaBakedEmission, true},
        {6, kMetaRealtimeEmission | kMetaBakedEmission, false},
    };
    for (const Case& c : cases)
    {
        // The solid drawing and the wireframe one.
        EXPECT_EQ(EmissionDraws(MakeMaterial(shader, c.lightmapFlags), c.metaFlags), c.drawn ? 2 : 0)
            << "m_LightmapFlags " << c.lightmapFlags << ", meta flags " << c.metaFlags;
    }
}

TEST_F(MetaPassTest, AMaterialWithoutMetaPassDrawsWithTheDefaultMaterialsOne)
{
    // Flag 1 makes the material emissive, so the missing meta pass is the only thing that can keep
    // it from drawing.
    Material& plain = MakeMaterial(AddShader("Test/NoMeta", false), 1);
    {
        // No "Standard" shader yet: the default material has no meta pass either.
        LogCapture log;
        EXPECT_EQ(EmissionDraws(plain, kMetaRealtimeEmission), 0);
        // The message comes twice because the solid and the wireframe drawing each look for a
        // pass.
        EXPECT_EQ(log.Count("GI: material does not have Meta pass, and could not find default material. Object "
                            "will not be affecting GI."),
                  2);
    }
    // Drops the default material made without the "Standard" shader. Otherwise it would stay in
    // use and the shader added next would have no effect.
    Material::ForgetDefaultMaterials();
    Shader& standard = AddShader("Standard", true);
    // Once the default material stands in, its own flags decide about emission. The flags of
    // `plain`, which is emissive, no longer count.
    EXPECT_EQ(EmissionDraws(plain, kMetaRealtimeEmission), 0) << "the default material is not emissive";
    Material::GetStandardMaterial()->SetLightmapFlags(1);
    EXPECT_EQ(EmissionDraws(plain, kMetaRealtimeEmission), 2);
    EXPECT_EQ(Material::GetStandardMaterial()->GetShader(), &standard);
}

TEST_F(MetaPassTest, RenderersWithoutMeshOrMaterialsAndUnknownIDsDrawNothing)
{
    Material& material = MakeMaterial(AddShader("Test/Meta", true), 1);
    MeshRenderer& noMaterials = MakeMeshRenderer(MakeQuad(), {});
    MeshRenderer& noMesh = Add<MeshRenderer>(MakeObject("no mesh"));
    // This renderer has an emissive material with a meta pass, so only the mesh is missing.
    noMesh.SetMaterialCount(1);
    noMesh.SetMaterial(material.GetInstanceID(), 0);
    // The last two are an ID that no object has and the null ID 0. Records that lead nowhere are
    // skipped and do not make the rendering fail.
    const MetaRendererRecord records[] = {{noMaterials.GetInstanceID()}, {noMesh.GetInstanceID()}, {123456}, {0}};
    Image image;
    EXPECT_TRUE(RenderMetaPass(kMetaPassEmission, 4, 4, records, 4, kMetaRealtimeEmission, image));
    EXPECT_EQ(m_Device.DrawCount(), 0);
}

TEST_F(MetaPassTest, TheReadBackFillsTheImageAndTheDeviceStateIsRestored)
{
    Matrix4x4f view;
    // A view matrix other than the identity, so that a pass which reset it instead of restoring it
    // would be noticed.
    view.SetScale(Vector3f(2, 3, 4));
    m_Device.SetViewMatrix(view);
    Image image;
    // No renderers at all is still a success: the target is read back and the image filled.
    ASSERT_TRUE(RenderMetaPass(kMetaPassAlbedo, 2, 2, nullptr, 0, 0, image));
    // Row 1 plus four bytes is texel (1, 1), the last of the 2 x 2 image.
    const uint8_t* texel = image.GetRowPtr(1) + 4;
    EXPECT_EQ(std::vector<int>(texel, texel + 4), (std::vector<int>{10, 20, 30, 255}));
    EXPECT_EQ(std::memcmp(&m_Device.GetViewMatrix(), &view, sizeof(view)), 0);
    EXPECT_FALSE(m_Device.GetWireframe());
    EXPECT_FALSE(m_Device.IsInsideFrame());
}

TEST_F(MetaPassTest, WithoutARenderTextureNothingIsDrawn)
{
    // This setup would give two draws at a valid size, so a count of 0 comes from the missing
    // render texture.
    Material& material = MakeMaterial(AddShader("Test/Meta", true), 1);
    MeshRenderer& renderer = MakeMeshRenderer(MakeQuad(), {&material});
    const MetaRendererRecord record{renderer.GetInstanceID()};
    Image image;
    m_Device.ClearRecordedCalls();
    // The pool has no texture of no texels to give.
    EXPECT_FALSE(RenderMetaPass(kMetaPassEmission, 0, 0, &record, 1, kMetaRealtimeEmission, image));
    EXPECT_EQ(m_Device.DrawCount(), 0);
    EXPECT_FALSE(m_Device.IsInsideFrame());
}

TEST_F(MetaPassTest, AlbedoNeedsADeviceThatDraws)
{
    // These bytes differ from the read-back texel, which shows whether a refused rendering leaves
    // the destination alone.
    uint8_t destination[4] = {1, 2, 3, 4};
    LogCapture log;
    EXPECT_FALSE(RenderAlbedo(2, 2, nullptr, 0, destination, 1, 0, 0, true, nullptr));
    EXPECT_TRUE(log.Contains("Error: Global Illumination requires a graphics device to render albedo."));
    EXPECT_EQ(std::vector<int>(destination, destination + 4), (std::vector<int>{1, 2, 3, 4}));
    // Emission does not ask: the null device's read-back reaches the destination.
    EXPECT_TRUE(RenderEmission(2, 2, nullptr, 0, destination, 1, 0, 0, true, nullptr));
    EXPECT_EQ(std::vector<int>(destination, destination + 4), (std::vector<int>{10, 20, 30, 255}));
}

TEST_F(MetaPassTest, MeshRenderersAreFoundOnlyWhenLoadedAndOfExactlyTheirClass)
{
    MeshRenderer& renderer = MakeMeshRenderer(MakeQuad(), {});
    EXPECT_EQ(FindMeshRendererByInstanceID(renderer.GetInstanceID()), &renderer);
    // The ID of a loaded object of another class must give null, not a wrongly cast pointer.
    EXPECT_EQ(FindMeshRendererByInstanceID(renderer.GetGameObjectPtr()->GetInstanceID()), nullptr);
    const DerivedMeshRenderer& derived = Add<DerivedMeshRenderer>(MakeObject("derived"));
    // An "is a kind of" test would accept the derived class; the lookup compares the exact class.
    EXPECT_EQ(FindMeshRendererByInstanceID(derived.GetInstanceID()), nullptr);
    EXPECT_EQ(FindMeshRendererByInstanceID(987654), nullptr);
    EXPECT_EQ(FindMeshRendererByInstanceID(0), nullptr);
}

TEST_F(MetaPassTest, TheMetaGlobalsFollowTheKindTheFlagsAndTheSettings)
{
    ScopedObject<LightmapSettings> settings;
    GISettings gi;
    // The output boost global is the reciprocal of this value: 1 / 4 = 0.25.
    gi.m_AlbedoBoost = 4;
    settings->SetGISettings(gi);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings.object);
    struct Case
    {
        MetaPassKind kind;
        uint32_t metaFlags;
        Vector4f vertexControl;
        Vector4f fragmentControl;
    };
    // In the vertex control, kMetaVertexControlX selects x and its absence y. In the fragment
    // control, x asks for albedo and y for emission. Emission sets y when either emission flag is
    // given, kMetaAlbedoAlways adds x, and no flags leave all at 0.
    const Case cases[] = {
        {kMetaPassAlbedo, 0, {0, 1, 0, 0}, {1, 0, 0, 0}},
        {kMetaPassAlbedo, kMetaVertexControlX, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {kMetaPassEmission, kMetaRealtimeEmission, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {kMetaPassEmission, kMetaBakedEmission | kMetaAlbedoAlways, {0, 1, 0, 0}, {1, 1, 0, 0}},
        {kMetaPassEmission, 0, {0, 1, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& test : cases)
    {
        // The globals are set even with no renderers to draw, which keeps this test free of meshes
        // and materials.
        DrawMetaPassRenderers(test.metaFlags, nullptr, 0, test.kind);
        EXPECT_EQ(GlobalMetaVector("orvex_MetaVertexControl"), test.vertexControl) << test.metaFlags;
        EXPECT_EQ(GlobalMetaVector("orvex_MetaFragmentControl"), test.fragmentControl)
            << test.kind << ", " << test.metaFlags;
    }
    EXPECT_FLOAT_EQ(GlobalMetaFloat("orvex_OneOverOutputBoost"), 0.25f);
    EXPECT_FLOAT_EQ(GlobalMetaFloat("orvex_MaxOutputValue"), 0.97f);
    EXPECT_EQ(GlobalMetaFloat("orvex_UseLinearSpace"), 0.0f);

    {
        // The fake settings hold only inside this block. The global keeps the value of the last
        // drawing, so it can be checked after they are gone.
        FakeColorSpaceSettings linear;
        linear.playerSettingsColorSpace = 1;
        linear.graphicsCapsAllow = true;
        DrawMetaPassRenderers(0, nullptr, 0, kMetaPassAlbedo);
    }
    // `settings` is destroyed when the test body ends, so the context must let go of it before
    // that.
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
    EXPECT_EQ(GlobalMetaFloat("orvex_UseLinearSpace"), 1.0f);
}
