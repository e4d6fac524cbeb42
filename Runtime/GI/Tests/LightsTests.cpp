/*
 * Checks how a Light turns into the values used for rendering: falloff, visibility to a camera,
 * choice of the main directional light, cached vertex data, texture matrix, screen rectangle and
 * cookie. Most tests fill in a local Light and call one function on it. Those that choose among
 * lights use the shared light manager, whose list must not outlive the lights it points to. The
 * colour and cookie tests also change global state, the colour space and the current render
 * settings.
 */
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "TestSupport/FakeColorSpaceSettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;

// A quaternion holds the sine and cosine of half the angle, hence 360 and not 180 in the
// conversion. For 90 degrees both are about 0.7071, which turns +z to +x.
Quaternionf RotationAboutY(float degrees)
{
    const float half = degrees * kPi / 360.0f;
    return Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
}

// Treats p as a position (w = 1) and returns w without dividing by it, so a caller testing a
// projective matrix has to divide for itself.
Vector4f TransformPoint4(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector4f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3),
                    m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3));
}

// Directional lights added to the light list for one test.
class DirectionalLights
{
public:
    // The destructor body runs before m_Lights is destroyed, so the manager's list drops its raw
    // pointers while the lights still exist. It clears the whole shared list, not just the lights
    // added here.
    ~DirectionalLights() { GetLightManager().GetLights().clear(); }
    Light& Add(float intensity, LightShadows shadows = kLightShadowsNone, LightRenderMode mode = kLightRenderAutomatic)
    {
        // Each light has its own allocation, so the returned reference and the pointer in the
        // manager stay valid when the vector grows.
        Light& light = *m_Lights.emplace_back(std::make_unique<Light>());
        light.type = kLightDirectional;
        light.intensity = intensity;
        light.shadowType = shadows;
        light.renderMode = mode;
        GetLightManager().AddLight(light);
        return light;
    }
    dynamic_array<Light*>& List() { return GetLightManager().GetLights(); }

private:
    std::vector<std::unique_ptr<Light>> m_Lights;
};
} // namespace

