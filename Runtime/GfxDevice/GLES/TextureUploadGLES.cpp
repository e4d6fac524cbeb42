/*
 * Puts texture data into OpenGL ES textures and keeps a record of what is bound at each texture
 * unit. An upload binds the texture at unit 0, picks a format the device accepts, reserves storage
 * if the format allows it, and then walks faces and mip levels, converting a level in memory where
 * the formats differ. Caps decide most choices: the upload format, immutable or mutable storage,
 * swizzles and sampler objects. All GL work goes through the current dispatch table, which must be
 * set before any function here that binds, allocates or uploads.
 */
#include "Runtime/GfxDevice/GLES/TextureUploadGLES.h"

#include "Runtime/Core/Image/Image.h"
#include "Runtime/Core/Image/PVRTCDecompressor.h"
#include "Runtime/Core/Image/PixelBlitter.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// Sizes whose levels fit the 32-bit byte counts of the size helpers (no
// format takes more than 16 bytes a pixel).
bool IsUploadableSize(int width, int height, int depth)
{
    // The limit assumes the largest pixel, 16 bytes. 8192 x 8192 x 1 needs 2^30 bytes and passes,
    // while 16384 x 8192 needs 2^31, one more than INT32_MAX, and is refused.
    if (width <= 0 || height <= 0 || depth <= 0 ||
        uint64_t(width) * uint64_t(height) * uint64_t(depth) * 16 > uint64_t(INT32_MAX))
    {
        ErrorString("Texture upload: the texture size is out of range; nothing is uploaded");
        return false;
    }
    return true;
}

// Pixels of one level of the source format as RGBA 8-bit; false when no
// decoder exists for the format.
bool DecompressLevel(TextureFormat format, int width, int height, const uint8_t* source, uint8_t* destination)
{
    if (IsPVRTCTextureFormat(format))
        return DecompressPVRTC(format, width, height, source, width, destination);
    return false;
}

// Converts slice by slice. Slices are packed one after the other in both buffers, each with the
// level size of its own format. Answers false before writing anything when either format has no
// pixel layout.
bool ConvertImage(TextureFormat from, TextureFormat to, int width, int height, int slices, const uint8_t* source,
                  uint8_t* destination)
{
    const PixelLayout fromLayout = TextureFormatToPixelLayout(from);
    const PixelLayout toLayout = TextureFormatToPixelLayout(to);
    if (fromLayout == kLayoutNone || toLayout == kLayoutNone)
        return false;
    const size_t sourceSlice = static_cast<size_t>(ComputeTextureLevelSize(width, height, from));
    const size_t destinationSlice = static_cast<size_t>(ComputeTextureLevelSize(width, height, to));
    for (int slice = 0; slice < slices; ++slice)
    {
        // The blit image holds a writable pointer, so the const is cast away; this image is only
        // the source of the copy.
        BlitterImage in{static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                        GetRowBytesFromWidthAndFormat(width, from), fromLayout,
                        const_cast<uint8_t*>(source + slice * sourceSlice)};
        BlitterImage out{static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                         GetRowBytesFromWidthAndFormat(width, to), toLayout, destination + slice * destinationSlice};
        BlitPixels(out, in, kBlitCopy);
    }
    return true;
}

