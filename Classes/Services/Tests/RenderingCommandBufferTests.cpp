/*
 * Checks how a command buffer gives its temporary render textures back to the global pool. A
 * recording pool stands in for the real one and notes each texture it receives, so the tests can
 * compare both the order and the number of releases. The list's capacity afterwards tells whether
 * its storage was given up, kept or merely borrowed.
 */
#include "Classes/Services/RenderingCommandBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Constructing it installs it as the global pool and destroying it uninstalls it, so it must exist
// before the buffer releases anything.
class RecordingPool final : public TemporaryRenderTexturePool
{
public:
    RecordingPool() { SetTemporaryRenderTexturePool(this); }
    ~RecordingPool() override { SetTemporaryRenderTexturePool(nullptr); }
    void ReleaseTempBuffer(RenderTexture* texture) override { released.push_back(texture); }

    std::vector<RenderTexture*> released;
};

RenderTexture* Texture(uintptr_t id)
{
    // Made-up addresses that are compared but never dereferenced. Texture(2) is address 32; ids
    // from 1 up give distinct, non-null pointers.
    return reinterpret_cast<RenderTexture*>(id * 16);
}

RenderingCommandBuffer::TemporaryTexture Entry(int32_t name, RenderTexture* texture)
{
    RenderingCommandBuffer::TemporaryTexture entry;
    entry.name.index = name;
    entry.texture = texture;
    return entry;
}

TEST(RenderingCommandBuffer, ReleasesEveryTemporaryTextureOnceInTakingOrder)
{
    RecordingPool pool;
    RenderingCommandBuffer buffer;
    buffer.m_TemporaryRenderTextures.push_back(Entry(3, Texture(2)));
    buffer.m_TemporaryRenderTextures.push_back(Entry(1, nullptr));
    buffer.m_TemporaryRenderTextures.push_back(Entry(2, Texture(1)));

    buffer.ReleaseTemporaryRenderTextures();
    // Names 3, 1, 2 and addresses 32, null, 16 are both unsorted, so only the order of insertion
    // fits. The null entry is passed on too.
    EXPECT_EQ(pool.released, (std::vector<RenderTexture*>{Texture(2), nullptr, Texture(1)}));
    EXPECT_TRUE(buffer.m_TemporaryRenderTextures.empty());
    // Capacity zero shows that the storage itself was given up, which clearing alone would not do.
    EXPECT_EQ(buffer.m_TemporaryRenderTextures.capacity(), 0u);

    buffer.ReleaseTemporaryRenderTextures();
    EXPECT_EQ(pool.released.size(), 3u);
}

TEST(RenderingCommandBuffer, BorrowedStorageIsLeftToItsOwnerAndAnEmptyListUntouched)
{
    RecordingPool pool;
    RenderingCommandBuffer buffer;
    // With no entries the call leaves even the reserved storage in place.
    buffer.m_TemporaryRenderTextures.reserve(4);
    buffer.ReleaseTemporaryRenderTextures();
    EXPECT_EQ(buffer.m_TemporaryRenderTextures.capacity(), 4u);
    EXPECT_TRUE(pool.released.empty());

    RenderingCommandBuffer::TemporaryTexture borrowed[] = {Entry(5, Texture(9))};
    // The list now points at the caller's array, so the release must let go of it without freeing
    // or changing it.
    buffer.m_TemporaryRenderTextures.assign_external(borrowed, borrowed + 1);
    buffer.ReleaseTemporaryRenderTextures();
    EXPECT_EQ(pool.released, std::vector<RenderTexture*>{Texture(9)});
    EXPECT_EQ(buffer.m_TemporaryRenderTextures.capacity(), 0u);
    EXPECT_EQ(borrowed[0].texture, Texture(9));
}
} // namespace
