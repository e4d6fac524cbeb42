#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"

#include "Runtime/GI/ActiveLights.h"

void RenderForwardObjects(RenderPathContext& /*renderLoop*/, dynamic_array<DrawItem>& /*objects*/, bool /*opaque*/,
                          bool /*noBatchingAcrossPasses*/, const ActiveLights& /*lights*/, bool /*clearFirst*/)
{
}
