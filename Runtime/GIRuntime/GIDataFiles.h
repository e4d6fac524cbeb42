#pragma once

#include "Platform/GI/GIKitAllocator.h"
#include "Platform/GI/GIKitObjects.h"
#include "Runtime/Core/Hash/Hash128.h"

#include <cstdint>
#include <string>

class FileAccessor;

// The per-system images the GI data files carry beside the kit's objects,
// and the images and textures made from them: 4 bytes (R, G, B, A) a texel.
constexpr int kGITexelBytes = 4;

// One allocation from the kit's allocator: the three fields, then the texels
// (R, G, B, A, 8 bits each), which `texels` points at.
struct RadiosityNormalTexture
{
    int32_t width;
    int32_t height;
    uint8_t* texels;
};

// The chart identifier of every texel of the system's albedo image; texels of
// different charts are never mixed when the image is dilated.
struct ChartMap
{
    int32_t* identifiers = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// The extensions of the seven GI file kinds.
constexpr const char* kInputWorkspaceExtension = "iws";
constexpr const char* kVisibilityExtension = "vis";
constexpr const char* kAlbedoWorkspaceExtension = "taw";
constexpr const char* kSystemCoreExtension = "rsc";
constexpr const char* kNormalTextureExtension = "rnt";
constexpr const char* kChartMapExtension = "ecm";
constexpr const char* kProbeSetCoreExtension = "rpc";

// The platform variant of this device's processor-specific data.
constexpr int kCurrentGIPlatform = -1;

// "<first two digits>/<32 hex digits>.<extension>".
std::string MakeGIDataFileName(const Hash128& hash, const char* extension);
// The name of a platform variant; kCurrentGIPlatform gives this device's.
const char* GetGIPlatformName(int platform);
// The full extension of a kit object kind that carries processor-specific
// data, e.g. "rsc.neo".
std::string GetGIPlatformExtension(const char* extension);

// Opens folder/relativeName for reading. A folder inside an archive is also
// looked for as the Lightmaps folder beside the scene's own folder. Reports a
// failure itself.
bool OpenGIDataFile(FileAccessor& accessor, const std::string& folder, const std::string& relativeName);

// Each reader reads the file of its kind for the hash from the folder; on any
// failure it reports it, frees what it had allocated and answers null. The
// caller owns what it answers and frees it with the matching function below.
GIKit::InputWorkspace* ReadInputWorkspaceFile(const std::string& folder, const Hash128& hash);
void* ReadVisibilityFile(const std::string& folder, const Hash128& hash);
GIKit::TextureAlbedoWorkspaceMaterialData* ReadAlbedoWorkspaceFile(const std::string& folder, const Hash128& hash);
GIKit::RadSystemCore* ReadSystemCoreFile(const std::string& folder, const Hash128& hash);
RadiosityNormalTexture* ReadNormalTextureFile(const std::string& folder, const Hash128& hash);
ChartMap* ReadChartMapFile(const std::string& folder, const Hash128& hash);
GIKit::RadProbeSetCore* ReadProbeSetCoreFile(const std::string& folder, const Hash128& hash);

// Free an object with every block buffer it holds; null is ignored.
template<class Object>
void FreeGIKitObject(Object* object)
{
    if (object == nullptr)
        return;
    for (GIKit::DataBlock& block : object->blocks)
        GIKit::AlignedFree(block.data);
    GIKit::AlignedFree(object);
}
void FreeVisibilityData(void* data);
void FreeNormalTexture(RadiosityNormalTexture* texture);
void FreeChartMap(ChartMap* chartMap);
