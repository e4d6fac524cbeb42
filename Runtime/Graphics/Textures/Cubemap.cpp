#include "Runtime/Graphics/Textures/Cubemap.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/TextureSize.h"

Cubemap::Cubemap(MemoryLabel label) : Texture2D(label), m_SourceTextures(kFaceCount) {}

bool Cubemap::InitTexture(int width, int height, TextureFormat format, int flags, int, int mipCount,
                          intptr_t nativeTexture)
{
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    {
        ReportError("Texture has non-power of two size");
        return false;
    }
    if (width != height)
    {
        ReportError("Cubemap faces must be square");
        return false;
    }
    if (!Texture2D::InitTexture(width, width, format, flags, kFaceCount, mipCount, nativeTexture))
        return false;
    m_TextureDimension = kTexDimensionCube;
    return true;
}

void Cubemap::UploadTexture(bool forceRecreate)
{
    // Read data may describe other shapes: they are reported and uploaded
    // as they are, six faces of the stored face size. Data of fewer faces is
    // not, since the upload would read past it.
    if (m_GLWidth != m_GLHeight || GetImageCount() != kFaceCount)
        ErrorString("GetGLWidth() != GetGLHeight() || GetImageCount() != 6");
    if (m_TexData == nullptr || GetImageCount() < kFaceCount)
        return;
    UnshareTextureData();
    GfxDevice& device = GetGfxDevice();
    m_TexData->Retain();
    const uint32_t flags = (forceRecreate || !m_TextureUploaded) ? 3u : 1u;
    const int colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    // The faces go at the size and level count their pixels have: read data
    // whose device size or mip count says more would be read past.
    const std::size_t faceSize = std::size_t(m_TexData->GetImageSize());
    device.UploadTextureCube(GfxTextureID(m_TexID), m_TexData->GetData(), faceSize * kFaceCount, int(faceSize),
                             m_TexData->GetWidth(), m_TexData->GetFormat(), m_TexData->GetMipCount(), flags,
                             colorSpace);
    device.ReleaseSharedTextureData(m_TexData);
    RegisterTextureID(m_TexID, this);
    m_TextureSettings.m_WrapMode = 1;
    ApplySettings();
    m_TextureUploaded = true;
    device.SetTextureLabel(GfxTextureID(m_TexID), GetName());
    if (!m_IsReadable)
    {
        m_TexData->Release(kMemTexture);
        m_TexData = nullptr;
    }
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipLevels())
        return;
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        ReportError("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    if (m_TexData == nullptr || m_TexData->GetImageCount() != kFaceCount)
    {
        ReportError("Cubemap must have 6 faces");
        return;
    }
    UnshareTextureData();
    // CreateMipMap writes the face's whole chain: a face with room for fewer
    // levels (read data that stores a shorter chain) is left as it is rather
    // than written past into the next face.
    const int size = m_TexData->GetWidth();
    if (!m_TexData->HasRoomForWholeMipChain(size, size))
        return;
    const TextureFormat format = m_TexData->GetFormat();
    for (int face = 0; face < kFaceCount; ++face)
        CreateMipMap(m_TexData->GetImageData(face), size, size, 1, format);
}
