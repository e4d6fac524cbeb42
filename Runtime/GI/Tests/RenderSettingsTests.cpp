/*
 * Checks how render settings are reset, loaded, upgraded, clamped and turned into ambient, fog,
 * light, reflection and texture state. Most loading tests fill a partial stored layout, write it
 * to bytes together with a matching type tree, and read both into the fixture's settings object.
 * Reading just moves fields, so a test then calls the consistency check, the awake step or a setup
 * method before it looks at derived values. Results are read from getters, from the graphics
 * device and global shader state, or from recorders installed in global hooks. Those hooks are
 * process-wide, so each test has to leave them cleared for the next one.
 */
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GI/SphericalHarmonicsSerialize.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/FakeColorSpaceSettings.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Some fields of a stored layout; whatever is not stored keeps its value.
template<int Version>
struct StoredRenderSettings
{
    std::optional<ColorRGBAf> ambient;
    std::optional<ColorRGBAf> equator;
    std::optional<int> ambientMode;
    std::optional<float> ambientIntensity;
    std::optional<float> reflectionIntensity;
    std::optional<float> fogDensity, haloStrength, linearFogStart, linearFogEnd;
    std::optional<int> reflectionResolution, reflectionBounces;
    std::optional<SphericalHarmonicsL2> probe, probeInGamma;
    // The name is a member rather than a literal so that one layout can store the colour under the
    // older name m_Ambient.
    const char* ambientName = "m_AmbientSkyColor";

    static const char* GetTypeString() { return "RenderSettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The version goes into the type tree with the fields, and it decides which upgrade steps
        // the reader applies.
        transfer.SetVersion(Version);
        Field(transfer, fogDensity, "m_FogDensity");
        Field(transfer, linearFogStart, "m_LinearFogStart");
        Field(transfer, linearFogEnd, "m_LinearFogEnd");
        Field(transfer, ambient, ambientName);
        Field(transfer, equator, "m_AmbientEquatorColor");
        Field(transfer, ambientIntensity, "m_AmbientIntensity");
        Field(transfer, ambientMode, "m_AmbientMode");
        Field(transfer, haloStrength, "m_HaloStrength");
        Field(transfer, reflectionResolution, "m_DefaultReflectionResolution");
        Field(transfer, reflectionBounces, "m_ReflectionBounces");
        Field(transfer, reflectionIntensity, "m_ReflectionIntensity");
        Field(transfer, probe, "m_AmbientProbe");
        Field(transfer, probeInGamma, "m_AmbientProbeInGamma");
    }
    template<class TransferFunction, class T>
    static void Field(TransferFunction& transfer, std::optional<T>& value, const char* name)
    {
        // An empty optional adds neither a tree node nor bytes. The tree and the bytes come from
        // separate passes over this method, so the set of filled fields must not change between
        // them.
        if (value)
            transfer.Transfer(*value, name);
    }
};

SphericalHarmonicsL2 ProbeOf(float value)
{
    SphericalHarmonicsL2 probe;
    for (float& coefficient : probe.sh)
        coefficient = value;
    return probe;
}

struct RenderSettingsTest : testing::Test
{
    // Starts each test from the defaults. A test that reads several layouts keeps the fields of
    // the earlier reads unless it stores them again or resets.
    void SetUp() override { settings->Reset(); }

    // Builds the tree from the same object that supplies the bytes, then lets the reader match
    // fields by the tree. It calls neither CheckConsistency nor an awake or update method, so
    // callers do that themselves when they want derived state.
    template<int Version>
    void Read(StoredRenderSettings<Version>& stored)
    {
        TypeTree tree;
        BuildTypeTree(stored, tree);
        ReadObjectMatching(tree, WriteToBytes(stored), *settings);
    }

    ScopedObject<RenderSettings> settings;
};

// Keeps what the render settings refresh of each light, in order.
class RecordingLightEffects final : public LightEffectsUpdater
{
public:
    // The updater is a single global slot, so one recorder can be installed at a time. The
    // destructor leaves the slot empty instead of restoring an earlier updater.
    RecordingLightEffects() { SetLightEffectsUpdater(this); }
    ~RecordingLightEffects() override { SetLightEffectsUpdater(nullptr); }
    void UpdateLightHalo(Light& light) override { Record(light, "halo"); }
    void UpdateLightFlare(Light& light) override { Record(light, "flare"); }