GLenum TargetForDimension(int dimension)
{
    return dimension == 3 ? GL_TEXTURE_3D : dimension == 4 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

// The block edge below which levels of a compressed format are not kept.
int CompressedBlockEdge(GLenum internal, int dimension)
{
    switch (internal)
    {
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG:
    case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG: return dimension == 2 ? 8 : 16;
    case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG:
    case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG: return 16;
    case GL_COMPRESSED_R11_EAC:
    case GL_COMPRESSED_SIGNED_R11_EAC:
    case GL_COMPRESSED_RG11_EAC:
    case GL_COMPRESSED_SIGNED_RG11_EAC:
    case GL_COMPRESSED_RGB8_ETC2:
    case GL_COMPRESSED_SRGB8_ETC2:
    case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2:
    case GL_COMPRESSED_RGBA8_ETC2_EAC:
    case GL_ETC1_RGB8_OES: return 4;
    default: return 1;
    }
}

// Immutable storage for the chain, once per texture; levels smaller than a
// compression block are dropped. Answers the levels kept.
int AllocateImmutableStorage(GLDispatchGLES& dispatch, int dimension, GLenum internal, int width, int height, int depth,
                             int mipCount)
{
    if (mipCount >= 2)
    {
        const int edge = CompressedBlockEdge(internal, dimension);
        // Counts the levels from the block edge down to 1, of which only the first is kept. A
        // 64x64 ETC2 texture has 7 levels and a 4x4 block has 3, so 7 - 3 + 1 = 5 remain, ending
        // at 4x4. A chain shorter than the block's own keeps one level.
        const int blockLevels = ComputeMipLevelCount(edge, edge, depth);
        mipCount = mipCount < blockLevels ? 1 : mipCount - blockLevels + 1;
    }
    const GLenum target = TargetForDimension(dimension);
    GLint immutable = 0;
    dispatch.gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    // GL refuses to specify immutable storage twice. The count is still returned, so a repeated
    // upload stops at the same level as the first.
    if (immutable == 1)
        return mipCount;
    if (dimension == 3)
        dispatch.gl.glTexStorage3D(target, mipCount, internal, width, height, depth);
    else
        dispatch.gl.glTexStorage2D(target, mipCount, internal, width, height);
    // Ends sampling at the last level that was kept.
    if (GetGraphicsCaps().hasMipMaxLevel)
        dispatch.gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    return mipCount;
}

// The record that BindTextureUnit uses. It is not owned here, and null means that bindings go
// through the dispatch table alone.
TextureUnitsGLES* gTextureUnitsGLES = nullptr;
} // namespace

// Clears only the records. It makes no GL calls and leaves the sampler objects in place. With
// unitsInUse at 0, the next bind at each unit reaches the dispatch table.
void TextureUnitsGLES::Reset()
{
    for (Unit& unit : units)
        unit = Unit();
    unitsInUse = 0;
    activeUnit = -1;
}

// To be called when a texture is deleted. GL may give the same name to a new texture, and a record
// left behind could make BindTextureUnit skip the bind it needs.
void TextureUnitsGLES::Forget(GLuint texture)
{
    // The clamp keeps the loop inside the units array whatever number the caps report.
    const int count = std::clamp(GetGraphicsCaps().maxTexImageUnits, 1, kGLMaxTextureUnits);
    for (int i = 0; i < count; ++i)
        if (units[i].name == texture)
        {
            // The unit's sampler object stays bound in GL; an unknown kind
            // makes the next bind there set the sampler again, so the next
            // texture does not sample with the old texture's kind.
            units[i].name = kGLInvalidName;
            units[i].samplerKind = kSamplerKindUnknown;
        }
}

void TextureUnitsGLES::DeleteSamplers(GLDispatchGLES& dispatch)
{
    for (GLuint& sampler : samplers)
        if (sampler != 0)
        {
            dispatch.DeleteSampler(&sampler);
            // Zero marks the sampler as not made, so BindTextureUnit creates it again when its
            // kind is next asked for.
            sampler = 0;
        }
}

TextureUnitsGLES* GetTextureUnitsGLES()
{
    return gTextureUnitsGLES;
}

void SetTextureUnitsGLES(TextureUnitsGLES* units)
{
    gTextureUnitsGLES = units;
}

