/*
 * Keeps a 2D texture's CPU pixels, its two device IDs and its sizes in step from creation to
 * deletion. InitTexture puts in a new pixel block and derives the device size from the
 * capabilities. The upload follows directly on an awake or reload, or later from a queue that
 * AwakeOnLoadingThread fills and IntegrateLoadedTextures empties under one mutex. The pixel block
 * is reference counted and may be shared, so code that writes pixels calls UnshareTextureData
 * first. Two flags record which of the IDs hold a device texture, and deletion relies on them.
 */
#include "Runtime/Graphics/Textures/Texture2D.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/TextureSize.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace
{
// Awake modes of the object protocol that decide whether a loaded texture uploads.
constexpr int kAwakeSkipUpload = 0x20;
// With this bit a texture already on the device is left alone; one that is not there yet still
// uploads.
constexpr int kAwakeKeepUploaded = 0x2;
// Above this many queued bytes the loading thread waits for the uploads.
constexpr std::int64_t kUploadQueueHoldBytes = 512 * 1024;
constexpr double kLoadingThreadYieldSeconds = 0.001;

// The mutex guards the vector. Entries are plain pointers that own nothing, and an entry may be
// null once its texture has withdrawn.
struct UploadQueue
{
    Mutex mutex;
    std::vector<Texture2D*> textures;
};

UploadQueue& GetUploadQueue()
{
    static UploadQueue queue;
    return queue;
}
} // namespace

Texture2D::Texture2D(MemoryLabel label) : Texture(label)
{
    // Both IDs are reserved up front, though the second one gets a texture only when the device
    // size differs from the data size.
    m_TexID = uint32_t(GetGfxDevice().CreateTextureID());
    m_UnscaledTexID = uint32_t(GetGfxDevice().CreateTextureID());
}

Texture2D::~Texture2D()
{
    // Frees pixels and device textures but not the IDs, which CleanupBeforeDelete gives back.
    ReleaseData();
}

void Texture2D::ReportError(const char* message) const
{
    ReportMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

void Texture2D::CleanupBeforeDelete()
{
    // The device textures go first, while their IDs are still held. The queue entries must go as
    // well, or a later integration would follow a pointer to a deleted object. The main ID is
    // zeroed last, so the base cleanup still finds it set.
    DeleteGfxTextures();
    UnregisterTextureID(m_UnscaledTexID);
    GetGfxDevice().FreeTextureID(GfxTextureID(m_UnscaledTexID));
    m_UnscaledTexID = 0;
    DropUploadQueueEntries();
    GetGfxDevice().FreeTextureID(GfxTextureID(m_TexID));
    Texture::CleanupBeforeDelete();
    m_TexID = 0;
}

int Texture2D::AlignTextureSize(int size, bool hasMipMaps, TextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int block = GetTextureFormatBlockSize(format);
    // Rounds up to whole blocks: size 5 with block 4 gives (5 + 3) / 4 * 4 = 8.
    int aligned = (size + block - 1) / block * block;
    if (IsCompressedTextureFormat(format) && caps.npot < 2 && caps.textureUploadFlag)
        aligned = NextPowerOfTwo(aligned);
    // Mip chains need full support (npot 2), single levels any support at all. With npot 1, a side
    // of 100 stays 100 without mips and becomes 128 with them.
    const bool allowed = hasMipMaps ? caps.npot == 2 : caps.npot > 0;
    return allowed ? aligned : NextPowerOfTwo(aligned);
}

// Applies the same capability rules as AlignTextureSize, but to the current format and mip chain,
// and answers yes or no.
bool Texture2D::CanUseNonPowerOfTwoSize() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npot == 0)
        return false;
    if (caps.npot == 1 && caps.textureUploadFlag && IsCompressedTextureFormat(GetTextureFormat()))
        return false;
    return HasMipLevels() ? caps.npot == 2 : caps.npot > 0;
}

TextureFormat Texture2D::GetTextureFormat() const
{
    if (m_TexData != nullptr)
        return m_TexData->GetFormat();
    // Without pixels the stored format answers. The uninitialised -1 is turned into ARGB32, so
    // callers do not receive the marker.
    return m_TextureFormat == -1 ? kTexFormatARGB32 : m_TextureFormat;
}

uint32_t Texture2D::GetNativeSizeTextureID() const
{
    // The second ID is filled only when the main texture was resized, so otherwise the main one
    // already has the native size.
    return m_UnscaledTextureUploaded ? m_UnscaledTexID : m_TexID;
}

