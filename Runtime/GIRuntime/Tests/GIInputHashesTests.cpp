/*
 * Checks the hashes that tell whether the inputs of real-time GI changed, along with the light
 * selection and the falloff table. Most tests hash a baseline, change one input and compare: an
 * input that affects the lighting must move the hash, and one that does not must leave it alone.
 * An environment that gives no light and a missing material both hash to zero. The light tests go
 * on to check which lights a bake mode mask lets through and how the falloff table rises.
 */
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GIRuntime/GIInputHashes.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "TestSupport/FakeColorSpaceSettings.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
// A default-constructed hash, the expected result wherever there is nothing to hash.
const Hash128 kZeroHash;

// The equator, ground, skybox and sun keep their defaults, so a test sets just the ones it is
// about.
GIEnvironment Flat(ColorRGBAf sky, float intensity = 1.0f)
{
    GIEnvironment environment;
    environment.ambientMode = RenderSettings::kAmbientFlat;
    environment.ambientIntensity = intensity;
    environment.sky = sky;
    return environment;
}

FastPropertyName Property(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property;
}
} // namespace

TEST(GIInputHashesTests, EnvironmentWithoutLightHashesToZero)
{
    ScopedObject<Material> skybox;
    for (int mode : {RenderSettings::kAmbientSkybox, RenderSettings::kAmbientTrilight, RenderSettings::kAmbientFlat,
                     RenderSettings::kAmbientCustom})
    {
        GIEnvironment environment = Flat({1, 1, 1, 1}, 0.0f);
        // Every colour is white and a skybox material is present, so the intensity of 0 is the
        // sole reason for a zero hash in each mode.
        environment.ambientMode = mode;
        environment.skybox = skybox.object;
        environment.equator = environment.ground = {1, 1, 1, 1};
        EXPECT_EQ(CalculateEnvironmentHash(environment), kZeroHash) << "ambient intensity 0, mode " << mode;
    }
    EXPECT_EQ(CalculateEnvironmentHash(Flat({0, 0, 0, 1})), kZeroHash) << "a black sky, whatever its alpha";
    // A faint blue with alpha 0 is still light: the colour channels decide, not the alpha.
    EXPECT_NE(CalculateEnvironmentHash(Flat({0, 0, 0.1f, 0})), kZeroHash);
}

TEST(GIInputHashesTests, EnvironmentFollowsItsModesInputs)
{
    GIEnvironment flat = Flat({0.5f, 0.25f, 1, 1}, 2.0f);
    GIEnvironment skyboxWithoutMaterial = flat;
    skyboxWithoutMaterial.ambientMode = RenderSettings::kAmbientSkybox;
    EXPECT_EQ(CalculateEnvironmentHash(skyboxWithoutMaterial), CalculateEnvironmentHash(flat))
        << "without a skybox material the scaled sky colour counts";
    // The sky of flat, (0.5, 0.25, 1, 1) at intensity 2, scales to (1, 0.5, 2, 2), which is what
    // this one gives at intensity 1. Hashing colour and intensity separately would tell the two
    // apart although they light the scene alike.
    EXPECT_EQ(CalculateEnvironmentHash(Flat({1, 0.5f, 2, 2}, 1.0f)), CalculateEnvironmentHash(flat))
        << "colours count as scaled by the intensity";

    GIEnvironment trilight = flat;
    trilight.ambientMode = RenderSettings::kAmbientTrilight;
    Hash128 gamma = CalculateEnvironmentHash(trilight);
    trilight.ground = {0, 1, 0, 1};
    EXPECT_NE(CalculateEnvironmentHash(trilight), gamma);
    {
        // Lives in a block of its own, so the fake settings are destroyed before the skybox hashes
        // below are taken.
        FakeColorSpaceSettings linear;
        linear.playerSettingsColorSpace = 1;
        linear.graphicsCapsAllow = true;
        // Takes the green ground out again, so that the colour space is what differs from the
        // first hash.
        trilight.ground = {};
        EXPECT_NE(CalculateEnvironmentHash(trilight), gamma) << "the colour space counts";
    }

    ScopedObject<Material> skybox;
    GIEnvironment sky = flat;
    sky.ambientMode = RenderSettings::kAmbientSkybox;
    sky.skybox = skybox.object;
    Hash128 withoutSun = CalculateEnvironmentHash(sky);
    EXPECT_NE(withoutSun, CalculateEnvironmentHash(flat));
    // The environment keeps a plain pointer to the sun, so the light has to outlive the hashing
    // calls below.
    Light sun;
    sky.sun = &sun;
    EXPECT_EQ(CalculateEnvironmentHash(sky), withoutSun) << "an unrotated sun shines along -z as no sun does";
    sun.SetPositionAndRotation({5, 5, 5}, EulerToQuaternion({0.5f, 0, 0}));
    EXPECT_NE(CalculateEnvironmentHash(sky), withoutSun);
}

