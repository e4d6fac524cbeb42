#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"

#include <cstdint>

struct GraphicsCaps;

// How one engine texture format reaches GL on a context.
struct GLTextureFormatGLES
{
    uint32_t sizedFormat = 0;
    uint32_t linearFormat = 0;
    uint32_t srgbFormat = 0;
    uint32_t externalFormat = 0;
    uint32_t type = 0;
    // Bit 0 compressed, bit 1 ETC or EAC, bit 2 usable with immutable storage.
    uint32_t flags = 0;
    // Index into the swizzle table.
    uint32_t swizzle = 0;
};

enum GLTextureFormatFlagsGLES : uint32_t
{
    kGLFormatCompressed = 1 << 0,
    kGLFormatETC = 1 << 1,
    kGLFormatImmutable = 1 << 2,
};

constexpr int kGLSwizzleCount = 9;
constexpr int kGLDepthFormatCount = 3;

// The GL type and the external format that define storage of a sized
// internal format; 0 for formats outside the table.
uint32_t GLTypeForInternalFormat(uint32_t internalFormat);
uint32_t GLFormatForInternalFormat(uint32_t internalFormat);
// The internal-format argument of an upload without immutable storage: the
// unsized external format at the OpenGL ES 2.0 level, else the format itself.
uint32_t TexImageInternalFormat(uint32_t internalFormat);

// The translation tables of one context, built from its level and detected
// capabilities: texture formats, channel swizzles, render-texture formats and
// depth formats. A texture format GL has no form of is the invalid value in
// every GL column; render-texture and depth formats GL lacks are 0.
struct GLFormatTablesGLES
{
    GLTextureFormatGLES textures[kTextureFormatCount];
    uint32_t swizzles[kGLSwizzleCount][4];
    uint32_t renderTextureFormats[kRenderTextureFormatCount];
    uint32_t depthFormats[kGLDepthFormatCount];

    void Build(int level, const GraphicsCaps& caps);
    // The first render-texture format whose GL format is the given one, the
    // invalid enum when none is.
    uint32_t RenderTextureFormatFor(uint32_t glFormat) const;
    const GLTextureFormatGLES& Texture(TextureFormat format) const;
};
