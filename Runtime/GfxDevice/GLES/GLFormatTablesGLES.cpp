/*
 * Builds the tables that turn engine texture, render-texture and depth formats into GL formats for
 * one context, and answers lookups about GL internal formats. Build fills the tables from the
 * context's level and detected capabilities, and has to run before they are read. Texture and
 * RenderTextureFormatFor then only read the built tables. The free functions use a separate
 * constant table of internal formats and ask for the current level on each call, so they work
 * without a built table. The recurring distinction is between ES 2.0, which takes unsized formats
 * in plain uploads, and later levels, which take sized ones.
 */
#include "Runtime/GfxDevice/GLES/GLFormatTablesGLES.h"

#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"
#include "Runtime/GfxDevice/GLES/GLEnumTablesGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Each row names the source for red, green, blue and alpha in that order. Row 5 reads blue, green,
// red and a constant one, which exchanges red and blue and makes the texture opaque.
constexpr GLenum kSwizzleSources[kGLSwizzleCount][4] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},   {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},    {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},   {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA}, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},   {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE},
};

// Indexed by the engine's render-texture format; 0 marks a format without a GL equivalent here.
// RGBA16F is at index 2 and R8 at index 16.
constexpr GLenum kRenderTextureFormats[kRenderTextureFormatCount] = {
    GL_RGBA8, 0,        GL_RGBA16F, 0,       GL_RGB565, GL_RGBA4,   GL_RGB5_A1, 0,       GL_RGB10_A2,  0, 0, GL_RGBA32F,
    GL_RG32F, GL_RG16F, GL_R32F,    GL_R16F, GL_R8,     GL_RGBA32I, GL_RG32I,   GL_R32I, GL_BGRA8_EXT, 0};

// One entry per block size, from smallest to largest. ASTC uses the same GL format for opaque and
// transparent data, so the RGB and RGBA engine formats share these six.
constexpr GLenum kAstcFormats[6] = {GL_COMPRESSED_RGBA_ASTC_4x4_KHR,   GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
                                    GL_COMPRESSED_RGBA_ASTC_6x6_KHR,   GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
                                    GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
} // namespace

