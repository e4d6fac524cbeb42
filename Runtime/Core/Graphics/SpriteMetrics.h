#pragma once

#include "Runtime/Core/Math/AABB.h"

class Component;

// What a SpriteRenderer's sprite tells the components beside it: the sprite's
// rect size in pixels, its pixels per unit and its local bounds
// (Sprite::GetBounds(0, 0)).
struct SpriteMetrics
{
    float rectWidth = 0.0f;
    float rectHeight = 0.0f;
    float pixelsPerUnit = 0.0f;
    AABB bounds;
};

// The sprite classes install a reader of a SpriteRenderer's sprite when they
// register: it answers false when the renderer's sprite reference resolves
// to no sprite, else fills the metrics. Until one is installed every renderer
// counts as having no sprite. Null removes the reader.
typedef bool (*SpriteRendererSpriteReader)(const Component& spriteRenderer, SpriteMetrics& metrics);
void SetSpriteRendererSpriteReader(SpriteRendererSpriteReader reader);
bool GetSpriteRendererSprite(const Component& spriteRenderer, SpriteMetrics& metrics);
