/*
 * Follows lights, sky, albedo and emission from the scene through the runtime manager into the kit
 * and on to the atlas. The fixture loads one system and installs default render settings; a test
 * then changes a light or a setting, runs a frame and looks at what the kit holds. The manager
 * remembers what it sent by hash, so many checks count calls, solves or uploads to show that
 * unchanged inputs cost nothing. The conversions of lights and environments are also tested
 * directly, without a frame.
 */
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GIRuntime/Tests/GIRuntimeTestSupport.h"
#include "Runtime/Graphics/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;

// The runtime over one loaded system, with render settings of their
// defaults (a flat sky, no skybox).
class GIInputLightingTest : public GIRuntimeTest
{
protected:
    void SetUp() override
    {
        GIRuntimeTest::SetUp();
        renderSettings->Reset();
        SetManagerPtrInContext(ManagerContext::kRenderSettings, renderSettings.object);
        // The atlas and the system have to be registered before UpdateGIData, which loads what is
        // listed at that moment.
        AddAtlas(1);
        system = AddSystem(1, 0, 0);
        manager->UpdateGIData(kGITestFolder);
    }
    void TearDown() override
    {
        // The render settings belong to this fixture, so the global pointer to them is cleared
        // before they are destroyed.
        SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
        GIRuntimeTest::TearDown();
    }
    void SetBakedAndRealtime(bool baked, bool realtime, uint32_t environmentMode = 0)
    {
        // Starts from the current settings, so the fields not named here keep their values.
        GISettings values = settings->GetGISettings();
        values.m_EnableBakedLightmaps = baked;
        values.m_EnableRealtimeLightmaps = realtime;
        values.m_EnvironmentLightingMode = environmentMode;
        settings->SetGISettings(values);
    }
    const std::map<GIKit::Guid, GIKit::UpdateManager::Light>& KitLights()
    {
        // Flushed first so that what the manager has queued has reached the kit. The returned map
        // belongs to the current kit, so the reference must not be kept across
        // RecreateUpdateManager.
        manager->GetUpdateManager()->Flush();
        return manager->GetUpdateManager()->GetLights();
    }

    ScopedObject<RenderSettings> renderSettings;
    ListedLights lights;
    Hash128 system;
};

std::vector<float> EnvironmentOf(const GIEnvironment& environment)
{
    // Filled with -1, a value no colour here gives, so that a float left unwritten shows up in the
    // comparisons.
    std::vector<float> values(GIKit::GetEnvironmentFloatCount(2), -1.0f);
    EXPECT_TRUE(EnlightenRuntimeManager::BuildEnvironmentValues(environment, 2, values.data()));
    return values;
}

// Texel i of face f as r, g, b, w.
std::vector<float> TexelOf(const std::vector<float>& values, int face, int texel)
{
    // A face has 2 x 2 texels of four floats. Face 5, texel 3 starts at (5 * 4 + 3) * 4 = 92 and
    // ends with float 95, the last of the cube.
    const auto* start = values.data() + (face * 4 + texel) * 4;
    return {start, start + 4};
}
} // namespace

TEST_F(GIInputLightingTest, TheLightsThatFeedTheKitFollowTheBakedAndRealtimeSettings)
{
    lights.Add(kLightPoint, kLightmappingRealtime);
    // The ranges differ to keep the hashes apart. The kit's lights are keyed by a guid made from
    // the hash, so two equal lights would share one entry and spoil the counts.
    lights.Add(kLightPoint, kLightmappingBakedOnly).range = 1.0f;
    lights.Add(kLightPoint, kLightmappingMixed).range = 2.0f;
    struct Case
    {
        bool baked, realtime;
        uint32_t mask;
        size_t kitLights;
    };
    // The rows share one manager, so going from three lights to one also shows that lights which
    // no longer fit are taken out of the kit. In the last row the mask is 0 and yet one light
    // remains: an empty mask does not mean no lights.
    for (const Case test : {Case{false, true, 7, 3}, Case{true, true, 4, 1}, Case{true, false, 0, 1}})
    {
        SetBakedAndRealtime(test.baked, test.realtime);
        EXPECT_EQ(EnlightenRuntimeManager::GetLightModeMask(), test.mask);
        Frame();
        EXPECT_EQ(KitLights().size(), test.kitLights) << test.baked << test.realtime;
        EXPECT_EQ(manager->GetLights().Size(), test.kitLights);
    }
}

