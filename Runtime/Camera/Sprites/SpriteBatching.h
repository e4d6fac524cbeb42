#pragma once

#include "Runtime/Camera/Renderer/BaseRenderer.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

#include <cstdint>

// Indices one dynamic batch of sprites may hold; a sprite above it is drawn alone.
constexpr int kMaxSpriteBatchIndices = 2048;
// Vertices one batch may hold: its indices are rebased to 16 bits.
constexpr int kMaxSpriteBatchVertices = 0x10000;

// The channels of a drawn sprite vertex: position, colour and the first
// texture coordinate, plus the normal the shader wants and, with it, the
// tangent. A tangent without a normal is left out so that the layout always
// matches what TransformSpriteVertices writes.
uint32_t GetSpriteChannelMask(uint32_t shaderChannels);
// Bytes per vertex of a mask from GetSpriteChannelMask.
uint32_t GetSpriteVertexStride(uint32_t mask);

// Writes the sprite's vertices transformed by matrix in the mask's layout
// (position, normal, colour, uv, tangent) and its indices offset by firstVertex.
void TransformSpriteVertices(uint8_t* destVertices, uint16_t* destIndices, uint32_t mask, const Matrix4x4f& matrix,
                             const SpriteVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                             ColorRGBA32 color, int firstVertex);

// The geometry an entry of a sprite batch adds: none (false) without a sprite,
// with an empty mesh or for a material slot above 0.
inline bool GetSpriteEntryGeometry(const DrawBatchEntry& entry, int& indexCount, int& vertexCount)
{
    const bool drawn = static_cast<const SpriteRenderer*>(entry.renderer)->GetGeometryCounts(indexCount, vertexCount);
    if (drawn && entry.subsetIndex == 0)
        return true;
    indexCount = vertexCount = 0;
    return false;
}

// Splits the entries, all of sprite renderers, into runs of at most
// kMaxSpriteBatchIndices indices and kMaxSpriteBatchVertices vertices, in order, and calls
// draw(first, count, indexCount, vertexCount) for each run with geometry.
// Entries with nothing to draw stay inside the run around them.
template<class DrawRun>
void ForEachSpriteBatch(const DrawBatchEntry* entries, int count, DrawRun&& draw)
{
    int runStart = 0;
    int runIndices = 0;
    int runVertices = 0;
    for (int i = 0; i < count;)
    {
        int indexCount, vertexCount;
        GetSpriteEntryGeometry(entries[i], indexCount, vertexCount);
        if (runIndices + indexCount <= kMaxSpriteBatchIndices && runVertices + vertexCount <= kMaxSpriteBatchVertices)
        {
            runIndices += indexCount;
            runVertices += vertexCount;
            ++i;
        }
        else if (runIndices == 0)
        {
            draw(runStart, i + 1 - runStart, indexCount, vertexCount);
            runStart = ++i;
        }
        else
        {
            // The entry is considered again at the start of the next run.
            draw(runStart, i - runStart, runIndices, runVertices);
            runStart = i;
            runIndices = runVertices = 0;
        }
    }
    if (runIndices > 0)
        draw(runStart, count - runStart, runIndices, runVertices);
}
