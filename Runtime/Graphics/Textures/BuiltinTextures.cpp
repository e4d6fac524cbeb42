/*
 * Generates small textures in memory, uploads them and binds them by name to the device's built-in
 * shader parameters. InitializeBuiltinTextures drives the work: helpers allocate a texture, fill
 * its pixels through a callback or a copy, upload it and pass it to Keep, and the finished
 * textures are then bound by property name. One global set holds the instance IDs, the pointers
 * the getters return and the default ID per dimension. Initialisation needs a graphics device in
 * place, and the texture getters yield null or 0 before it and after cleanup.
 */
#include "Runtime/Graphics/Textures/BuiltinTextures.h"

#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Texture3D.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/Graphics/Textures/TextureSize.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>
#include <vector>

namespace
{
constexpr int kBuiltinHideFlags = 61;
constexpr int kBuiltinAwakeMode = 4;
constexpr int kSRGB = 1;
constexpr int kLinear = 0;
constexpr int kRepeat = 0;
constexpr int kClamp = 1;

struct BuiltinTextureSet
{
    bool initialized = false;
    // Every texture by instance ID: the player's shutdown deletes them with
    // every other object before they are forgotten here.
    std::vector<InstanceID> all;
    Texture2D* white = nullptr;
    Texture2D* black = nullptr;
    Texture2D* attenuation = nullptr;
    Texture2D* halo = nullptr;
    Cubemap* blackCube = nullptr;
    // Indexed by texture dimension; slots 0 and 1 are not written and stay 0.
    uint32_t defaultIDs[6] = {};
};

BuiltinTextureSet gBuiltins;

void Keep(const Texture* texture)
{
    gBuiltins.all.push_back(texture->GetInstanceID());
}

// Clamps first, since converting a float outside the byte's range is undefined, then rounds to
// nearest: 0.5 becomes 128.
std::uint8_t UnitToByte(float value)
{
    if (value < 0.0f)
        return 0;
    if (value > 1.0f)
        return 255;
    return std::uint8_t(value * 255.0f + 0.5f);
}

// Stores a value in 0..1 as a 16-bit texel or, without 16-bit support, a byte.
template<class Texel>
Texel UnitToTexel(float value)
{
    // There is no clamp here, so a fill has to deliver 0..1; adding 0.5 turns the truncating cast
    // into rounding.
    if constexpr (sizeof(Texel) == 2)
        return Texel(value * 65535.0f + 0.5f);
    else
        return Texel(value * 255.0f + 0.5f);
}

// Every texel of level 0, rows from y 0 and x fastest; 16-bit formats get
// 16-bit texels, all others bytes at the format's pixel size. The texture is
// uploaded afterwards, with its mip chain rebuilt when it has one.
template<class Texel, class Fill>
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format, int colorSpace,
                                  bool mipMaps, int wrapMode, Fill fill)
{
    Texture2D* texture = NewTextureFromCode<Texture2D>(kBuiltinAwakeMode, kMemBaseObject);
    texture->SetHideFlags(kBuiltinHideFlags);
    texture->InitTexture(width, height, format, mipMaps ? kTextureCreateMipMap : 0, 1, -1, 0);
    texture->SetStoredColorSpaceNoApply(colorSpace);
    texture->SetName(name);
    texture->GetWritableSettings().m_Aniso = 0;
    texture->GetWritableSettings().m_WrapMode = wrapMode;
    // The pointer advances in Texel units: one step per 16-bit texel, but four single bytes per
    // RGBA32 texel.
    const int stride = sizeof(Texel) == 2 ? 1 : GetBytesPerPixel(format);
    // The image views do not cover 16-bit single-channel texels: fill the block.
    auto* texel = reinterpret_cast<Texel*>(texture->GetTextureData()->GetData());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, texel += stride)
            fill(texel, x, y, width, height);
    if (mipMaps)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    Keep(texture);
    return texture;
}

Texture2D* CreateSolidTexture2D(const char* name, int size, const std::uint8_t (&rgba)[4], int colorSpace,
                                bool mipMaps = false)
{
    return CreateBuiltinTexture2D<std::uint8_t>(
        name, size, size, kTexFormatRGBA32, colorSpace, mipMaps, kRepeat,
        [&](std::uint8_t* texel, int, int, int, int) { std::memcpy(texel, rgba, 4); });
}