TEST_F(GIInputLightingTest, AChangedLightLeavesAndReentersTheKitInOneFrame)
{
    Light& light = lights.Add(kLightSpot);
    Frame();
    ASSERT_EQ(KitLights().size(), 1u);
    const GIKit::Guid before = KitLights().begin()->first;
    // Read after KitLights has flushed, so the count starts from a settled kit.
    const uint64_t calls = manager->GetUpdateManager()->GetCallCount();
    Frame();
    EXPECT_EQ(manager->GetUpdateManager()->GetCallCount(), calls + 1) << "an unchanged scene only updates";

    light.color = ColorRGBAf(1, 0, 0, 1);
    // Calls the manager's update directly, so that the calls of this one update can be counted
    // before anything else touches the kit.
    manager->Update();
    EXPECT_EQ(manager->GetUpdateManager()->GetCallCount(), calls + 1 + 3) << "a removal, an addition, the update";
    ASSERT_EQ(KitLights().size(), 1u);
    // The guid comes from the light's hash, so a changed light is a new light to the kit. This is
    // why a colour change takes a removal and an addition instead of an edit in place.
    EXPECT_NE(KitLights().begin()->first, before);
    EXPECT_EQ(KitLights().begin()->first, HashToGuid(CalculateLightHash(light)));

    // A light the kit cannot take stays known, unsent.
    light.bounceIntensity = 0.0f;
    // Zero bounce makes the conversion fail, so the old entry leaves the kit and no new one
    // follows. The manager still lists the light, which keeps its own count at 1.
    Frame();
    EXPECT_TRUE(KitLights().empty());
    EXPECT_EQ(manager->GetLights().Size(), 1u);

    // The new kit starts empty. If the manager kept its list, it would take the lights for already
    // sent and the kit would stay dark.
    manager->RecreateUpdateManager();
    EXPECT_EQ(manager->GetLights().Size(), 0u) << "a new kit is sent every light again";
}

