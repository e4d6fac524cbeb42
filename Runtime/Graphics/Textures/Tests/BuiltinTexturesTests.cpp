/*
 * Builds the built-in textures on a recording device and compares their pixels, settings and
 * device bindings with values worked out by hand. Each test sets the device capabilities first and
 * then initialises, because the capabilities decide which formats and volume textures are made.
 * Expected numbers are given for both the byte and the 16-bit form of the attenuation table. The
 * fixture cleans up after each test, so no textures carry over to the next one.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/Texture3D.h"

#include <gtest/gtest.h>

namespace
{
class BuiltinTexturesTest : public testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so the textures go while m_Device still
    // exists.
    void TearDown() override { CleanupBuiltinTextures(); }

    // The cast is unchecked, so pass only names of 2D textures. An unknown name gives null.
    static const std::uint8_t* Pixels(const char* name)
    {
        auto* texture = static_cast<Texture2D*>(FindBuiltinTexture(name));
        return texture != nullptr ? texture->GetTextureData()->GetData() : nullptr;
    }

    // The position of a name in the built-in list is also the index of its device parameter. An
    // unknown name records a failure and returns -1, which would still pass a "!= 0" check.
    static int32_t BoundTexture(const char* property)
    {
        for (int index = 0; index < kBuiltinTextureCount; ++index)
            if (std::string_view(GetBuiltinTextureName(index)) == property)
                return GetGfxDevice().GetBuiltinParamValues().GetTextureParam(index).textureID;
        ADD_FAILURE() << property;
        return -1;
    }

    RecordingDeviceScope m_Device;
};

TEST_F(BuiltinTexturesTest, ComputedContents)
{
    // Must precede initialisation: it selects the byte form of the tables, which the reads below
    // assume.
    GetGraphicsCaps().supportsTextureFormat[kTexFormatR16] = false;
    InitializeBuiltinTextures();
    const std::uint8_t* attenuation = Pixels("OrvexAttenuation");
    ASSERT_NE(attenuation, nullptr);
    EXPECT_EQ(FindBuiltinTexture("OrvexAttenuation")->GetGLWidth(), 1024);
    EXPECT_EQ(attenuation[0], 255);
    // Texel i stands for x = i / 1024. Texel 655 lies just before the fade: 1 / (1 + 25 * 0.6396)
    // = 0.05885, times 255 is 15. At texel 1023 the fade leaves about 0.0001, which rounds to 0.
    EXPECT_EQ(attenuation[655], 15);
    EXPECT_EQ(attenuation[1023], 0);
    // The fade starts at 0.64000005 and runs over 0.35999995, the constants
    // of the light attenuation that global illumination hashes as floats.
    const float x = 800.0f / 1024.0f;
    EXPECT_EQ(GetAttenuationTextureValue(x), 1.0f / (1.0f + 25.0f * x) * (1.0f - (x - 0.64000005f) / 0.35999995f));

    const std::uint8_t* halo = Pixels("OrvexHalo");
    EXPECT_EQ(halo[0], 0);
    EXPECT_EQ(halo[63 * 64 + 63], 0);
    for (int y : {31, 32})
        for (int x : {31, 32})
            EXPECT_EQ(halo[y * 64 + x], 255) << x << "," << y;

    // The first draw of the generator is w ^ (w >> 19), with x still 0.
    const uint32_t draw = 0x714ACB3Fu ^ (0x714ACB3Fu >> 19);
    // The mask keeps 23 bits and the factor is about 1 / 2^23, so the draw becomes a fraction of a
    // full turn. The cosine and sine are then moved from -1..1 to 0..255 with rounding.
    const float angle = float(draw & 0x7FFFFF) * 1.192093e-7f * 6.2831855f;
    const std::uint8_t* rotation = Pixels("OrvexRandomRotation");
    EXPECT_EQ(rotation[0], std::uint8_t((0.5f + 0.5f * std::cos(angle)) * 255.0f + 0.5f));
    EXPECT_EQ(rotation[2], std::uint8_t((0.5f + 0.5f * std::sin(angle)) * 255.0f + 0.5f));

    // Dither patterns 0 to 15 have 0..7 then 9..16 texels on.
    const std::uint8_t* dither = Pixels("OrvexDitherMask2D");
    const int expectedOn[16] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int pattern = 0; pattern < 16; ++pattern)
    {
        int on = 0;
        for (int texel = 0; texel < 16; ++texel)
            on += dither[pattern * 16 + texel] == 255;
        EXPECT_EQ(on, expectedOn[pattern]) << pattern;
    }
    EXPECT_EQ(FindBuiltinTexture("OrvexDitherMask2D")->GetSettings().m_FilterMode, 0);
    // Four bytes per texel: byte 3 of texel 200 holds the texel's own index.
    EXPECT_EQ(Pixels("OrvexGrayscaleRamp")[200 * 4 + 3], 200);
}

TEST_F(BuiltinTexturesTest, SixteenBitFormsWhereTheDeviceTakesThem)
{
    GetGraphicsCaps().supportsTextureFormat[kTexFormatR16] = true;
    InitializeBuiltinTextures();
    // The same buffer now holds two bytes per texel, so the index counts texels again.
    const auto* attenuation = reinterpret_cast<const std::uint16_t*>(Pixels("OrvexAttenuation"));
    EXPECT_EQ(attenuation[0], 65535);
    // The curve value 0.05885 times 65535 is 3857. The last texel's 0.0001 gives 6.8, rounded to
    // 7, where the byte form had 0.
    EXPECT_EQ(attenuation[655], 3857);
    EXPECT_EQ(attenuation[1023], 7);
    EXPECT_EQ(static_cast<Texture2D*>(FindBuiltinTexture("OrvexNHxRoughness"))->GetTextureFormat(), kTexFormatR16);
}

TEST_F(BuiltinTexturesTest, DefaultsAndDevicePropertiesFollow3DSupport)
{
    for (bool has3D : {false, true})
    {
        // Initialising again builds nothing while textures exist, so without this the second pass
        // would keep the set made without 3D support.
        CleanupBuiltinTextures();
        GetGraphicsCaps().has3DTexture = has3D;
        InitializeBuiltinTextures();
        const std::size_t created = m_Device.Uploads().size();
        InitializeBuiltinTextures();
        EXPECT_EQ(m_Device.Uploads().size(), created) << "a second call builds nothing";

        EXPECT_EQ(FindBuiltinTexture("OrvexDefault3D") != nullptr, has3D);
        EXPECT_EQ(GetDefaultTextureIDForDimension(2), FindBuiltinTexture("OrvexDefault2D")->GetTextureID());
        // Dimension 5 falls back to the 2D default, while dimension 0 below has no default and
        // gives 0.
        EXPECT_EQ(GetDefaultTextureIDForDimension(5), GetDefaultTextureIDForDimension(2));
        EXPECT_EQ(GetDefaultTextureIDForDimension(4), FindBuiltinTexture("OrvexDefaultCube")->GetTextureID());
        EXPECT_EQ(GetDefaultTextureIDForDimension(3) != 0, has3D);
        EXPECT_EQ(GetDefaultTextureIDForDimension(0), 0u);
        EXPECT_EQ(BoundTexture("_DitherMaskLOD") != 0, has3D);
        EXPECT_EQ(uint32_t(BoundTexture("white")), GetWhiteTexture()->GetTextureID());
        EXPECT_EQ(uint32_t(BoundTexture("orvex_Lightmap")), GetBlackTextureID());
        EXPECT_EQ(uint32_t(BoundTexture("orvex_SpecCube0")), GetBlackCubeTextureID());
        EXPECT_EQ(GetBlackCubeTexture()->GetSettings().m_WrapMode, 1);
        EXPECT_EQ(GetWhiteTexture()->GetHideFlags(), 61);
        if (has3D)
        {
            // The dither volume is point sampled without anisotropy; the
            // default volume, not a 2D texture, keeps the defaults.
            const GLTextureSettings& mask = FindBuiltinTexture("OrvexDitherMask3D")->GetSettings();
            EXPECT_EQ(mask.m_Aniso, 0);
            EXPECT_EQ(mask.m_FilterMode, 0);
            const GLTextureSettings& volume = FindBuiltinTexture("OrvexDefault3D")->GetSettings();
            EXPECT_EQ(volume.m_Aniso, 1);
            EXPECT_EQ(volume.m_FilterMode, 1);
            EXPECT_EQ(FindBuiltinTexture("OrvexDefault2D")->GetSettings().m_Aniso, 0);
        }
    }
}
} // namespace