// Every cube built in is one colour on every face, clamped.
Cubemap* CreateSolidCubemap(const char* name, const std::uint8_t (&rgba)[4])
{
    Cubemap* cube = NewTextureFromCode<Cubemap>(kBuiltinAwakeMode, kMemBaseObject);
    cube->SetHideFlags(kBuiltinHideFlags);
    cube->InitTexture(1, 1, kTexFormatRGBA32, 0, Cubemap::kFaceCount, -1, 0);
    cube->SetStoredColorSpaceNoApply(kSRGB);
    cube->SetName(name);
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
    {
        ImageView view;
        cube->GetWriteImageView(view, face, 0);
        std::memcpy(view.GetImageData(), rgba, 4);
    }
    cube->UpdateImageDataDontTouchMipmap();
    cube->GetWritableSettings().m_WrapMode = kClamp;
    cube->ApplySettings();
    Keep(cube);
    return cube;
}

// A dither mask is point sampled without anisotropy; the default volume
// keeps the sampler defaults.
Texture3D* CreateBuiltinTexture3D(const char* name, int width, int height, int depth, TextureFormat format,
                                  int colorSpace, const std::uint8_t* voxels, bool pointSampled)
{
    Texture3D* texture = NewTextureFromCode<Texture3D>(kBuiltinAwakeMode, kMemBaseObject);
    texture->SetHideFlags(kBuiltinHideFlags);
    texture->InitTexture(width, height, depth, format, false);
    texture->SetStoredColorSpaceNoApply(colorSpace);
    texture->SetName(name);
    if (pointSampled)
    {
        texture->GetWritableSettings().m_Aniso = 0;
        texture->GetWritableSettings().m_FilterMode = 0;
        texture->ApplySettings();
    }
    // The texture decides how much is read, so voxels must hold at least GetDataSize() bytes: 4
    // for a 1x1x1 RGBA32 volume, 256 for the 4x4x16 Alpha8 mask.
    std::memcpy(texture->GetData(), voxels, texture->GetDataSize());
    texture->UpdateImageData(false);
    Keep(texture);
    return texture;
}

// xorshift128 with its fixed start state, drawn once per texel.
struct RandomRotationGenerator
{
    // At least one word has to be non-zero, because an all-zero state would produce zeros forever.
    // Starting from the same words makes the texture identical on each run.
    uint32_t x = 0, y = 1, z = 0x6C078966, w = 0x714ACB3F;

    uint32_t Next()
    {
        // Mixes the oldest word into the newest and moves the other three down, so z must take w
        // before w is overwritten.
        uint32_t t = x ^ (x << 11);
        t ^= t >> 8;
        x = y;
        y = z;
        z = w;
        w = t ^ w ^ (w >> 19);
        return w;
    }
};

// Packs the terms cos, -sin, sin and cos of a random rotation, each mapped from -1..1 to 0..1.
// Angle 0 gives the bytes 255, 128, 128, 255.
void FillRandomRotation(std::uint8_t* texel, RandomRotationGenerator& random)
{
    // The low 23 bits times about 2 to the power -23 give a fraction of a turn, then radians. Each
    // call draws one number, so the texel order fixes the pattern.
    const float angle = float(random.Next() & 0x7FFFFF) * 1.192093e-7f * 6.2831855f;
    const float c = 0.5f + 0.5f * std::cos(angle);
    const float s = 0.5f + 0.5f * std::sin(angle);
    texel[0] = UnitToByte(c);
    texel[1] = UnitToByte(1.0f - s);
    texel[2] = UnitToByte(s);
    texel[3] = UnitToByte(c);
}

