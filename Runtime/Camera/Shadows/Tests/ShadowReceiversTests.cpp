/*
 * Checks how shadow settings, light kind and device abilities turn into shader keywords, support
 * answers and fade parameters. The first fixture overwrites the global device abilities with a
 * known set and puts the old ones back afterwards, so a test can switch single abilities off. The
 * fade test uses the scene fixture instead, since its numbers depend on a real camera's position
 * and far plane.
 */
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/Shadows/Tests/ShadowSceneTestSupport.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Walks the shadow keywords in numeric order and lists the enabled ones, so expected lists have to
// be written in that order too. It relies on the shadow keywords being numbered without a gap
// between the two ends.
std::vector<int> ShadowKeywordsOf(const ShaderKeywordSet& keywords)
{
    std::vector<int> set;
    for (int keyword = kKeywordShadowsOff; keyword <= kKeywordShadowsSingleCascade; ++keyword)
        if (keywords.IsEnabled(keyword))
            set.push_back(keyword);
    return set;
}

class ShadowCapsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Copies the whole structure, so a test may change any ability without restoring it by
        // itself.
        m_Saved = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasRenderToTexture = caps.hasRenderToCubemap = caps.hasShadows = true;
        caps.npotRT = 2;
        caps.hasNativeShadowMap = true;
        caps.hasShadowCascades = false;
        caps.isGLES20 = false;
    }
    void TearDown() override { GetGraphicsCaps() = m_Saved; }

    ScopedShadowSettings settings;

private:
    GraphicsCaps m_Saved;
};
} // namespace

TEST_F(ShadowCapsTest, KeywordsFollowTheLightAndTheDevice)
{
    struct Case
    {
        int lightType;
        int shadowType;
        bool screen;
        int projection;
        std::vector<int> keywords;
    };
    const Case cases[] = {
        {kLightSpot, kLightShadowsHard, false, 1, {kKeywordShadowsDepth, kKeywordShadowsNative}},
        {kLightPoint, kLightShadowsHard, false, 1, {kKeywordShadowsCube}},
        {kLightPoint, kLightShadowsSoft, false, 1, {kKeywordShadowsCube, kKeywordShadowsSoft}},
        {kLightDirectional,
         kLightShadowsHard,
         true,
         1,
         {kKeywordShadowsScreen, kKeywordShadowsSplitSpheres, kKeywordShadowsNative}},
        {kLightDirectional, kLightShadowsHard, false, 0, {kKeywordShadowsDepth, kKeywordShadowsNative}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.lightType << " " << c.shadowType << " " << c.screen);
        settings.shadows.projection = c.projection;
        ShaderKeywordSet keywords;
        // Starts from the no-shadow state on purpose: no expected list contains the off keyword,
        // so setting shadows has to clear it.
        SetNoShadowKeywords(keywords);
        SetShadowKeywords(keywords, c.lightType, c.shadowType, c.screen, true);
        EXPECT_EQ(ShadowKeywordsOf(keywords), c.keywords);
    }
    ShaderKeywordSet keywords;
    // Now the other way round: the spot light's keywords all have to go, leaving only the off
    // keyword.
    SetShadowKeywords(keywords, kLightSpot, kLightShadowsHard, false, true);
    SetNoShadowKeywords(keywords);
    EXPECT_EQ(ShadowKeywordsOf(keywords), (std::vector<int>{kKeywordShadowsOff}));
}

TEST_F(ShadowCapsTest, OneCascadeSetsTheSingleCascadeKeyword)
{
    Matrix4x4f matrices[4];
    for (Matrix4x4f& matrix : matrices)
        matrix.SetIdentity();
    const float splits[5] = {0.3f, 5, 10, 15, 20};
    const Vector4f spheres[4];
    for (int count : {1, 2, 4})
    {
        // A fresh set for each count, so a keyword left from the single cascade cannot carry over
        // to 2 or 4.
        ShaderKeywordSet keywords;
        SetCascadedShadowParams(matrices, count, splits, spheres, keywords);
        EXPECT_EQ(keywords.IsEnabled(kKeywordShadowsSingleCascade), count < 2) << count;
    }
}

TEST_F(ShadowCapsTest, QualityAndDeviceDecideWhetherShadowsRender)
{
    EXPECT_TRUE(IsShadowRenderingSupported(0));
    EXPECT_TRUE(AreSoftShadowsEnabled());
    // A zero distance rules shadows out only for callers that ask for a distance; it turns soft
    // shadows off in any case.
    settings.shadows.distance = 0.0f;
    EXPECT_FALSE(IsShadowRenderingSupported(kShadowsNeedDistance));
    EXPECT_TRUE(IsShadowRenderingSupported(0));
    EXPECT_FALSE(AreSoftShadowsEnabled());
    // Each setting is restored before the next is broken, so every false answer has a single
    // cause.
    settings.shadows.distance = 20.0f;
    settings.shadows.shadows = 0;
    EXPECT_FALSE(IsShadowRenderingSupported(0));
    settings.shadows.shadows = 2;
    GetGraphicsCaps().hasShadows = false;
    EXPECT_FALSE(IsShadowRenderingSupported(0));
    GetGraphicsCaps().hasShadows = true;
    GetGraphicsCaps().isGLES20 = true;
    EXPECT_FALSE(AreSoftShadowsEnabled());
}

TEST_F(ShadowSceneTest, FadeParamsReachZeroAtTheFadeStartAndOneAtTheRadius)
{
    // The camera's far plane is 30; a shadow distance as far gives y = 1.
    const Vector4f fade = CalculateShadowFadeParams(*camera, 1.0f, 30.0f, 30.0f);
    EXPECT_FLOAT_EQ(fade.x, 0.0f);
    EXPECT_FLOAT_EQ(fade.y, 1.0f);
    // The fade is linear in distance and starts at 80 % of the radius: z = 1/6 and w = -4 give
    // 24/6 - 4 = 0 and 30/6 - 4 = 1.
    EXPECT_NEAR(24.0f * fade.z + fade.w, 0.0f, 1e-5f);
    EXPECT_NEAR(30.0f * fade.z + fade.w, 1.0f, 1e-5f);
    // x is one minus the strength, 1 - 0.25 = 0.75. y divides the far plane by the last argument,
    // so 30 / 0 is infinite.
    const Vector4f none = CalculateShadowFadeParams(*camera, 0.25f, 30.0f, 0.0f);
    EXPECT_FLOAT_EQ(none.x, 0.75f);
    EXPECT_TRUE(std::isinf(none.y));
    EXPECT_EQ(none.w, 1.0f);

    settings.shadows.projection = 1;
    Vector4f center;
    float distance = 0.0f, radius = 0.0f;
    EXPECT_TRUE(GetShadowFadeCenterAndType(*camera, center, distance, radius));
    EXPECT_EQ(center.w, 1.0f);
    EXPECT_FLOAT_EQ(distance, 20.0f);
    EXPECT_LT(radius, 20.0f);
    // With the other projection the fade centres on the camera, at y = 10, and the radius is the
    // full shadow distance.
    settings.shadows.projection = 0;
    EXPECT_FALSE(GetShadowFadeCenterAndType(*camera, center, distance, radius));
    EXPECT_FLOAT_EQ(center.y, 10.0f);
    EXPECT_FLOAT_EQ(radius, 20.0f);
}
