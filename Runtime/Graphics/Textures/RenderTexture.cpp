/*
 * Keeps the description of a texture that can be rendered into and manages its device surfaces.
 * Setters and loading fill in the description, AwakeAfterLoad corrects it and enters the texture
 * in a global list, and Create checks it against the device and makes the colour, depth and, where
 * needed, resolved surfaces. Until these are released the setters here refuse changes, as the
 * description would no longer match the surfaces. The constructor reserves two texture IDs: the
 * main one for the image shaders read, the second for a depth buffer that can be sampled beside
 * it. ReleaseAll uses the list to drop surfaces while the objects live on.
 */
#include "Runtime/Graphics/Textures/RenderTexture.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/TextureSize.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int kDepthBytesPerPixel[kDepthFormatCount] = {0, 2, 4};
constexpr int kMinReducedSize = 4;

// Render-texture formats with a special role.
constexpr RenderTextureFormat kRTFormatDepth = 1;
constexpr RenderTextureFormat kRTFormatShadowMap = 3;

// Colour-surface creation flags.
enum : uint32_t
{
    kSurfaceMipMaps = 2,
    kSurfaceSRGB = 4,
    kSurfaceShadowMap = 8,
    kSurfaceDepthOption = 32,
    kSurfacePlaceholder = 64,
    kSurfaceGenerateMips = 128,
    kSurfaceResolved = 512,
};

// A count and not a flag, so that several requests can overlap and the textures stay enabled until
// the last is withdrawn.
int gRenderTexturesRequested = 0;
bool gBuildAllowsRenderTextures = true;

std::vector<RenderTexture*>& RenderTextureList()
{
    // Built on first use, so it is ready even for a texture linked during static initialisation.
    static std::vector<RenderTexture*> list;
    return list;
}

bool IsDepthFormat(RenderTextureFormat format)
{
    return IsDepthRenderTextureFormat(format);
}

// Halves the sample count until both masks allow it; 2 and 3 fall to 1.
int SettleSampleCount(int samples, int colorMask, int depthMask)
{
    // Bit n of a mask stands for n samples. Asked for 8 when both masks have bit 4 but not both
    // have bit 8, the loop halves once and stops at 4. If 8, 4 and 2 are all ruled out, the result
    // is 1, which needs no bit.
    while (samples >= 2 && (!(colorMask & (1 << samples)) || !(depthMask & (1 << samples))))
        samples = samples <= 3 ? 1 : samples / 2;
    return samples;
}

// Create needs this because SetColorFormat resolves only kRTFormatDefault, and loaded descriptions
// do not pass through the setter.
RenderTextureFormat DeviceFormat(RenderTextureFormat format)
{
    if (format == kRTFormatDefaultHDR)
        return GetGfxDevice().GetDefaultHDRRenderTextureFormat();
    if (format == kRTFormatDefault)
        return GetGfxDevice().GetDefaultRenderTextureFormat();
    return format;
}
} // namespace

int GetRenderTextureBytesPerPixel(RenderTextureFormat format)
{
    constexpr int kBytes[kRenderTextureFormatCount] = {4,  4, 8, 4, 2, 2, 2,  4, 4, 8, 8,
                                                       16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
    // Formats outside the table count as 0 bytes, so GetMemorySize can be called on a loaded
    // description before Create has checked it.
    return format >= 0 && format < kRenderTextureFormatCount ? kBytes[format] : 0;
}

RenderTexture::RenderTexture(MemoryLabel label) : Texture(label)
{
    m_TextureSettings.m_WrapMode = 1;
    // The IDs are only reserved here; Create attaches surfaces to them and registers them.
    m_TexID = uint32_t(GetGfxDevice().CreateTextureID());
    m_SecondaryTexID = uint32_t(GetGfxDevice().CreateTextureID());
}

RenderTexture::~RenderTexture()
{
    // Only the second ID is left to free, since CleanupBeforeDelete has already freed m_TexID and
    // set it to 0.
    GetGfxDevice().FreeTextureID(GfxTextureID(m_SecondaryTexID));
}

void RenderTexture::ReportError(const char* message) const
{
    ReportMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
}

bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    // True means that surfaces exist and an error was reported; the calling setter then returns
    // with its old value in place.
    if (!IsCreated())
        return false;
    ReportError(message);
    return true;
}

