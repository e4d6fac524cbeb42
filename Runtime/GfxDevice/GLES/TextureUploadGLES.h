#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/GLES/GLDispatchGLES.h"

#include <cstddef>
#include <cstdint>

// Sampler kinds a texture unit samples with: 0 point and clamp, 1 bilinear
// and clamp, 2 point and repeat, 3 bilinear and repeat, 4 none (the
// texture's own parameters apply).
constexpr int kSamplerKindCount = 4;
constexpr int kSamplerKindNone = 4;
// The sampler bound on a unit is not known.
constexpr int kSamplerKindUnknown = -1;

// The device's record of what it bound on each texture unit, kept above the
// entry-point table's cache: a unit's texture name (all ones when unknown),
// sampler kind and dimension, the units in use (highest used unit + 1), the
// active unit (-1 unknown) and one shared sampler object per kind, made on
// first use.
struct TextureUnitsGLES
{
    struct Unit
    {
        GLuint name = kGLInvalidName;
        int samplerKind = kSamplerKindNone;
        int dimension = 0;
    };
    Unit units[kGLMaxTextureUnits];
    int unitsInUse = 0;
    int activeUnit = -1;
    GLuint samplers[kSamplerKindCount] = {};

    // Every unit unknown, none in use, the active unit unknown; the samplers stay.
    void Reset();
    // Units holding the texture become unknown, their sampler kind too.
    void Forget(GLuint texture);
    void DeleteSamplers(GLDispatchGLES& dispatch);
};

// The record of the device whose state is current; null when none.
TextureUnitsGLES* GetTextureUnitsGLES();
void SetTextureUnitsGLES(TextureUnitsGLES* units);

// Binds a texture and the sampler of its kind to a unit through the current
// device's record, skipping what the unit already holds. Sampler objects are
// bound only where the device has compute shaders.
void BindTextureUnit(GLuint texture, int dimension, int unit, int samplerKind);

// Storage for the render surface texture bound on the active unit:
// immutable where the context has it, else level 0 of each face (the mip
// chain generated from it when mipmaps are asked for).
void AllocateTextureStorage(int dimension, GLenum internal, int width, int height, int depth, bool mipmaps,
                            int samples);
// Whether a compressed format has to be decompressed because the context
// cannot sample it; prints the warning for its family when so.
bool NeedsDecompression(TextureFormat format);
// The format a texture of the given format is uploaded in.
TextureFormat UploadFormatFor(TextureFormat format);

// Uploads a whole texture (dimension 2, 3 or 4 for cube maps; face i of a
// cube starts at data + i * faceStride) level by level, converting or
// decompressing where the context needs another format. Levels the data
// does not fully hold are not uploaded. Answers the bytes uploaded.
size_t UploadTextureGLES(GLuint texture, int dimension, TextureFormat format, const uint8_t* data, size_t dataSize,
                         size_t faceStride, int width, int height, int depth, int mipCount, int colorSpace);
// Uploads one rectangle of a level of a 2D texture.
void UploadTextureSubRectGLES(GLuint texture, int mipLevel, TextureFormat format, const uint8_t* data, size_t dataSize,
                              int x, int y, int width, int height, int colorSpace);
