// The meta pass on the software rasterizer: quads drawn in lightmap UV space
// with their materials' meta passes, read back and post-processed.
#include "Runtime/Files/FileOperations.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GIRuntime/EnlightenRuntimeManager.h"
#include "Runtime/GIRuntime/MetaPass.h"
#include "Runtime/GIRuntime/Tests/GIDataTestSupport.h"
#include "Runtime/GIRuntime/Tests/MetaPassTestSupport.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Gives the meta pass scene an 8 x 8 OpenGL ES device. Where none can be made the test is skipped
// and m_Device stays null, which is what derived fixtures test.
class MetaPassFrameTest : public MetaPassScene
{
protected:
    void SetUp() override
    {
        MetaPassScene::SetUp();
        m_Device = GLESTestDevice::Get(8, 8);
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here";
        SetGfxDevice(m_Device);
    }
    void TearDown() override
    {
        MetaPassScene::TearDown();
        SetGfxDevice(nullptr);
    }

    // A quad renderer whose material has the albedo and emission colours.
    MeshRenderer& MakeColouredQuad(const ColorRGBAf& albedo, const ColorRGBAf& emission, uint32_t lightmapFlags)
    {
        Material& material = MakeMaterial(AddShader("Test/Meta", true), lightmapFlags);
        material.SetColor(PropertyName("_Color"), albedo);
        material.SetColor(PropertyName("_EmissionColor"), emission);
        return MakeMeshRenderer(MakeQuad(), {&material});
    }

    static std::array<int, 4> TexelAt(const std::vector<uint8_t>& image, int width, int x, int y)
    {
        // Texels are four bytes each in rows without padding, and width is that of the image
        // passed in, not of the device. For width 4, texel (2, 1) starts at byte (1 * 4 + 2) * 4 =
        // 24.
        const size_t i = (size_t(y) * width + x) * 4;
        return {image[i], image[i + 1], image[i + 2], image[i + 3]};
    }

    GfxDevice* m_Device = nullptr;
};
} // namespace

TEST_F(MetaPassFrameTest, AQuadOfOneAlbedoFillsTheDownsampledImageWithIt)
{
    MeshRenderer& renderer = MakeColouredQuad(ColorRGBAf(0.2f, 0.6f, 1.0f, 1.0f), ColorRGBAf(0, 0, 0, 1), 5);
    const MetaRendererRecord record{renderer.GetInstanceID()};
    // The pass draws at 8 x 8 and the result is halved on each side, so the buffer takes 4 * 4 * 4
    // = 64 bytes.
    std::vector<uint8_t> albedo(4 * 4 * 4, 0);
    ASSERT_TRUE(RenderAlbedo(8, 8, &record, 1, albedo.data(), 1, 1, 1, true, nullptr));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const std::array<int, 4> texel = TexelAt(albedo, 4, x, y);
            // 0.2 * 255 = 51 and 0.6 * 255 = 153, each with one step of slack for rounding; 1.0
            // lands on 255, so blue and alpha are compared exactly.
            EXPECT_NEAR(texel[0], 51, 1) << x << ", " << y;
            EXPECT_NEAR(texel[1], 153, 1) << x << ", " << y;
            EXPECT_EQ(texel[2], 255) << x << ", " << y;
            EXPECT_EQ(texel[3], 255) << x << ", " << y;
        }
}

TEST_F(MetaPassFrameTest, TheRecordsScaleOffsetPlacesTheLightmapUVs)
{
    MeshRenderer& renderer = MakeColouredQuad(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), 1);
    // The right half of the image, from the left edge up.
    const MetaRendererRecord record{renderer.GetInstanceID(), Vector4f(0.5f, 1, 0.5f, 0)};
    std::vector<uint8_t> emission(8 * 8 * 4, 0);
    ASSERT_TRUE(RenderEmission(8, 8, &record, 1, emission.data(), 0, 0, kMetaRealtimeEmission, false, nullptr));
    // Goes from row 0 straight to row 7, so both vertical ends of the image are checked. The
    // record maps u to 0.5 * u + 0.5 and the quad covers columns 4 to 7: column 1 lies outside it
    // and column 6 inside. Alpha 0 marks a texel that no quad covered.
    for (int y = 0; y < 8; y += 7)
    {
        EXPECT_EQ(TexelAt(emission, 8, 1, y), (std::array<int, 4>{0, 0, 0, 0})) << "row " << y;
        EXPECT_EQ(TexelAt(emission, 8, 6, y), (std::array<int, 4>{0, 255, 0, 255})) << "row " << y;
    }
}

