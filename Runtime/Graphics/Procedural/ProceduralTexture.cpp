/*
 * Keeps one texture output of a procedural material on the graphics device as a placeholder, baked
 * bytes from the asset or a generated image. Loading picks one of the first two, and a generated
 * image later replaces it under the same device texture ID. The content state and uploaded flag in
 * m_Output steer these steps: a finished upload sets them and UnloadFromDevice clears them.
 * Run-time clones copy the loaded texture's output description and take its place in the material
 * once their first generated image is uploaded. Pixel reads are served from the bytes in
 * m_BakedData, not from the device.
 */
#include "Runtime/Graphics/Procedural/ProceduralTexture.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Procedural/ProceduralMaterial.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/Graphics/Textures/TextureSize.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace
{
// Upload flags of the 2D upload: the image replaces the device texture's
// contents at the same size, or storage is made for it.
constexpr uint32_t kUploadSameStorage = 0;
constexpr uint32_t kUploadAlways = 1;
constexpr uint32_t kUploadCreateStorage = 2;
// Awake mode bit that keeps the material reference unresolved.
constexpr int kAwakeDontResolveMaterial = 2;
// The awake mode of run-time clones.
constexpr int kAwakeRuntimeClone = 4;
// Format values: 1 is RAW, the only one whose pixels scripts can read.
constexpr int32_t kFormatRaw = 1;
// Highest index into the table in UpdateTextureFormat, which needs one entry for each format from
// 0 to this value.
constexpr int32_t kLastFormat = 3;
const uint8_t kPlaceholderPixel[4] = {0xFF, 0x00, 0x00, 0xFF};

// Both layouts take four bytes a pixel, which the width * height * 4 sizes below depend on.
bool IsRGBA8Layout(int format)
{
    return format == kTexFormatRGBA32 || format == kTexFormatARGB32;
}
} // namespace

// The class is checked before the cast, so the ID of a live object of another kind gives null too.
ProceduralTexture* FindProceduralTexture(InstanceID textureID)
{
    Object* object = FindLiveObject(textureID);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::ProceduralTexture)
               ? static_cast<ProceduralTexture*>(object)
               : nullptr;
}

// Only the device texture ID is taken here; pixels arrive with a later upload, and
// CleanupBeforeDelete gives the ID back.
ProceduralTexture::ProceduralTexture(MemoryLabel label) : Texture(label)
{
    m_TexID = uint32_t(GetGfxDevice().CreateTextureID());
}

ProceduralTexture::~ProceduralTexture()
{
    std::vector<uint8_t>().swap(m_BakedData);
}

void ProceduralTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

void ProceduralTexture::CleanupBeforeDelete()
{
    // The device texture is deleted while its ID is still held; only then is the ID freed and at
    // last zeroed.
    UnloadFromDevice();
    GetGfxDevice().FreeTextureID(GfxTextureID(m_TexID));
    Texture::CleanupBeforeDelete();
    m_TexID = 0;
}

// A placeholder does not count, so a clone of a texture that shows one starts with hasContent 0.
bool ProceduralTexture::HasImage() const
{
    return m_Output.contentState == kSubstanceContentBaked || m_Output.contentState == kSubstanceContentGenerated;
}

// The texture's own m_ColorSpace counts only while the active color space is 1; otherwise uploads
// and texture settings get 0.
int ProceduralTexture::UploadColorSpace() const
{
    return GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
}

// The first owner that is not null stays; later calls change nothing. CreateRuntimeClone sets
// m_Owner directly instead.
void ProceduralTexture::SetOwner(ProceduralMaterial* owner)
{
    if (m_Owner == nullptr)
        m_Owner = owner;
}

void ProceduralTexture::AwakeAfterLoad(int mode)
{
    m_Output.texture = GetInstanceID();
    if ((mode & kAwakeDontResolveMaterial) == 0)
        SetOwner(m_SubstanceMaterial);
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        // A generated or already uploaded baked image survives another awake; only an empty or
        // placeholder texture takes the baked bytes.
        if (m_Output.contentState == kSubstanceContentNone || m_Output.contentState == kSubstanceContentPlaceholder)
            UploadBakedData();
    }
    else if (m_Output.contentState == kSubstanceContentNone)
    {
        UploadPlaceholder();
    }
    UpdateTextureFormat();
}