    std::vector<std::string> calls;

private:
    // The texture is chosen before the halo and flare.
    void Record(const Light& light, const char* what)
    {
        // Instance IDs of these lights are negative and count downwards, so negating and
        // subtracting firstID gives the creation index. With firstID 10, the light with ID -11 is
        // recorded as 1.
        calls.push_back(std::to_string(-light.GetInstanceID() - firstID) + what +
                        (light.lightTexture != nullptr ? "+texture" : ""));
    }

public:
    int32_t firstID = 0;
};

// Lights in the light list for one test.
class ListedLights
{
public:
    // The list holds plain references to lights owned here. It is emptied in the destructor body,
    // which runs before m_Lights frees them, and it drops every listed light, not just those added
    // through this object.
    ~ListedLights() { GetLightManager().GetLights().clear(); }
    Light& Add(LightType type, float intensity)
    {
        // Each light has its own allocation, so references handed out earlier stay valid when the
        // vector grows.
        Light& light = *m_Lights.emplace_back(std::make_unique<Light>());
        light.type = type;
        light.intensity = intensity;
        GetLightManager().AddLight(light);
        return light;
    }

private:
    std::vector<std::unique_ptr<Light>> m_Lights;
};

// Compares with a small tolerance because the expected probes are summed in a different order of
// float operations. It goes on after a mismatch, so one run reports all differing coefficients.
void ExpectProbesNear(const SphericalHarmonicsL2& actual, const SphericalHarmonicsL2& expected)
{
    for (size_t i = 0; i < std::size(actual.sh); ++i)
        EXPECT_NEAR(actual.sh[i], expected.sh[i], 1e-5f) << "coefficient " << i;
}
} // namespace

