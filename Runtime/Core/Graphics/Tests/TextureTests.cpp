/*
 * Tests the base texture class through two small concrete subclasses: one for the default answers,
 * one for settings. The settings tests install a recording function as the device hook, so each
 * ApplySettings call adds an entry to a global list that the tests then inspect. The anisotropy
 * limits, filtering mode and hook are process-wide, so the fixture puts them back around each
 * test. Textures live in object storage and are freed with DeleteObject.
 */
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A texture class that keeps every default, as render textures do.
class DefaultsTexture : public Texture
{
public:
    static constexpr int kClassID = 84;

    // Writes the protected fields directly, so a test can choose any mip count, even zero or a
    // negative one, and any device ID.
    DefaultsTexture(int width, int height, int mipCount, uint32_t textureID)
        : Texture(kMemBaseObject), m_Width(width), m_Height(height)
    {
        m_MipCount = mipCount;
        m_TexID = textureID;
    }
    int GetClassID() const override { return kClassID; }
    int GetDimension() const override { return 2; }
    bool ExtractImage(const ImageView&, int) const override { return false; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    void UnloadFromGfxDevice() override {}
    void ReloadToGfxDevice() override {}

private:
    int m_Width;
    int m_Height;
};

// The storage is allocated under the same memory label that the constructor hands to its base. The
// caller owns the object and must end it with DeleteObject, not delete.
DefaultsTexture* NewTexture(int width, int height, int mipCount, uint32_t textureID = 0)
{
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
    // Two is the smallest count that has mip levels; zero and negative counts are reported back
    // unchanged.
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
    // 300 and 17 are not powers of two, so rounding in the default device size would be noticed.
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

namespace
{
struct SentParams
{
    uint32_t textureID;
    int filter;
    int wrap;
    int aniso;
    float mipBias;
    bool hasMipMap;
    int colorSpace;
};
// Global because the hook is a plain function pointer and cannot carry a reference to the fixture.
std::vector<SentParams> gSent;

// Must match SetTextureParamsFunction exactly. The unnamed second argument is the dimension, which
// is not recorded.
void RecordParams(uint32_t textureID, int, int filter, int wrap, int aniso, float mipBias, bool hasMipMap,
                  int colorSpace)
{
    gSent.push_back({textureID, filter, wrap, aniso, mipBias, hasMipMap, colorSpace});
}

class SettingsTexture : public Texture
{
public:
    explicit SettingsTexture(uint32_t textureID) : Texture(kMemBaseObject) { m_TexID = textureID; }
    // The mode tests need the object search for Texture to find these objects, so they report the
    // ID of a real texture class.
    int GetClassID() const override { return ClassID::Texture2D; }
    int GetDimension() const override { return 2; }
    bool ExtractImage(const ImageView&, int) const override { return false; }
    int GetWidth() const override { return 4; }
    int GetHeight() const override { return 4; }
    void UnloadFromGfxDevice() override {}
    void ReloadToGfxDevice() override {}
    // Gives write access without sending anything, so a test can set several fields and then cause
    // a single send itself.
    GLTextureSettings& Settings() { return m_TextureSettings; }
};

class LinearPlayer : public ColorSpaceSettings
{
public:
    // Reports colour space 1, the value ApplySettings compares with before it sends a texture's
    // stored colour space.
    std::optional<int> PlayerSettingsColorSpace() override { return 1; }
    bool GraphicsCapsAllowColorSpace() override { return true; }
};

// Records what reaches the device, from textures known to the object registry.
struct TextureSettingsTest : testing::Test
{
    // The forced call sets the limits to 1..16 even when the mode is already 1. Applying it may
    // send settings for textures that are still alive, so the list is cleared again afterwards.
    void SetUp() override
    {
        gSent.clear();
        SetTextureParamsFunctionHook(&RecordParams);
        Texture::SetAnisotropicFilteringMode(1, true);
        gSent.clear();
    }
    // The textures go first, so that resetting the mode does not visit them. The reset must be
    // forced: a test that changed only the limits left the mode at 1, and an unforced call would
    // return early. The recording hook is removed last.
    void TearDown() override
    {
        for (SettingsTexture* texture : textures)
            DeleteObject(texture);
        Texture::SetAnisotropicFilteringMode(1, true);
        SetTextureParamsFunctionHook(nullptr);
    }
    SettingsTexture* NewTexture(uint32_t textureID)
    {
        auto* texture = new (AllocateObjectStorage(sizeof(SettingsTexture), kMemBaseObject)) SettingsTexture(textureID);
        // Without an instance ID the object search behind SetAnisotropicFilteringMode would not
        // find the texture.
        Object::AllocateAndAssignInstanceID(texture);
        textures.push_back(texture);
        return texture;
    }
    // Owns the textures of the running test; TearDown deletes them, so tests must not.
    std::vector<SettingsTexture*> textures;
};
} // namespace

TEST_F(TextureSettingsTest, AnisotropySentFollowsTheFilteringMode)
{
    SettingsTexture* texture = NewTexture(7);
    // Point filtering or a request of 0 sends 1 in each mode, even the forced one. Otherwise the
    // request is held within the limits: 20 becomes 16 in mode 1, 2 becomes 9 in mode 2, and 8
    // becomes 1 in mode 0.
    const struct
    {
        int mode;
        int filter;
        int aniso;
        int sent;
    } cases[] = {
        {1, 0, 16, 1}, {1, 2, 0, 1},   {1, 1, 20, 16}, {1, 1, 3, 3},  {2, 1, 2, 9},
        {2, 1, 0, 1},  {2, 2, 12, 12}, {0, 1, 8, 1},   {0, 2, 16, 1},
    };
    for (const auto& c : cases)
    {
        Texture::SetAnisotropicFilteringMode(c.mode, true);
        texture->Settings().m_FilterMode = c.filter;
        texture->Settings().m_Aniso = c.aniso;
        // The forced mode change above has already sent this texture once; only the explicit apply
        // below should count.
        gSent.clear();
        texture->ApplySettings();
        // An assertion rather than an expectation, because the lines after it index the list.
        ASSERT_EQ(gSent.size(), 1u);
        EXPECT_EQ(gSent[0].aniso, c.sent) << "mode " << c.mode << " filter " << c.filter << " aniso " << c.aniso;
        EXPECT_EQ(gSent[0].filter, c.filter);
        EXPECT_EQ(gSent[0].textureID, 7u);
    }
}

TEST_F(TextureSettingsTest, ChangingTheModeReappliesEveryTextureOnlyWhenChangedOrForced)
{
    NewTexture(1);
    NewTexture(2);
    // SetUp left the mode at 1, so this call returns before it reaches any texture.
    Texture::SetAnisotropicFilteringMode(1);
    EXPECT_TRUE(gSent.empty());
    Texture::SetAnisotropicFilteringMode(1, true);
    EXPECT_EQ(gSent.size(), 2u);
    gSent.clear();
    Texture::SetAnisotropicFilteringMode(2);
    EXPECT_EQ(gSent.size(), 2u);
    int minimum = 0, maximum = 0;
    Texture::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);
}

TEST_F(TextureSettingsTest, SettersApplyOnlyChangedValues)
{
    SettingsTexture* texture = NewTexture(3);
    // These five values equal the field defaults, so none of the setters may send.
    texture->SetFilterMode(1);
    texture->SetWrapMode(0);
    texture->SetMipMapBias(0.0f);
    texture->SetUsageMode(0);
    texture->SetStoredColorSpace(0);
    EXPECT_TRUE(gSent.empty());

    texture->SetWrapMode(1);
    texture->SetMipMapBias(-0.5f);
    ASSERT_EQ(gSent.size(), 2u);
    // A send carries the complete settings, so the second entry still shows the wrap mode set one
    // call earlier.
    EXPECT_EQ(gSent[1].wrap, 1);
    EXPECT_EQ(gSent[1].mipBias, -0.5f);
    // The mip count was never changed from its default of 1.
    EXPECT_FALSE(gSent[1].hasMipMap);
}

TEST_F(TextureSettingsTest, StoredColorSpaceCountsOnlyInLinearRendering)
{
    SettingsTexture* texture = NewTexture(4);
    texture->SetStoredColorSpace(1);
    ASSERT_EQ(gSent.size(), 1u);
    // The change is sent at once, but as 0, since rendering is not linear yet.
    EXPECT_EQ(gSent[0].colorSpace, 0);

    LinearPlayer linear;
    SetColorSpaceSettings(&linear);
    texture->ApplySettings();
    // The settings object is a local, so it is uninstalled before it goes out of scope.
    SetColorSpaceSettings(nullptr);
    EXPECT_EQ(gSent[1].colorSpace, 1);
}

TEST_F(TextureSettingsTest, LimitsOutsideTheirRangeAreReportedAndKept)
{
    LogCapture log;
    Texture::SetAnisoLimits(0, 20);
    // -1 differs from both expected results, so an output left unwritten cannot pass.
    int minimum = -1, maximum = -1;
    Texture::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 20);
    EXPECT_TRUE(log.Contains("gUserMinAniso < 1"));
    EXPECT_TRUE(log.Contains("gUserMaxAniso > 16"));
}

