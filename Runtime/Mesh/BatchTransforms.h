#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstdint>

// Transform-type bit that asks for the inverse transposed normal matrix
// (non-uniform scale).
constexpr uint32_t kBatchNonUniformScale = 0x10;

// Appends vertexCount world-space vertices at the destination: the position
// (three floats at offset 0 of each source vertex) by the full matrix, the
// normal and the tangent (negative offset: absent) by its 3x3 part, and
// copyBytes of each copy-source vertex (colours, texture coordinates) between
// them. Each destination vertex is position, normal, copied bytes, tangent.
// Returns the end of what was written.
void* TransformBatchVertices(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount, const void* source,
                             int32_t normalOffset, int32_t tangentOffset, uint32_t sourceStride, const void* copySource,
                             uint32_t copyBytes, uint32_t copyStride, uint32_t flags);
// The loop that handles every layout; the fast routines give the same bytes.
void* TransformBatchVerticesGeneric(void* destination, const Matrix4x4f& matrix, uint32_t vertexCount,
                                    const void* source, int32_t normalOffset, int32_t tangentOffset,
                                    uint32_t sourceStride, const void* copySource, uint32_t copyBytes,
                                    uint32_t copyStride, uint32_t flags);

// Sprite vertices (position, texture coordinate; 20 bytes) into 24-, 36- or
// 52-byte batch vertices with the given colour, by the normal and tangent flags.
void TransformSpriteVertices(const Matrix4x4f& matrix, const void* source, uint32_t vertexCount, void* destination,
                             ColorRGBA32 color, bool hasNormal, bool hasTangent);