namespace
{
// A runtime manager over one 8 x 8 system (a 4 x 4 albedo image) whose one
// renderer is a quad over the system's whole rectangle.
class SystemAlbedoFrameTest : public MetaPassFrameTest
{
protected:
    // Names the renderer's instance both in the scene mapping and in the material data of
    // SetEmissionOfSecondRow; the two have to stay the same.
    static inline const Hash128 kInstanceHash = MakeHash(7, 0x07);

    void SetUp() override
    {
        MetaPassFrameTest::SetUp();
        // The skip in the base SetUp only ends that function, so this one has to stop by itself.
        // The manager then stays null, and TearDown leaves out its own part by the same test.
        if (m_Device == nullptr)
            return;
        CreateFileSystem();
        GetFileSystem().MountMemoryFileSystem();
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings.object);
        manager = std::make_unique<EnlightenRuntimeManager>(nullptr, 8);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The manager goes first, while the settings are still in the manager context, the
            // file system exists and the base class still holds the device.
            manager.reset();
            SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
            DeletePathRecursive(kGITestFolder);
            DestroyFileSystem();
        }
        MetaPassFrameTest::TearDown();
    }

    void AddSystemOf(const Renderer& renderer)
    {
        // Builds a mapping of one atlas, one system and one renderer. The two system hashes have
        // different jobs: the radiosity hash names the files and finds the loaded data, the input
        // hash identifies the system in the upload queue.
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        mapping.GetSystemAtlases().push_back({8, MakeHash(1, 0xa0), 0});
        EnlightenSystemInformation system;
        system.rendererSize = 1;
        system.inputSystemHash = MakeHash(1, 0x01);
        system.radiositySystemHash = MakeHash(1, 0x02);
        mapping.GetSystems().push_back(system);
        mapping.GetRenderers().push_back(
            {PPtr<Object>(renderer.GetInstanceID()), Vector4f(1, 1, 0, 0), 0, kInstanceHash});
        mapping.RebuildRendererMap();
        WriteSystemFiles(system.radiositySystemHash, "", {8, 8, 1, 1, system.inputSystemHash});
        manager->UpdateGIData(kGITestFolder);
    }

    // The renderer's emission through material data in which it covers the
    // second row of the albedo texels.
    bool SetEmissionOfSecondRow(Renderer& renderer, const ColorRGBAf& color)
    {
        const GIKit::Guid instance = HashToGuid(kInstanceHash);
        // The block is a 4-byte count, then one entry of a 16-byte instance identifier and four
        // 4-byte integers: 4 + 32 = 36 bytes. The rectangle {0, 1, 4, 1} is x, y, width and
        // height, the four texels of row 1.
        std::vector<uint8_t> bytes(4 + 32);
        const int32_t count = 1, rect[4] = {0, 1, 4, 1};
        std::memcpy(bytes.data(), &count, 4);
        std::memcpy(bytes.data() + 4, &instance, 16);
        std::memcpy(bytes.data() + 20, rect, 16);
        GIKit::TextureAlbedoWorkspaceMaterialData materials;
        materials.blocks[0] = {bytes.data(), int32_t(bytes.size()), 0, 0};
        RadiosityData& data = *manager->GetRadiosityData().FindSystemData(MakeHash(1, 0x02));
        // The substituted material data lives in this stack frame, so the loaded pointer is kept
        // and put back before returning; otherwise the system would hold a dangling pointer and
        // lose what it had loaded.
        GIKit::TextureAlbedoWorkspaceMaterialData* loaded = data.materialData;
        data.materialData = &materials;
        const bool emissive = manager->SetRendererEmissive(renderer, color);
        data.materialData = loaded;
        return emissive;
    }

    ScopedObject<LightmapSettings> settings;
    std::unique_ptr<EnlightenRuntimeManager> manager;
};
} // namespace