TEST(LightAttenuationTest, QuadraticTermAndTextureCurve)
{
    // At range 5 the quadratic term is 1. The second argument of GetLightAttenuation enters as a
    // squared distance: 4 gives 1 / (1 + 1 x 4) = 0.2.
    EXPECT_FLOAT_EQ(GetLightQuadraticAttenuation(5.0f), 1.0f);
    Light light;
    light.range = 5.0f;
    EXPECT_FLOAT_EQ(GetLightAttenuation(light, 4.0f), 0.2f);

    struct Case
    {
        // x is the squared distance as a fraction of the squared range. At 0.5 the value is 1 / (1
        // + 12.5). The fade runs from 0.64 to 1, so 0.82 is its midpoint, and from 1 on the value
        // is exactly zero.
        float x, expected;
    } cases[] = {
        {0.0f, 1.0f},
        {0.5f, 1.0f / 13.5f},
        // Halfway through the fade: half of 1 / (1 + 25 x).
        {0.82f, 0.5f / 21.5f},
        {1.0f, 0.0f},
        {1.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GetAttenuationTextureValue(c.x), c.expected, 1e-6f) << c.x;
    // No step where the fade starts.
    EXPECT_NEAR(GetAttenuationTextureValue(0.6399f), GetAttenuationTextureValue(0.6401f), 1e-4f);
}

TEST(LightVisibilityTest, TypesRangesAnglesMasksAndBaking)
{
    struct Case
    {
        const char* name;
        LightType type;
        // The rows sit on both sides of the limits. A spot passes with range and angle at 0.001
        // and fails with either at 0.0009. A point light has a far lower range limit, between 1e-9
        // and 1e-7. A directional light passes with both at zero, and an intensity of 0.0009 hides
        // even that type.
        float range, spotAngle, intensity;
        uint32_t lightMask;
        // Being baked does not hide a light by itself: the baked-only row is hidden, the mixed one
        // stays visible.
        bool baked;
        LightmappingMode lightmapping;
        bool visible;
    } cases[] = {
        {"directional", kLightDirectional, 0.0f, 0.0f, 1.0f, ~0u, false, kLightmappingRealtime, true},
        {"area", kLightArea, 10.0f, 30.0f, 1.0f, ~0u, false, kLightmappingRealtime, false},
        {"dim", kLightDirectional, 10.0f, 30.0f, 0.0009f, ~0u, false, kLightmappingRealtime, false},
        {"other layers", kLightPoint, 10.0f, 30.0f, 1.0f, 0b100u, false, kLightmappingRealtime, false},
        {"baked only", kLightPoint, 10.0f, 30.0f, 1.0f, ~0u, true, kLightmappingBakedOnly, false},
        {"baked mixed", kLightPoint, 10.0f, 30.0f, 1.0f, ~0u, true, kLightmappingMixed, true},
        {"tiny point", kLightPoint, 1e-9f, 30.0f, 1.0f, ~0u, false, kLightmappingRealtime, false},
        {"small point", kLightPoint, 1e-7f, 30.0f, 1.0f, ~0u, false, kLightmappingRealtime, true},
        {"narrow spot", kLightSpot, 10.0f, 0.0009f, 1.0f, ~0u, false, kLightmappingRealtime, false},
        {"short spot", kLightSpot, 0.0009f, 30.0f, 1.0f, ~0u, false, kLightmappingRealtime, false},
        {"spot", kLightSpot, 0.001f, 0.001f, 1.0f, ~0u, false, kLightmappingRealtime, true},
    };
    for (const Case& c : cases)
    {
        Light light;
        light.type = c.type;
        light.range = c.range;
        light.spotAngle = c.spotAngle;
        light.intensity = c.intensity;
        light.cullingMask = c.lightMask;
        light.baked = c.baked;
        light.lightmapping = c.lightmapping;
        // The camera draws layers 0 and 1. A light needs one layer in common with it, and 0b100
        // has none.
        EXPECT_EQ(IsLightVisibleForCamera(light, 0b011u), c.visible) << c.name;
    }
}

TEST(MainLightTest, WeightRenderModeAndOrder)
{
    DirectionalLights lights;
    EXPECT_EQ(FindMainDirectionalLight(lights.List()), nullptr);
    // A light marked not important is never the main light, even as the brightest and only one in
    // the list.
    lights.Add(9.0f, kLightShadowsNone, kLightRenderNotImportant);
    EXPECT_EQ(FindMainDirectionalLight(lights.List()), nullptr);
    // Two lights of equal weight follow each other; the earlier one in the list must win.
    Light& first = lights.Add(1.0f);
    lights.Add(1.0f);
    EXPECT_EQ(FindMainDirectionalLight(lights.List()), &first);
    // A shadow caster weighs 16 times: 0.1 x 16 beats 1.5.
    lights.Add(1.5f);
    Light& shadowed = lights.Add(0.1f, kLightShadowsSoft);
    EXPECT_EQ(FindMainDirectionalLight(lights.List()), &shadowed);

    // With an empty culling mask the shadow caster lights no layer. Passing false still returns
    // it, while passing true leaves it out.
    shadowed.cullingMask = 0;
    EXPECT_EQ(FindBrightestDirectionalLight(false), &shadowed);
    EXPECT_NE(FindBrightestDirectionalLight(true), &shadowed);
}

// The player shuts its heaps down after destroying the manager and before
// the list itself goes at exit: storage still held then would be lost.
TEST(LightManagerTest, DestroyingEmptiesTheListAndFreesItsStorageAndTheListStaysUsable)
{
    DirectionalLights lights;
    lights.Add(1.0f);
    // The list gives up its pointers and its storage, but the Light stays alive because the helper
    // owns it. List() is called next with the manager destroyed, so the list must remain reachable
    // in between.
    DestroyLightManager();
    EXPECT_TRUE(lights.List().empty());
    EXPECT_EQ(lights.List().capacity(), 0u);
    // Brings the manager back for this test and those that run after it, and shows that the freed
    // list can grow again.
    CreateLightManager();
    Light& light = lights.Add(2.0f);
    EXPECT_EQ(FindMainDirectionalLight(lights.List()), &light);
}

TEST(LightCacheTest, VertexCachePerType)
{
    Light spot;
    spot.type = kLightSpot;
    spot.range = 5.0f;
    spot.spotAngle = 40.0f;
    spot.color = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    spot.intensity = 2.0f;
    spot.SetPositionAndRotation(Vector3f(1, 2, 3), RotationAboutY(90.0f));
    // A successful update also clears vertexCacheDirty. The spot faces +x after the 90 degree
    // turn, and its range of 5 gives a quadratic term of 1.
    ASSERT_TRUE(UpdateLightCachedData(spot));
    const LightVertexCache& cache = spot.vertexCache;
    EXPECT_FALSE(spot.vertexCacheDirty);
    EXPECT_EQ(cache.position, Vector4f(1, 2, 3, 1));
    EXPECT_NEAR(cache.spotDirection.x, 1.0f, 1e-6f);
    EXPECT_NEAR(cache.spotDirection.z, 0.0f, 1e-6f);
    EXPECT_EQ(cache.spotDirection.w, 0.0f);
    EXPECT_FLOAT_EQ(cache.quadraticAttenuation, 1.0f);
    EXPECT_EQ(cache.spotAngle, 40.0f);
    // Intensity scales alpha as well as the colour: (1, 0.5, 0, 1) x 2 = (2, 1, 0, 2).
    EXPECT_EQ(cache.color, ColorRGBAf(2.0f, 1.0f, 0.0f, 2.0f));

    Light sun;
    sun.type = kLightDirectional;
    sun.SetPositionAndRotation(Vector3f(7, 7, 7), Quaternionf());
    ASSERT_TRUE(UpdateLightCachedData(sun));
    // For a directional light the position slot holds a direction, marked by w = 0, and the
    // light's own position of 7, 7, 7 is ignored. It has no falloff, and a spot angle of -1 means
    // that there is no cone.
    EXPECT_EQ(sun.vertexCache.position, Vector4f(0, 0, 1, 0));
    EXPECT_EQ(sun.vertexCache.quadraticAttenuation, 0.0f);
    EXPECT_EQ(sun.vertexCache.spotAngle, -1.0f);

    Light point;
    // The type is left at its default, which behaves as a point light: a position with w = 1,
    // falloff by range and no cone.
    point.range = 5.0f;
    point.SetPositionAndRotation(Vector3f(4, 5, 6), RotationAboutY(90.0f));
    ASSERT_TRUE(UpdateLightCachedData(point));
    EXPECT_EQ(point.vertexCache.position, Vector4f(4, 5, 6, 1));
    EXPECT_EQ(point.vertexCache.spotDirection, Vector4f(1, 0, 0, 0));
    EXPECT_FLOAT_EQ(point.vertexCache.quadraticAttenuation, 1.0f);
    EXPECT_EQ(point.vertexCache.spotAngle, -1.0f);

    Light unknown;
    // A value outside the handled types must fail, log an error and leave the cache marked dirty,
    // so that it is not taken for current.
    unknown.type = LightType(7);
    LogCapture log;
    EXPECT_FALSE(UpdateLightCachedData(unknown));
    EXPECT_TRUE(unknown.vertexCacheDirty);
    EXPECT_TRUE(log.Contains("Unsupported light type"));
}

TEST(LightCacheTest, FinalColourIsConvertedToLinearOnlyWhileRenderingInLinearSpace)
{
    Light light;
    light.color = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f);
    light.intensity = 2.0f;
    ASSERT_TRUE(UpdateLightCachedData(light));
    EXPECT_EQ(light.vertexCache.color, ColorRGBAf(1.0f, 0.5f, 2.0f, 1.0f));

    // Switches to linear space for the rest of the test. The light has not changed since the first
    // update, so the second call has to recompute the colour and not rely on the dirty flag.
    FakeColorSpaceSettings linear;
    linear.playerSettingsColorSpace = 1;
    linear.graphicsCapsAllow = true;
    ASSERT_TRUE(UpdateLightCachedData(light));
    const ColorRGBAf& color = light.vertexCache.color;
    // The colour is converted before the intensity is applied: 0.5 becomes 0.21404 and then
    // 0.42808. Converting the product 0.5 x 2 = 1 would give 1 instead.
    EXPECT_NEAR(color.r, 2.0f * 0.21404f, 1e-4f);
    EXPECT_NEAR(color.g, 2.0f * 0.05087f, 1e-4f);
    EXPECT_FLOAT_EQ(color.b, 2.0f);
    // Alpha is never converted.
    EXPECT_FLOAT_EQ(color.a, 1.0f);
}

