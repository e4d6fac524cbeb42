/*
 * Checks the answers the Texture base class gives when a subclass does not override them.
 * DefaultsTexture supplies only a size, a dimension, a class ID and empty device hooks, and sets
 * the inherited mip count and texture ID that the defaults read. Each texture is made by
 * NewTexture and ended with DeleteObject.
 */
#include "Runtime/Core/Graphics/Texture.h"

#include <gtest/gtest.h>

namespace
{
// A texture class that keeps every default, as render textures do.
class DefaultsTexture : public Texture
{
public:
    static constexpr int kClassID = 84;

    DefaultsTexture(int width, int height, int mipCount, uint32_t textureID)
        : Texture(kMemBaseObject), m_Width(width), m_Height(height)
    {
        // Inherited members cannot appear in the initialiser list, so they are assigned once the
        // base is built.
        m_MipCount = mipCount;
        m_TexID = textureID;
    }
    int GetClassID() const override { return kClassID; }
    int GetDimension() const override { return 2; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    void UnloadFromGfxDevice() override {}
    void ReloadToGfxDevice() override {}

private:
    int m_Width;
    int m_Height;
};

DefaultsTexture* NewTexture(int width, int height, int mipCount, uint32_t textureID = 0)
{
    // The object is built in storage from the object allocator, with the same memory label its
    // constructor passes on, because the tests release it through DeleteObject and not a plain
    // delete.
    void* storage = AllocateObjectStorage(sizeof(DefaultsTexture), kMemBaseObject);
    return new (storage) DefaultsTexture(width, height, mipCount, textureID);
}
} // namespace

TEST(TextureDefaultsTest, MipLevelsFollowTheMipCount)
{
    struct Case
    {
        int mipCount;
        bool hasMipLevels;
    };
    // Only a count above 1 means mip levels; 0 and -3 count as none, yet GetMipCount must return
    // them unaltered.
    for (Case c : {Case{1, false}, Case{9, true}, Case{2, true}, Case{0, false}, Case{-3, false}})
    {
        DefaultsTexture* texture = NewTexture(4, 4, c.mipCount);
        EXPECT_EQ(texture->HasMipLevels(), c.hasMipLevels) << c.mipCount;
        EXPECT_EQ(texture->GetMipCount(), c.mipCount);
        DeleteObject(texture);
    }
}

TEST(TextureDefaultsTest, DeviceSizeAndIDAreTheTexturesOwn)
{
    // Neither 300 nor 17 is a power of two, so a device size rounded to one would fail here.
    DefaultsTexture* texture = NewTexture(300, 17, 1, 42);
    EXPECT_EQ(texture->GetGLWidth(), 300);
    EXPECT_EQ(texture->GetGLHeight(), 17);
    EXPECT_EQ(texture->GetNativeSizeTextureID(), 42u);
    EXPECT_FALSE(texture->CanUseNonPowerOfTwoSize());
    DeleteObject(texture);
}

TEST(TextureDefaultsTest, TexturesAreExcludedFromReferenceTracing)
{
    DefaultsTexture* texture = NewTexture(4, 4, 1);
    EXPECT_TRUE(texture->ExcludeFromReferenceTracing());
    DeleteObject(texture);
}