TEST_F(GIInputLightingTest, LightsConvertIntoTheKitsLights)
{
    ListedLights scope;
    Light& spot = scope.Add(kLightSpot);
    spot.spotAngle = 90.0f;
    spot.range = 6.0f;
    spot.intensity = 2.0f;
    spot.bounceIntensity = 0.5f;
    spot.color = ColorRGBAf(0.25f, 0.5f, 1.0f, 0.5f);
    // A quarter turn about y, which takes the forward axis +z to +x. The direction checked below
    // is therefore (1, 0, 0).
    spot.SetPositionAndRotation({1, 2, 3}, Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    GIKit::InputLight input;
    ASSERT_TRUE(manager->ConvertToInputLight(spot, input));
    EXPECT_EQ(input.type, 0);
    EXPECT_EQ(input.enabled, 1);
    // The fourth component is 1 for a position and 0 for a direction.
    EXPECT_EQ(std::vector<float>(input.position, input.position + 4), (std::vector<float>{1, 2, 3, 1}));
    EXPECT_NEAR(input.direction[0], 1.0f, 1e-5f);
    EXPECT_NEAR(input.direction[2], 0.0f, 1e-5f);
    EXPECT_EQ(input.direction[3], 0.0f);
    // Intensity 2 times bounce 0.5 is 1, so the expected channels are the light's colour converted
    // to linear, with no further factor.
    EXPECT_FLOAT_EQ(input.color[0], GammaToLinearSpace(0.25f));
    EXPECT_FLOAT_EQ(input.color[1], GammaToLinearSpace(0.5f));
    EXPECT_FLOAT_EQ(input.color[2], 1.0f);
    EXPECT_FLOAT_EQ(input.color[3], 0.5f) << "alpha is not converted";
    EXPECT_EQ(input.range, 6.0f);
    EXPECT_FLOAT_EQ(input.coneAngle, kPi / 2);
    // Half of 90 degrees has a tangent of 1, so this is 2 * atan(0.71875), about 1.246 radians or
    // 71.4 degrees. The scale applies to the tangent of the half angle, not to the angle itself.
    EXPECT_FLOAT_EQ(input.falloffConeAngle, 2.0f * std::atan(0.71875f * std::tan(kPi / 4)));
    EXPECT_EQ(input.falloffTable, manager->GetLightFalloffTable());

    Light& point = scope.Add(kLightPoint);
    // Turned like the spot light above, yet its direction must come out as zero. The same input is
    // reused, so this also shows that the spot light's direction is overwritten.
    point.SetPositionAndRotation({0, 0, 0}, Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    ASSERT_TRUE(manager->ConvertToInputLight(point, input));
    EXPECT_EQ(input.type, 1);
    EXPECT_EQ(std::vector<float>(input.direction, input.direction + 4), std::vector<float>(4, 0.0f));

    Light& directional = scope.Add(kLightDirectional);
    ASSERT_TRUE(manager->ConvertToInputLight(directional, input));
    EXPECT_EQ(input.type, 2);
    // An unrotated light points along +z.
    EXPECT_EQ(input.direction[2], 1.0f);
    EXPECT_EQ(input.coneAngle, 0.0f);
    EXPECT_EQ(input.falloffConeAngle, 0.0f);

    Light& area = scope.Add(kLightArea);
    // The kit takes no area lights. The type is still written, as -1, so a caller has to go by the
    // returned value.
    EXPECT_FALSE(manager->ConvertToInputLight(area, input));
    EXPECT_EQ(input.type, -1);
    directional.bounceIntensity = 0.0f;
    EXPECT_FALSE(manager->ConvertToInputLight(directional, input));
    EXPECT_EQ(input.type, 2) << "the type is set before the bounce is checked";
}

// The frame's light and sky reach the atlas through the kit: twice the
// intensity is brighter, the light's colour tints it, and without the light
// the flat sky alone is left (a sky of one colour lights a surface with that
// colour). A frame whose inputs did not change solves and uploads nothing.
TEST_F(GIInputLightingTest, TheFramesLightAndSkyAreSolvedIntoTheAtlas)
{
    Light& light = lights.AddDirectional(Vector3f(0, -1, 0), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    // Gives the light at one atlas texel after two frames, enough for a change to pass through the
    // kit and be uploaded. Without an atlas it gives black, so the checks fail on a value instead
    // of reading through null.
    auto texel = [&] {
        Frame();
        Frame();
        Texture2D* atlas = manager->GetOutputTexture(MakeHash(1, 0x02), AtlasTextureSet::kSlotOutput);
        return atlas != nullptr ? Irradiance(*atlas, 1, 1) : std::array<float, 3>{};
    };
    const ColorRGBAf ambient = renderSettings->GetAmbientSkyColorScaled();
    const float sky[3] = {GammaToLinearSpace(ambient.r), GammaToLinearSpace(ambient.g), GammaToLinearSpace(ambient.b)};
    const std::array<float, 3> lit = texel();
    // Light and sky add up in linear space, so each is converted on its own before the sum.
    EXPECT_NEAR(lit[0], GammaToLinearSpace(0.5f) + sky[0], 0.01f);
    // Both counters are read once the scene has settled, so an increase in the next frame could
    // come only from needless work.
    const int uploads = manager->GetTextureUploadFrameCount();
    const uint64_t solves = manager->GetUpdateManager()->GetSystems().front()->GetSolveCount();
    Frame();
    EXPECT_EQ(manager->GetTextureUploadFrameCount(), uploads) << "nothing changed";
    EXPECT_EQ(manager->GetUpdateManager()->GetSystems().front()->GetSolveCount(), solves);

    light.intensity = 2.0f;
    // A gamma value of 0.5 is about 0.214 in linear space, and doubling it after conversion would
    // add just 0.214. The rise of more than 0.5 needs the intensity to count before conversion:
    // 0.5 * 2 = 1 adds about 0.79.
    EXPECT_GT(texel()[0], lit[0] + 0.5f);
    light.intensity = 1.0f;
    light.color = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    const std::array<float, 3> red = texel();
    // Full red is 1 in both spaces, so it adds exactly 1 to the sky, and green is left with the
    // sky's share.
    EXPECT_NEAR(red[0], 1.0f + sky[0], 0.02f);
    EXPECT_NEAR(red[1], sky[1], 0.01f);
    lights.Remove(light);
    const std::array<float, 3> skyAlone = texel();
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(skyAlone[c], sky[c], 0.005f) << c;
}

TEST(GIEnvironmentValuesTests, ColoursFillTheSkyCubesFaces)
{
    GIEnvironment environment;
    environment.ambientMode = RenderSettings::kAmbientTrilight;
    environment.ambientIntensity = 1.0f;
    // Channels of 0 and 1 are the same in gamma and linear space, so the faces can be compared
    // exactly.
    environment.sky = ColorRGBAf(1, 0, 0, 1);
    environment.equator = ColorRGBAf(0, 1, 0, 1);
    environment.ground = ColorRGBAf(0, 0, 1, 1);
    const std::vector<float> values = EnvironmentOf(environment);
    const std::vector<float> red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    for (int face = 0; face < 6; ++face)
    {
        // Face 2 looks up and takes the sky colour, face 3 looks down and takes the ground, and
        // the four sides take the equator.
        for (int texel = 0; texel < 4; ++texel)
            EXPECT_EQ(TexelOf(values, face, texel), face == 2 ? red : face == 3 ? blue : green) << face;
    }

    // Any other mode, and a skybox mode without a skybox, is the flat sky.
    for (int mode : {int(RenderSettings::kAmbientFlat), int(RenderSettings::kAmbientSkybox)})
    {
        environment.ambientMode = mode;
        // The equator and ground keep their green and blue from above, so any use of them in these
        // modes would show. Red scales to 1 * 0.5 = 0.5, which is 0.21404 in linear space; green
        // scales to 0.125 before it is converted, and alpha to 0.5 without conversion.
        environment.sky = ColorRGBAf(1.0f, 0.25f, 0.25f, 1.0f);
        environment.ambientIntensity = 0.5f;
        const std::vector<float> flat = EnvironmentOf(environment);
        for (int face = 0; face < 6; ++face)
        {
            const std::vector<float> texel = TexelOf(flat, face, 3);
            EXPECT_NEAR(texel[0], 0.21404f, 1e-5f) << mode;
            EXPECT_NEAR(texel[1], GammaToLinearSpace(0.125f), 1e-6f);
            EXPECT_EQ(texel[3], 0.5f) << "the scaled alpha";
        }
    }
    EXPECT_FALSE(EnlightenRuntimeManager::BuildEnvironmentValues(environment, 2, nullptr));
}

TEST_F(GIInputLightingTest, TheSkyIsSentOnlyWhenItsHashChanges)
{
    Frame();
    // This reference stays in use across both UpdateGIData calls below, so the test relies on them
    // keeping the same kit.
    HLRTManager& kit = *manager->GetUpdateManager();
    ASSERT_EQ(kit.GetEnvironments().count(manager->GetEnvironmentGuid()), 1u);
    // Points into the kit's map, so it must not be read once the environment has been removed
    // further down.
    const auto& sky = kit.GetEnvironments().at(manager->GetEnvironmentGuid());
    EXPECT_EQ(sky.resolution, 8);
    const ColorRGBAf ambient = renderSettings->GetAmbientSkyColorScaled();
    // With 8 x 8 texels to a face, texel 63 is the last one of face 0, and offset 2 is its blue
    // channel.
    EXPECT_FLOAT_EQ(sky.values[4 * 63 + 2], GammaToLinearSpace(ambient.b));
    EXPECT_EQ(kit.GetAllChangedCount(), 1u);

    Frame();
    EXPECT_EQ(kit.GetAllChangedCount(), 1u) << "an unchanged sky sends nothing";

    // Baked lightmaps with the real-time ones off keep the sky out of the kit.
    SetBakedAndRealtime(true, false);
    Frame();
    // A zero hash is the state for no sky. Taking the sky out counts as a change as well, which
    // brings the count to 2.
    EXPECT_EQ(manager->GetEnvironmentState(), Hash128());
    EXPECT_TRUE(kit.GetEnvironments().empty());
    EXPECT_EQ(kit.GetAllChangedCount(), 2u);

    // New GI data sends the sky again, and a clear when there is none.
    manager->UpdateGIData(kGITestFolder);
    // The kit holds no sky by now, but new data drops the manager's memory of what was sent, so
    // the clear goes out once more.
    Frame();
    EXPECT_EQ(kit.GetAllChangedCount(), 3u);
    // The settings and the data both change before the frame, and still the sky is sent just once.
    SetBakedAndRealtime(true, true);
    manager->UpdateGIData(kGITestFolder);
    Frame();
    EXPECT_EQ(kit.GetEnvironments().size(), 1u);
    EXPECT_EQ(kit.GetAllChangedCount(), 4u);
}

TEST_F(GIInputLightingTest, TheAlbedoUpdateHandsTheSystemItsImages)
{
    RadiosityData& data = *manager->GetRadiosityData().FindSystemData(MakeHash(1, 0x02));
    Frame();
    // The baseline: the solve has used up the earlier changes, so the flag seen below comes from
    // the albedo update.
    ASSERT_FALSE(manager->GetUpdateManager()->GetSystems().front()->IsInputChanged()) << "solved";
    ASSERT_TRUE(manager->IssueAlbedoUpdate(HashToGuid(system)));
    // A system that is not loaded is refused, and nothing is sent for it.
    EXPECT_FALSE(manager->IssueAlbedoUpdate(HashToGuid(MakeHash(9, 0x01))));
    // The update is queued, so the kit's system shows it after the flush.
    manager->GetUpdateManager()->Flush();
    const GIKit::CpuSystem& kitSystem = *manager->GetUpdateManager()->GetSystems().front();
    EXPECT_TRUE(kitSystem.IsInputChanged());
    // These compare addresses: the kit reads the loaded images in place, so they have to stay
    // alive and unmoved for as long as it uses them.
    EXPECT_EQ(kitSystem.GetAlbedoData().albedo, data.albedoTextureData);
    EXPECT_EQ(kitSystem.GetAlbedoData().emission, data.emissiveTextureData);
    EXPECT_EQ(kitSystem.GetAlbedoData().inputScale, 97.0f);
}

TEST_F(GIInputLightingTest, AnEmissiveRendererRewritesItsTexelsOfTheEmissionImage)
{
    const Hash128 instance = MakeHash(5, 0x05);
    const GIKit::Guid guid = HashToGuid(instance);
    // One instance over the first of the system's 1 x 1 albedo texels.
    std::vector<uint8_t> bytes(4 + 32);
    const int32_t count = 1, rect[4] = {0, 0, 1, 1};
    // The block is a count of 4 bytes, then for the one instance a guid of 16 and a rectangle of
    // 16, which makes 36. The guid starts at offset 4, so the parts are copied bytewise instead of
    // being written through typed pointers.
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, &guid, 16);
    std::memcpy(bytes.data() + 20, rect, 16);
    GIKit::TextureAlbedoWorkspaceMaterialData materials;
    materials.blocks[0].data = bytes.data();
    materials.blocks[0].length = int32_t(bytes.size());

    RadiosityData& data = *manager->GetRadiosityData().FindSystemData(MakeHash(1, 0x02));
    // The loaded data is lent a block that lives on this stack. The results go into variables and
    // the old pointer comes back before any check, because a failing ASSERT leaves the test at
    // once and would leave the system pointing at a dead block.
    GIKit::TextureAlbedoWorkspaceMaterialData* loaded = data.materialData;
    data.materialData = &materials;
    const bool updated =
        EnlightenRuntimeManager::UpdateRendererEmission(instance, &data, ColorRGBAf(0.5f, 1.0f, 0.0f, 1.0f));
    const bool otherUpdated =
        EnlightenRuntimeManager::UpdateRendererEmission(MakeHash(6), &data, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    data.materialData = loaded;
    EXPECT_TRUE(updated);
    EXPECT_TRUE(otherUpdated) << "a renderer without texels changes nothing";
    const uint8_t* emission = data.emissiveTextureData;
    ASSERT_NE(emission, nullptr);
    // Emission is stored as linear bytes, rounded to nearest: 0.5 becomes 0.21404, times 255 is
    // 54.58, plus 0.5 is 55.08, stored as 55.
    EXPECT_EQ(emission[0], uint8_t(GammaToLinearSpace(0.5f) * 255.0f + 0.5f));
    EXPECT_EQ(emission[1], 255);
    EXPECT_EQ(emission[2], 0);
    EXPECT_FALSE(EnlightenRuntimeManager::UpdateRendererEmission(instance, nullptr, ColorRGBAf()));
}

TEST_F(GIInputLightingTest, TheManagerIsTheDebugViewsTextureSource)
{
    GIDebugTextureSource& source = *manager;
    ASSERT_NE(
        RadiosityDataManager::GetAlbedoTextureData(*manager->GetRadiosityData().FindSystemData(MakeHash(1, 0x02))),
        nullptr);
    // The hash takes in both upload counts, so a debug texture goes out of date when new albedo or
    // lighting has been uploaded, even though the system is the same.
    EXPECT_EQ(source.GetDebugTextureHash(system, kGIDebugAlbedo),
              GetGIDebugTextureHash(system, kGIDebugAlbedo, manager->GetAlbedoUploadFrameCount(),
                                    manager->GetTextureUploadFrameCount()));
    Texture2D* texture = source.CreateDebugTexture(system, kGIDebugAlbedo);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 1) << "the albedo size of a 2 x 2 system";
    // The caller owns the texture it gets from CreateDebugTexture and has to delete it.
    DeleteObject(texture);
    EXPECT_EQ(source.CreateDebugTexture(MakeHash(9, 0x01), kGIDebugAlbedo), nullptr);
}