bool RenderTexture::IsEnabled()
{
    // Device support is required; beyond that, either the build's permission or one open request
    // is enough.
    return GetGraphicsCaps().hasRenderToTexture && (gBuildAllowsRenderTextures || gRenderTexturesRequested > 0);
}

void RenderTexture::SetRenderTexturesRequested(bool requested)
{
    // Calls have to pair up: a false without an earlier true takes the count to -1, and the next
    // request only brings it back to 0, which does not enable anything.
    gRenderTexturesRequested += requested ? 1 : -1;
}

void RenderTexture::SetBuildAllowsRenderTextures(bool allowed)
{
    gBuildAllowsRenderTextures = allowed;
}

void RenderTexture::Link()
{
    // Keeps the texture in the list just once when AwakeAfterLoad runs again.
    Unlink();
    RenderTextureList().push_back(this);
    m_Linked = true;
}

void RenderTexture::Unlink()
{
    if (!m_Linked)
        return;
    auto& list = RenderTextureList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_Linked = false;
}

void RenderTexture::ReleaseAll()
{
    // The back buffer is bound first, so that Release does not find a texture still active and
    // report it. Release leaves the list unchanged, so the loop can call it while walking.
    SetActiveRenderTarget(nullptr, 0, -1, 0);
    for (RenderTexture* texture : RenderTextureList())
        texture->Release();
}

void RenderTexture::CleanupBeforeDelete()
{
    // Surfaces go before the texture IDs they were created with.
    Release();
    Unlink();
    UnregisterTextureID(m_SecondaryTexID);
    GetGfxDevice().FreeTextureID(GfxTextureID(m_TexID));
    Texture::CleanupBeforeDelete();
    m_TexID = 0;
}

void RenderTexture::AwakeAfterLoad(int mode)
{
    Texture::AwakeAfterLoad(mode);
    // Loaded values do not pass through the setters, so they are brought into range here. A sample
    // count of 3 survives the clamp and is left for Create to settle.
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    if (IsDepthFormat(m_ColorFormat))
        m_MipMap = false;
    // Create refuses a cube whose sides differ, so the width decides.
    if (m_Dimension == kTexDimensionCube)
        m_Height = m_Width;
    if ((!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)) && m_TextureSettings.m_WrapMode == 0)
        m_TextureSettings.m_WrapMode = 1;
    if (IsDepthFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = 1;
    Link();
    // Comes after the corrections above, because it works from the final size and mipmap setting.
    UpdateTexelSize(m_MipMap);
}

size_t RenderTexture::GetMemorySize() const
{
    // A native depth target keeps its image in the depth surface, so its colour part counts as 0
    // bytes.
    const bool depthTarget = (m_ColorFormat == kRTFormatDepth && GetGraphicsCaps().hasNativeDepthTexture) ||
                             (m_ColorFormat == kRTFormatShadowMap && GetGraphicsCaps().hasNativeShadowMap);
    const int64_t pixels = int64_t(m_Width) * m_Height;
    int64_t color = depthTarget ? 0 : pixels * GetRenderTextureBytesPerPixel(m_ColorFormat);
    if (m_Dimension == kTexDimensionCube)
        color *= 6;
    else if (m_Dimension == kTexDimension3D)
        color *= m_VolumeDepth;
    // A full mip chain adds about a third: 1024 x 1024 at 4 bytes is 4194304 bytes, plus 1398101
    // for the smaller levels.
    if (GetGraphicsCaps().hasRenderTextureMipMaps && m_MipMap)
        color += color / 3;
    const int depthBytes =
        m_DepthFormat >= 0 && m_DepthFormat < kDepthFormatCount ? kDepthBytesPerPixel[m_DepthFormat] : 0;
    // For 256 x 256 with 4 bytes of colour, 4 of depth and 4 samples: 4 * (262144 + 262144) =
    // 2097152 bytes. The 64-bit arithmetic keeps large sizes from overflowing an int.
    return size_t(int64_t(m_AntiAliasing) * (color + pixels * depthBytes));
}