TEST_F(RenderSettingsTest, ResetGivesTheDefaults)
{
    EXPECT_FALSE(settings->GetUseFog());
    EXPECT_EQ(settings->GetFogColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(settings->GetFogMode(), 3);
    EXPECT_EQ(settings->GetFogDensity(), 0.01f);
    EXPECT_EQ(settings->GetLinearFogEnd(), 300.0f);
    EXPECT_EQ(settings->GetAmbientSkyColor(), ColorRGBAf(0.212f, 0.227f, 0.259f, 1));
    EXPECT_EQ(settings->GetAmbientGroundColor(), ColorRGBAf(0.047f, 0.043f, 0.035f, 1));
    EXPECT_EQ(settings->GetAmbientIntensity(), 1.0f);
    EXPECT_EQ(settings->GetAmbientMode(), 0);
    EXPECT_EQ(settings->GetHaloStrength(), 0.5f);
    EXPECT_EQ(settings->GetFlareFadeSpeed(), 3.0f);
    EXPECT_EQ(settings->GetDefaultReflectionResolution(), 128);
    EXPECT_EQ(settings->GetReflectionBounces(), 1);
    // Fog is off by default, so the factor is zero although the default mode and density are set.
    EXPECT_EQ(settings->GetFogFactor(10.0f), 0.0f);
}

TEST_F(RenderSettingsTest, ConsistencyCheckClampsTheRanges)
{
    // The first row breaks the limits mostly from below and the second mostly from above, while
    // the third is in range and must pass unchanged. The fog end is kept at least 0.01 beyond the
    // start: start 10 with end 5 becomes 10.01, and start 0 with end 0.005 becomes 0.01. Bounces
    // stay within 1 to 5, and a resolution of 1 is raised to 2.
    const struct
    {
        float fogDensity, haloStrength, fogStart, fogEnd;
        int resolution, bounces;
        float wantDensity, wantHalo, wantEnd;
        int wantResolution, wantBounces;
    } cases[] = {
        {-0.5f, 2.0f, 10, 5, 1, 0, 0, 1, 10.01f, 2, 1},
        {3.0f, -1.0f, 0, 0.005f, 128, 9, 1, 0, 0.01f, 128, 5},
        {0.2f, 0.7f, 0, 300, 2, 3, 0.2f, 0.7f, 300, 2, 3},
    };
    for (const auto& test : cases)
    {
        StoredRenderSettings<6> stored;
        stored.fogDensity = test.fogDensity;
        stored.haloStrength = test.haloStrength;
        stored.linearFogStart = test.fogStart;
        stored.linearFogEnd = test.fogEnd;
        stored.reflectionResolution = test.resolution;
        stored.reflectionBounces = test.bounces;
        Read(stored);
        settings->CheckConsistency();
        EXPECT_EQ(settings->GetFogDensity(), test.wantDensity);
        EXPECT_EQ(settings->GetHaloStrength(), test.wantHalo);
        // The end is the sum of the start and a small gap, which may differ from the literal in
        // the last bits, so this check allows rounding where the others are exact.
        EXPECT_FLOAT_EQ(settings->GetLinearFogEnd(), test.wantEnd);
        EXPECT_EQ(settings->GetDefaultReflectionResolution(), test.wantResolution);
        EXPECT_EQ(settings->GetReflectionBounces(), test.wantBounces);
    }
}

TEST_F(RenderSettingsTest, AmbientProbeFollowsTheAmbientMode)
{
    const ColorRGBAf sky(0.4f, 0.2f, 0.1f, 1), equator(0.1f, 0.1f, 0.1f, 1);
    const ColorRGBAf ground(0.047f, 0.043f, 0.035f, 1);
    // Scales the colour but pins alpha at 1. The settings' own scaled sky colour multiplies alpha
    // as well, which is why its alpha is expected to be 2 further down.
    auto scaled = [](ColorRGBAf color, float k) { return ColorRGBAf(color.r * k, color.g * k, color.b * k, 1); };
    auto minus = [](ColorRGBAf a, ColorRGBAf b) { return ColorRGBAf(a.r - b.r, a.g - b.g, a.b - b.b, 0); };

    StoredRenderSettings<6> stored;
    stored.ambient = sky;
    stored.equator = equator;
    stored.ambientIntensity = 2.0f;
    // A probe that differs from the colours is stored from the start, so the flat and three-colour
    // modes would fail if they picked it up by mistake.
    stored.probe = ProbeOf(0.25f);
    // Skybox mode without a skybox material: the flat sky colour.
    stored.ambientMode = 0;
    Read(stored);
    // The awake step recomputes the ambient probe itself. The later parts of this test call
    // UpdateAmbientProbe directly after each read.
    settings->AwakeAfterLoad(0);
    SphericalHarmonicsL2 expected;
    expected.AddAmbient(scaled(sky, 2));
    ExpectProbesNear(settings->GetAmbientProbeComputed(), expected);
    EXPECT_EQ(settings->GetAmbientSkyColorScaled(), ColorRGBAf(0.8f, 0.4f, 0.2f, 2));

    // Three colours: the equator as ambient, sky above and ground below.
    stored.ambientMode = 1;
    Read(stored);
    settings->UpdateAmbientProbe();
    expected.SetZero();
    expected.AddAmbient(scaled(equator, 2));
    // The sky and ground lights carry the difference from the equator, because the equator is
    // already present in all directions. With intensity 2 the sky part is (0.8, 0.4, 0.2) minus
    // (0.2, 0.2, 0.2), or (0.6, 0.2, 0). The ground part is negative in all three channels and
    // darkens the probe from below.
    expected.AddDirectionalLight(Vector3f(0, 1, 0), minus(scaled(sky, 2), scaled(equator, 2)));
    expected.AddDirectionalLight(Vector3f(0, -1, 0), minus(scaled(ground, 2), scaled(equator, 2)));
    ExpectProbesNear(settings->GetAmbientProbeComputed(), expected);

    // A custom probe in gamma space: the gamma probe times the intensity. The
    // stored version has it, so it is not copied from the linear one.
    stored.ambientMode = 4;
    Read(stored);
    settings->UpdateAmbientProbe();
    // No gamma probe was stored, so it is still zero from the reset and zero times 2 stays zero.
    // Had the linear probe of 0.25 been used, the result would not be zero.
    ExpectProbesNear(settings->GetAmbientProbeComputed(), SphericalHarmonicsL2());

    // Skybox mode with a skybox material named takes the stored probe too,
    // whether or not the material is loaded; in gamma space the gamma probe
    // times the intensity as it is.
    stored.ambientMode = 0;
    stored.probeInGamma = ProbeOf(0.5f);
    Read(stored);
    // The ID belongs to no object. A non-null reference is enough to switch from the flat sky
    // colour to the stored probe, and 0.5 times intensity 2 gives 1.
    settings->SetSkyboxMaterial(PPtr<Material>(InstanceID(424242)));
    settings->UpdateAmbientProbe();
    ExpectProbesNear(settings->GetAmbientProbeComputed(), ProbeOf(1.0f));
    settings->SetSkyboxMaterial(PPtr<Material>());
}

TEST_F(RenderSettingsTest, LinearColorSpaceConvertsTheColoursAndTakesTheLinearProbe)
{
    FakeColorSpaceSettings colorSpace;
    // Both fields are set together wherever a test needs linear colour space: the player setting
    // asks for it and the graphics capabilities permit it.
    colorSpace.playerSettingsColorSpace = 1;
    colorSpace.graphicsCapsAllow = true;
    StoredRenderSettings<6> stored;
    stored.ambient = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    stored.ambientIntensity = 0.5f;
    stored.ambientMode = 3;
    Read(stored);
    settings->UpdateAmbientProbe();
    // The intensity is applied before the conversion: 0.5 times 0.5 is 0.25, and that product is
    // converted. Converting 0.5 first and halving it afterwards would give a larger value.
    EXPECT_NEAR(settings->GetAmbientProbeComputed().GetCoefficient(0, 0), GammaToLinearSpace(0.25f), 1e-6f);

    stored.ambientMode = 4;
    stored.probe = ProbeOf(0.5f);
    Read(stored);
    settings->UpdateAmbientProbe();
    // For a custom probe just the intensity is converted, as the coefficients are linear already.
    // The gamma probe is still zero here, so a non-zero result also proves that the linear one was
    // taken. Index 26 is the last coefficient.
    EXPECT_NEAR(settings->GetAmbientProbeComputed().sh[26], 0.5f * GammaToLinearSpace(0.5f), 1e-6f);
}

TEST_F(RenderSettingsTest, OlderVersionsAreUpgraded)
{
    const ColorRGBAf ambient(0.3f, 0.2f, 0.1f, 1);
    // The first layout's single ambient colour, stored under its oldest name.
    StoredRenderSettings<1> first;
    // No mode, equator or ground colour is stored. The upgrade has to choose flat mode 3 over the
    // default 0 and copy the single colour to all three.
    first.ambient = ambient;
    first.ambientName = "m_Ambient";
    first.probe = ProbeOf(0.75f);
    Read(first);
    EXPECT_EQ(settings->GetAmbientMode(), 3);
    EXPECT_EQ(settings->GetAmbientSkyColor(), ambient);
    EXPECT_EQ(settings->GetAmbientEquatorColor(), ambient);
    EXPECT_EQ(settings->GetAmbientGroundColor(), ambient);
    // This layout has no gamma probe of its own, so the upgrade fills it from the linear one
    // without changing the values.
    EXPECT_EQ(settings->GetAmbientProbeInGamma(), ProbeOf(0.75f));

    // Flat ambient of version 4 took the equator colour.
    settings->Reset();
    StoredRenderSettings<4> fourth;
    // The stored sky is white, so that it is clearly the equator colour that replaces it.
    fourth.ambient = ColorRGBAf(1, 1, 1, 1);
    fourth.equator = ambient;
    fourth.ambientMode = 3;
    fourth.reflectionIntensity = 0.5f;
    fourth.ambientIntensity = 0.5f;
    Read(fourth);
    EXPECT_EQ(settings->GetAmbientSkyColor(), ambient);
    // The reflection intensity is converted in either colour space, while the ambient intensity
    // depends on the colour space and on the mode.
    EXPECT_FLOAT_EQ(settings->GetReflectionIntensity(), LinearToGammaSpace(0.5f));
    // Gamma colour space: the ambient intensity stays.
    EXPECT_EQ(settings->GetAmbientIntensity(), 0.5f);
}

TEST_F(RenderSettingsTest, VersionFiveIntensitiesMoveToGammaSpace)
{
    FakeColorSpaceSettings colorSpace;
    colorSpace.playerSettingsColorSpace = 1;
    colorSpace.graphicsCapsAllow = true;
    // In linear colour space the skybox and flat modes convert the ambient intensity, 0.2 becoming
    // about 0.48. The three-colour mode keeps 0.2.
    const struct
    {
        int mode;
        float wantIntensity;
    } cases[] = {{0, LinearToGammaSpace(0.2f)}, {3, LinearToGammaSpace(0.2f)}, {1, 0.2f}};
    for (const auto& test : cases)
    {
        // The settings are not reset between rows. Each row stores all three fields that matter,
        // so nothing converted earlier carries over.
        StoredRenderSettings<5> stored;
        stored.ambientMode = test.mode;
        stored.ambientIntensity = 0.2f;
        stored.reflectionIntensity = 0.2f;
        Read(stored);
        EXPECT_FLOAT_EQ(settings->GetAmbientIntensity(), test.wantIntensity) << test.mode;
        EXPECT_FLOAT_EQ(settings->GetReflectionIntensity(), LinearToGammaSpace(0.2f));
    }
    // The current version is read as stored.
    StoredRenderSettings<6> current;
    // The colour space is still linear here, so it is the version alone that prevents a
    // conversion, and exact equality can be asked for.
    current.ambientIntensity = 0.2f;
    current.reflectionIntensity = 0.2f;
    Read(current);
    EXPECT_EQ(settings->GetAmbientIntensity(), 0.2f);
    EXPECT_EQ(settings->GetReflectionIntensity(), 0.2f);
}

TEST_F(RenderSettingsTest, BinaryLayoutRoundTrips)
{
    StoredRenderSettings<6> stored;
    stored.fogDensity = 0.3f;
    stored.ambientMode = 4;
    stored.probe = ProbeOf(0.125f);
    Read(stored);
    // Writes the settings' own full layout, not the partial one above. The 216 bytes in the sum
    // are the two probes, each with 27 floats of 4 bytes.
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*settings);
    // 4 (fog and padding) + 16 + 16 + 48 + 8 + 12 + 12 + 24 + 16 + 12 + 216 + 24.
    EXPECT_EQ(bytes.size(), 408u);
    // The second object is not reset, so the defaults checked below, such as the fog colour and
    // the resolution, must also have come through the bytes.
    ScopedObject<RenderSettings> read;
    ReadObjectFromBytes(bytes, *read);
    EXPECT_EQ(read->GetFogDensity(), 0.3f);
    EXPECT_EQ(read->GetAmbientMode(), 4);
    EXPECT_EQ(read->GetAmbientProbe(), ProbeOf(0.125f));
    EXPECT_EQ(read->GetFogColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(read->GetDefaultReflectionResolution(), 128);

    TypeTree tree;
    BuildObjectTypeTree(*settings, sizeof(RenderSettings), tree);
    EXPECT_EQ(tree.Root().Node().m_Version, 6);
    const TypeTreeIterator fog = tree.Root().FirstChild();
    EXPECT_STREQ(fog.Name(), "m_Fog");
    // The align flag accounts for the padding in the size above: the fog flag takes one byte, and
    // three more bring the colour after it to a multiple of four.
    EXPECT_EQ(fog.Node().m_MetaFlag, 0x800u | kMetaAlignAfter);
    const TypeTreeIterator color = fog.NextSibling();
    EXPECT_STREQ(color.Type(), "ColorRGBA");
}

TEST_F(RenderSettingsTest, ProbeCoefficientsAreNamedWithPaddedIndices)
{
    TypeTree tree;
    BuildObjectTypeTree(*settings, sizeof(RenderSettings), tree);
    TypeTreeIterator probe = tree.Root().FirstChild();
    while (!probe.IsEnd() && std::strcmp(probe.Name(), "m_AmbientProbe") != 0)
        probe = probe.NextSibling();
    // Stops here if the name was not found, because stepping into the children of an end iterator
    // would be meaningless.
    ASSERT_FALSE(probe.IsEnd());
    EXPECT_STREQ(probe.Type(), "SphericalHarmonicsL2");
    std::vector<std::string> names;
    for (TypeTreeIterator coefficient = probe.FirstChild(); !coefficient.IsEnd();
         coefficient = coefficient.NextSibling())
    {
        EXPECT_STREQ(coefficient.Type(), "float");
        names.push_back(coefficient.Name());
    }
    // Must hold before the fixed indices below are used, since the last of them reads element 26.
    ASSERT_EQ(names.size(), 27u);
    // Single-digit indices are padded with a space to two characters. The names are part of the
    // stored layout, so a different padding would no longer match existing data.
    EXPECT_EQ(names[0], "sh[ 0]");
    EXPECT_EQ(names[9], "sh[ 9]");
    EXPECT_EQ(names[10], "sh[10]");
    EXPECT_EQ(names[26], "sh[26]");
}

TEST_F(RenderSettingsTest, SunIsTheNamedListedLightElseTheBrightestDirectionalThatLights)
{
    ListedLights lights;
    EXPECT_EQ(settings->GetSun(), nullptr);
    // The weaker light is listed first, so returning simply the first directional light would
    // fail.
    lights.Add(kLightDirectional, 1.0f);
    Light& brightest = lights.Add(kLightDirectional, 2.0f);
    // Lights nothing: left out of the choice.
    lights.Add(kLightDirectional, 5.0f).cullingMask = 0;
    // Brighter than the directional lights, yet passed over because of its type. An explicit
    // reference still selects it, since a named light needs to be listed but not directional.
    Light& point = lights.Add(kLightPoint, 9.0f);
    EXPECT_EQ(settings->GetSun(), &brightest);
    settings->SetSunReference(PPtr<Light>(point.GetInstanceID()));
    EXPECT_EQ(settings->GetSun(), &point);
    // A reference to no listed light falls back to the choice.
    settings->SetSunReference(PPtr<Light>(InstanceID(424242)));
    EXPECT_EQ(settings->GetSun(), &brightest);
    settings->SetSunReference(PPtr<Light>());
}

TEST_F(RenderSettingsTest, AwakeFromCodeRefreshesEveryLightsTextureHaloAndFlare)
{
    ListedLights lights;
    RecordingLightEffects effects;
    ScopedObject<Texture2D> cookie;
    // The index base has to be set before anything is recorded. The cookie is created before both
    // lights so that the lights get consecutive IDs and appear as 0 and 1.
    effects.firstID = -lights.Add(kLightDirectional, 1.0f).GetInstanceID();
    lights.Add(kLightPoint, 1.0f).cookie = cookie.object;
    // Loaded from a file: the lights refresh themselves.
    settings->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_TRUE(effects.calls.empty());
    // Refreshes lights in list order, halo before flare. The texture mark on light 1 shows that
    // its cookie was already resolved when the halo was updated.
    settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
    const std::vector<std::string> expected = {"0halo", "0flare", "1halo+texture", "1flare+texture"};
    EXPECT_EQ(effects.calls, expected);
}

// Keeps the default reflection the render settings hand the probes.
class RecordingProbeService final : public ReflectionProbeService
{
public:
    // Works like the light recorder: it occupies a single global slot while it lives and empties
    // it afterwards.
    RecordingProbeService() { SetReflectionProbeService(this); }
    ~RecordingProbeService() override { SetReflectionProbeService(nullptr); }
    void SetDefaultReflection(InstanceID texture, float intensity) override { calls.push_back({texture, intensity}); }

    std::vector<std::pair<InstanceID, float>> calls;
};

TEST_F(RenderSettingsTest, AwakingHandsTheProbesTheDefaultReflectionWithItsIntensity)
{
    RecordingProbeService probes;
    StoredRenderSettings<6> stored;
    stored.reflectionIntensity = 0.75f;
    Read(stored);
    settings->AwakeAfterLoad(1);
    // Awaking must report exactly once, and the entry has to exist before it is indexed.
    ASSERT_EQ(probes.calls.size(), 1u);
    // No custom reflection was stored, so the generated skybox reflection is the one handed over.
    EXPECT_EQ(probes.calls[0].first, settings->GetGeneratedSkyboxReflection().GetInstanceID());
    EXPECT_EQ(probes.calls[0].second, 0.75f);
}

namespace
{
// The global shader state for the length of a test; the one of the program when it has one.
struct GlobalShaderStateScope
{
    GlobalShaderStateScope()
    {
        // The existed member is initialised before this body runs, so it tells whether a state was
        // there before this scope. The destructor uses it to destroy only a state created here.
        if (existed)
            return;
        Lumacode::CreateGlobalShaderState();
    }
    ~GlobalShaderStateScope()
    {
        if (!existed)
            Lumacode::DestroyGlobalShaderState();
    }
    bool existed = Lumacode::GetGlobalShaderState() != nullptr;
};

BuiltinVector DeviceVector(int index)
{
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index);
}

void ExpectVector(const BuiltinVector& actual, BuiltinVector expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
}

// Returns 0 when the sheet has no such texture property. A global shader state must exist, because
// its sheet is used without a check.
uint32_t GlobalTextureID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    const Lumacode::PropertySheet& sheet = *Lumacode::GetGlobalShaderState()->sheet;
    const int offset = sheet.FindTexture(property);
    return offset >= 0 ? sheet.GetTextureEntry(offset).assignedTexture : 0;
}
} // namespace

