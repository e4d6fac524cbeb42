/*
 * Checks the cache that keeps one shadow map record per light. Every test creates its own cache,
 * inserts records built by the fixture's helper and destroys the cache by hand, while the fixture
 * supplies two temporary textures already taken from the pool and two lights that serve only as
 * keys. The textures count their releases, which is how the tests tell clearing, which gives
 * textures back, from destroying, which does not.
 */
#include "Runtime/Camera/RenderLoops/Tests/TakenTexturesTestSupport.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/GI/ActiveLights.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class ShadowMapCacheTest : public testing::Test
{
protected:
    static CachedShadowMap Record(RenderTexture* texture, int cascades)
    {
        CachedShadowMap record;
        record.shadowTexture = texture;
        record.cascadeCount = cascades;
        return record;
    }

    TakenTemporaryTextures textures;
    // These initializers read the member above, so textures has to stay declared before both
    // pointers.
    RenderTexture* first = textures.first.object;
    RenderTexture* second = textures.second.object;
    Light lightA;
    Light lightB;
};

TEST_F(ShadowMapCacheTest, TheFirstRecordOfALightStays)
{
    ShadowMapCache* cache = ShadowMapCache::Create();
    bool inserted = false;
    const CachedShadowMap* stored = cache->Insert(Record(first, 1), &lightA, inserted);
    EXPECT_TRUE(inserted);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->shadowTexture, first);

    // A second insert for a light is refused: the flag turns false, the stored record comes back,
    // and the new texture and its 4 cascades are dropped.
    const CachedShadowMap* again = cache->Insert(Record(second, 4), &lightA, inserted);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(again, stored);
    EXPECT_EQ(again->shadowTexture, first);
    EXPECT_EQ(again->cascadeCount, 1);

    ASSERT_NE(cache->Find(&lightA), nullptr);
    EXPECT_EQ(cache->Find(&lightA)->shadowTexture, first);
    EXPECT_EQ(cache->Find(&lightB), nullptr);
    ShadowMapCache::Destroy(cache);
}

TEST_F(ShadowMapCacheTest, NoLightIsTheKeyZero)
{
    ShadowMapCache* cache = ShadowMapCache::Create();
    EXPECT_EQ(cache->Find(nullptr), nullptr);
    bool inserted = false;
    cache->Insert(Record(first, 2), nullptr, inserted);
    EXPECT_TRUE(inserted);
    ASSERT_NE(cache->Find(nullptr), nullptr);
    EXPECT_EQ(cache->Find(nullptr)->cascadeCount, 2);
    EXPECT_EQ(cache->Find(&lightA), nullptr);
    // The first record wins for the null key just as for a real light.
    cache->Insert(Record(second, 3), nullptr, inserted);
    EXPECT_FALSE(inserted);
    ShadowMapCache::Destroy(cache);
}

TEST_F(ShadowMapCacheTest, ClearingReleasesEachTextureOnceAndEmpties)
{
    ShadowMapCache* cache = ShadowMapCache::Create();
    LogCapture log;
    // Clearing a cache that never held anything is allowed.
    cache->Clear();
    EXPECT_TRUE(cache->IsEmpty());

    bool inserted = false;
    cache->Insert(Record(first, 1), &lightA, inserted);
    cache->Insert(Record(second, 1), &lightB, inserted);
    // A record may hold no texture; clearing has to pass over it without logging, which the
    // captured log checks below.
    cache->Insert(Record(nullptr, 1), nullptr, inserted);
    cache->Clear();

    EXPECT_TRUE(cache->IsEmpty());
    EXPECT_EQ(cache->Find(&lightA), nullptr);
    EXPECT_EQ(textures.ReleaseCount(*first), 1);
    EXPECT_EQ(textures.ReleaseCount(*second), 1);
    EXPECT_TRUE(log.Lines().empty()) << log.Text();
    cache->Clear();
    EXPECT_EQ(textures.ReleaseCount(*first), 1) << "a second clear finds nothing to release";
    ShadowMapCache::Destroy(cache);
}

TEST_F(ShadowMapCacheTest, DestroyingReleasesNoTexture)
{
    ShadowMapCache* cache = ShadowMapCache::Create();
    bool inserted = false;
    cache->Insert(Record(first, 1), &lightA, inserted);
    ShadowMapCache::Destroy(cache);
    // Destroying null is allowed, so callers need no check of their own.
    ShadowMapCache::Destroy(nullptr);

    EXPECT_EQ(textures.ReleaseCount(*first), 0);
    EXPECT_TRUE(textures.StillTaken(*first));
}
} // namespace