// Evaluates a normalised specular power for one texel, with column and row turned into parameters
// first. The fourth root spends more columns near 1: column 128 of 256 already stands for about
// 0.84.
float SpecularLookup(int x, int y, int width, int height)
{
    const float nh = std::pow(float(x) / float(width - 1), 0.25f);
    // Subtracting 0.5 from the height keeps s below 1 in the last row: 63 / 63.5 is about 0.992.
    const float s = float(y) / (float(height) - 0.5f);
    // The scale and offset keep the logarithm's argument between 0.03 and 0.998, so the divisor is
    // never 0. The negative result loses its sign in the square below; at height 64, p runs from
    // about 3 million in row 0 to about 1.1 in row 63.
    const float root = 10.0f / std::log2((1.0f - s) * 0.968f + 0.03f);
    const float p = 0.25f * root * root;
    float v = ((p + 2.0f) / (2.0f * std::numbers::pi_v<float>)) * std::pow(nh, p) / 445.72195f;
    // A large p pushes the peak far above 1 (over 1000 in row 0 where nh is 1), so the clamp has
    // to come before the gamma conversion and the unclamped texel store.
    v = LinearToGammaSpace(std::clamp(v, 0.0f, 1.0f));
    // In the last column nh is exactly 1 and the peak saturates, so the lowest rows are faded in:
    // for height 64 the factors are 0, 0.31, 0.63 and 0.94.
    if (x == width - 1 && s <= 0.05f)
        v *= s / 0.05f;
    return v;
}

// Sixteen 4x4 patterns, 255 where on; pattern k is bytes 16k .. 16k + 15.
std::vector<std::uint8_t> DitherPatterns()
{
    // Ranks 0 to 7 order the eight cells that switch on one by one; rank 9 lies above every i, so
    // those cells stay off in patterns 0 to 7 and on in 8 to 15.
    constexpr int kRank[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    std::vector<std::uint8_t> mask(256);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 16; ++j)
        {
            mask[std::size_t(i * 16 + j)] = kRank[j] < i ? 255 : 0;
            // Pattern 15 - i is the exact inverse of pattern i. Pattern 3 has 3 cells on and
            // pattern 12 has 13, so the count climbs from 0 to 16 and skips 8.
            mask[std::size_t((15 - i) * 16 + j)] = kRank[j] >= i ? 255 : 0;
        }
    return mask;
}

// A single-channel 16-bit texture where the device takes one, else 8-bit.
template<class Fill>
Texture2D* CreateSingleChannelTexture(const char* name, int width, int height, Fill value)
{
    if (GetGraphicsCaps().supportsTextureFormat[kTexFormatR16])
        return CreateBuiltinTexture2D<std::uint16_t>(name, width, height, kTexFormatR16, kLinear, false, kClamp,
                                                     [&](std::uint16_t* texel, int x, int y, int w, int h) {
                                                         *texel = UnitToTexel<std::uint16_t>(value(x, y, w, h));
                                                     });
    return CreateBuiltinTexture2D<std::uint8_t>(name, width, height, kTexFormatAlpha8, kLinear, false, kClamp,
                                                [&](std::uint8_t* texel, int x, int y, int w, int h) {
                                                    *texel = UnitToTexel<std::uint8_t>(value(x, y, w, h));
                                                });
}

// By the index's name, which needs no lookup table.
int FindBuiltinTextureIndex(std::string_view name)
{
    for (int index = 0; index < kBuiltinTextureCount; ++index)
        if (name == GetBuiltinTextureName(index))
            return index;
    return -1;
}

// Names without a built-in index are ignored without a message. A null texture still writes a
// default-constructed value, which is what the 3D dither mask gets when volumes are unsupported.
void BindBuiltinTextureProperty(const char* name, const Texture* texture)
{
    const int index = FindBuiltinTextureIndex(name);
    if (index < 0)
        return;
    BuiltinTextureValue value;
    if (texture != nullptr)
    {
        value.dimension = texture->GetDimension();
        value.textureID = int32_t(texture->GetTextureID());
    }
    GetGfxDevice().GetBuiltinParamValues().SetTextureParam(index, value);
}
} // namespace

