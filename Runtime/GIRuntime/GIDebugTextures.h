#pragma once

#include "Platform/GI/GIKitObjects.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GIRuntime/HashedSortedSet.h"

#include <cstdint>
#include <map>
#include <vector>

class AtlasedSystem;
class Cubemap;
class EnlightenSceneMapping;
class RadiosityDataManager;
class Texture2D;
namespace GIKit
{
class UpdateManager;
}

// The runtime manager's radiosity system hash of every kit system, by the
// system's input system hash.
using GISystemHashes = std::map<Hash128, Hash128, Hash128GuidLess>;

// The runtime manager's kit system of every current system, by the
// system's radiosity system hash.
using GIKitSystemsByData = std::map<Hash128, AtlasedSystem*, Hash128GuidLess>;

// The texture in the slot of the system's atlas set; null at any missing step.
Texture2D* GetOutputTexture(const GIKitSystemsByData& systems, const Hash128& radiositySystemHash, int slot);

// What a debug texture shows of a system.
enum GIDebugTextureType
{
    kGIDebugAlbedo = 1,
    kGIDebugEmission = 2,
    kGIDebugOutput0 = 3,
    kGIDebugOutput1 = 4,
    kGIDebugInputLightingPoints = 7,
};

// The zero hash for a system the kit was not given.
Hash128 FindSystemDataHash(const GISystemHashes& systemHashes, const Hash128& inputSystemHash);
// -1 without the system's input workspace.
int GetNumberOfInputPoints(RadiosityDataManager& store, const GISystemHashes& systemHashes,
                           const Hash128& inputSystemHash);

// The size of the debug texture of the type: the albedo size for albedo and
// emission (whose images must exist), the output size for the outputs, about
// a square of one texel per input point for the input lighting points.
bool GetGIDebugTextureSize(RadiosityDataManager& store, const GISystemHashes& systemHashes,
                           const Hash128& inputSystemHash, int type, int& width, int& height);
// An input point of a system with the colour the kit's input lighting gives
// it (alpha 1).
struct GIInputLightingDebugPoint
{
    ColorRGBAf color;
    GIKit::InputWorkspaceDebugPoint point;
};

// What a debug texture is made from: the runtime manager's scene mapping,
// data store, the two maps above and the kit's update manager (none when
// the kit is not running).
struct GIDebugTextureSources
{
    const EnlightenSceneMapping& mapping;
    RadiosityDataManager& store;
    const GISystemHashes& systemHashes;
    const GIKitSystemsByData& systems;
    GIKit::UpdateManager* updateManager = nullptr;
};

// Appends every input point of the system lit by its current input
// lighting; waits until the kit's worker has copied that lighting. False
// without the system's data, its input workspace, the update manager or the
// system in the kit, or when the kit's lighting does not match the workspace.
bool GetInputLightingDebugPoints(const GIDebugTextureSources& sources, const Hash128& inputSystemHash,
                                 std::vector<GIInputLightingDebugPoint>& points);
// Copies the albedo or emission image into texelCount texels, or writes one
// texel per input lighting point (the rest zero); false for the other types.
bool FillGIDebugTexels(const GIDebugTextureSources& sources, const Hash128& inputSystemHash, int type,
                       uint8_t* destination, size_t texelCount);

// A new texture showing the system (all chunk systems of a split terrain),
// owned by the caller; null when the type shows nothing of it.
Texture2D* CreateGIDebugTexture(const GIDebugTextureSources& sources, const Hash128& inputSystemHash, int type);

// Changes whenever the debug texture's content may have: the albedo counter
// counts for albedo and emission, the upload counter for the outputs and
// input points.
Hash128 GetGIDebugTextureHash(const Hash128& inputSystemHash, int type, int32_t albedoUpdateCount,
                              int32_t textureUploadCount);

// Six zeroed faces of size x size, filtered trilinearly, uploaded.
Cubemap* CreateGICubemap(int size, int format, int lightmapFormat, bool mipMaps);
