#pragma once

// Drawing a GI debug texture on screen, with the lightmap UV layout of the
// renderer it belongs to over it, and a wire box around the renderer's
// bounds in the scene; straight to the graphics device.

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Object;
class Renderer;
class Texture;
struct ColorRGBAf;
struct VertexChannelBindings;

// The lightmap UVs an overlay shows.
enum GIDebugUVSet
{
    kGIDebugStaticUVs = 0,
    kGIDebugRealtimeUVs = 1,
};

// Where the texture and its one-pixel frame go, in pixels from the corner.
struct GIDebugPanel
{
    RectInt texture;
    RectInt frame;
};
// With a scale above 0 the texture keeps its aspect inside the screen less a
// 5-pixel margin, times the scale; otherwise it keeps its own size.
GIDebugPanel FitGIDebugPanel(int textureWidth, int textureHeight, int screenWidth, int screenHeight, float scale);

// How the texture shader decodes a debug texture of the type.
struct GIDebugTextureDecoding
{
    Vector4f decodeHDR;
    float convertToLinearSpace;
    float staticUV1;
};
GIDebugTextureDecoding GetGIDebugTextureDecoding(int debugType);

// Draws the texture panel on the screen and, for a mesh renderer given with
// a scale above 0, its UV layout over it. Nothing without a texture. The
// viewport and the matrices are restored.
void DrawGIDebugTexture(Texture* texture, int uvSet, Object* renderer, int debugType, float scale);
// The renderer's sub-meshes in wireframe at their lightmap UVs.
void DrawRendererUVOverlay(int uvSet, Renderer& renderer);
// The twelve edges of the bounds grown by 1% of their extents, in world space.
void DrawBoundsWireBox(const Vector3f& center, const Vector3f& extents);
// The box's edges as 24 line end points: the lower face, the upper face,
// the four vertical edges.
void GetBoundsWireBoxLines(const Vector3f& center, const Vector3f& extents, Vector3f points[24]);

// The three debug materials' passes applied for drawing; null when their
// shader is missing (and the overlay's for UV set -1).
const VertexChannelBindings* GetTextureUVMaterialPass(Texture& texture, int debugType, const Vector4f& scaleOffset);
const VertexChannelBindings* GetUVOverlayMaterialPass(const ColorRGBAf& color, const Vector4f& scaleOffset, int uvSet);
const VertexChannelBindings* GetUnlitColorMaterialPass(const ColorRGBAf& color);

// Forgets the debug materials, destroying them (tests).
void ReleaseGIDebugMaterials();