TEST_F(TextureSettingsTest, ConsistencyClampsModesButKeepsAnisotropy)
{
    SettingsTexture* texture = NewTexture(5);
    const struct
    {
        int filter;
        int wrap;
        int clampedFilter;
        int clampedWrap;
    } cases[] = {{5, 3, 2, 1}, {-1, -4, 0, 0}, {2, 1, 2, 1}};
    for (const auto& c : cases)
    {
        // The order is filter, anisotropy, mip bias, wrap. The 50 has to survive, because
        // anisotropy is limited only when it is sent.
        texture->Settings() = {c.filter, 50, 0.25f, c.wrap};
        texture->CheckConsistency();
        EXPECT_EQ(texture->GetSettings().m_FilterMode, c.clampedFilter);
        EXPECT_EQ(texture->GetSettings().m_WrapMode, c.clampedWrap);
        EXPECT_EQ(texture->GetSettings().m_Aniso, 50);
        EXPECT_EQ(texture->GetSettings().m_MipBias, 0.25f);
    }
}

TEST_F(TextureSettingsTest, RegistryMapsIDsBackToTheirFirstTexture)
{
    SettingsTexture* first = NewTexture(11);
    SettingsTexture* second = NewTexture(12);
    Texture::RegisterTextureID(11, first);
    // The ID is taken, so this registration changes nothing and the first texture stays.
    Texture::RegisterTextureID(11, second);
    EXPECT_EQ(Texture::FindTextureByID(11), first);
    // The second texture carries ID 12 but was never registered under it; construction alone adds
    // no entry.
    EXPECT_EQ(Texture::FindTextureByID(12), nullptr);
    Texture::UnregisterTextureID(12);
    // Clean-up before delete forgets the texture's own ID.
    first->CleanupBeforeDelete();
    EXPECT_EQ(Texture::FindTextureByID(11), nullptr);
}

TEST(GLTextureSettingsTest, FourValuesRoundTripInOrder)
{
    GLTextureSettings written{2, 8, -0.5f, 1};
    const std::vector<uint8_t> bytes = WriteToBytes(written);
    // Four values of 4 bytes each with nothing between them, which puts the anisotropy at offset
    // 4.
    ASSERT_EQ(bytes.size(), 16u);
    int32_t aniso = 0;
    std::memcpy(&aniso, bytes.data() + 4, 4);
    EXPECT_EQ(aniso, 8);

    GLTextureSettings read;
    ReadAs(written, read);
    EXPECT_EQ(read.m_FilterMode, 2);
    EXPECT_EQ(read.m_Aniso, 8);
    EXPECT_EQ(read.m_MipBias, -0.5f);
    EXPECT_EQ(read.m_WrapMode, 1);
    read.Reset();
    EXPECT_EQ(read.m_FilterMode, 1);
    EXPECT_EQ(read.m_Aniso, 1);
}
