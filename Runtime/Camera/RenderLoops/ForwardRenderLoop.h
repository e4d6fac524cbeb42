#pragma once

#include "Runtime/Camera/RenderLoops/RenderPathContext.h"

struct ActiveLights;

// Draws the items through their shaders' forward passes: picks each item's
// subshader and passes, renders the shadow maps its lights need, sorts the
// passes and draws them with batching. opaque: the list is the opaque list
// (shadows possible); noBatchingAcrossPasses: each object flushes the batch
// before it draws unless statically batched; clearFirst: the camera is
// cleared (without the skybox) before the first draw.
void RenderForwardObjects(RenderPathContext& renderLoop, dynamic_array<DrawItem>& objects, bool opaque,
                          bool noBatchingAcrossPasses, const ActiveLights& lights, bool clearFirst);