bool Texture2D::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount,
                            intptr_t nativeTexture)
{
    // The unsigned casts turn negative sides into huge ones, so one comparison rejects both cases.
    // Zero passes.
    if (unsigned(width) > unsigned(kMaxSide) || unsigned(height) > unsigned(kMaxSide))
    {
        ReportError("Texture has out of range width / height");
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ReportError("TextureFormat is invalid!");
        return false;
    }
    const bool mipMaps = (flags & kTextureCreateMipMap) != 0;
    const int fullChain = ComputeMipLevelCount(width, height, 1);
    const std::int64_t imageSize = ComputeImageSize64(width, height, format, mipMaps ? fullChain : 1);
    if (mipCount == -1)
        mipCount = mipMaps ? ComputeMipLevelCount(AlignTextureSize(width, true, format),
                                                  AlignTextureSize(height, true, format), 1)
                           : 1;
    // The total is computed in 64 bits and must fit an int. No member has changed up to here, so a
    // refused call leaves the old texture intact.
    if (imageCount < 0 || imageSize * imageCount + GetTextureDataSlack(format) > std::int64_t(INT_MAX))
        return false;

    if (nativeTexture != 0)
    {
        GetGfxDevice().RegisterNativeTexture(GfxTextureID(m_TexID), nativeTexture);
        flags |= kTextureInitNativeTexture;
    }
    if (flags & kTextureInitKeepDeviceTextures)
    {
        // Only the pixels go. The uploaded flags stay set, so the next upload can write into the
        // existing device storage.
        if (m_TexData != nullptr)
            m_TexData->Release(kMemTexture);
        m_TexData = nullptr;
    }
    else
        ReleaseData();
    // A queued upload was for the pixels just released. Left in the queue, it
    // would upload the new block's filler over whatever the owner puts on the
    // device before the queue's turn (a dynamic font's glyphs).
    DropUploadQueueEntries();

    m_InitFlags = flags;
    m_TextureDimension = kTexDimension2D;
    m_DataWidth = width;
    m_DataHeight = height;
    m_TextureFormat = format;
    // The device size can exceed the data size: 100x60 with mips on an npot 1 device becomes
    // 128x64.
    m_GLWidth = AlignTextureSize(width, mipMaps, format);
    m_GLHeight = AlignTextureSize(height, mipMaps, format);
    m_MipCount = 1;
    // A requested count outside the device size's chain, such as 0, falls back to a single level.
    if (mipCount > 0 && mipCount <= ComputeMipLevelCount(m_GLWidth, m_GLHeight, 1))
        m_MipCount = mipCount;
    if (!(flags & kTextureInitNativeTexture))
    {
        const MemoryLabel bufferLabel = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
        // The block never claims more levels than its images hold.
        const int storedLevels = std::min(m_MipCount, mipMaps ? fullChain : 1);
        m_TexData = SharedTextureData::Create(width, height, format, int(imageSize), imageCount, storedLevels,
                                              !(flags & kTextureInitDontFill), bufferLabel);
    }
    SetTexelSizeFromGLSize();
    UpdatePowerOfTwo();
    return true;
}

void Texture2D::SetTexelSizeFromGLSize()
{
    m_TexelSizeX = 1.0f / float(m_GLWidth);
    m_TexelSizeY = 1.0f / float(m_GLHeight);
}

void Texture2D::UpdatePowerOfTwo()
{
    // Judged by the data size, so a 100 wide texture counts as non-power-of-two even when the
    // device gets 128. Callers set the sizes and the level count first.
    m_IsPowerOfTwo = IsPowerOfTwo(m_DataWidth) && IsPowerOfTwo(m_DataHeight);
    // Restricted devices sample non-power-of-two textures without mips only clamped.
    if (!m_IsPowerOfTwo && GetGraphicsCaps().npot == 1 && !HasMipLevels())
        m_TextureSettings.m_WrapMode = 1;
}

void Texture2D::UnshareTextureData()
{
    // A count of 1 means no one else sees the block, and it can be written in place.
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    SharedTextureData* copy = m_TexData->Clone();
    if (copy == nullptr)
        return;
    // The clone is made before this reference is dropped, while the shared block is certain to be
    // alive.
    m_TexData->Release(kMemTexture);
    m_TexData = copy;
}

bool Texture2D::GetWriteImageView(ImageView& view, int image, int mipLevel)
{
    UnshareTextureData();
    if (m_TexData == nullptr || m_TexData->GetDataSize() == 0 || IsCompressedTextureFormat(m_TexData->GetFormat()) ||
        image < 0 || image >= m_TexData->GetImageCount() || mipLevel < 0 || mipLevel >= m_TexData->GetMipCount())
        return false;
    // Sides halve per level but stop at 1: level 2 of 100x3 is 25x1.
    const int width = std::max(1, m_DataWidth >> mipLevel);
    const int height = std::max(1, m_DataHeight >> mipLevel);
    const TextureFormat format = m_TexData->GetFormat();
    view = ImageView(width, height, GetRowBytesFromWidthAndFormat(width, format), format,
                     m_TexData->GetLevelData(image, mipLevel));
    return true;
}

ImageView Texture2D::GetLevelZeroView()
{
    ImageView view;
    // On failure the view stays as default-constructed, and that is what the caller gets.
    GetWriteImageView(view, 0, 0);
    return view;
}