// Binds a texture and a sampler kind at a unit and skips GL work that the records show to be done.
// The unit is made active first because the texture bind acts on the active unit. Units out of
// range are ignored.
void BindTextureUnit(GLuint texture, int dimension, int unit, int samplerKind)
{
    GLDispatchGLES& dispatch = *GetGLDispatchGLES();
    TextureUnitsGLES* state = gTextureUnitsGLES;
    if (unit < 0 || unit >= kGLMaxTextureUnits)
        return;
    if (state == nullptr)
    {
        dispatch.BindTextureAtUnit(unit, texture, dimension);
        return;
    }
    // The table's cache skips the call when the unit is active already;
    // operations below the device may have moved it since the record was set.
    dispatch.SetActiveTextureUnit(unit);
    state->activeUnit = unit;
    TextureUnitsGLES::Unit& record = state->units[unit];
    // Sampler objects are touched only when the kind changes. For a kind outside the valid range
    // the sampler stays 0, and GL then uses the texture's own parameters.
    if (samplerKind != record.samplerKind && GetGraphicsCaps().hasComputeShader)
    {
        GLuint sampler = 0;
        if (samplerKind >= 0 && samplerKind < kSamplerKindCount)
        {
            // A reference into the shared array, so each kind is created on first use and then
            // serves every unit.
            GLuint& made = state->samplers[samplerKind];
            // Kinds 1 and 3 filter bilinearly, kinds 0 and 1 clamp.
            if (made == 0 || made == kGLInvalidName)
                made = dispatch.CreateSampler(samplerKind & 1, samplerKind < 2 ? 1 : 0, 0);
            sampler = made;
        }
        dispatch.BindSampler(unit, sampler);
        record.samplerKind = samplerKind;
    }
    // A unit at or past the count is always bound, since its record says nothing yet. Using unit 3
    // first sets the count to 4. For units below it, both the record and the dispatch table must
    // name this texture before the bind is skipped, because other code can bind through the table
    // directly.
    if (unit >= state->unitsInUse)
        state->unitsInUse = unit + 1;
    else if (record.name == texture && dispatch.GetBoundTexture(unit) == texture)
        return;
    dispatch.BindTexture(texture, dimension);
    record.name = texture;
    record.dimension = dimension;
}

// Reserves storage without pixel data for the texture that is already bound to the target of this
// dimension.
void AllocateTextureStorage(int dimension, GLenum internal, int width, int height, int depth, bool mipmaps, int samples)
{
    GLDispatchGLES& dispatch = *GetGLDispatchGLES();
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto& gl = dispatch.gl;
    const int levels = mipmaps ? ComputeMipLevelCount(width, height, depth) : 1;
    const bool alpha = internal == GL_ALPHA || internal == GL_ALPHA8_EXT;
    // Alpha formats use immutable storage only with the separate ES 2 cap; otherwise they take the
    // glTexImage path below.
    if (caps.gles.hasTextureStorage && (!alpha || caps.gles.hasES2TextureStorage))
    {
        AllocateImmutableStorage(dispatch, dimension, internal, width, height, depth, levels);
        return;
    }
    const GLenum type = GLTypeForInternalFormat(internal);
    GLenum external = GLFormatForInternalFormat(internal);
    GLenum argument = TexImageInternalFormat(internal);
    // The external format is BGRA in each case, but the internal one depends on the context: RGBA8
    // when isNotDesktop is clear, else the sized BGRA8 where texture storage exists and the
    // unsized BGRA where it does not.
    if (internal == GL_BGRA8_EXT && caps.gles.textureSwizzleKind == 1)
    {
        external = GL_BGRA_EXT;
        argument = !caps.gles.isNotDesktop       ? GLenum(GL_RGBA8)
                   : caps.gles.hasTextureStorage ? GLenum(GL_BGRA8_EXT)
                                                 : GLenum(GL_BGRA_EXT);
    }
    const GLenum target = TargetForDimension(dimension);
    if (dimension == kGLTexDimCube)
    {
        for (int face = 0; face < 6; ++face)
            gl.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GLint(argument), width, height, 0, external, type,
                            nullptr);
    }
    else if (dimension == kGLTexDim3D)
        gl.glTexImage3D(target, 0, GLint(argument), width, height, depth, 0, external, type, nullptr);
    else if (samples > 1 && caps.gles.hasMultisampleTextures)
        gl.glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, internal, width, height, GL_TRUE);
    else
        gl.glTexImage2D(target, 0, GLint(argument), width, height, 0, external, type, nullptr);
    // The calls above define level 0 only. Generating mipmaps defines the remaining levels,
    // although there are no pixels yet.
    if (mipmaps)
        gl.glGenerateMipmap(target);
}

// True for a compressed format that the device does not support. It prints a warning each time it
// answers true, so it should be called once per upload and not once per level. True does not
// promise a decoder: DecompressLevel may still fail.
bool NeedsDecompression(TextureFormat format)
{
    if (!IsCompressedTextureFormat(format) || GetGraphicsCaps().supportsTextureFormat[format])
        return false;
    if (format >= 30 && format <= 33)
        PrintConsole("WARNING: PVRTC texture format is not supported, decompressing texture\n");
    else if (format >= 10 && format <= 12)
        PrintConsole("WARNING: DXT texture format is not supported, decompressing texture\n");
    else if (format == 34)
        PrintConsole("WARNING: ETC texture format is not supported, decompressing texture\n");
    else if (format >= 45 && format <= 47)
        PrintConsole("WARNING: ETC2 texture format is not supported, decompressing texture\n");
    else if (format == 35 || format == 36)
        PrintConsole("WARNING: ATC texture format is not supported, decompressing texture\n");
    else
        PrintConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", format);
    return true;
}