TEST(LightTextureMatrixTest, EachModeMapsTheVolumeOntoItsTexture)
{
    Light light;
    light.range = 4.0f;
    light.cookieSize = 8.0f;
    light.spotAngle = 90.0f;
    light.SetPositionAndRotation(Vector3f(10, 0, 0), Quaternionf());
    const Matrix4x4f worldToLight = light.GetWorldToLocal();
    Matrix4x4f out;

    light.textureMode = kLightTexturePoint;
    ComputeLightTextureMatrix(light, worldToLight, out);
    // The point lies 4 to the side of the light and 2 above it. Dividing by the range of 4 gives 1
    // and 0.5, with the light itself at the origin.
    Vector4f p = TransformPoint4(out, Vector3f(14, 2, 0));
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 0.5f);

    light.textureMode = kLightTextureDirectionalCookie;
    ComputeLightTextureMatrix(light, worldToLight, out);
    // The offset (4, -2) divided by the cookie size of 8 is (0.5, -0.25), and adding 0.5 moves the
    // centre of the cookie to the middle of the texture. Depth along the light has no effect, so z
    // is 0.
    p = TransformPoint4(out, Vector3f(14, -2, 5));
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 0.25f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);

    // A point on the cone's edge lands on the cookie's border (x / w = 0.5).
    light.textureMode = kLightTextureSpot;
    ComputeLightTextureMatrix(light, worldToLight, out);
    // A 90 degree cone has a half angle of 45 degrees, so at depth 3 its edge is 3 to the side.
    // The coordinates are centred on zero and become valid only after the division by w.
    p = TransformPoint4(out, Vector3f(13, 0, 3));
    EXPECT_NEAR(p.x / p.w, 0.5f, 1e-5f);

    // Without a texture the output stays as it was.
    light.textureMode = kLightTextureDirectional;
    // Filled with a recognisable translation, so that any write to the output, even of an identity
    // matrix, would be noticed.
    Matrix4x4f untouched;
    untouched.SetTranslate(Vector3f(1, 2, 3));
    out = untouched;
    ComputeLightTextureMatrix(light, worldToLight, out);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out.m_Data[i], untouched.m_Data[i]);
}

