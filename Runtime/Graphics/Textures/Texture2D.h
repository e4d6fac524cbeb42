#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/ImageCodecs/LoadImage.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

// Flags of Texture2D::InitTexture besides those of TextureCreationFlags.
enum Texture2DInitFlags
{
    // Passed on to every upload as the device's flag 0x4.
    kTextureInitDeviceHint = 0x8,
    // The new pixel buffer is left unfilled.
    kTextureInitDontFill = kTextureCreateFromPicture,
    // Only the old pixels are released; the device textures stay.
    kTextureInitKeepDeviceTextures = 0x20,
    // No CPU pixels: the device texture is a native one the caller supplies.
    kTextureInitNativeTexture = 0x40,
};

// A texture with a CPU copy of its pixels: one image, or several of one size
// (a cubemap's faces), each with its mip chain, in a shared data block. When
// the device cannot take the image at its size, it receives a scaled copy
// under the main ID and a padded unscaled copy under a second ID.
class Texture2D : public Texture, public TextureImageTarget
{
public:
    DECLARE_CLASS_CONSTANTS(Texture2D)
    static constexpr int kMaxSide = 16384;

    explicit Texture2D(MemoryLabel label);
    ~Texture2D() override;

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    void AwakeOnLoadingThread() override;

    int GetDimension() const override { return m_TextureDimension; }
    int GetWidth() const override { return m_DataWidth; }
    int GetHeight() const override { return m_DataHeight; }
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    uint32_t GetNativeSizeTextureID() const override;
    bool CanUseNonPowerOfTwoSize() const override;
    void ApplySettings() override;
    void UnloadFromGfxDevice() override;
    void ForceUnloadFromGfxDevice() override;
    void ReloadToGfxDevice() override;

    // Replaces the texture's pixels with a new block; false (reported) for
    // sizes above kMaxSide or an invalid format, false silently when the size
    // overflows. mipCount -1 means one level, or the full chain with
    // kTextureCreateMipMap. A native texture (non-zero) is registered for the
    // texture's ID instead of CPU pixels.
    virtual bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount,
                             intptr_t nativeTexture);
    virtual void UploadTexture(bool forceRecreate);
    virtual void RebuildMipMap();
    void UpdateImageData();
    void UpdateImageDataDontTouchMipmap() { UploadTexture(false); }
    // The apply path: makeNoLongerReadable drops the pixels after the upload
    // for good.
    void UploadToGfxDevice(bool updateMipMaps, bool makeNoLongerReadable);

    // The loading of pictures.
    bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount) override
    {
        return InitTexture(width, height, format, flags, imageCount, mipCount, 0);
    }
    void UnshareTextureData() override;
    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    TextureFormat GetTextureFormat() const override;
    bool HasMipMap() const override { return HasMipLevels(); }
    ImageView GetLevelZeroView() override;
    void MakeNoLongerReadable() override;
    void RebuildMipMapAndUpload() override { UploadToGfxDevice(true, false); }

    // -1 before initialisation.
    TextureFormat GetStoredFormat() const { return m_TextureFormat; }
    int GetImageCount() const { return m_TexData != nullptr ? m_TexData->GetImageCount() : 0; }
    const SharedTextureData* GetTextureData() const { return m_TexData; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // A texture whose texels exist only on the device: device unloads and
    // reloads leave it alone.
    void SetIsUnreloadable(bool unreloadable) { m_IsUnreloadable = unreloadable; }
    bool IsUploaded() const { return m_TextureUploaded; }
    bool IsUnscaledUploaded() const { return m_UnscaledTextureUploaded; }
    int GetInitFlags() const { return m_InitFlags; }
    // In place, after copying shared pixels; false without data or for a
    // compressed format.
    bool GetWriteImageView(ImageView& view, int image, int mipLevel);
    void ReleaseData();
    void DeleteGfxTextures();

    // Pixel access for scripts; failures are reported with the texture's ID.
    bool CheckReadable() const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    bool GetPixels32(int x, int y, int width, int height, int mipLevel, ColorRGBA32* destination, int image) const;
    void SetPixels32(int mipLevel, const ColorRGBA32* colors, int count);
    // Converts the image's pixels into the destination, from the mip level
    // nearest its size; false (reported) without CPU pixels, and for an image
    // index the texture lacks or a compressed format it cannot convert.
    bool ExtractImage(const ImageView& destination, int image) const override;
    // Reads a rectangle of the current render target into level 0 of the
    // image at (destX, destY), clipped to both; not uploaded. Flags: a
    // non-zero low byte flips the rectangle vertically, 0x100 rebuilds the
    // mip maps.
    void ReadPixels(int image, int x, int y, int width, int height, int destX, int destY, uint32_t flags);
    // kind 0 PNG, 1 JPEG.
    bool EncodeTo(dynamic_array<std::uint8_t>& output, int kind, int quality);

    // The device size of one side: block-aligned, and a power of two where
    // the device cannot take it otherwise.
    static int AlignTextureSize(int size, bool hasMipMaps, TextureFormat format);
    // Uploads the textures the loading thread queued; the main thread's part
    // of loading.
    static void IntegrateLoadedTextures();
    // The textures the loading thread queued that no integration took yet.
    static size_t GetUploadQueueLength();

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

protected:
    // Reports a failure of this texture as an error with its instance ID.
    void ReportError(const char* message) const;
    void UpdatePowerOfTwo();
    void SetTexelSizeFromGLSize();
    void DropUploadQueueEntries();

    SharedTextureData* m_TexData = nullptr;
    int m_TextureDimension = 0;
    int m_DataWidth = 0;
    int m_DataHeight = 0;
    TextureFormat m_TextureFormat = -1;
    int m_GLWidth = 0;
    int m_GLHeight = 0;
    int m_InitFlags = 0;
    bool m_IsPowerOfTwo = true;
    bool m_TextureUploaded = false;
    bool m_UnscaledTextureUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_IsUnreloadable = false;
    uint32_t m_UnscaledTexID = 0;

private:
    struct UploadImages;
    void PrepareUploadImages(UploadImages& images);
    // Whether the stored image description is self-consistent; reading
    // refuses pixels that do not match it.
    bool IsStoredImageValid(int width, int height, TextureFormat format, int imageSize, int imageCount, int mipCount,
                            int byteCount) const;
};

// Uploads a 2D image to the device, skipping top levels for the master
// texture limit and the device's maximum size; an image too large even then
// is replaced by a 1x1 image.
void UploadTexture2DData(uint32_t textureID, const std::uint8_t* data, std::size_t dataSize, int width, int height,
                         int mipCount, TextureFormat format, uint32_t flags, int colorSpace, int masterLimit);
