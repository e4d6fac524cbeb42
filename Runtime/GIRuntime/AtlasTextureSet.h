#pragma once

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/GIRuntime/HashedSortedSet.h"

#include <atomic>
#include <cstdint>
#include <map>

class EnlightenSceneMapping;
class RadiosityDataManager;
class Texture2D;

// The textures that every system of one lightmap atlas writes its outputs
// into, each at its own rectangle; one use per output writing into it.
struct AtlasTextureSet
{
    enum Slot
    {
        // Output 0 and every output other than 1, RGBM.
        kSlotOutput = 0,
        // Output 1, RGBM.
        kSlotSecondOutput = 1,
        // The systems' normal textures.
        kSlotDirectionality = 2,
        kSlotCount
    };

    InstanceID textures[kSlotCount] = {};
    std::atomic<bool> dirty[kSlotCount] = {};
    std::atomic<int32_t> useCount{1};
    // Also 0 for the set to be released.
    std::atomic<int32_t> secondCount{0};
};

// The runtime manager's atlas texture sets by atlas hash.
using AtlasTextureSets = std::map<Hash128, AtlasTextureSet*, Hash128GuidLess>;

// The hide flags of textures the GI runtime makes for itself.
constexpr int kGITextureHideFlags = 61;
// The awake mode of textures made from code.
constexpr int kGITextureAwakeMode = 4;
// How GI textures encode their texels ("m_LightmapFormat").
constexpr int kGILightmapFormatPlain = 0;
constexpr int kGILightmapFormatRGBM = 2;

// A zeroed texture of one image without mip maps, uploaded.
Texture2D* CreateGITexture2D(int width, int height, int format, int lightmapFormat, const char* name);

// Counts one use of the system's atlas set (made on first use), makes the
// output's texture when it is missing and answers the first texel of the
// system's rectangle in it; output 1 also copies the system's normal texture
// into the directionality texture. Null, with no use counted, when the system
// or its atlas is not mapped, its rectangle does not lie inside the atlas or
// the texture cannot be made.
uint8_t* AcquireAtlasOutput(const EnlightenSceneMapping& mapping, RadiosityDataManager& store, AtlasTextureSets& sets,
                            const Hash128& inputSystemHash, AtlasTextureSet*& place, int output);
// atlasSize x 4; 0 without an atlas.
int GetAtlasRowBytes(const EnlightenSceneMapping& mapping, const Hash128& inputSystemHash);
// Destroys the set's textures unless an output still uses it (reported).
void ReleaseAtlasTextureSet(AtlasTextureSet& set);