TEST_F(SystemAlbedoFrameTest, AQuadOfOneAlbedoFillsTheSystemsImagesInItsFirstFrame)
{
    MeshRenderer& renderer = MakeColouredQuad(ColorRGBAf(0.2f, 0.6f, 1.0f, 1.0f), ColorRGBAf(0, 1, 0, 1), 1);
    AddSystemOf(renderer);
    manager->Update();
    manager->GetUpdateManager()->Flush();

    RadiosityData& data = *manager->GetRadiosityData().FindSystemData(MakeHash(1, 0x02));
    const std::vector<uint8_t> albedo(data.albedoTextureData, data.albedoTextureData + 4 * 4 * 4);
    const std::vector<uint8_t> emission(data.emissiveTextureData, data.emissiveTextureData + 4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const std::array<int, 4> texel = TexelAt(albedo, 4, x, y);
            EXPECT_NEAR(texel[0], 51, 1) << x << ", " << y;
            EXPECT_NEAR(texel[1], 153, 1) << x << ", " << y;
            EXPECT_EQ(texel[2], 255) << x << ", " << y;
            EXPECT_EQ(TexelAt(emission, 4, x, y), (std::array<int, 4>{0, 255, 0, 255})) << x << ", " << y;
        }
    EXPECT_EQ(manager->GetAlbedoUploadFrameCount(), 1);
    // The kit's point takes the quad's albedo and emission.
    const GIKit::CpuSystem::SolveState& kit = manager->GetUpdateManager()->GetSystems().front()->GetSolveState();
    // One solved point with three channels. The albedo passed through 8-bit texels (51 / 255 =
    // 0.2), hence the tolerance below, while emission bytes of 0 and 255 convert back exactly.
    ASSERT_EQ(kit.albedo.size(), 3u);
    EXPECT_NEAR(kit.albedo[0], 0.2f, 0.01f);
    EXPECT_NEAR(kit.albedo[1], 0.6f, 0.01f);
    EXPECT_NEAR(kit.albedo[2], 1.0f, 0.01f);
    EXPECT_EQ(kit.emission, (std::vector<float>{0.0f, 1.0f, 0.0f}));
}

// An animated emission colour rewrites the renderer's texels of the emission
// image and queues the system's upload.
TEST_F(SystemAlbedoFrameTest, AnEmissiveRendererRewritesItsEmissionTexels)
{
    MeshRenderer& renderer = MakeColouredQuad(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1), 1);
    AddSystemOf(renderer);
    manager->Update();
    manager->GetUpdateManager()->Flush();

    ASSERT_TRUE(SetEmissionOfSecondRow(renderer, ColorRGBAf(1, 0, 0, 1)));
    const RadiosityData& data = *manager->GetRadiosityData().FindSystemData(MakeHash(1, 0x02));
    // The system is queued once, by its input hash and not by the radiosity hash that finds its
    // data.
    EXPECT_EQ(manager->GetAlbedoUploadQueue(), std::vector<GIKit::Guid>{HashToGuid(MakeHash(1, 0x01))});
    const std::vector<uint8_t> emission(data.emissiveTextureData, data.emissiveTextureData + 4 * 4 * 4);
    EXPECT_EQ(TexelAt(emission, 4, 2, 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(TexelAt(emission, 4, 2, 2), (std::array<int, 4>{0, 0, 0, 255})) << "outside the renderer's texels";
}

// A busy kit leaves the queued upload for a later frame; when the system has
// left the kit by then (its scene went), the upload is reported and still
// taken off the queue.
TEST_F(SystemAlbedoFrameTest, AnUploadWaitsOutABusyKitAndIsReportedOnceItsSystemLeft)
{
    MeshRenderer& renderer = MakeColouredQuad(ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1), 1);
    AddSystemOf(renderer);
    manager->Update();
    HLRTManager& kit = *manager->GetUpdateManager();
    kit.Flush();
    // A held worker cannot finish work, so once an update in the loop has queued some, the kit
    // stays busy until the hold is released.
    kit.SetWorkerHeld(true);
    while (!kit.IsBusy())
        manager->Update();
    const int32_t uploads = manager->GetAlbedoUploadFrameCount();
    ASSERT_TRUE(SetEmissionOfSecondRow(renderer, ColorRGBAf(1, 0, 0, 1)));
    manager->Update();
    EXPECT_EQ(manager->GetAlbedoUploadQueue().size(), 1u) << "a busy frame leaves the queue";
    kit.SetWorkerHeld(false);

    // With the mapping emptied, UpdateGIData drops the system while its upload is still queued.
    // The log is captured only afterwards, so the message counted comes from the next Update.
    settings->GetEnlightenSceneMapping() = EnlightenSceneMapping();
    manager->UpdateGIData("");
    LogCapture log;
    manager->Update();
    EXPECT_EQ(log.Count("Failed to issue albedo update."), 1);
    EXPECT_TRUE(manager->GetAlbedoUploadQueue().empty());
    // The failed upload still counts as an upload frame, and the busy frame did not.
    EXPECT_EQ(manager->GetAlbedoUploadFrameCount(), uploads + 1);
}
