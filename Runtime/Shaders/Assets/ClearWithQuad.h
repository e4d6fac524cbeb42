#pragma once

#include <cstdint>

// Clears the current target within the viewport by drawing a quad in the
// clear colour with the built-in clear shader's pass for the clear flags
// (pass n writes colour for bit 0, depth for bit 1, stencil for bit 2). Does
// nothing without the clear shader or when its subshader does not have its
// eight passes; true when the quad was drawn. RegisterShaders installs it as
// the device's ClearWithQuad.
bool ClearWithQuadUsingClearShader(uint32_t clearFlags, const float color[4]);