void ProceduralTexture::UpdateTextureFormat()
{
    // Indexed by Format: 1 and 3 give RGBA32, 0 and 2 the PVRTC formats with and without alpha.
    // CorrectFormat has to run first, as it keeps the index inside the four entries.
    static const int32_t kTextureFormats[] = {kTexFormatPVRTC_RGBA4, kTexFormatRGBA32, kTexFormatPVRTC_RGB4,
                                              kTexFormatRGBA32};
    CorrectFormat();
    m_Output.textureFormat = kTextureFormats[m_Output.format];
    int usage = m_LightmapFormat;
    if (usage == kSubstanceUsageNormalMapPacked)
        usage = kSubstanceUsageNormalMap;
    m_Output.usageMode = usage;
}

void ProceduralTexture::CorrectFormat()
{
    // The unsigned compare catches negative values as well: -1 becomes 4294967295, which is above
    // 3, so it turns into 0 just as 7 does.
    if (uint32_t(m_Output.format) > uint32_t(kLastFormat))
        m_Output.format = 0;
}

// UploadGeneratedTexture refuses zero sizes, so after this no generated image can match the
// remembered size and the next one gets new storage.
void ProceduralTexture::ResetUploadedSize()
{
    m_UploadedWidth = 0;
    m_UploadedHeight = 0;
    m_UploadedMipCount = 0;
    m_UploadedFormat = kTextureFormatCount;
}

// Does nothing unless the uploaded flag is set, so it can be called before any upload. Going back
// to no content lets AwakeAfterLoad fill the texture again.
void ProceduralTexture::UnloadFromDevice()
{
    if ((m_Output.flags & kSubstanceOutputUploaded) == 0)
        return;
    GetGfxDevice().DeleteTexture(GfxTextureID(m_TexID));
    m_Output.flags &= ~kSubstanceOutputUploaded;
    m_Output.contentState = kSubstanceContentNone;
}

void ProceduralTexture::UploadPlaceholder()
{
    UnloadFromDevice();
    GetGfxDevice().UploadTexture2D(GfxTextureID(m_TexID), 2, kPlaceholderPixel, sizeof(kPlaceholderPixel), 1, 1,
                                   kTexFormatARGB32, 1, kUploadAlways, 0);
    RegisterTextureID(m_TexID, this);
    m_Output.flags |= kSubstanceOutputUploaded;
    m_Output.contentState = kSubstanceContentPlaceholder;
    m_TextureSettings.Apply(m_TexID, 2, false, 0);
}

void ProceduralTexture::UploadBakedData()
{
    const TextureParameters& baked = m_BakedParameters;
    // Sizes and format come from the asset: the bytes must hold the chain
    // they describe before anything reads them.
    const bool valid =
        baked.width > 0 && baked.height > 0 && baked.width <= Texture2D::kMaxSide &&
        baked.height <= Texture2D::kMaxSide && baked.mipLevels >= 1 &&
        baked.mipLevels <= ComputeMipLevelCount(baked.width, baked.height, 1) &&
        IsValidTextureFormat(TextureFormat(baked.textureFormat)) &&
        int64_t(m_BakedData.size()) >=
            ComputeImageSize64(baked.width, baked.height, TextureFormat(baked.textureFormat), baked.mipLevels);
    // Tested before the unload, so bad asset data leaves the texture that is on the device in
    // place.
    if (!valid)
    {
        ReportMessage("ProceduralTexture baked data does not match its parameters", 0, __FILE__, __LINE__,
                      kLogModeError, GetInstanceID());
        return;
    }
    UnloadFromDevice();
    m_TexelSizeX = 1.0f / float(baked.width);
    m_TexelSizeY = 1.0f / float(baked.height);
    UploadTexture2DData(m_TexID, m_BakedData.data(), m_BakedData.size(), baked.width, baked.height, baked.mipLevels,
                        TextureFormat(baked.textureFormat), kUploadCreateStorage, UploadColorSpace(),
                        GetMasterTextureLimit());
    RegisterTextureID(m_TexID, this);
    m_Output.flags |= kSubstanceOutputUploaded;
    m_Output.contentState = kSubstanceContentBaked;
    m_TextureSettings.Apply(m_TexID, 2, baked.mipLevels != 1, UploadColorSpace());
    m_UploadedWidth = baked.width;
    m_UploadedHeight = baked.height;
    m_UploadedMipCount = baked.mipLevels;
    m_UploadedFormat = baked.textureFormat;
    // The bytes are dropped after the upload but m_BakedParameters stay: a width without bytes is
    // how ReloadToGfxDevice knows that it must read the asset again.
    m_BakedData.clear();
}