// Fog values and keywords by mode, odd stored values included: fog off
// writes neutral values whatever the mode, mode 4 the exponential parameters
// without a keyword, a linear range of no length no division.
TEST_F(RenderSettingsTest, FogWritesTheDeviceValuesAndTheKeywordOfItsMode)
{
    GlobalShaderStateScope state;
    const ShaderKeyword linear = GetShaderKeywordIndex("FOG_LINEAR");
    const ShaderKeyword exp = GetShaderKeywordIndex("FOG_EXP");
    const ShaderKeyword exp2 = GetShaderKeywordIndex("FOG_EXP2");
    // The first two parameters are the density divided by the square root of ln 2 and by ln 2: 0.5
    // gives 0.6005612 and 0.7213475. The last two are used by linear fog, as -1/(end - start) and
    // end/(end - start), so the range 2 to 12 gives -0.1 and 1.2. With equal start and end both
    // stay 0. A wanted keyword of -1 stands for none of the three.
    const struct
    {
        const char* what;
        bool fog;
        int mode;
        float density, start, end;
        BuiltinVector wantStartEndDensity;
        BuiltinVector wantParams;
        ShaderKeyword wantKeyword;
    } cases[] = {
        {"off", false, 1, 0.5f, 2, 12, {10000, 20000, 0, 0}, {0, 0, 0, 0}, -1},
        {"linear", true, 1, 0.5f, 2, 12, {2, 12, 0.5f, 0}, {0.6005612f, 0.7213475f, -0.1f, 1.2f}, linear},
        {"linear without a range", true, 1, 0.5f, 4, 4, {4, 4, 0.5f, 0}, {0.6005612f, 0.7213475f, 0, 0}, linear},
        {"exponential", true, 2, 0.25f, 0, 300, {0, 300, 0.25f, 0}, {0.3002806f, 0.3606738f, 0, 0}, exp},
        {"exponential squared", true, 3, 0.25f, 0, 300, {0, 300, 0.25f, 0}, {0.3002806f, 0.3606738f, 0, 0}, exp2},
        {"mode 4", true, 4, 0.25f, 0, 300, {0, 300, 0.25f, 0}, {0.3002806f, 0.3606738f, 0, 0}, -1},
    };
    for (const auto& c : cases)
    {
        settings->SetFog(c.fog, c.mode, c.density, c.start, c.end, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        // SetFog takes the values, and SetupFog is what brings the device and the keywords in line
        // with them.
        settings->SetupFog();
        const BuiltinVector& expected = c.wantStartEndDensity;
        // Start, end and density are single numbers on the settings, but each is written to all
        // four components of its device vector.
        ExpectVector(DeviceVector(kShaderVecFogStart), {expected.x, expected.x, expected.x, expected.x}, c.what);
        ExpectVector(DeviceVector(kShaderVecFogEnd), {expected.y, expected.y, expected.y, expected.y}, c.what);
        ExpectVector(DeviceVector(kShaderVecFogDensity), {expected.z, expected.z, expected.z, expected.z}, c.what);
        ExpectVector(DeviceVector(kShaderVecFogParams), c.wantParams, c.what);
        ExpectVector(DeviceVector(kShaderVecFogColor), {0.25f, 0.5f, 0.75f, 1.0f}, c.what);
        const ShaderKeywordSet& keywords = Lumacode::GetGlobalShaderState()->keywords;
        // Rows run one after another on the same state, so each setup must also turn off the
        // keyword of the row before. Mode 4, for example, has to clear FOG_EXP2.
        for (ShaderKeyword keyword : {linear, exp, exp2})
            EXPECT_EQ(keywords.IsEnabled(keyword), keyword == c.wantKeyword) << c.what << ", keyword " << keyword;
    }
    // Switching fog off from a camera applies at once.
    settings->SetFog(true, 1, 0.5f, 2, 12, ColorRGBAf(1, 1, 1, 1));
    // No SetupFog call follows. The last row left the fog start at 0, so finding 10000 shows that
    // this call itself wrote the neutral values.
    settings->SetUseFog(false);
    EXPECT_FALSE(Lumacode::GetGlobalShaderState()->keywords.IsEnabled(linear));
    ExpectVector(DeviceVector(kShaderVecFogStart), {10000, 10000, 10000, 10000}, "switched off");
}

TEST_F(RenderSettingsTest, TheFogColourIsLinearInLinearColourSpace)
{
    FakeColorSpaceSettings linearSpace;
    linearSpace.playerSettingsColorSpace = 1;
    linearSpace.graphicsCapsAllow = true;
    settings->SetFog(true, 2, 0.1f, 0, 300, ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f));
    settings->SetupFog();
    // Red, green and blue are converted, but alpha stays at 0.5 as given.
    ExpectVector(DeviceVector(kShaderVecFogColor),
                 {GammaToLinearSpace(0.5f), GammaToLinearSpace(0.25f), GammaToLinearSpace(1.0f), 0.5f}, "linear");
}

