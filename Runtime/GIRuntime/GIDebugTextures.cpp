#include "Runtime/GIRuntime/GIDebugTextures.h"

#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GIRuntime/AtlasTextureSet.h"
#include "Runtime/GIRuntime/RadiosityDataManager.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kTrilinearFilter = 2;
constexpr int kCubemapAwakeFromCode = 4;

RadiosityData* FindDebugData(RadiosityDataManager& store, const GISystemHashes& systemHashes,
                             const Hash128& inputSystemHash)
{
    RadiosityData* data = store.FindSystemData(FindSystemDataHash(systemHashes, inputSystemHash));
    return data != nullptr && data->systemCore != nullptr ? data : nullptr;
}

const uint8_t* DebugImage(const RadiosityData& data, int type)
{
    if (type == kGIDebugAlbedo)
        return data.albedoTextureData;
    return type == kGIDebugEmission ? data.emissiveTextureData : nullptr;
}
} // namespace

Hash128 FindSystemDataHash(const GISystemHashes& systemHashes, const Hash128& inputSystemHash)
{
    auto found = systemHashes.find(inputSystemHash);
    return found != systemHashes.end() ? found->second : Hash128();
}

int GetNumberOfInputPoints(RadiosityDataManager& store, const GISystemHashes& systemHashes,
                           const Hash128& inputSystemHash)
{
    RadiosityData* data = store.FindSystemData(FindSystemDataHash(systemHashes, inputSystemHash));
    return data != nullptr ? GIKit::GetNumberOfPointsInInputWorkspace(data->inputWorkspace) : -1;
}

bool GetGIDebugTextureSize(RadiosityDataManager& store, const GISystemHashes& systemHashes,
                           const Hash128& inputSystemHash, int type, int& width, int& height)
{
    if (type == kGIDebugInputLightingPoints)
    {
        int points = GetNumberOfInputPoints(store, systemHashes, inputSystemHash);
        if (points <= 0)
            return false;
        width = std::max(1, int(std::sqrt(double(points))));
        height = int(double(points) / width + 1.0);
        return true;
    }
    RadiosityData* data = FindDebugData(store, systemHashes, inputSystemHash);
    if (data == nullptr)
        return false;
    if (type == kGIDebugAlbedo || type == kGIDebugEmission)
        return DebugImage(*data, type) != nullptr && RadiosityDataManager::GetAlbedoTextureSize(*data, width, height);
    if (type == 0 || type == kGIDebugOutput0 || type == kGIDebugOutput1)
        return GIKit::GetSystemOutputSize(data->systemCore, width, height);
    return false;
}

bool FillGIDebugTexels(RadiosityDataManager& store, const GISystemHashes& systemHashes, const Hash128& inputSystemHash,
                       int type, uint8_t* destination, size_t texelCount)
{
    RadiosityData* data = FindDebugData(store, systemHashes, inputSystemHash);
    const uint8_t* image = data != nullptr ? DebugImage(*data, type) : nullptr;
    int width = 0, height = 0;
    if (image == nullptr || !RadiosityDataManager::GetAlbedoTextureSize(*data, width, height) ||
        size_t(width) * size_t(height) > texelCount)
        return false;
    std::memcpy(destination, image, size_t(width) * size_t(height) * kGITexelBytes);
    return true;
}

Hash128 GetGIDebugTextureHash(const Hash128& inputSystemHash, int type, int32_t albedoUpdateCount,
                              int32_t textureUploadCount)
{
    GIKit::Guid words = HashToGuid(inputSystemHash);
    int32_t debugType = type;
    SpookyHash128(&debugType, sizeof(debugType), &words.a, &words.b);
    if (type == kGIDebugAlbedo || type == kGIDebugEmission)
        SpookyHash128(&albedoUpdateCount, sizeof(albedoUpdateCount), &words.a, &words.b);
    else if (type == kGIDebugOutput0 || type == kGIDebugOutput1 || type == kGIDebugInputLightingPoints)
        SpookyHash128(&textureUploadCount, sizeof(textureUploadCount), &words.a, &words.b);
    return GuidToHash(words);
}

Cubemap* CreateGICubemap(int size, int format, int lightmapFormat, bool mipMaps)
{
    Cubemap* cubemap = NewTextureFromCode<Cubemap>(kCubemapAwakeFromCode, kMemBaseObject);
    cubemap->SetHideFlags(kGITextureHideFlags);
    if (!cubemap->InitTexture(size, size, TextureFormat(format), mipMaps ? kTextureCreateMipMap : 0,
                              Cubemap::kFaceCount, -1, 0))
    {
        DeleteObject(cubemap);
        return nullptr;
    }
    cubemap->SetName("Orvex GI cubemap");
    cubemap->SetUsageMode(lightmapFormat);
    cubemap->SetFilterMode(kTrilinearFilter);
    cubemap->UnshareTextureData();
    std::memset(cubemap->GetTextureData()->GetData(), 0, cubemap->GetTextureData()->GetDataSize());
    cubemap->UploadTexture(false);
    return cubemap;
}
