#pragma once

#include "Runtime/Camera/RenderLoops/DeferredShadingRenderLoop.h"

// Render path 2 for the opaque list: a base pass writes normals and
// specular power with depth and stencil, the lights accumulate into a light
// buffer, and a final pass draws every object again reading it. Objects
// without a light pre-pass subshader go to leftovers for the forward loop and
// are drawn in neither pass.
void RenderLightPrePass(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects,
                        dynamic_array<DrawItem>& leftovers, DeferredPathOutputs& outputs);