TEST(LightScreenRectTest, VolumesProjectInFrontOfTheNearPlane)
{
    // At the origin looking down +z with a 90 degree view.
    Matrix4x4f projection, flip;
    // A cotangent of 1 is a half angle of 45 degrees. The projection looks down -z, so the flip
    // negates z first to let the camera look down +z.
    projection.SetPerspectiveCotan(1.0f, 0.1f, 100.0f);
    flip.SetScale(Vector3f(1, 1, -1));
    LightRectCamera camera;
    MultiplyMatrices4x4(projection, flip, camera.worldToClip);
    camera.viewDirection = Vector3f(0, 0, 1);
    camera.nearClip = 0.1f;

    Light point;
    point.range = 1.0f;
    point.SetPositionAndRotation(Vector3f(0, 0, 10), Quaternionf());
    Rectf rect;
    ASSERT_TRUE(ComputeLightScreenRect(camera, point, rect));
    // The cube's near face, at depth 9, spans 1 / 9 either side of the centre.
    EXPECT_NEAR(rect.x, (1.0f - 1.0f / 9.0f) / 2.0f, 1e-5f);
    // The rectangle is in fractions of the view, from 0 to 1. A span of -1/9 to 1/9 in clip space
    // therefore becomes a width of 1/9, about 0.111, starting at 0.444.
    EXPECT_NEAR(rect.width, 1.0f / 9.0f, 1e-5f);
    EXPECT_NEAR(rect.height, 1.0f / 9.0f, 1e-5f);

    // Around the camera: what lies beyond the near plane stays finite.
    point.SetPositionAndRotation(Vector3f(0, 0, 0.5f), Quaternionf());
    // The cube reaches from depth -0.5 to 1.5. Cut at the near plane, 0.1, it extends 1 / 0.1 = 10
    // to each side, so the rectangle is wider than the view and is not clamped to it.
    ASSERT_TRUE(ComputeLightScreenRect(camera, point, rect));
    EXPECT_TRUE(std::isfinite(rect.width) && rect.width > 1.0f);

    // The cube spans depths -6 to -4, entirely behind the camera, so there is nothing to project.
    point.SetPositionAndRotation(Vector3f(0, 0, -5), Quaternionf());
    EXPECT_FALSE(ComputeLightScreenRect(camera, point, rect));

    // A spot pointing across the view at depth 10 covers its pyramid only.
    Light spot;
    spot.type = kLightSpot;
    spot.range = 2.0f;
    spot.spotAngle = 90.0f;
    // The apex sits on the view axis and the cone opens towards +x, so the left edge is the centre
    // of the view, 0.5. A box around the full range would begin further left.
    spot.SetPositionAndRotation(Vector3f(0, 0, 10), RotationAboutY(90.0f));
    ASSERT_TRUE(ComputeLightScreenRect(camera, spot, rect));
    EXPECT_NEAR(rect.x, 0.5f, 1e-5f);
    EXPECT_GT(rect.width, 0.0f);

    // A directional light has no bounded volume, so no rectangle can be computed for it.
    Light sun;
    sun.type = kLightDirectional;
    EXPECT_FALSE(ComputeLightScreenRect(camera, sun, rect));
}