TEST(GIInputHashesTests, MaterialHashCountsPropertyValuesKeywordsAndFlagsButNotTextures)
{
    EXPECT_EQ(CalculateMaterialHash(nullptr), kZeroHash);
    ScopedObject<Material> first, second;
    for (Material* material : {first.object, second.object})
    {
        OrvexPropertySheet& properties = material->GetSavedProperties();
        properties.GetFloatsMap()[Property("_Exposure")] = 1.5f;
        properties.GetColorsMap()[Property("_Tint")] = {0.5f, 0.5f, 0.5f, 1};
        properties.GetTexEnvsMap()[Property("_Tex")].m_Scale = {2, 2};
    }
    // Both materials hold equal values at this point, and the ID of the assigned texture is the
    // one difference.
    second->GetSavedProperties().GetTexEnvsMap()[Property("_Tex")].m_Texture.SetInstanceID(1234);
    Hash128 same = CalculateMaterialHash(first.object);
    EXPECT_EQ(CalculateMaterialHash(second.object), same) << "the texture object does not count";

    second->GetSavedProperties().GetFloatsMap()[Property("_Exposure")] = 1.25f;
    EXPECT_NE(CalculateMaterialHash(second.object), same);
    // Each change is undone before the next one is made; otherwise the earlier difference would
    // hide an input that is not hashed.
    second->GetSavedProperties().GetFloatsMap()[Property("_Exposure")] = 1.5f;
    second->SetLightmapFlags(first->GetLightmapFlags() + 1);
    EXPECT_NE(CalculateMaterialHash(second.object), same);
    second->SetLightmapFlags(first->GetLightmapFlags());
    second->SetShaderKeywords("_SUNDISK");
    EXPECT_NE(CalculateMaterialHash(second.object), same);

    // The same properties set in the other order.
    ScopedObject<Material> forwards, backwards;
    const char* const names[] = {"_Exposure", "_Rotation"};
    for (int i = 0; i < 2; ++i)
    {
        // Here _Exposure = 0 goes in before _Rotation = 1, while the other material gets the same
        // pairs the other way round. The hash must not depend on the order of insertion.
        forwards->GetSavedProperties().GetFloatsMap()[Property(names[i])] = float(i);
        backwards->GetSavedProperties().GetFloatsMap()[Property(names[1 - i])] = float(1 - i);
    }
    EXPECT_EQ(CalculateMaterialHash(forwards.object), CalculateMaterialHash(backwards.object));
}