// Answers the format that the pixels have when they reach GL. A result different from the argument
// tells the caller to convert first. Unsupported compressed formats become RGBA32, the output of
// DecompressLevel.
TextureFormat UploadFormatFor(TextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsCompressedTextureFormat(format) && !caps.supportsTextureFormat[format])
        return kTexFormatRGBA32;
    switch (format)
    {
    case kTexFormatAlpha8:
        return !caps.gles.isNotDesktop && caps.gles.textureSwizzleKind != 2 ? kTexFormatRGBA32 : format;
    case kTexFormatARGB4444: return kTexFormatRGBA4444;
    case kTexFormatARGB32: return kTexFormatRGBA32;
    // Without float support the values go to 8 bits per channel, which cannot hold anything
    // outside 0 to 1.
    case kTexFormatARGBFloat: return caps.supportsTextureFormat[format] ? format : kTexFormatRGBA32;
    case kTexFormatBGR24: return kTexFormatRGB24;
    case kTexFormatBGRA32: return caps.supportsTextureFormat[format] ? format : kTexFormatRGBA32;
    default: return format;
    }
}

// Uploads each face and mip level and answers the bytes uploaded, counted in the upload format. A
// 4x4 ARGB32 texture with three levels gives 64 + 16 + 4 = 84. Answers 0 for null data, no levels
// or a size out of range, before anything is bound. Levels follow each other tightly within a
// face, and faces start faceStride bytes apart.
size_t UploadTextureGLES(GLuint texture, int dimension, TextureFormat format, const uint8_t* data, size_t dataSize,
                         size_t faceStride, int width, int height, int depth, int mipCount, int colorSpace)
{
    GLDispatchGLES& dispatch = *GetGLDispatchGLES();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!data || mipCount <= 0 || !IsUploadableSize(width, height, depth))
        return 0;
    // A caller may ask for more levels than the size has; the chain ends at 1x1.
    mipCount = std::min(mipCount, ComputeMipLevelCount(width, height, depth));
    BindTextureUnit(texture, dimension, 0, kSamplerKindNone);
    const GLenum target = TargetForDimension(dimension);
    // The swizzle is looked up with the source format, not with the format it is uploaded as.
    if (caps.gles.textureSwizzleKind == 2 && (format == 1 || format == 8 || format == 9 || format == 14))
        dispatch.SetTextureSwizzle(dimension, static_cast<int>(dispatch.formats.Texture(format).swizzle));

    const bool decompress = NeedsDecompression(format);
    const TextureFormat uploadFormat = UploadFormatFor(format);
    const GLTextureFormatGLES& entry = dispatch.formats.Texture(uploadFormat);
    const bool srgb = colorSpace == 1 || colorSpace == 2;
    const GLenum internal = srgb ? entry.srgbFormat : entry.linearFormat;
    const bool immutable = caps.gles.hasTextureStorage && (entry.flags & kGLFormatImmutable);
    // Storage may keep fewer levels than asked for, and uploading to a level that was not reserved
    // would be a GL error, so the loop below uses the reduced count.
    if (immutable)
        mipCount = AllocateImmutableStorage(dispatch, dimension, internal, width, height, depth, mipCount);

    std::vector<uint8_t> buffer;
    if (uploadFormat != format)
    {
        // One buffer serves every level, so it is sized for level 0. The minimum leaves room for a
        // whole block when the texture is smaller than one.
        const int minimum = std::max(GetTextureFormatMinimumSize(format), GetTextureFormatMinimumSize(uploadFormat));
        buffer.resize(static_cast<size_t>(depth) *
                      ComputeTextureLevelSize(std::max(width, minimum), std::max(height, minimum), uploadFormat));
    }

    const int faces = dimension == 4 ? 6 : 1;
    size_t total = 0;
    for (int face = 0; face < faces; ++face)
    {
        const size_t faceStart = face * faceStride;
        // Stops before the subtraction below, which is unsigned and would wrap to a huge remaining
        // size.
        if (faceStart > dataSize)
            break;
        const uint8_t* source = data + faceStart;
        size_t remaining = dataSize - faceStart;
        const GLenum faceTarget = dimension == 4 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
        for (int level = 0; level < mipCount; ++level)
        {
            // Each side stops at 1 on its own: 8x2 goes to 4x1, 2x1 and 1x1.
            const int w = std::max(width >> level, 1);
            const int h = std::max(height >> level, 1);
            const int d = std::max(depth >> level, 1);
            const size_t levelSize = static_cast<size_t>(ComputeTextureLevelSize(w, h, format)) * d;
            // Ends the chain of this face, since the smaller levels lie behind the missing data.
            // The next face is still tried, because its start comes from faceStride and not from
            // where this one stopped.
            if (levelSize > remaining)
            {
                ErrorString("Texture upload: the data ends before the mip level it describes; the level is skipped");
                break;
            }
            const uint8_t* pixels = source;
            size_t pixelBytes = levelSize;
            bool upload = true;
            if (decompress)
            {
                upload = DecompressLevel(format, w, h, source, buffer.data());
                pixels = buffer.data();
                pixelBytes = static_cast<size_t>(w) * h * 4;
            }
            else if (uploadFormat != format)
            {
                upload = ConvertImage(format, uploadFormat, w, h, d, source, buffer.data());
                pixels = buffer.data();
                pixelBytes = static_cast<size_t>(ComputeTextureLevelSize(w, h, uploadFormat)) * d;
            }
            // A level that could not be converted is left out of the upload and of the total.
            if (upload)
            {
                dispatch.TextureImage(faceTarget, dimension, entry, srgb, immutable, level, w, h, d, pixels,
                                      pixelBytes);
                total += static_cast<size_t>(ComputeTextureLevelSize(w, h, uploadFormat)) * d;
            }
            // Advances by the size in the source format, even after a failed conversion, so the
            // next level is read from its right place.
            source += levelSize;
            remaining -= levelSize;
        }
    }
    return total;
}