void RenderTexture::UpdateTexelSize(bool mipmapped)
{
    m_MipCount = 1;
    // With a zero side the old texel sizes stay, which avoids a division by zero; the mip count
    // has already gone back to 1.
    if (m_Width == 0 || m_Height == 0)
        return;
    m_TexelSizeX = 1.0f / float(m_Width);
    m_TexelSizeY = 1.0f / float(m_Height);
    if (mipmapped)
        m_MipCount = ComputeMipLevelCount(m_Width, m_Height, 1);
}

bool RenderTexture::MipMapsAllowed() const
{
    return GetGraphicsCaps().hasRenderTextureMipMaps;
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Width = width;
    UpdateTexelSize(m_MipMap);
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    UpdateTexelSize(m_MipMap);
}

void RenderTexture::SetDimension(int dimension)
{
    if (RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Dimension = dimension;
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        ReportError("Invalid antiAliasing value (must be 1, 2, 4 or 8)");
        return;
    }
    if (RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetDepthFormat(int format)
{
    // The cast turns negative values into large ones, so a single comparison rejects both ends of
    // the range.
    if (unsigned(format) > unsigned(kDepthFormat24Stencil))
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    if (RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(RenderTextureFormat format)
{
    // Resolved before it is stored, so that m_ColorFormat holds the device's format and not the
    // default marker.
    if (format == kRTFormatDefault)
        format = GetGfxDevice().GetDefaultRenderTextureFormat();
    if (unsigned(format) >= unsigned(kRenderTextureFormatCount))
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    if (RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_ColorFormat = format;
    if (IsDepthFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    // On a device without mipmapped render textures the request is dropped without a message.
    m_MipMap = mipMap && MipMapsAllowed();
    UpdateTexelSize(m_MipMap);
}

void RenderTexture::SetGenerateMips(bool generate)
{
    // The check reads the mipmap setting and depth format as they are now, so set those two first.
    // Manual generation is turned into automatic with a warning, not refused.
    if (m_MipMap && m_DepthFormat != 0 && !generate)
    {
        WarningString("Mipmapped RenderTextures with manual mip generation can't have depth buffer");
        generate = true;
    }
    if (RefuseWhenCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGB(bool sRGB)
{
    // Depends on the colour format, which has to be set first; a later SetColorFormat does not
    // revisit this flag.
    sRGB = sRGB && GetActiveColorSpace() == 1 && m_ColorFormat != GetGfxDevice().GetDefaultHDRRenderTextureFormat();
    if (RefuseWhenCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    m_SRGB = sRGB;
}

// Checks the description, settles size and sample count, decides which surface gets which texture
// ID, makes the surfaces and finally registers them. A texture that is already created returns
// true at once, so callers can use this to make sure the surfaces exist. The settling steps may
// change the size and depth format in the description itself.
bool RenderTexture::Create()
{
    if (!IsEnabled())
        return false;
    if (IsCreated())
        return true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    GfxDevice& device = GetGfxDevice();
    const bool cube = m_Dimension == kTexDimensionCube;
    const bool volume = m_Dimension == kTexDimension3D;
    if (m_Width < 1 || m_Height < 1)
    {
        ReportError("RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    if (cube && (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height) || m_Width != m_Height))
    {
        ReportError("RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    // Power-of-two sizes are halved until the device accepts them, for example 8192 x 2048 to 4096
    // x 1024; other sizes fail at once.
    while (!device.IsRenderTargetSizeSupported(m_Width, m_Height))
    {
        if (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height))
        {
            ReportError("RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        // Halving stops at 4, so a limit below that could never be met and the loop would not end.
        if (caps.maxRenderTextureSize < kMinReducedSize)
        {
            ReportError("RenderTexture.Create failed: maxRenderTextureSize is too small");
            return false;
        }
        // The members themselves change, so the smaller size remains after Create.
        m_Width = std::max(m_Width / 2, kMinReducedSize);
        m_Height = std::max(m_Height / 2, kMinReducedSize);
    }
    // Loaded descriptions may hold any numbers.
    if (unsigned(m_ColorFormat) >= unsigned(kRenderTextureFormatCount) ||
        unsigned(m_DepthFormat) >= unsigned(kDepthFormatCount) || !caps.supportsRenderTextureFormat[m_ColorFormat])
    {
        ReportError("RenderTexture.Create failed: format unsupported.");
        return false;
    }
    if (caps.npotRT == 0 && (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)))
    {
        ReportError("RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    if (cube && (!caps.hasRenderToCubemap || IsDepthFormat(m_ColorFormat)))
    {
        ReportError("RenderTexture.Create failed: cubemap not supported.");
        return false;
    }
    if (volume && (!caps.has3DTexture || !caps.hasRenderTo3DTexture))
    {
        ReportError("RenderTexture.Create failed: volume texture not supported.");
        return false;
    }
    // With native support the depth surface itself is the texture shaders read; otherwise these
    // formats are rendered into a colour surface like any other.
    const bool depthTarget = (m_ColorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) ||
                             (m_ColorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap);
    // The image of such a target lives in the depth surface, so there has to be one.
    if (depthTarget && m_DepthFormat == kDepthFormatNone)
    {
        WarningString("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing "
                      "to a 16 bit depth buffer.");
        m_DepthFormat = kDepthFormat16;
    }
    const RenderTextureFormat deviceFormat = DeviceFormat(m_ColorFormat);
    // The device supplies the format when a default was asked for, so the range is tested before
    // indexing. A mask of 0 leads to a single sample.
    const int colorMask = unsigned(deviceFormat) < unsigned(kRenderTextureFormatCount)
                              ? caps.msaaSampleMasks[m_SRGB ? 1 : 0][deviceFormat]
                              : 0;

    int samples = caps.hasMultiSample ? std::clamp(m_AntiAliasing, 1, 8) : 1;
    if (samples >= 2)
        samples = SettleSampleCount(samples, colorMask, caps.msaaDepthSampleMasks[m_DepthFormat]);
    // Cube and volume textures are not multisampled, whatever the masks allow.
    if (m_Dimension != kTexDimension2D)
        samples = 1;
    const bool multisampled = samples >= 2;
    // Where the device does not resolve by itself, a second surface with one sample holds the
    // readable image, and ResolveLeavingTargets copies into it when the texture stops being the
    // target.
    const bool separateResolve = multisampled && !caps.hasMultiSampleAutoResolve;
    // Judged from the settled size and sample count; m_MipMap keeps the request even when no mip
    // levels are made.
    const bool mipmapped =
        m_MipMap && MipMapsAllowed() && IsPowerOfTwo(m_Width) && IsPowerOfTwo(m_Height) && !multisampled;

    GfxTextureID colorID = 0;
    GfxTextureID depthID = 0;
    if (depthTarget)
    {
        depthID = multisampled ? 0 : GfxTextureID(m_TexID);
        // The depth surface takes the main ID here, so the second one stays unused.
        m_DepthIsTexture = false;
    }
    else
    {
        // The main ID goes to the surface that will be sampled: this one, or the resolved surface
        // made further down.
        colorID = separateResolve ? 0 : GfxTextureID(m_TexID);
        // The depth buffer of a colour texture holds stencil too, so it is
        // sampled only where depth-stencil buffers can be.
        m_DepthIsTexture = m_Dimension == kTexDimension2D && !multisampled && m_DepthFormat != kDepthFormatNone &&
                           caps.hasStencilInDepthTexture;
        depthID = m_DepthIsTexture ? GfxTextureID(m_SecondaryTexID) : 0;
    }
    // A depth target still gets a colour surface, marked as a placeholder, so the null test below
    // holds for each kind of texture.
    uint32_t colorFlags = (mipmapped ? kSurfaceMipMaps : 0u) | (m_GenerateMips ? kSurfaceGenerateMips : 0u) |
                          (m_SRGB ? kSurfaceSRGB : 0u) | (depthTarget ? kSurfacePlaceholder : 0u);
    m_ColorSurface = device.CreateRenderColorSurface(colorID, m_Width, m_Height, m_VolumeDepth, samples, m_Dimension,
                                                     deviceFormat, colorFlags);
    if (separateResolve)
        m_ResolvedSurface =
            device.CreateRenderColorSurface(depthTarget ? 0 : GfxTextureID(m_TexID), m_Width, m_Height, m_VolumeDepth,
                                            1, m_Dimension, deviceFormat, colorFlags | kSurfaceResolved);
    // Likewise, a texture without a depth buffer gets a placeholder depth surface.
    const uint32_t depthFlags = (m_ColorFormat == kRTFormatShadowMap ? kSurfaceShadowMap : 0u) |
                                (m_DepthSurfaceFlag ? kSurfaceDepthOption : 0u) |
                                (depthID == 0 && m_DepthFormat == kDepthFormatNone ? kSurfacePlaceholder : 0u);
    m_DepthSurface = device.CreateRenderDepthSurface(depthID, m_Width, m_Height, samples, m_Dimension,
                                                     DepthBufferFormat(m_DepthFormat), depthFlags);
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        ReportError("RenderTexture.Create failed");
        DestroySurfaces();
        return false;
    }
    // The amount is stored so that DestroySurfaces takes off exactly what was added, even if a
    // fresh calculation would give another result by then.
    m_RegisteredMemorySize = int(GetMemorySize());
    device.GetFrameStats().renderTextureBytes += m_RegisteredMemorySize;
    RegisterTextureID(m_TexID, this);
    if (m_DepthIsTexture)
        RegisterTextureID(m_SecondaryTexID, this);
    device.SetRenderSurfaceLabel(m_ColorSurface, GetName());
    device.SetRenderSurfaceLabel(m_DepthSurface, GetName());
    SetStoredColorSpaceNoApply(m_SRGB ? 1 : 0);
    // Passes what was really created, so the mip count is 1 when mip levels were asked for but
    // could not be made.
    UpdateTexelSize(mipmapped);
    // Last, since it needs the settled m_DepthIsTexture to know whether the second ID takes the
    // settings too.
    ApplySettings();
    return true;
}

void RenderTexture::Release()
{
    if (GetActiveRenderTexture() == this)
    {
        ReportError("Releasing render texture that is set to be RenderTexture.active!");
        // Keeps the next target change from trying to resolve this texture through the record of
        // bound textures.
        ClearActiveRenderTextures();
    }
    DestroySurfaces();
}

namespace
{
RenderSurfaceReleaseListener gSurfaceReleaseListener = nullptr;
}

void SetRenderSurfaceReleaseListener(RenderSurfaceReleaseListener listener)
{
    gSurfaceReleaseListener = listener;
}

void RenderTexture::DestroySurfaces()
{
    if (!IsCreated())
        return;
    // The listener is told while the surfaces still exist, so it can let go of them before the
    // pointers become invalid.
    if (gSurfaceReleaseListener != nullptr)
    {
        for (RenderSurfaceBase* surface : {m_ColorSurface, m_ResolvedSurface, m_DepthSurface})
            if (surface != nullptr)
                gSurfaceReleaseListener(surface);
    }
    GfxDevice& device = GetGfxDevice();
    device.GetFrameStats().renderTextureBytes -= m_RegisteredMemorySize;
    m_RegisteredMemorySize = 0;
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolvedSurface, &m_DepthSurface})
        if (*surface != nullptr)
            device.DestroyRenderSurface(*surface);
}

void RenderTexture::ApplySettings()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GfxRendererType renderer = GetGfxDevice().GetRendererType();
    const bool openGL =
        renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    // Without the matching extension, OpenGL ES treats a float texture with linear filtering as
    // incomplete, so the mode falls back to 0. The stored setting is overwritten and does not
    // return by itself.
    if (openGL && ((IsHalfFilterRenderTextureFormat(m_ColorFormat) && !caps.gles.hasHalfFloatLinearFilter) ||
                   (IsFloatFilterRenderTextureFormat(m_ColorFormat) && !caps.gles.hasFloatLinearFilter)))
        m_TextureSettings.m_FilterMode = 0;
    if (IsDepthFormat(m_ColorFormat) || m_DepthIsTexture)
        m_TextureSettings.m_Aniso = 0;
    // The texture's own colour space counts only while the active one is 1; otherwise 0 is
    // applied.
    const int colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipLevels(), colorSpace);
    // A sampled depth buffer is a texture of its own on the device, so it needs the same settings
    // under its own ID.
    if (m_DepthIsTexture)
        m_TextureSettings.Apply(m_SecondaryTexID, GetDimension(), HasMipLevels(), colorSpace);
}