// Built-in objects as the player's table serves them: the spot cookie only,
// counting the loads.
ScopedObject<Texture2D>* gSoftCookie = nullptr;
// The finders are installed as plain functions without any context, so the cookie and its counter
// have to be globals.
int gSoftCookieLoads = 0;
// Both the class and the name must match, and nothing matches while no cookie is set.
bool IsSoftCookie(int classID, const char* name)
{
    return gSoftCookie != nullptr && classID == Texture2D::kClassID && std::strcmp(name, "Soft.psd") == 0;
}
Object* FindSoftCookieOnly(int classID, const char* name)
{
    if (!IsSoftCookie(classID, name))
        return nullptr;
    ++gSoftCookieLoads;
    return gSoftCookie->object;
}
// Answers with the ID alone and leaves the counter untouched, which lets the test tell looking a
// cookie up from loading it. An ID of 0 means not found.
InstanceID FindSoftCookieIDOnly(int classID, const char* name)
{
    return IsSoftCookie(classID, name) ? gSoftCookie->object->GetInstanceID() : 0;
}

TEST_F(RenderSettingsTest, AwakeSetsTheGlobalTexturesAndFallsBackToTheBuiltInSpotCookie)
{
    // Must come before the awake calls below, which set global textures that are then read back
    // from this state.
    GlobalShaderStateScope state;
    InitializeBuiltinTextures();
    // Without the built-in resources there is no cookie, and nothing fails.
    settings->Reset();
    EXPECT_TRUE(settings->GetSpotCookieReference().IsNull());
    settings->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_EQ(settings->GetSpotCookie(), nullptr);
    EXPECT_EQ(GlobalTextureID("_LightTextureB0"), GetAttenuationTexture()->GetTextureID());
    EXPECT_EQ(GlobalTextureID("_HaloFalloff"), GetHaloTexture()->GetTextureID()) << "no halo texture of its own";

    ScopedObject<Texture2D> soft;
    gSoftCookie = &soft;
    gSoftCookieLoads = 0;
    SetBuiltinObjectFinder(&FindSoftCookieOnly);
    SetBuiltinInstanceIDFinder(&FindSoftCookieIDOnly);
    settings->Reset();
    EXPECT_EQ(settings->GetSpotCookieReference().GetInstanceID(), soft->GetInstanceID()) << "reset looks the cookie up";
    EXPECT_EQ(gSoftCookieLoads, 0) << "without loading it";
    // A cookie that does not resolve any more is replaced on awake, loading it.
    settings->SetSpotCookie(PPtr<Texture2D>());
    // With this flag the lights are not refreshed, so just the settings' own textures are
    // involved.
    settings->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_EQ(settings->GetSpotCookie(), soft.object);
    // The counter was still 0 after the reset, so this one load belongs to the awake step.
    EXPECT_EQ(gSoftCookieLoads, 1);
    // References that name an object of another class count as none: the
    // cookie falls back, the halo takes the built-in one.
    ScopedObject<Material> notATexture;
    settings->SetSpotCookie(PPtr<Texture2D>(notATexture->GetInstanceID()));
    settings->SetHaloTexture(PPtr<Texture2D>(notATexture->GetInstanceID()));
    // The reference is not null, but it resolves to nothing as a texture. The awake step therefore
    // has to test the resolved object and not merely the reference.
    EXPECT_EQ(settings->GetSpotCookie(), nullptr);
    settings->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_EQ(settings->GetSpotCookie(), soft.object);
    EXPECT_EQ(GlobalTextureID("_HaloFalloff"), GetHaloTexture()->GetTextureID());
    settings->SetHaloTexture(PPtr<Texture2D>());
    // Both finders are removed and the pointer cleared before the local cookie is destroyed.
    // Otherwise later tests would reach a dead object through the global hooks.
    SetBuiltinObjectFinder(nullptr);
    SetBuiltinInstanceIDFinder(nullptr);
    gSoftCookie = nullptr;
}
