#pragma once

// Passes that draw the depth, or the depth and view-space normals, of the
// opaque scene into textures: the camera's depth textures and the textures
// the deferred paths share.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class GfxDevice;
class RenderPathContext;
class RenderTexture;
class Shader;
struct VisibleEntry;

namespace Lumacode
{
struct GlobalShaderState;
}

// Temporary slots of the render-loop context the passes fill.
enum DepthPassTextureSlot
{
    kSlotCameraDepthNormals = 4,
    kSlotDeferredDepth = 5,
    kSlotDeferredBasePassDepth = 6,
};

// Draws the opaque materials (queue up to 2500) of the visible nodes with
// their shadow-caster passes, or those of the replacement shader's subshader
// matching the material's value of the tag, into the current target.
void DrawSceneDepthOnly(dynamic_array<VisibleEntry>& nodes, Shader* replacement, int replacementTag,
                        bool perObjectFlush, Lumacode::GlobalShaderState& propertyState);
// Draws every pass of the replacement shader's subshader that matches each
// material's value of the tag (materials without one are skipped).
void DrawWithReplacementShader(dynamic_array<VisibleEntry>& nodes, Shader& shader, int tag,
                               Lumacode::GlobalShaderState& propertyState);

// "Deferred Depth": the current depth surface resolved into a temporary
// depth texture, in slot 5; only on OpenGL ES 3 devices, null elsewhere.
RenderTexture* CopyDepthToTexture(GfxDevice& device, RenderPathContext& renderLoop, int depthFormat);
// "Camera DepthNormals": the deferred paths' depth and normals combined into
// a temporary in slot 4, published as "_CameraDepthNormalsTexture"; null
// when the combine shader is missing.
RenderTexture* CombineDepthNormals(RenderPathContext& renderLoop);
// The camera layer's clean-up: the combine material goes.
void ReleaseDepthPassMaterials();
