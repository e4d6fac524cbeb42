#pragma once

#include "Runtime/Core/Containers/DenseHashMap.h"

#include <cstdint>

// Texture ID to the back end's record of the texture. IDs -1 and -2 are the
// map's empty and erased markers and are never handed out.
using TextureIdMap = DenseHashMap<int32_t, intptr_t>;

// The process-wide map; it exists before any device, so callers never test it.
TextureIdMap& GetTextureIdMap();
