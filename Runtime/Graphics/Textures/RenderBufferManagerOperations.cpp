/*
 * Lends out temporary render textures and reuses the returned ones. GetTempBuffer settles format
 * and size, searches the free list for an exact match and otherwise creates a texture; either way
 * the instance ID enters the taken set. ReleaseTempBuffer moves the texture from that set to the
 * free list, stamped with the current frame. GarbageCollect advances the frame and destroys
 * entries that have lain free for too long.
 */
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/Graphics/Textures/TextureSize.h"

namespace
{
constexpr int kPooledHideFlags = 61;

// A size below 1 taken from the viewport: -n divides it by n.
int ViewportRelativeSize(int size, int viewportSize)
{
    // Size 0 gives the whole viewport; -2 with a viewport of 1281 gives 640, as the division
    // truncates.
    return size < 0 ? viewportSize / -size : viewportSize;
}

// Compares the properties that can't be changed once surfaces exist. The colour format must
// already be resolved from the default markers, because pooled textures are given the resolved
// one.
bool Matches(const RenderTexture& texture, int width, int height, int depthFormat, int colorFormat, int options,
             bool sRGB, int antiAliasing)
{
    const int dimension = (options & RenderBufferManager::kCube) ? kTexDimensionCube : kTexDimension2D;
    return texture.GetDepthFormat() == depthFormat && texture.GetColorFormat() == colorFormat &&
           texture.GetDimension() == dimension && texture.GetSRGB() == sRGB &&
           texture.GetAntiAliasing() == antiAliasing &&
           texture.GetDepthSurfaceFlag() == ((options & RenderBufferManager::kDepthSurfaceFlag) != 0) &&
           texture.GetWidth() == width && texture.GetHeight() == height;
}
} // namespace

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat, int options,
                                                  int readWrite, int antiAliasing, int viewportWidth,
                                                  int viewportHeight)
{
    GfxDevice& device = GetGfxDevice();
    // Resolved before the search, so a request for the default and one naming the same format
    // share pooled textures.
    if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = device.GetDefaultHDRRenderTextureFormat();
    else if (colorFormat == kRTFormatDefault)
        colorFormat = device.GetDefaultRenderTextureFormat();
    // The same rule as in RenderTexture::SetSRGB. If the two differed, a texture's stored flag
    // would not equal the requested one and it would not be found again.
    const bool sRGB = GetActiveColorSpace() == 1 && readWrite != kReadWriteLinear &&
                      colorFormat != device.GetDefaultHDRRenderTextureFormat();
    const bool cube = (options & kCube) != 0;
    if (width < 1 || height < 1)
    {
        // Sizes relative to the current camera's viewport; without one there is no size.
        if (cube || viewportWidth < 1 || viewportHeight < 1)
            return nullptr;
        width = ViewportRelativeSize(width, viewportWidth);
        height = ViewportRelativeSize(height, viewportHeight);
    }
    if (antiAliasing < 1 || antiAliasing > 8 || !IsPowerOfTwo(antiAliasing))
        return nullptr;
    if (cube && (width != height || !IsPowerOfTwo(width)))
        return nullptr;

    for (auto entry = m_FreeTextures.begin(); entry != m_FreeTextures.end(); ++entry)
    {
        // An entry whose texture is null is passed over here and dropped by GarbageCollect when
        // its age runs out.
        RenderTexture* texture = entry->texture;
        if (texture == nullptr ||
            !Matches(*texture, width, height, depthFormat, colorFormat, options, sRGB, antiAliasing))
            continue;
        m_TakenTextures.insert(texture->GetInstanceID());
        // This invalidates the loop's iterator, so the function has to return from this branch
        // without going round again.
        m_FreeTextures.erase(entry);
        GLTextureSettings& settings = texture->GetWritableSettings();
        // The last borrower may have changed the sampling settings; they are reset and sent to the
        // device again.
        settings.Reset();
        settings.m_WrapMode = 1;
        settings.m_Aniso = 0;
        texture->ApplySettings();
        // Without this flag a reused texture still shows the last borrower's pixels, as nothing
        // here clears them.
        if (options & kContentsNotNeeded)
            DiscardContentsIfCreated(texture, true, true);
        return texture;
    }

    ++m_CreatedCount;
    RenderTexture* texture = NewTextureFromCode<RenderTexture>(0, kMemTexture);
    texture->SetHideFlags(kPooledHideFlags);
    texture->SetName(Format("TempBuffer %d %ix%i", m_CreatedCount, width, height).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    // Set before SetSRGB, which checks the colour format, and like the other properties before
    // Create, after which the setters refuse changes.
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(cube ? kTexDimensionCube : kTexDimension2D);
    texture->SetSRGB(sRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetDepthSurfaceFlag((options & kDepthSurfaceFlag) != 0);
    texture->AwakeAfterLoad(0);
    // With the flag, the surfaces are made on first use, for instance by SetActiveRenderTarget or
    // GrabPixels.
    if (!(options & kContentsNotNeeded))
        texture->Create();
    m_TakenTextures.insert(texture->GetInstanceID());
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    // The erase is also the check: a texture from elsewhere, or one released twice, is not in the
    // set and so can't enter the free list.
    if (m_TakenTextures.erase(texture->GetInstanceID()) == 0)
    {
        ReportMessage("Attempting to release RenderTexture that were not gotten as a temp buffer", 0, __FILE__,
                      __LINE__, kLogModeError, texture->GetInstanceID());
        return;
    }
    m_FreeTextures.push_back({PPtr<RenderTexture>(texture), m_CurrentFrame});
}

void RenderBufferManager::GarbageCollect(int framesToKeep)
{
    ++m_CurrentFrame;
    for (auto entry = m_FreeTextures.begin(); entry != m_FreeTextures.end();)
    {
        // Released in frame 10 with framesToKeep 2, a texture survives the calls that reach frames
        // 11 and 12 and is destroyed at 13. A negative age counts as expired too.
        const int age = m_CurrentFrame - entry->releasedFrame;
        if (age <= framesToKeep && age >= 0)
        {
            ++entry;
            continue;
        }
        DestroyObjectByInstanceID(entry->texture.GetInstanceID());
        entry = m_FreeTextures.erase(entry);
    }
}

void RenderBufferManager::Cleanup()
{
    // Lent textures are destroyed as well, so holders must drop their pointers instead of
    // releasing them, as ForgetGrabTextures does.
    for (InstanceID taken : m_TakenTextures)
        DestroyObjectByInstanceID(taken);
    m_TakenTextures.clear();
    for (const FreeEntry& entry : m_FreeTextures)
        DestroyObjectByInstanceID(entry.texture.GetInstanceID());
    m_FreeTextures.clear();
}
