#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Two render textures that the temporary pool counts as taken; the pool is
// made for the test when the program has none, else whatever the test leaves
// in its lists is removed again.
class ShadowMapCacheTest : public testing::Test
{
protected:
    ShadowMapCacheTest() : m_OwnsPool(GetRenderBufferManager() == nullptr), m_Pool(CreatedPool())
    {
        for (RenderTexture* texture : {first.object, second.object})
            m_Pool.m_TakenTextures.insert(texture->GetInstanceID());
    }

    ~ShadowMapCacheTest() override
    {
        for (RenderTexture* texture : {first.object, second.object})
        {
            m_Pool.m_TakenTextures.erase(texture->GetInstanceID());
            std::erase_if(m_Pool.m_FreeTextures, [&](const RenderBufferManager::FreeEntry& entry) {
                return entry.texture.GetInstanceID() == texture->GetInstanceID();
            });
        }
        if (m_OwnsPool)
            DestroyRenderBufferManager();
    }

    // How often the texture went back to the pool.
    long ReleaseCount(const RenderTexture& texture) const
    {
        return std::count_if(m_Pool.m_FreeTextures.begin(), m_Pool.m_FreeTextures.end(),
                             [&](const RenderBufferManager::FreeEntry& entry) {
                                 return entry.texture.GetInstanceID() == texture.GetInstanceID();
                             });
    }

    bool StillTaken(const RenderTexture& texture) const
    {
        return m_Pool.m_TakenTextures.count(texture.GetInstanceID()) == 1;
    }

    static CachedShadowMap Record(RenderTexture* texture, int cascades)
    {
        CachedShadowMap record;
        record.shadowTexture = texture;
        record.cascadeCount = cascades;
        return record;
    }

    ScopedObject<RenderTexture> first;
    ScopedObject<RenderTexture> second;
    // Any two objects serve as lights: only their instance IDs are keys.
    ScopedObject<Material> lightA;
    ScopedObject<Material> lightB;

private:
    static RenderBufferManager& CreatedPool()
    {
        CreateRenderBufferManager();
        return *GetRenderBufferManager();
    }

    bool m_OwnsPool;
    RenderBufferManager& m_Pool;
};

TEST_F(ShadowMapCacheTest, TheFirstRecordOfALightStays)
{
    ShadowMapCache* cache = ShadowMapCache::Create();
    bool inserted = false;
    const CachedShadowMap* stored = cache->Insert(Record(first.object, 1), lightA.object, inserted);
    EXPECT_TRUE(inserted);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->shadowTexture, first.object);

    const CachedShadowMap* again = cache->Insert(Record(second.object, 4), lightA.object, inserted);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(again, stored);
    EXPECT_EQ(again->shadowTexture, first.object);
    EXPECT_EQ(again->cascadeCount, 1);

    ASSERT_NE(cache->Find(lightA.object), nullptr);
    EXPECT_EQ(cache->Find(lightA.object)->shadowTexture, first.object);
    EXPECT_EQ(cache->Find(lightB.object), nullptr);
    ShadowMapCache::Destroy(cache);
}

TEST_F(ShadowMapCacheTest, NoLightIsTheKeyZero)
{
    ShadowMapCache* cache = ShadowMapCache::Create();
    EXPECT_EQ(cache->Find(nullptr), nullptr);
    bool inserted = false;
    cache->Insert(Record(first.object, 2), nullptr, inserted);
    EXPECT_TRUE(inserted);
    ASSERT_NE(cache->Find(nullptr), nullptr);
    EXPECT_EQ(cache->Find(nullptr)->cascadeCount, 2);
    EXPECT_EQ(cache->Find(lightA.object), nullptr);
    cache->Insert(Record(second.object, 3), nullptr, inserted);
    EXPECT_FALSE(inserted);
    ShadowMapCache::Destroy(cache);
}

TEST_F(ShadowMapCacheTest, ClearingReleasesEachTextureOnceAndEmpties)
{
    ShadowMapCache* cache = ShadowMapCache::Create();
    LogCapture log;
    cache->Clear();
    EXPECT_TRUE(cache->IsEmpty());

    bool inserted = false;
    cache->Insert(Record(first.object, 1), lightA.object, inserted);
    cache->Insert(Record(second.object, 1), lightB.object, inserted);
    cache->Insert(Record(nullptr, 1), nullptr, inserted);
    cache->Clear();

    EXPECT_TRUE(cache->IsEmpty());
    EXPECT_EQ(cache->Find(lightA.object), nullptr);
    EXPECT_EQ(ReleaseCount(*first.object), 1);
    EXPECT_EQ(ReleaseCount(*second.object), 1);
    EXPECT_TRUE(log.Lines().empty()) << log.Text();
    cache->Clear();
    EXPECT_EQ(ReleaseCount(*first.object), 1) << "a second clear finds nothing to release";
    ShadowMapCache::Destroy(cache);
}

TEST_F(ShadowMapCacheTest, DestroyingReleasesNoTexture)
{
    ShadowMapCache* cache = ShadowMapCache::Create();
    bool inserted = false;
    cache->Insert(Record(first.object, 1), lightA.object, inserted);
    ShadowMapCache::Destroy(cache);
    ShadowMapCache::Destroy(nullptr);

    EXPECT_EQ(ReleaseCount(*first.object), 0);
    EXPECT_TRUE(StillTaken(*first.object));
}
} // namespace
