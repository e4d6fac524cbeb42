/*
 * Fills the capability record with fixed answers for the Metal back end, taking just the renderer
 * name from the device and the video memory from the caller's figure for physical memory. No limit
 * or feature is queried from the GPU. Format table entries not assigned here keep the values the
 * record came with, so the caller's initial contents matter.
 */
#include "Runtime/GfxDevice/Metal/GraphicsCapsMetal.h"

#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace
{
constexpr int kFixedTextureLimit = 4096;
constexpr int kFixedUnits = 16;
} // namespace

void FillCapsMetal(GraphicsCaps& caps, const GpuKitDevice& device, int physicalMemoryMB)
{
    PrintConsole("Initializing Metal device caps\n");
    caps.rendererID = 0;
    caps.shaderCaps = 30;
    caps.extraVertexChannelMask = 0;
    // 3000 MB rounds up to 4096 and gives 1024. An unknown size of 0 is raised to 1, and the
    // integer division then gives 0.
    caps.videoMemoryMB = float(std::bit_ceil(uint64_t(std::max(physicalMemoryMB, 1))) / 4);
    caps.maxAnisoLevel = 16;
    caps.maxTexImageUnits = caps.maxTexUnits = caps.maxTexCoords = kFixedUnits;
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = kFixedTextureLimit;
    caps.maxMRTs = 4;
    caps.hasAnisoFilter = caps.hasMipLevelBias = caps.hasMipMaxLevel = caps.hasMultiSample = true;
    caps.hasBlendColorFactors = caps.hasSeparateAlphaBlend = caps.hasBlendSubtract = caps.hasBlendMinMax = true;
    caps.hasTimerQuery = false;
    caps.hasRenderTextureMipMaps = true;
    caps.has3DTexture = true;
    caps.npot = caps.npotRT = 2;
    caps.hasSRGBReadWrite = true;
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    caps.hasStencil = caps.hasRenderTargetStencil = caps.hasStencilInDepthTexture = caps.hasPackedDepthStencil = true;
    caps.hasNativeDepthTexture = caps.hasShadowSampler = true;
    caps.hasShadows = caps.hasScreenSpaceShadows = true;
    caps.hasTransformFeedback = false;
    caps.hasHalfFloatVertex = true;
    caps.immediateUsesDynamicVBO = caps.immediateUsesGenericAttributes = true;
    caps.isGLES20 = false;
    caps.clearUsesViewport = false;
    caps.desktopOnlyFlagA = caps.desktopOnlyFlagB = false;
    caps.renderLoopFlags[0] = caps.renderLoopFlags[1] = true;
    // The trailing space is part of the keyword, so a comparison or search has to include it.
    caps.shaderPlatformKeywords[0] = "metal ";
    caps.shaderPlatformKeywordCount = 1;

    caps.rendererString = device.GetName();
    caps.vendorString = "Apple";
    caps.driverLibraryString = "Metal";
    // Both version strings repeat the library name; no version number is read from the device.
    caps.driverVersionString = caps.driverLibraryString;
    caps.fixedVersionString = caps.driverLibraryString;

    // 16-bit single-channel textures are not offered, though they would
    // upload; DXT (10 to 12) has no Metal pixel format at all.
    caps.supportsTextureFormat[kTexFormatR16] = false;
    // The end of std::fill is exclusive, hence the + 1 that includes DXT5.
    std::fill(caps.supportsTextureFormat + kTexFormatDXT1, caps.supportsTextureFormat + kTexFormatDXT5 + 1, false);
    // With exclusive ends, these three ranges switch on formats 14 to 20, 30 to 33 and 41 to 47.
    std::fill(caps.supportsTextureFormat + 14, caps.supportsTextureFormat + 21, true);
    std::fill(caps.supportsTextureFormat + 30, caps.supportsTextureFormat + 34, true);
    std::fill(caps.supportsTextureFormat + 41, caps.supportsTextureFormat + 48, true);
    // Render-texture formats 0 to 6, 8 and 11 to 19 are switched on; 7, 9 and 10 are left as they
    // were.
    std::fill(caps.supportsRenderTextureFormat, caps.supportsRenderTextureFormat + 7, true);
    caps.supportsRenderTextureFormat[8] = true;
    std::fill(caps.supportsRenderTextureFormat + 11, caps.supportsRenderTextureFormat + 20, true);
}