void Texture2D::MakeNoLongerReadable()
{
    // Only sets flags. The pixels stay until the next UploadTexture, which drops them once they
    // are on the device.
    m_IsReadable = false;
    m_IsUnreloadable = true;
}

void Texture2D::ReleaseData()
{
    if (m_TexData != nullptr)
        m_TexData->Release(kMemTexture);
    m_TexData = nullptr;
    // Deleting the device textures clears the uploaded flags too, so the next upload creates
    // storage anew.
    DeleteGfxTextures();
}

void Texture2D::DeleteGfxTextures()
{
    if (m_TextureUploaded)
    {
        GetGfxDevice().DeleteTexture(GfxTextureID(m_TexID));
        m_TextureUploaded = false;
    }
    if (m_UnscaledTextureUploaded)
    {
        GetGfxDevice().DeleteTexture(GfxTextureID(m_UnscaledTexID));
        m_UnscaledTextureUploaded = false;
    }
}

void Texture2D::ApplySettings()
{
    Texture::ApplySettings();
    if (m_UnscaledTextureUploaded)
    {
        // The stored colour space counts only while the active one is 1; otherwise 0 is passed, as
        // in UploadTexture.
        const int colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), HasMipLevels(), colorSpace);
    }
}

void Texture2D::UnloadFromGfxDevice()
{
    // Texels that exist only on the device could not be brought back, so those textures stay.
    // ForceUnloadFromGfxDevice ignores this.
    if (!m_IsUnreloadable)
        DeleteGfxTextures();
}

void Texture2D::ForceUnloadFromGfxDevice()
{
    DeleteGfxTextures();
}

void Texture2D::ReloadToGfxDevice()
{
    if (m_IsUnreloadable)
        return;
    if (m_TexData != nullptr || m_IsReadable)
    {
        // A readable texture that has no pixels also comes here, and UploadTexture reports it.
        UploadTexture(true);
        return;
    }
    // A non-readable texture dropped its pixels after its upload: it is read
    // from its file again, which uploads it, and keeps the sampler settings
    // changed at run time. One made in code has no file to come back from.
    PersistentManager* files = GetPersistentManager();
    if (files == nullptr || !IsPersistent())
        return;
    // Reading the file overwrites the settings, and the upload applies the file's values. Hence
    // they are saved here, put back and applied once more.
    const GLTextureSettings settings = m_TextureSettings;
    if (!files->ReloadFromDisk(*this))
        return;
    m_TextureSettings = settings;
    ApplySettings();
}

void Texture2D::AwakeAfterLoad(int mode)
{
    Texture::AwakeAfterLoad(mode);
    if ((mode & kAwakeSkipUpload) || m_TexData == nullptr || ((mode & kAwakeKeepUploaded) && m_TextureUploaded))
        return;
    UploadTexture(false);
}

void Texture2D::AwakeOnLoadingThread()
{
    {
        // The inner scope releases the lock before the sleep, so the main thread can integrate
        // meanwhile.
        UploadQueue& queue = GetUploadQueue();
        MutexLock lock(queue.mutex);
        queue.textures.push_back(this);
    }
    // The loading thread yields after each texture; the main thread, reading
    // one it needs at once, goes on.
    if (!IsMainThread())
        Thread::Sleep(kLoadingThreadYieldSeconds);
}

void Texture2D::DropUploadQueueEntries()
{
    UploadQueue& queue = GetUploadQueue();
    MutexLock lock(queue.mutex);
    // Entries are nulled, not erased. This catches duplicates, and GetUploadQueueLength goes on
    // counting the entries.
    std::replace(queue.textures.begin(), queue.textures.end(), this, static_cast<Texture2D*>(nullptr));
}

size_t Texture2D::GetUploadQueueLength()
{
    UploadQueue& queue = GetUploadQueue();
    MutexLock lock(queue.mutex);
    return queue.textures.size();
}

void Texture2D::IntegrateLoadedTextures()
{
    UploadQueue& queue = GetUploadQueue();
    queue.mutex.Lock();
    std::vector<Texture2D*> textures;
    // Swapping under the lock takes the whole batch and leaves an empty queue for new entries.
    textures.swap(queue.textures);
    std::int64_t bytes = 0;
    for (Texture2D* texture : textures)
        if (texture != nullptr && texture->m_TexData != nullptr)
            bytes += std::int64_t(texture->m_TexData->GetImageSize());
    // Large batches keep the lock, so that the loading thread queues no more
    // until they are on the device.
    bool locked = true;
    // Two 256x256 single-level images of 4 bytes a pixel make 524288 bytes, exactly the limit, and
    // the lock is released; a third would keep it held.
    if (bytes <= kUploadQueueHoldBytes)
    {
        queue.mutex.Unlock();
        locked = false;
    }
    // The pixels are checked again because a texture can be queued twice, and the first upload
    // drops the pixels of a non-readable one.
    for (Texture2D* texture : textures)
        if (texture != nullptr && texture->m_TexData != nullptr)
            texture->UploadTexture(false);
    if (locked)
        queue.mutex.Unlock();
}