void InitializeBuiltinTextures()
{
    if (gBuiltins.initialized)
        return;
    gBuiltins.initialized = true;
    const bool has3D = GetGraphicsCaps().has3DTexture;

    // Linear, because the bytes are vector components: 127 / 255 is about 0.498, nearly zero once
    // expanded to -1..1.
    Texture2D* normalMap = CreateSolidTexture2D("OrvexNormalMap", 4, {127, 127, 255, 127}, kLinear);
    gBuiltins.white = CreateSolidTexture2D("OrvexWhite", 4, {255, 255, 255, 255}, kSRGB);
    gBuiltins.black = CreateSolidTexture2D("OrvexBlack", 4, {0, 0, 0, 0}, kSRGB);
    RandomRotationGenerator random;
    Texture2D* randomRotation = CreateBuiltinTexture2D<std::uint8_t>(
        "OrvexRandomRotation", 16, 16, kTexFormatRGBA32, kLinear, false, kRepeat,
        [&](std::uint8_t* texel, int, int, int, int) { FillRandomRotation(texel, random); });
    Texture2D* red = CreateSolidTexture2D("OrvexRed", 4, {255, 0, 0, 0}, kSRGB, true);
    Texture2D* grey = CreateSolidTexture2D("OrvexGrey", 4, {127, 127, 127, 127}, kSRGB);
    // Width 256 lets column x double as the byte value, so each channel runs from 0 to 255 without
    // scaling.
    Texture2D* ramp = CreateBuiltinTexture2D<std::uint8_t>(
        "OrvexGrayscaleRamp", 256, 2, kTexFormatRGBA32, kLinear, false, kClamp,
        [](std::uint8_t* texel, int x, int, int, int) { std::memset(texel, x, 4); });
    gBuiltins.halo =
        CreateBuiltinTexture2D<std::uint8_t>("OrvexHalo", 64, 64, kTexFormatAlpha8, kLinear, false, kClamp,
                                             [](std::uint8_t* texel, int x, int y, int width, int height) {
                                                 const int cx = width / 2, cy = height / 2;
                                                 // The half-texel offset centres the disc between
                                                 // columns 31 and 32, so the halo is symmetric. Next
                                                 // to the centre r2 is 2 / 4096 and the byte 255; at
                                                 // a corner r2 is about 1.94 and the byte 0.
                                                 const float u = (float(x - cx) + 0.5f) / float(cx);
                                                 const float v = (float(y - cy) + 0.5f) / float(cy);
                                                 const float r2 = u * u + v * v;
                                                 *texel = r2 > 1.0f ? 0 : std::uint8_t((1.0f - r2) * 255.0f + 0.5f);
                                             });
    gBuiltins.attenuation = CreateSingleChannelTexture("OrvexAttenuation", 1024, 1, [](int x, int, int, int) {
        return GetAttenuationTextureValue(float(x) / 1024.0f);
    });
    gBuiltins.blackCube = CreateSolidCubemap("OrvexBlackCube", {0, 0, 0, 0});
    const std::uint8_t neutral[4] = {128, 128, 128, 128};
    Texture2D* default2D = CreateSolidTexture2D("OrvexDefault2D", 16, neutral, kSRGB);
    Texture3D* default3D =
        has3D ? CreateBuiltinTexture3D("OrvexDefault3D", 1, 1, 1, kTexFormatRGBA32, kSRGB, neutral, false) : nullptr;
    Cubemap* defaultCube = CreateSolidCubemap("OrvexDefaultCube", neutral);

    // The 2D mask is uploaded last, after the 3D one copied its patterns.
    const std::vector<std::uint8_t> patterns = DitherPatterns();
    Texture2D* dither2D = NewTextureFromCode<Texture2D>(kBuiltinAwakeMode, kMemBaseObject);
    dither2D->SetHideFlags(kBuiltinHideFlags);
    // 4x64 Alpha8 is 256 bytes, exactly the patterns' size; pattern k sits in rows 4k to 4k + 3.
    dither2D->InitTexture(4, 64, kTexFormatAlpha8, 0, 1, -1, 0);
    dither2D->SetName("OrvexDitherMask2D");
    dither2D->GetWritableSettings().m_Aniso = 0;
    dither2D->GetWritableSettings().m_FilterMode = 0;
    dither2D->ApplySettings();
    std::memcpy(dither2D->GetTextureData()->GetData(), patterns.data(), patterns.size());
    Keep(dither2D);
    Texture3D* dither3D =
        has3D ? CreateBuiltinTexture3D("OrvexDitherMask3D", 4, 4, 16, kTexFormatAlpha8, kLinear, patterns.data(), true)
              : nullptr;
    dither2D->UpdateImageData();

    Texture2D* specular = CreateSingleChannelTexture("OrvexNHxRoughness", 256, 64, &SpecularLookup);

    gBuiltins.defaultIDs[kTexDimension2D] = default2D->GetTextureID();
    gBuiltins.defaultIDs[kTexDimension3D] = default3D != nullptr ? default3D->GetTextureID() : 0;
    gBuiltins.defaultIDs[kTexDimensionCube] = defaultCube->GetTextureID();
    gBuiltins.defaultIDs[5] = default2D->GetTextureID();

    const std::pair<const char*, const Texture*> bindings[] = {
        {"white", gBuiltins.white},
        {"black", gBuiltins.black},
        {"red", red},
        {"gray", grey},
        {"grey", grey},
        {"grayscaleRamp", ramp},
        {"greyscaleRamp", ramp},
        {"bump", normalMap},
        {"blackCube", gBuiltins.blackCube},
        {"lightmap", gBuiltins.black},
        {"orvex_Lightmap", gBuiltins.black},
        {"orvex_LightmapInd", gBuiltins.black},
        {"orvex_DynamicLightmap", gBuiltins.black},
        {"orvex_DynamicDirectionality", gBuiltins.black},
        {"orvex_DynamicNormal", gBuiltins.black},
        {"_DitherMaskLOD", dither3D},
        {"_DitherMaskLOD2D", dither2D},
        {"orvex_RandomRotation16", randomRotation},
        {"orvex_NHxRoughness", specular},
        {"orvex_SpecCube0", gBuiltins.blackCube},
    };
    for (const auto& [name, texture] : bindings)
        BindBuiltinTextureProperty(name, texture);
}

