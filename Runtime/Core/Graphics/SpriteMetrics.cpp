/*
 * Forwards sprite queries to one installed function; without it the answer is false and metrics
 * stays untouched.
 */
#include "Runtime/Core/Graphics/SpriteMetrics.h"

namespace
{
SpriteRendererSpriteReader gSpriteReader = nullptr;
} // namespace

void SetSpriteRendererSpriteReader(SpriteRendererSpriteReader reader)
{
    gSpriteReader = reader;
}

bool GetSpriteRendererSprite(const Component& spriteRenderer, SpriteMetrics& metrics)
{
    return gSpriteReader != nullptr && gSpriteReader(spriteRenderer, metrics);
}