void ProceduralTexture::ReloadToGfxDevice()
{
    if (m_BakedParameters.width == 0)
        return;
    if (m_BakedData.empty())
    {
        if (PersistentManager* manager = GetPersistentManager())
            manager->ReloadFromDisk(*this);
        return;
    }
    UploadBakedData();
}

void ProceduralTexture::UploadGeneratedTexture(GeneratedTextureData& data)
{
    int mipCount = data.mipCount;
    // A count of 0 asks for the full chain: 256x128 gives 9 levels. The result is written back
    // because the settings step at the end reads data.mipCount.
    if (mipCount == 0)
    {
        mipCount = ComputeMipLevelCount(data.width, data.height, 1);
        data.mipCount = uint8_t(mipCount);
    }
    const TextureFormat format = TextureFormat(m_Output.textureFormat);
    const int size = ComputeMipChainSize(data.width, data.height, format, mipCount);
    // The needed size follows the format set by UpdateTextureFormat, not one carried by the data.
    // A 4x4 RGBA32 image with one level needs 64 bytes, so 48 are refused, while surplus bytes are
    // accepted and ignored. A refusal returns before the device texture is touched.
    if (data.pixels == nullptr || data.width == 0 || data.height == 0 || size <= 0 || size_t(size) > data.byteCount)
    {
        ReportMessage("ProceduralTexture generated data is shorter than its size and format need", 0, __FILE__,
                      __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    uint32_t flags = kUploadSameStorage;
    // Storage is reused only if width, height, level count and format all match the remembered
    // upload; otherwise the old device texture is deleted and made anew under the same ID.
    if (m_UploadedWidth != data.width || m_UploadedHeight != data.height || m_UploadedMipCount != mipCount ||
        m_UploadedFormat != format)
    {
        UnloadFromDevice();
        flags = kUploadCreateStorage;
    }
    m_TexelSizeX = 1.0f / float(data.width);
    m_TexelSizeY = 1.0f / float(data.height);
    UploadTexture2DData(m_TexID, data.pixels, size_t(size), data.width, data.height, mipCount, format, flags,
                        UploadColorSpace(), GetMasterTextureLimit());
    RegisterTextureID(m_TexID, this);
    m_Output.flags |= kSubstanceOutputUploaded;
    m_UploadedWidth = data.width;
    m_UploadedHeight = data.height;
    m_UploadedMipCount = mipCount;
    m_UploadedFormat = format;
    // ExtractReadableImage reads these bytes, so a readable material keeps the top level in
    // memory: 256x256 stores 262144 bytes. The size check above covers the whole chain, so this
    // copy stays inside the data.
    if (m_Owner != nullptr && IsRGBA8Layout(format) && m_Owner->IsReadable())
    {
        m_BakedData.assign(data.pixels, data.pixels + size_t(data.width) * size_t(data.height) * 4);
        m_BakedParameters = TextureParameters{data.width, data.height, mipCount, format};
    }
    // A clone takes over the material's slots only now that it has pixels; until then the slots
    // keep the loaded texture.
    if ((m_Output.flags & kSubstanceOutputRebindMaterial) != 0)
        RebindMaterialTextures();
    m_TextureSettings.Apply(m_TexID, 2, data.mipCount != 1, UploadColorSpace());
    m_Output.contentState = kSubstanceContentGenerated;
}

// Puts this texture into each material slot whose texture has the device ID in
// m_ReplacedTextureID. The request flag is cleared even without an owner, so later uploads do not
// repeat the search.
void ProceduralTexture::RebindMaterialTextures()
{
    if (m_Owner != nullptr)
    {
        if (m_Owner->GetProperties() == nullptr)
            m_Owner->BuildProperties();
        m_Owner->MarkHashesDirty();
        // Names are gathered first and set afterwards, since SetTexture may change the map being
        // walked.
        std::vector<FastPropertyName> names;
        for (auto& [name, slot] : m_Owner->GetSavedProperties().GetTexEnvsMap())
        {
            Texture* bound = slot.m_Texture;
            if (bound != nullptr && bound->GetTextureID() == m_ReplacedTextureID)
                names.push_back(name);
        }
        for (FastPropertyName name : names)
            m_Owner->SetTexture(name, this);
    }
    m_Output.flags &= ~kSubstanceOutputRebindMaterial;
}

ProceduralTexture* ProceduralTexture::Create(int awakeMode, MemoryLabel label)
{
    return NewTextureFromCode<ProceduralTexture>(awakeMode, label);
}

ProceduralTexture* ProceduralTexture::CreateRuntimeClone(ProceduralTexture& loaded, ProceduralMaterial* material)
{
    ProceduralTexture* clone = Create(kAwakeRuntimeClone, kMemBaseObject);
    clone->m_SubstanceMaterial = material;
    clone->m_Owner = material;
    // The clone keeps its own content state and uploaded flag.
    const int32_t contentState = clone->m_Output.contentState;
    const uint32_t flags = clone->m_Output.flags;
    // The whole description is copied and the clone's own values are put back below. With the
    // loaded texture's state and flags, UnloadFromDevice and AwakeAfterLoad would act on an upload
    // the clone never made.
    clone->m_Output = loaded.m_Output;
    // PushOutputs reads this: with 0 the output is requested even if no input changed, with 1 an
    // unchanged output can be left alone.
    clone->m_Output.hasContent = loaded.HasImage() ? 1 : 0;
    clone->m_Output.usageMode = loaded.GetUsageMode();
    clone->m_Output.contentState = contentState;
    clone->m_Output.flags = flags | kSubstanceOutputRebindMaterial;
    clone->m_Output.texture = clone->GetInstanceID();
    clone->m_ReplacedTextureID = loaded.GetTextureID();
    clone->SetName(loaded.GetName());
    clone->SetUsageMode(loaded.GetUsageMode());
    return clone;
}

bool ProceduralTexture::ExtractReadableImage(const ImageView& destination) const
{
    const char* ownerName = m_Owner != nullptr ? m_Owner->GetName() : "";
    // A long material name is cut to fit, as snprintf stops at the buffer size.
    char message[512];
    if (m_Output.format != kFormatRaw)
    {
        std::snprintf(message, sizeof(message),
                      "Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.",
                      ownerName);
        WarningString(message);
        return false;
    }
    if (m_Owner != nullptr && !m_Owner->IsReadable())
    {
        std::snprintf(message, sizeof(message),
                      "The isReadable property of Substance %s should be set to true in order to use GetPixels32 on "
                      "its texture outputs.",
                      ownerName);
        WarningString(message);
        return false;
    }
    const TextureParameters& baked = m_BakedParameters;
    // No warning is given here: UploadBakedData leaves the bytes empty, so a texture without a
    // kept generated image has nothing to copy.
    if (m_BakedData.empty() || !IsRGBA8Layout(baked.textureFormat) || baked.width <= 0 || baked.height <= 0 ||
        m_BakedData.size() < size_t(baked.width) * size_t(baked.height) * 4)
        return false;
    const ImageView source(baked.width, baked.height,
                           GetRowBytesFromWidthAndFormat(baked.width, TextureFormat(baked.textureFormat)),
                           TextureFormat(baked.textureFormat), const_cast<uint8_t*>(m_BakedData.data()));
    destination.BlitImage(source, 0);
    return true;
}

// An RGBA32 destination is filled directly. Any other format goes through a temporary RGBA32 image
// of the baked size, which the last blit converts and scales to the destination with bilinear
// filtering.
bool ProceduralTexture::ExtractImage(const ImageView& destination, int) const
{
    const bool direct = destination.GetFormat() == kTexFormatRGBA32;
    std::optional<Image> temporary;
    if (!direct)
    {
        if (m_BakedParameters.width <= 0 || m_BakedParameters.height <= 0)
            return false;
        temporary.emplace(m_BakedParameters.width, m_BakedParameters.height, kTexFormatRGBA32);
    }
    const ImageView& target = direct ? destination : *temporary;
    if (target.GetImageData() == nullptr)
        return false;
    if (!ExtractReadableImage(target))
    {
        ReportMessage("Texture data not accessible.", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    if (!direct)
        destination.BlitImage(*temporary, kImageBlitBilinear);
    return true;
}
