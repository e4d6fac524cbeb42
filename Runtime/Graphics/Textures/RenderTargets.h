#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderTexture;

// Caller flags of the target changes.
enum RenderTargetFlags
{
    // Only the projection flip is set; the viewport stays.
    kRTKeepViewport = 1,
    kRTPassedOnA = 2,
    // The colour contents are not needed.
    kRTDontLoadColor = 4,
    // The depth contents are not needed; colour targets that stay bound are resolved too.
    kRTDontLoadDepth = 8,
    kRTPassedOnB = 16,
};

// Every change of render target goes through these. A null texture is the
// back buffer. False, with nothing bound, when the texture cannot be created
// (Create says why) or is a volume texture.
bool SetActiveRenderTarget(RenderTexture* texture, int mipLevel, int cubeFace, int flags);
bool SetActiveRenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                            RenderTexture* const* textures, int mipLevel, int cubeFace, int flags);
// The texture bound as colour target 0, null for the back buffer.
RenderTexture* GetActiveRenderTexture();
// Forgets every bound texture (a released texture was bound).
void ClearActiveRenderTextures();
// Copies a rectangle of the current target into the texture, creating it first.
void GrabPixels(RenderTexture& texture, int x, int y, int width, int height);
// Null discards the back buffer's contents.
void DiscardContents(RenderTexture* texture, bool color, bool depth);
void DiscardContentsIfCreated(RenderTexture* texture, bool color, bool depth);

// Clears the current target within the viewport (flags: 1 colour, 2 depth,
// 4 stencil). A viewport that covers part of the target is cleared through
// a scissor, so the rest of the target keeps its contents.
void GraphicsClear(uint32_t clearFlags, const float color[4], float depth, int stencil);
