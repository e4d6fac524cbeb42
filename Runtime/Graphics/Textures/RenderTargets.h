#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class RenderTexture;
class Texture;
struct VertexChannelBindings;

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
// back buffer, and so is a texture that cannot be created or any texture
// while render textures are disabled. False, with nothing bound, for a volume
// texture.
bool SetActiveRenderTarget(RenderTexture* texture, int mipLevel, int cubeFace, int flags);
bool SetActiveRenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                            RenderTexture* const* textures, int mipLevel, int cubeFace, int flags);
// Answers the viewport, already rounded to pixels, that a change to the back
// buffer sets: the pixel viewport of the camera that renders into the back
// buffer, else the screen; false leaves the back buffer's own size. The
// camera layer installs it; null puts back the default, which answers false.
typedef bool (*BackBufferViewportSource)(RectInt& viewport);
void SetBackBufferViewportSource(BackBufferViewportSource source);

// The texture bound as colour target 0, null for the back buffer.
RenderTexture* GetActiveRenderTexture();
// The texture bound as that colour target; null for the back buffer or none.
RenderTexture* GetActiveRenderTextureAt(int index);
// Forgets every bound texture (a released texture was bound).
void ClearActiveRenderTextures();
// Copies a rectangle of the current target into the texture, creating it first.
void GrabPixels(RenderTexture& texture, int x, int y, int width, int height);
// Drops the part of a source rectangle left of or below the target's origin,
// which does not exist: a negative x or y moves to 0 and the size shrinks by it.
void ClipRectToOrigin(int& x, int& y, int& width, int& height);
// Null discards the back buffer's contents.
void DiscardContents(RenderTexture* texture, bool color, bool depth);
void DiscardContentsIfCreated(RenderTexture* texture, bool color, bool depth);

// A white quad over the unit square at depth 0.1 with texture coordinates
// from (0, 0) to (uMax, vMax), v running the other way when flipped, drawn
// with the bindings of the applied pass.
void DrawQuadWithTexCoords(GfxDevice& device, const VertexChannelBindings* bindings, bool flip, float uMax, float vMax);

// A texture that holds a copy of a flipped render target (rendered false) has
// a negative texel height, one rendered into as a target (rendered true) a
// positive one; the magnitude stays. Nothing changes on devices whose render
// textures are never flipped.
void SetTexelSizeYSign(Texture& texture, bool rendered);

// Clears the current target within the viewport (flags: 1 colour, 2 depth,
// 4 stencil). A viewport that covers part of the target, on a device whose
// clears ignore the viewport, is cleared by drawing a quad with the clear
// shader (depth and stencil values unused), or through a scissor when there
// is no clear shader; the rest of the target keeps its contents.
void GraphicsClear(uint32_t clearFlags, const float color[4], float depth, int stencil);