TEST(GIInputHashesTests, LightHashIgnoresDirectionalPositionsAndRoundingNoise)
{
    // Values are counted in thousandths: 0.1234 gives 123.4 and 0.12345 gives 123.45, and both end
    // as 123. For -0.0004 the result is 0 and not -1, so negative values are not rounded down.
    EXPECT_EQ(QuantizeGIValue(0.1234f), 123);
    EXPECT_EQ(QuantizeGIValue(0.12345f), 123);
    EXPECT_EQ(QuantizeGIValue(-0.0004f), 0);

    Light directional;
    directional.type = kLightDirectional;
    Hash128 before = CalculateLightHash(directional);
    directional.SetPositionAndRotation({10, -4, 3}, directional.rotation);
    EXPECT_EQ(CalculateLightHash(directional), before) << "moving a directional light";
    // Keeps the position from the step before, so the rotation is the one thing that is new since
    // the last check.
    directional.SetPositionAndRotation({10, -4, 3}, EulerToQuaternion({0, 0.3f, 0}));
    EXPECT_NE(CalculateLightHash(directional), before) << "rotating it";

    Light point, nearlyPoint;
    // Written straight into the matrix, so the two lights differ there by less than a thousandth
    // and nowhere else.
    point.worldToLocal.Get(0, 1) = 0.1234f;
    nearlyPoint.worldToLocal.Get(0, 1) = 0.12345f;
    EXPECT_EQ(CalculateLightHash(point), CalculateLightHash(nearlyPoint));
    Hash128 pointHash = CalculateLightHash(point);
    point.SetPositionAndRotation({1, 0, 0}, point.rotation);
    EXPECT_NE(CalculateLightHash(point), pointHash) << "a point light's position counts";

    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and without a common one the list would not compile.
    const auto kChanges = {+[](Light& l) { l.range = 11; },
                           +[](Light& l) { l.spotAngle = 31; },
                           +[](Light& l) { l.color.g = 0.5f; },
                           +[](Light& l) { l.intensity = 2; },
                           +[](Light& l) { l.bounceIntensity = 0.5f; },
                           +[](Light& l) { l.shadowType = kLightShadowsSoft; },
                           +[](Light& l) { l.type = kLightSpot; }};
    for (auto change : kChanges)
    {
        // A fresh light for every change, so that changes do not add up. Each value set above has
        // to differ from the light's default, or its case would fail.
        Light changed;
        Hash128 unchanged = CalculateLightHash(changed);
        change(changed);
        EXPECT_NE(CalculateLightHash(changed), unchanged);
    }
}

TEST(GIInputHashesTests, CollectedLightsAreThoseWhoseBakeModeFitsTheMask)
{
    Light realtime, baked, mixed, area, disabled;
    baked.lightmapping = kLightmappingBakedOnly;
    mixed.lightmapping = kLightmappingMixed;
    // Area and realtime lights share the default bake mode here, so the type alone sets them
    // apart: mask 4 takes the realtime light but not the area one, while mask 2 takes both.
    area.type = kLightArea;
    disabled.activeAndEnabled = false;
    dynamic_array<Light*> lights = {&realtime, &baked, &disabled, &mixed, &area};
    struct Case
    {
        uint32_t mask;
        bool collectAll;
        std::vector<Light*> expected;
    };
    // The enabled realtime light passes whichever of the three bits is set. With collectAll even
    // mask 0 lets the enabled lights through, but the disabled one stays out in every row. The
    // results keep the order of the input list.
    const Case kCases[] = {{7, false, {&realtime, &baked, &mixed, &area}},
                           {4, false, {&realtime}},
                           {2, false, {&realtime, &baked, &area}},
                           {1, false, {&realtime, &mixed}},
                           {0, true, {&realtime, &baked, &mixed, &area}}};
    for (const Case& test : kCases)
    {
        // Starts with one entry to show that lights are appended to the list. The returned count
        // leaves that entry out, and the comparison below skips it.
        dynamic_array<Light*> collected = {&realtime};
        EXPECT_EQ(CollectGILights(lights, test.mask, test.collectAll, collected), int(test.expected.size()));
        EXPECT_EQ(std::vector<Light*>(collected.begin() + 1, collected.end()), test.expected) << "mask " << test.mask;
    }
}

TEST(GIInputHashesTests, FalloffTableSamplesTheLightAttenuation)
{
    GIKit::LightFalloffTable table;
    FillLightFalloffTable(table);
    const float* entries = table.entries;
    EXPECT_EQ(entries[0], 0.0f);
    EXPECT_EQ(entries[1], 0.0f);
    EXPECT_NEAR(entries[2], 0.0793f, 1e-4f);
    EXPECT_NEAR(entries[14], 0.8869f, 1e-4f);
    EXPECT_EQ(entries[15], 1.0f);
    // Starts at 3 because entries 0 and 1 are both 0, and entry 2 was checked by value above.
    for (int i = 3; i < GIKit::kLightFalloffTableSize; ++i)
        EXPECT_GT(entries[i], entries[i - 1]) << i;
}