// Entries are first reset and then overwritten format by format. Some are copied from or refer to
// the RGBA32 and RGB24 entries, so those have to be filled before their dependants.
void GLFormatTablesGLES::Build(int level, const GraphicsCaps& caps)
{
    const GraphicsCapsGLES& g = caps.gles;
    const bool es2 = level == kGLLevelES20;
    // Levels are ordered with the desktop ones at the top, which is why a single comparison is
    // enough.
    const bool desktop = level >= kGLLevelGL32;
    // Sized internal formats are what non-immutable uploads pass beyond ES 2.0.
    const bool sized = !es2 || g.hasTextureStorage;
    // Flag sets shared by the entries below: t for plain formats, c for compressed ones and e for
    // the ETC and EAC family. The immutable bit is part of all three only when the context has
    // texture storage.
    const uint32_t t = g.hasTextureStorage ? uint32_t(kGLFormatImmutable) : 0u;
    const uint32_t c = t | kGLFormatCompressed;
    const uint32_t e = t | kGLFormatCompressed | kGLFormatETC;
    const GLenum half = es2 ? GLenum(GL_HALF_FLOAT_OES) : GLenum(GL_HALF_FLOAT);
    const auto pick = [sized](GLenum sizedFormat, GLenum unsized) { return sized ? sizedFormat : unsized; };

    // Formats GL has no form of reach it as the invalid value, which it
    // rejects; format 0 is no format at all.
    const uint32_t invalid = kGLInvalidEnum;
    // Resetting the whole array means that a format not set below, or one left from an earlier
    // build, cannot pass for a supported one.
    for (GLTextureFormatGLES& entry : textures)
        entry = GLTextureFormatGLES{invalid, invalid, invalid, invalid, invalid, 0, 0};
    textures[0] = GLTextureFormatGLES();
    // Arguments follow the field order of the entry, because the aggregate assignment is
    // positional.
    const auto set = [this](int index, GLenum sizedFormat, GLenum linear, GLenum srgb, GLenum external, GLenum type,
                            uint32_t flags, uint32_t swizzle) {
        textures[index] = {sizedFormat, linear, srgb, external, type, flags, swizzle};
    };
    // For formats without an sRGB variant: the sRGB column repeats the linear one, so a request
    // for sRGB still gets a usable format. RGB565 on ES 2.0 without texture storage gets GL_RGB in
    // both columns, and GL_RGB565 otherwise.
    const auto plain = [&](int index, GLenum sizedFormat, GLenum unsized, GLenum external, GLenum type,
                           uint32_t swizzle) {
        const GLenum linear = pick(sizedFormat, unsized);
        set(index, sizedFormat, linear, linear, external, type, t, swizzle);
    };

    // With channel swizzling the alpha texture is stored as a single red channel, and swizzle 7
    // routes red into alpha with zero colour. Without it the alpha formats are used directly.
    const bool swizzle = g.textureSwizzleKind == 2;
    set(kTexFormatAlpha8, swizzle ? GL_R8 : GL_ALPHA8_EXT, swizzle ? GL_R8 : GL_ALPHA, swizzle ? GL_R8 : GL_ALPHA,
        swizzle ? GL_RED : GL_ALPHA, GL_UNSIGNED_BYTE, es2 ? 0 : t, 7);
    plain(kTexFormatARGB4444, GL_RGBA4, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 6);
    set(kTexFormatRGB24, GL_RGB8, pick(GL_RGB8, GL_RGB), pick(GL_SRGB8, GL_SRGB_EXT), GL_RGB, GL_UNSIGNED_BYTE, t, 4);
    set(kTexFormatRGBA32, GL_RGBA8, pick(GL_RGBA8, GL_RGBA), pick(GL_SRGB8_ALPHA8, GL_SRGB_ALPHA_EXT), GL_RGBA,
        GL_UNSIGNED_BYTE, t, 4);
    // Copies the finished RGBA32 entry, so it has to come after that entry is set.
    textures[kTexFormatARGB32] = textures[kTexFormatRGBA32];
    textures[kTexFormatARGB32].swizzle = 8;
    plain(kTexFormatARGBFloat, GL_RGBA32F, GL_RGBA, GL_RGBA, GL_FLOAT, 4);
    plain(kTexFormatRGB565, GL_RGB565, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 3);
    // The bytes are uploaded as RGB, which puts blue into the red channel; swizzle 5 exchanges the
    // two again when sampling.
    textures[kTexFormatBGR24] = textures[kTexFormatRGB24];
    textures[kTexFormatBGR24].swizzle = 5;
    set(kTexFormatR16, GL_R16_EXT, GL_R16_EXT, GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT, t, 7);
    // Without sRGB variants of the compressed formats the linear format takes their place.
    // External format and type are 0 because compressed uploads have neither.
    const bool srgbS3TC = g.hasSRGBCompressed;
    set(kTexFormatDXT1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
        srgbS3TC ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, c, 4);
    set(kTexFormatDXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
        srgbS3TC ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, c, 4);
    set(kTexFormatDXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
        srgbS3TC ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, c, 4);
    plain(kTexFormatRGBA4444, GL_RGBA4, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4);

    // BGRA: native through the BGRA extensions, else uploaded as RGBA and
    // swizzled.
    const GLTextureFormatGLES& rgba = textures[kTexFormatRGBA32];
    // These defaults are the path without a BGRA extension: the internal and external formats are
    // those of RGBA32.
    GLenum bgraLinear = rgba.linearFormat;
    GLenum bgraExternal = GL_RGBA;
    if (g.textureSwizzleKind == 1)
    {
        bgraExternal = GL_BGRA_EXT;
        // Desktop GL has BGRA only as an external layout, so the internal format stays GL_RGBA8.
        // On ES the internal format is BGRA too, sized when texture storage is available and
        // unsized otherwise.
        bgraLinear = desktop ? GL_RGBA8 : (g.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT);
    }
    set(kTexFormatBGRA32, GL_BGRA8_EXT, bgraLinear, g.hasSRGBTextures ? rgba.srgbFormat : rgba.linearFormat,
        bgraExternal, GL_UNSIGNED_BYTE, t, 6);

    // The half-float type passed here depends on the level, since ES 2.0 uses the extension's
    // enum.
    plain(kTexFormatRHalf, GL_R16F, GL_RED, GL_RED, half, 1);
    plain(kTexFormatRGHalf, GL_RG16F, GL_RG, GL_RG, half, 2);
    plain(kTexFormatRGBAHalf, GL_RGBA16F, GL_RGBA, GL_RGBA, half, 4);
    plain(kTexFormatRFloat, GL_R32F, GL_RED, GL_RED, GL_FLOAT, 1);
    plain(kTexFormatRGFloat, GL_RG32F, GL_RG, GL_RG, GL_FLOAT, 2);
    plain(kTexFormatRGBAFloat, GL_RGBA32F, GL_RGBA, GL_RGBA, GL_FLOAT, 4);
    plain(kTexFormatRGBFloat, GL_RGB32F, GL_RGB, GL_RGB, GL_FLOAT, 3);

    const bool srgbPVRTC = g.hasPVRTCSRGB;
    // PVRTC has its own capability for sRGB, separate from the one used for the DXT formats.
    const auto pvrtc = [&](int index, GLenum linear, GLenum srgb, uint32_t swizzleIndex) {
        set(index, linear, linear, srgbPVRTC ? srgb : linear, 0, 0, c, swizzleIndex);
    };
    pvrtc(kTexFormatPVRTC_RGB2, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, 3);
    pvrtc(kTexFormatPVRTC_RGBA2, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, 4);
    pvrtc(kTexFormatPVRTC_RGB4, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, 3);
    pvrtc(kTexFormatPVRTC_RGBA4, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 4);
    // ETC2 decoders also read ETC1 data, so levels beyond ES 2.0 can load the same blocks under
    // the core ETC2 format.
    const GLenum etc1 = es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2;
    set(kTexFormatETC_RGB4, GL_ETC1_RGB8_OES, etc1, etc1, 0, 0, e, 3);
    set(kTexFormatATC_RGB4, GL_ATC_RGB_AMD, GL_ATC_RGB_AMD, GL_ATC_RGB_AMD, 0, 0, c, 3);
    set(kTexFormatATC_RGBA8, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD,
        GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, c, 4);
    // Listed in the order of the engine formats 41 to 47, with the swizzles below in the same
    // order. For i = 4 the loop sets format 45 to GL_COMPRESSED_RGB8_ETC2 with swizzle 3, which
    // fixes alpha at one.
    const GLenum eac[7] = {GL_COMPRESSED_R11_EAC,       GL_COMPRESSED_SIGNED_R11_EAC,
                           GL_COMPRESSED_RG11_EAC,      GL_COMPRESSED_SIGNED_RG11_EAC,
                           GL_COMPRESSED_RGB8_ETC2,     GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,
                           GL_COMPRESSED_RGBA8_ETC2_EAC};
    const uint32_t eacSwizzles[7] = {1, 1, 2, 2, 3, 4, 4};
    for (int i = 0; i < 7; ++i)
        set(41 + i, eac[i], eac[i], eac[i], 0, 0, e, eacSwizzles[i]);
    // The engine has six RGB formats followed by six RGBA ones over the same block sizes. For i =
    // 7, i % 6 is 1, so the entry is 5x5 with swizzle 4; i = 1 is the same GL format with swizzle
    // 3, which ignores the stored alpha.
    for (int i = 0; i < 12; ++i)
    {
        const GLenum astc = kAstcFormats[i % 6];
        set(kTexFormatASTC_RGB_4x4 + i, astc, astc, astc, 0, 0, c, i < 6 ? 3 : 4);
    }

    for (int i = 0; i < kGLSwizzleCount; ++i)
        for (int channel = 0; channel < 4; ++channel)
            swizzles[i][channel] = kSwizzleSources[i][channel];
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        renderTextureFormats[i] = kRenderTextureFormats[i];
    // Index 0 stands for no depth buffer.
    depthFormats[0] = 0;
    // Index 1 has to be set before index 2, which falls back to it when the context has neither
    // packed depth-stencil nor 24-bit depth. In both fallback cases index 2 carries no stencil
    // bits.
    depthFormats[1] = es2 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT32F;
    if (caps.hasPackedDepthStencil)
        depthFormats[2] = GL_DEPTH24_STENCIL8;
    else
        depthFormats[2] = g.hasDepth24 ? GL_DEPTH_COMPONENT24 : depthFormats[1];
}

