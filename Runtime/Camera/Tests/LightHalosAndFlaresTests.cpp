/*
 * Checks that a light's halo and flare entries follow the light. Each test changes fields of a
 * Light, calls the update function and reads the entry back through the handle that the update
 * stored in the light. The last test takes the path through RenderSettings, which reaches the
 * lights registered with the light manager.
 */
#include "Runtime/Camera/LightHalosAndFlares.h"

#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/LensFlares.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/RenderSettings.h"

#include <gtest/gtest.h>

namespace
{
// The camera render manager exists, with its halo manager and flare registry.
class LightEffectsTest : public CameraTest
{
protected:
    void TearDown() override
    {
        // Empties the list that the last test fills with a light of its own, before the base class
        // tears down the rest.
        GetLightManager().GetLights().clear();
        CameraTest::TearDown();
    }

    // Gives the light values whose results are easy to tell apart: range 4 becomes halo size 2,
    // layer 3 becomes mask 8, and the quarter turn about y points its forward along +x.
    static Light& Shine(Light& light)
    {
        light.color = ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f);
        light.intensity = 2.0f;
        light.range = 4.0f;
        light.layer = 3;
        light.SetPositionAndRotation(Vector3f(1, 2, 3), Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
        return light;
    }
};

TEST_F(LightEffectsTest, HaloFollowsTheLightWhileItDrawsOneAndIsInUse)
{
    Light light;
    Shine(light);
    UpdateLightHalo(light);
    // Zero means no halo here, which works because halo handles start at 1.
    EXPECT_EQ(light.haloHandle, 0);
    EXPECT_TRUE(HaloManagerInstance()->GetHalos().empty());

    light.drawHalo = true;
    UpdateLightHalo(light);
    ASSERT_EQ(HaloManagerInstance()->GetHalos().size(), 1u);
    const HaloManager::Halo& halo = HaloManagerInstance()->GetHalos()[0];
    EXPECT_EQ(light.haloHandle, halo.handle);
    EXPECT_EQ(halo.position, Vector3f(1, 2, 3));
    // Colour x intensity x the halo strength 0.5 in gamma space (0.7354).
    EXPECT_EQ(halo.color, ColorRGBA32(188, 94, 0, 255));
    EXPECT_FLOAT_EQ(halo.size, 2.0f);
    EXPECT_EQ(halo.layers, 8u);

    // Updating again moves the same entry.
    light.position = Vector3f(4, 5, 6);
    UpdateLightHalo(light);
    ASSERT_EQ(HaloManagerInstance()->GetHalos().size(), 1u);
    EXPECT_EQ(HaloManagerInstance()->GetHalos()[0].position, Vector3f(4, 5, 6));

    // The halo goes although drawHalo is still set: both conditions must hold.
    light.activeAndEnabled = false;
    UpdateLightHalo(light);
    EXPECT_EQ(light.haloHandle, 0);
    EXPECT_TRUE(HaloManagerInstance()->GetHalos().empty());
}

TEST_F(LightEffectsTest, FlaresComeFromInfinityForDirectionalLightsAndGoWithTheirLook)
{
    FlareLook look;
    LensFlareRegistry& flares = LensFlareRegistry::Instance();
    const struct
    {
        LightType type;
        Vector3f place;
        bool atInfinity;
    } cases[] = {
        {kLightPoint, Vector3f(1, 2, 3), false},
        // The forward of a quarter turn about y.
        {kLightDirectional, Vector3f(1, 0, 0), true},
    };
    for (const auto& c : cases)
    {
        Light light;
        Shine(light).type = c.type;
        UpdateLightFlare(light);
        // Flares use -1 for none, because slot 0 is a valid handle.
        EXPECT_EQ(light.flareHandle, -1);
        light.flare = &look;
        UpdateLightFlare(light);
        ASSERT_GE(light.flareHandle, 0);
        const FlareSlot& slot = flares.GetFlares()[size_t(light.flareHandle)];
        EXPECT_TRUE(slot.inUse);
        EXPECT_EQ(slot.look, &look);
        EXPECT_NEAR(slot.place.x, c.place.x, 1e-5f) << c.type;
        EXPECT_NEAR(slot.place.y, c.place.y, 1e-5f) << c.type;
        EXPECT_NEAR(slot.place.z, c.place.z, 1e-5f) << c.type;
        EXPECT_EQ(slot.atInfinity, c.atInfinity);
        // The colour is multiplied by the intensity of 2 in all four channels and is not clamped,
        // so alpha becomes 2.
        EXPECT_EQ(slot.lightColor, ColorRGBAf(1.0f, 0.5f, 0.0f, 2.0f));
        EXPECT_EQ(slot.ownerLayers, 8u);
        EXPECT_EQ(slot.rayIgnoreMask, 6u);
        EXPECT_EQ(slot.intensity, 1.0f);
        EXPECT_EQ(slot.fadeRate, 3.0f);

        // Saved first, because the update resets the light's handle to -1 and the freed slot is
        // still to be checked.
        const int handle = light.flareHandle;
        light.flare = nullptr;
        UpdateLightFlare(light);
        EXPECT_EQ(light.flareHandle, -1);
        // The slot stays in the array and is only marked as free, so the old index can still be
        // read.
        EXPECT_FALSE(flares.GetFlares()[size_t(handle)].inUse);
    }
}

TEST_F(LightEffectsTest, RenderSettingsRefreshReachesTheHalosWhileTheRenderManagerLives)
{
    Light light;
    Shine(light).drawHalo = true;
    GetLightManager().AddLight(light);
    RenderSettings::UpdateAllLights();
    EXPECT_NE(light.haloHandle, 0);
    EXPECT_EQ(HaloManagerInstance()->GetHalos().size(), 1u);
    // Changing the field does nothing by itself; the halo goes with the next refresh.
    light.drawHalo = false;
    RenderSettings::UpdateAllLights();
    EXPECT_TRUE(HaloManagerInstance()->GetHalos().empty());
}
} // namespace
