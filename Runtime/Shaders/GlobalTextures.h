#pragma once

#include "Runtime/Shaders/FastPropertyName.h"

class Texture;

// Makes a texture readable by every shader under the name: the global
// property sheet's texture, with tiling (1, 1) and offset (0, 0) whatever the
// entry held before. Does nothing before the global shader state exists.
void SetGlobalTexture(const Texture* texture, FastPropertyName name);