// Replaces a rectangle in one level of a 2D texture whose storage already exists. The data holds
// just the rectangle, packed in the source format. Null data, a size out of range or too few bytes
// end the call before it binds anything.
void UploadTextureSubRectGLES(GLuint texture, int mipLevel, TextureFormat format, const uint8_t* data, size_t dataSize,
                              int x, int y, int width, int height, int colorSpace)
{
    GLDispatchGLES& dispatch = *GetGLDispatchGLES();
    if (!data || !IsUploadableSize(width, height, 1) ||
        dataSize < static_cast<size_t>(ComputeTextureLevelSize(width, height, format)))
        return;
    BindTextureUnit(texture, kGLTexDim2D, 0, kSamplerKindNone);
    const TextureFormat uploadFormat = UploadFormatFor(format);
    const GLTextureFormatGLES& entry = dispatch.formats.Texture(uploadFormat);
    std::vector<uint8_t> buffer;
    const uint8_t* pixels = data;
    if (uploadFormat != format)
    {
        // Block formats decode whole blocks even for a smaller rectangle.
        const int minimum = std::max(GetTextureFormatMinimumSize(format), GetTextureFormatMinimumSize(uploadFormat));
        buffer.resize(static_cast<size_t>(
            ComputeTextureLevelSize(std::max(width, minimum), std::max(height, minimum), uploadFormat)));
        const bool done = NeedsDecompression(format)
                              ? DecompressLevel(format, width, height, data, buffer.data())
                              : ConvertImage(format, uploadFormat, width, height, 1, data, buffer.data());
        // Without a decoder or a pixel layout the buffer holds no usable pixels, so the texture
        // keeps its old contents.
        if (!done)
            return;
        pixels = buffer.data();
    }
    // The byte count is that of the converted rectangle, not of the data passed in.
    dispatch.TextureSubImage(texture, kGLTexDim2D, mipLevel, x, y, width, height, entry,
                             colorSpace == 1 || colorSpace == 2, pixels,
                             static_cast<size_t>(ComputeTextureLevelSize(width, height, uploadFormat)));
}
