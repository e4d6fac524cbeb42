#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/GLES/GLEntryPointsGLES.h"

#include <cstddef>
#include <cstdint>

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
