#pragma once

// Passes that draw the depth, or the depth and view-space normals, of the
// opaque scene into textures: the camera's depth textures and the textures
// the deferred paths share.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Graphics/TextureFormat.h"

#include <cstdint>

class Camera;
class GfxDevice;
class Material;
class RenderPathContext;
struct RenderSurfaceBase;
class RenderTexture;
class Shader;
struct DrawItem;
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

// Render-texture format codes of the depth passes' temporaries.
constexpr RenderTextureFormat kDepthTextureFormat = 1;
constexpr RenderTextureFormat kARGB32TextureFormat = 0;

// The subshader that draws the material: with a replacement shader the one
// matching the material's value of the tag (subshader 0 without a tag),
// else the material shader's active one; negative for none.
int ReplacementSubShader(const Material& material, Shader* replacement, int tag);

// Draws the opaque materials (queue up to 2500) of the visible nodes with
// their shadow-caster passes, or those of the replacement shader's subshader
// matching the material's value of the tag, into the current target. The
// draw-item form draws the material of each item, ordered by its sort
// distance.
void DrawSceneDepthOnly(dynamic_array<VisibleEntry>& nodes, Shader* replacement, int replacementTag,
                        bool perObjectFlush, Lumacode::GlobalShaderState& propertyState);
void DrawSceneDepthOnly(dynamic_array<DrawItem>& objects, Shader* replacement, int replacementTag, bool perObjectFlush,
                        Lumacode::GlobalShaderState& propertyState);
// Draws every pass of the replacement shader's subshader that matches each
// material's value of the tag (materials without one are skipped).
void DrawWithReplacementShader(dynamic_array<VisibleEntry>& nodes, Shader& shader, int tag,
                               Lumacode::GlobalShaderState& propertyState);
void DrawWithReplacementShader(dynamic_array<DrawItem>& objects, Shader& shader, int tag,
                               Lumacode::GlobalShaderState& propertyState);

// Adds forward-drawn items to the deferred paths' depth texture and, when
// given, depth-normals texture, for the textures the camera asks for; the
// camera's target is set up again after each. depthIsTarget binds the depth
// texture alone, otherwise its colour surface goes with the current depth
// surface. Nothing happens without a depth texture or items.
void DrawForwardItemsIntoDepthTextures(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                       dynamic_array<DrawItem>& objects, Shader* replacement, int replacementTag,
                                       bool depthIsTarget, bool skipDepth, bool secondPass,
                                       Lumacode::GlobalShaderState& propertyState);

// "Deferred Depth": the current depth surface resolved into a temporary
// depth texture, in slot 5; only on OpenGL ES 3 devices, null elsewhere.
RenderTexture* CopyDepthToTexture(GfxDevice& device, RenderPathContext& renderLoop, int depthFormat);
// "Deferred BasePassDepth": a cleared temporary depth texture in slot 6,
// left active, into which the light pre-pass base passes of the listed items
// draw. Null when no texture can be made.
RenderTexture* RenderPrePassBaseDepth(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects,
                                      const dynamic_array<int>& indices, Lumacode::GlobalShaderState& propertyState);
// The depth of the items (unless allObjects, only those that receive
// shadows and have an active subshader) drawn with a depth bias into the
// colour target and depth surface; the targets stay as they were when no
// item remains.
void RenderShadowReceiverDepth(RenderPathContext& renderLoop, RenderTexture* depthTarget,
                               dynamic_array<DrawItem>& objects, RenderSurfaceBase* colorTarget,
                               RenderSurfaceBase* depthSurface, bool allObjects);
// "Camera DepthNormals": the deferred paths' depth and normals combined into
// a temporary in slot 4, published as "_CameraDepthNormalsTexture"; null
// when the combine shader is missing.
RenderTexture* CombineDepthNormals(RenderPathContext& renderLoop);
// The camera layer's clean-up: the combine material goes.
void ReleaseDepthPassMaterials();
