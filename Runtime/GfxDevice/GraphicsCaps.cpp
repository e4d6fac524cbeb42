/*
 * Keeps the process's one capability record, derives further flags from it and words the error for
 * a driver that is too old. ComputeDerivedCaps reads fields of the record, so it has to run after
 * they are filled in. GetGPUSupportError picks a version rule by renderer and, for OpenGL ES, by
 * context level as well; an empty string means there is no objection.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <algorithm>

namespace
{
// Formats up to this one are plain pixel layouts every device samples.
constexpr int kFirstOptionalTextureFormat = 22;
constexpr int kDerivedFeatureMinimumMemoryMB = 450;

// The values index kGPUSupportMessages, so both must keep the same order.
enum GPUSupportMessage
{
    kMessageES31Required,
    kMessageES20Required,
    kMessageNoES3,
    kMessageES30Required,
    kMessageGL32Required,
    kGPUSupportMessageCount
};

// Each takes the renderer string, then (except kMessageNoES3) the driver's
// major and minor version.
constexpr const char* kGPUSupportMessages[] = {
    "OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
    "OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
    "Your GPU (%s) or driver doesn't support OpenGL ES 3",
    "OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
    "OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i",
};
// Catches a missing or extra text, but not two that are swapped.
static_assert(std::size(kGPUSupportMessages) == kGPUSupportMessageCount);

struct SupportRule
{
    // The driver score (10 * major + minor) must be above this.
    int minimumScoreExclusive;
    GPUSupportMessage message;
};

std::string Describe(const GraphicsCaps& caps, GPUSupportMessage message)
{
    // The text is copied into the returned string before the formatted temporary is destroyed.
    return Format(kGPUSupportMessages[message], caps.rendererString.c_str(), caps.gles.glMajorVersion,
                  caps.gles.glMinorVersion)
        .c_str();
}

std::string Check(const GraphicsCaps& caps, SupportRule rule)
{
    // Version 3.1 scores 31. The bound is exclusive, so a rule of 19 lets 2.0 (20) through.
    const int score = 10 * caps.gles.glMajorVersion + caps.gles.glMinorVersion;
    return score > rule.minimumScoreExclusive ? std::string() : Describe(caps, rule.message);
}

std::string CheckOpenGLES(const GraphicsCaps& caps)
{
    switch (caps.gles.glLevel)
    {
    case 1: return Check(caps, {19, kMessageES20Required});
    case 2:
        // A version of 0.0 gets the message without version numbers, which would tell the user
        // nothing.
        if (caps.gles.glMajorVersion == 0 && caps.gles.glMinorVersion == 0)
            return Format(kGPUSupportMessages[kMessageNoES3], caps.rendererString.c_str()).c_str();
        return Check(caps, {29, kMessageES30Required});
    case 3:
    // 3.1 passes with 31 and 3.0 fails with 30; both levels share the rule.
    case 4: return Check(caps, {30, kMessageES31Required});
    default: return {};
    }
}
} // namespace

GraphicsCaps::GraphicsCaps()
{
    // Fills entries 0 to 21, so format 22 is the first left to detection.
    std::fill_n(supportsTextureFormat, kFirstOptionalTextureFormat, true);
    supportsRenderTextureFormat[kRTFormatDefault] = true;
    supportsRenderTextureFormat[kRTFormatDefaultHDR] = true;
    // Treats the two rows as one run of entries; -1 sets every bit of a mask.
    std::fill_n(&msaaSampleMasks[0][0], 2 * kRenderTextureFormatCount, -1);
    std::fill_n(msaaDepthSampleMasks, kDepthFormatCount, -1);
}

GraphicsCaps& GetGraphicsCaps()
{
    // Made on the first call and shared by all callers, who can change it through the reference.
    static GraphicsCaps caps;
    return caps;
}

void ComputeDerivedCaps(GraphicsCaps& caps, int physicalMemoryMB)
{
    // A memory size of 0 counts as enough rather than too little; otherwise 449 fails and 450
    // passes.
    const bool enoughMemory = physicalMemoryMB == 0 || physicalMemoryMB >= kDerivedFeatureMinimumMemoryMB;
    caps.derivedFeatureFlag = caps.shaderCaps >= 30 && caps.hasRenderToTexture && caps.supportsRenderTextureFormat[1] &&
                              caps.hasRenderTargetStencil && caps.hasPackedDepthStencil && enoughMemory;
    caps.derivedReservedFlag = false;
}

std::string GetGPUSupportError(const GraphicsCaps& caps, int rendererType)
{
    switch (rendererType)
    {
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x: return CheckOpenGLES(caps);
    case kGfxRendererOpenGLCore: return Check(caps, {30, kMessageGL32Required});
    // Renderers without an OpenGL version to test always pass.
    default: return {};
    }
}