// Looks each ID up instead of using the cached pointers, because the objects may already have been
// deleted elsewhere. Assigning a fresh set drops the stale pointers and clears the initialized
// flag together.
void CleanupBuiltinTextures()
{
    for (InstanceID id : gBuiltins.all)
    {
        if (Object* texture = FindLiveObject(id))
            DeleteObject(texture);
    }
    gBuiltins = BuiltinTextureSet();
}

Texture2D* GetWhiteTexture()
{
    return gBuiltins.white;
}

Texture2D* GetBlackTexture()
{
    return gBuiltins.black;
}

uint32_t GetBlackTextureID()
{
    return gBuiltins.black != nullptr ? gBuiltins.black->GetTextureID() : 0;
}

float GetAttenuationTextureValue(float x)
{
    // Start and length add up to 1, so the fade reaches 0 just where the cut-off begins; changing
    // one alone would leave a step at x = 1. Halfway, at 0.82, the result is 1 / 21.5 * 0.5, about
    // 0.023.
    constexpr float kFadeStart = 0.64000005f;
    constexpr float kFadeLength = 0.35999995f;
    if (x > 1.0f)
        return 0.0f;
    const float attenuation = 1.0f / (1.0f + 25.0f * x);
    if (x < kFadeStart)
        return attenuation;
    return attenuation * (1.0f - (x - kFadeStart) / kFadeLength);
}

Texture2D* GetAttenuationTexture()
{
    return gBuiltins.attenuation;
}

Texture2D* GetHaloTexture()
{
    return gBuiltins.halo;
}

Cubemap* GetBlackCubeTexture()
{
    return gBuiltins.blackCube;
}

uint32_t GetBlackCubeTextureID()
{
    return gBuiltins.blackCube != nullptr ? gBuiltins.blackCube->GetTextureID() : 0;
}

uint32_t GetDefaultTextureIDForDimension(int dimension)
{
    return dimension >= 0 && dimension < int(std::size(gBuiltins.defaultIDs)) ? gBuiltins.defaultIDs[dimension] : 0;
}

// Scans the kept IDs in creation order and skips textures already deleted. It compares object
// names, not property names, so "OrvexWhite" matches but "white" does not; name must not be null,
// as it is turned into a string view.
Texture* FindBuiltinTexture(const char* name)
{
    for (InstanceID id : gBuiltins.all)
    {
        auto* texture = static_cast<Texture*>(FindLiveObject(id));
        if (texture != nullptr && std::string_view(texture->GetName()) == name)
            return texture;
    }
    return nullptr;
}