// Searches linearly and returns the lowest matching index. Empty slots hold 0, so a glFormat of 0
// matches the first of them, index 1, and callers should pass a real format.
uint32_t GLFormatTablesGLES::RenderTextureFormatFor(uint32_t glFormat) const
{
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        if (renderTextureFormats[i] == glFormat)
            return static_cast<uint32_t>(i);
    return kGLInvalidEnum;
}

const GLTextureFormatGLES& GLFormatTablesGLES::Texture(TextureFormat format) const
{
    // An out-of-range format gets a shared entry of zeros rather than the invalid enum. It is
    // static so that the returned reference stays valid.
    static const GLTextureFormatGLES kNone;
    return format >= 0 && format < kTextureFormatCount ? textures[format] : kNone;
}

namespace
{
// One row of the table below: the external format and type that go with an internal format when
// storage is defined.
struct InternalFormatEntryGLES
{
    GLenum internal;
    GLenum external;
    GLenum type;
};

// Type 0 stands for the context's half-float type.
constexpr GLenum kHalfFloatTypeGLES = 0;

// The external format and type of each sized internal format that storage
// is defined from; null for formats outside the table.
const InternalFormatEntryGLES* FindInternalFormat(GLenum internalFormat)
{
    static constexpr InternalFormatEntryGLES kEntries[] = {
        {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
        {GL_ALPHA8_EXT, GL_ALPHA, GL_UNSIGNED_BYTE},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
        {GL_SRGB_EXT, GL_RGB, GL_UNSIGNED_BYTE},
        {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
        {GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {GL_BGRA8_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE},
        // GL accepts 24-bit depth only with 32-bit unsigned texels; a byte
        // type would leave the surface without storage.
        {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
        {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
        {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
        {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
        {GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT},
        {GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
        {GL_R16F, GL_RED, kHalfFloatTypeGLES},
        {GL_RG16F, GL_RG, kHalfFloatTypeGLES},
        {GL_RGBA16F, GL_RGBA, kHalfFloatTypeGLES},
        {GL_R32F, GL_RED, GL_FLOAT},
        {GL_RG32F, GL_RG, GL_FLOAT},
        {GL_RGBA32F, GL_RGBA, GL_FLOAT},
        {GL_R32I, GL_RED_INTEGER, GL_INT},
        {GL_RG32I, GL_RG_INTEGER, GL_INT},
        {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT},
        {GL_DEPTH_STENCIL, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
        {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
        {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
    };
    for (const InternalFormatEntryGLES& entry : kEntries)
        if (entry.internal == internalFormat)
            return &entry;
    return nullptr;
}
} // namespace

uint32_t GLTypeForInternalFormat(uint32_t internalFormat)
{
    // An unknown format returns 0 here, which is also the half-float marker, so the marker has to
    // be replaced before it could reach a caller.
    const InternalFormatEntryGLES* entry = FindInternalFormat(internalFormat);
    if (!entry)
        return 0;
    if (entry->type != kHalfFloatTypeGLES)
        return entry->type;
    // The type detection publishes as halfFloatType; it follows from the
    // level alone, so it is known while detection probes formats.
    return GetGLLevelGLES() == kGLLevelES20 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
}

uint32_t GLFormatForInternalFormat(uint32_t internalFormat)
{
    const InternalFormatEntryGLES* entry = FindInternalFormat(internalFormat);
    return entry ? entry->external : 0;
}

uint32_t TexImageInternalFormat(uint32_t internalFormat)
{
    // Beyond ES 2.0 sized formats are accepted as they are.
    if (GetGLLevelGLES() != kGLLevelES20)
        return internalFormat;
    // Handled ahead of the table, which would give GL_BGRA_EXT whether or not the context has
    // texture storage.
    if (internalFormat == GL_BGRA8_EXT)
        return GetGraphicsCaps().gles.hasTextureStorage ? GL_BGRA_EXT : GL_RGBA;
    // ES 2.0 requires the internal format to equal the external one, so GL_RGBA16F becomes
    // GL_RGBA. A format outside the table becomes 0.
    return GLFormatForInternalFormat(internalFormat);
}