TEST(LightTextureTest, CookiesAndTheirFallbacksPerType)
{
    ScopedObject<RenderSettings> settings;
    ScopedObject<Texture2D> spotCookie, cookie;
    settings->SetSpotCookie(PPtr<Texture2D>(spotCookie.object));
    // UpdateLightTexture takes the default spot cookie from the current render settings, so these
    // must be installed before the first row runs.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings.object);
    Texture* const attenuation = GetAttenuationTexture();
    // Without a cookie of its own, an active spot falls back to the settings' cookie and a point
    // light to the attenuation texture. A directional light gets no texture and the mode for which
    // ComputeLightTextureMatrix writes nothing.
    const struct
    {
        LightType type;
        bool hasCookie;
        bool activeAndEnabled;
        Texture* texture;
        LightTextureMode mode;
    } cases[] = {
        {kLightSpot, false, true, spotCookie.object, kLightTextureSpot},
        // Only a light in use takes the settings' cookie.
        {kLightSpot, false, false, nullptr, kLightTextureSpot},
        {kLightSpot, true, true, cookie.object, kLightTextureSpot},
        {kLightDirectional, true, true, cookie.object, kLightTextureDirectionalCookie},
        {kLightDirectional, false, true, nullptr, kLightTextureDirectional},
        {kLightPoint, true, true, cookie.object, kLightTexturePoint},
        {kLightPoint, false, true, attenuation, kLightTexturePoint},
    };
    for (const auto& c : cases)
    {
        Light light;
        light.type = c.type;
        light.cookie = c.hasCookie ? cookie.object : nullptr;
        light.activeAndEnabled = c.activeAndEnabled;
        // Starts out with a texture already set, so the rows that expect null show that an old one
        // is removed.
        light.lightTexture = spotCookie.object;
        UpdateLightTexture(light);
        EXPECT_EQ(light.lightTexture, c.texture) << c.type << c.hasCookie << c.activeAndEnabled;
        EXPECT_EQ(light.textureMode, c.mode) << c.type << c.hasCookie << c.activeAndEnabled;
    }
    // Area lights are not handled: both the texture and the mode must come back exactly as they
    // were set here.
    Light area;
    area.type = kLightArea;
    area.textureMode = kLightTexturePoint;
    area.lightTexture = cookie.object;
    UpdateLightTexture(area);
    EXPECT_EQ(area.lightTexture, cookie.object);
    EXPECT_EQ(area.textureMode, kLightTexturePoint);
    // Clears the global pointer before the scoped settings object is destroyed, so that later
    // tests do not find a dangling one.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
}
