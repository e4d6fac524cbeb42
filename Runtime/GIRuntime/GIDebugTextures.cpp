/*
 * Builds CPU-side texels of one GI system's debug data and turns them into a new texture.
 * CreateGIDebugTexture first asks GetGIDebugTextureSize for the size of a single system, then
 * takes one of three routes: the outputs are read back from the atlas texture, a split terrain is
 * assembled chunk by chunk, and anything else is filled straight from the stored data. Data
 * lookups go from the input system hash through the hash map to the data store. A missing step
 * comes back as false or null, so no texture is created from partial texels.
 */
#include "Runtime/GIRuntime/GIDebugTextures.h"

#include "Platform/GI/GIKitUpdateManager.h"
#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GIRuntime/AtlasTextureSet.h"
#include "Runtime/GIRuntime/AtlasedSystem.h"
#include "Runtime/GIRuntime/RadiosityDataManager.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kTrilinearFilter = 2;
constexpr int kPointFilter = 0;
constexpr int kSRGBColorSpace = 1;

bool IsRGBMDebugType(int type)
{
    // These two types are created with the RGBM lightmap format in CreateGIDebugTexture; the
    // others are plain and get the sRGB colour space.
    return type == kGIDebugEmission || type == kGIDebugOutput0;
}

// Texels of an output debug texture, read from the system's atlas texture;
// neighbouring chunks of a split terrain share their border texels.
bool ReadOutputTexels(const GIDebugTextureSources& sources, const EnlightenSystemInformation& system, int type,
                      int& width, int& height, std::vector<ColorRGBA32>& texels)
{
    int slot = type == kGIDebugOutput0 ? AtlasTextureSet::kSlotOutput : AtlasTextureSet::kSlotSecondOutput;
    Texture2D* texture = GetOutputTexture(sources.systems, system.radiositySystemHash, slot);
    if (texture == nullptr)
        return false;
    int chunksX = 0, chunksY = 0;
    if (sources.mapping.GetTerrainChunkCounts(system.inputSystemHash, chunksX, chunksY))
    {
        // On entry width and height are one chunk's size, on return the whole terrain's. The
        // shared border column counts once: two chunks of 33 texels give 2 * 32 + 1 = 65. The
        // caller names and creates its texture with the changed values.
        width = chunksX * (width - 1) + 1;
        height = chunksY * (height - 1) + 1;
    }
    texels.resize(size_t(width) * size_t(height));
    return texture->GetPixels32(system.atlasOffsetX, system.atlasOffsetY, width, height, 0, texels.data(), 0);
}

// The debug texels of every chunk system of a split terrain, each at its
// place in the terrain.
bool FillTerrainTexels(const GIDebugTextureSources& sources, const Hash128& inputSystemHash, int type, int chunksX,
                       int chunksY, int width, int height, std::vector<ColorRGBA32>& texels)
{
    // The chunk systems are taken to lie next to each other in the mapping's list, starting at
    // this index, so chunk i is system first + i.
    const int first = sources.mapping.FindSystemIndex(inputSystemHash);
    const auto& systems = sources.mapping.GetSystems();
    const int totalWidth = chunksX * width;
    texels.assign(size_t(totalWidth) * size_t(chunksY * height), ColorRGBA32());
    // One buffer serves all chunks in turn; its size is that of a single chunk, as the caller got
    // it from GetGIDebugTextureSize.
    std::vector<ColorRGBA32> chunk(size_t(width) * size_t(height));
    for (int i = 0; i < chunksX * chunksY; ++i)
    {
        // Checked before indexing: the terrain may be unknown (negative index) or the list may end
        // before the last chunk. One failing chunk fails the whole terrain.
        if (first < 0 || size_t(first + i) >= systems.size())
            return false;
        const Hash128& chunkHash = systems[size_t(first + i)].inputSystemHash;
        const EnlightenRendererInformation* terrain = sources.mapping.GetRendererInformationOfSystem(first + i);
        Vector4f scaleOffset;
        if (!FillGIDebugTexels(sources, chunkHash, type, reinterpret_cast<uint8_t*>(chunk.data()), chunk.size()) ||
            terrain == nullptr ||
            !sources.mapping.GetTerrainChunkScaleOffset(terrain->renderer.GetInstanceID(), chunkHash, scaleOffset))
            return false;
        // The place in the grid comes from the chunk's UV offset divided by its scale, not from i.
        // With a scale of 0.25 an offset of 0.5 gives 2, the third column. Adding 0.5 before the
        // floor absorbs float error, so 1.9999 still becomes 2.
        int column = int(std::floor(scaleOffset.z / scaleOffset.x + 0.5f));
        int row = int(std::floor(scaleOffset.w / scaleOffset.y + 0.5f));
        // The copy below trusts row and column, so a place outside the grid must stop here or it
        // would write past the end of texels.
        if (column < 0 || column >= chunksX || row < 0 || row >= chunksY)
            return false;
        for (int y = 0; y < height; ++y)
        {
            // Each chunk row goes to its own stretch of the wide terrain row. With 4 x 4 chunks,
            // two across, row 2 of the chunk in column 1 and row 0 starts at texel 2 * 8 + 4 = 20.
            std::memcpy(&texels[size_t(row * height + y) * size_t(totalWidth) + size_t(column * width)],
                        &chunk[size_t(y) * size_t(width)], size_t(width) * sizeof(ColorRGBA32));
        }
    }
    return true;
}

// Used for the types that need a finished system: data without a system core counts as no data.
// The input point functions ask the store directly, as they need the input workspace instead.
RadiosityData* FindDebugData(RadiosityDataManager& store, const GISystemHashes& systemHashes,
                             const Hash128& inputSystemHash)
{
    RadiosityData* data = store.FindSystemData(FindSystemDataHash(systemHashes, inputSystemHash));
    return data != nullptr && data->systemCore != nullptr ? data : nullptr;
}

// The pointer still belongs to the data; null means that the type has no stored image or that the
// image is absent.
const uint8_t* DebugImage(const RadiosityData& data, int type)
{
    if (type == kGIDebugAlbedo)
        return data.albedoTextureData;
    return type == kGIDebugEmission ? data.emissiveTextureData : nullptr;
}

// 0 to 1 as 0 to 255, rounded; anything else, not-a-number included, clamped.
uint8_t ToTexelByte(float value)
{
    // Negated on purpose: a comparison with not-a-number is false, so such a value returns 0 here
    // instead of reaching the integer cast, where it would be undefined behaviour.
    if (!(value > 0.0f))
        return 0;
    return value >= 1.0f ? 255 : uint8_t(value * 255.0f + 0.5f);
}

// One opaque texel per input point in the points' order, the rest zero.
bool FillInputLightingTexels(const GIDebugTextureSources& sources, const Hash128& inputSystemHash, uint8_t* destination,
                             size_t texelCount)
{
    // Cleared before the lookup, so the texels after the last point are zero and the destination
    // is defined even when the function fails.
    std::memset(destination, 0, texelCount * kGITexelBytes);
    std::vector<GIInputLightingDebugPoint> points;
    if (!GetInputLightingDebugPoints(sources, inputSystemHash, points))
        return false;
    // The buffer can have more texels than there are points, and the smaller of the two counts
    // keeps the loop inside both.
    for (size_t i = 0; i < std::min(points.size(), texelCount); ++i)
    {
        uint8_t* texel = destination + i * kGITexelBytes;
        for (int channel = 0; channel < 3; ++channel)
            texel[channel] = ToTexelByte(points[i].color[channel]);
        texel[3] = 255;
    }
    return true;
}
} // namespace

Texture2D* GetOutputTexture(const GIKitSystemsByData& systems, const Hash128& radiositySystemHash, int slot)
{
    auto found = systems.find(radiositySystemHash);
    // The slot is checked here because it indexes the set's texture array below.
    if (found == systems.end() || found->second == nullptr || slot < 0 || slot >= AtlasTextureSet::kSlotCount)
        return nullptr;
    const AtlasTextureSet* set = found->second->GetAtlasTextureSet();
    return set != nullptr ? static_cast<Texture2D*>(PPtrToObject(set->textures[slot])) : nullptr;
}

Texture2D* CreateGIDebugTexture(const GIDebugTextureSources& sources, const Hash128& inputSystemHash, int type)
{
    int width = 0, height = 0;
    const EnlightenSystemInformation* system = sources.mapping.FindSystem(inputSystemHash);
    // For a split terrain this is the size of one chunk; the branches below widen it.
    if (!GetGIDebugTextureSize(sources.store, sources.systemHashes, inputSystemHash, type, width, height) ||
        system == nullptr)
        return nullptr;
    std::vector<ColorRGBA32> texels;
    int chunksX = 0, chunksY = 0;
    if (type == kGIDebugOutput0 || type == kGIDebugOutput1)
    {
        if (!ReadOutputTexels(sources, *system, type, width, height, texels))
            return nullptr;
    }
    else if (sources.mapping.GetTerrainChunkCounts(inputSystemHash, chunksX, chunksY))
    {
        if (!FillTerrainTexels(sources, inputSystemHash, type, chunksX, chunksY, width, height, texels))
            return nullptr;
        // Multiplied only after the fill, which needs the size of a single chunk. No border is
        // shared here, unlike in ReadOutputTexels: two chunks of 32 texels give 64.
        width *= chunksX;
        height *= chunksY;
    }
    else
    {
        texels.resize(size_t(width) * size_t(height));
        if (!FillGIDebugTexels(sources, inputSystemHash, type, reinterpret_cast<uint8_t*>(texels.data()),
                               texels.size()))
            return nullptr;
    }
    EngineString name = Format("Orvex GI textype:%d (%dx%d)", type, width, height);
    Texture2D* texture =
        CreateGITexture2D(width, height, kTexFormatRGBA32,
                          IsRGBMDebugType(type) ? kGILightmapFormatRGBM : kGILightmapFormatPlain, name.c_str());
    // The texels live in a local vector, so a failed creation leaves nothing to free.
    if (texture == nullptr)
        return nullptr;
    if (!IsRGBMDebugType(type))
        texture->SetStoredColorSpaceNoApply(kSRGBColorSpace);
    texture->SetPixels32(0, texels.data(), int(texels.size()));
    texture->UpdateImageDataDontTouchMipmap();
    // Point filtering keeps the single texels of albedo, emission and input points apart when
    // enlarged; the outputs keep the filter they were created with.
    if (type != kGIDebugOutput0 && type != kGIDebugOutput1)
        texture->SetFilterMode(kPointFilter);
    return texture;
}

Hash128 FindSystemDataHash(const GISystemHashes& systemHashes, const Hash128& inputSystemHash)
{
    auto found = systemHashes.find(inputSystemHash);
    return found != systemHashes.end() ? found->second : Hash128();
}

int GetNumberOfInputPoints(RadiosityDataManager& store, const GISystemHashes& systemHashes,
                           const Hash128& inputSystemHash)
{
    RadiosityData* data = store.FindSystemData(FindSystemDataHash(systemHashes, inputSystemHash));
    // The -1 stands for a system without stored data. GetGIDebugTextureSize treats it like 0
    // points and reports no size.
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
        // The width is the root rounded down, and the added 1 in the height makes sure that every
        // point fits. 10 points give 3 x 4, with 2 texels spare; 9 points also give 3 x 4, with
        // the last row empty. The width is at least 1, so the division is defined.
        width = std::max(1, int(std::sqrt(double(points))));
        height = int(double(points) / width + 1.0);
        return true;
    }
    RadiosityData* data = FindDebugData(store, systemHashes, inputSystemHash);
    if (data == nullptr)
        return false;
    if (type == kGIDebugAlbedo || type == kGIDebugEmission)
        return DebugImage(*data, type) != nullptr && RadiosityDataManager::GetAlbedoTextureSize(*data, width, height);
    // Type 0 gets a size as well, but FillGIDebugTexels has no image for it, so
    // CreateGIDebugTexture returns null.
    if (type == 0 || type == kGIDebugOutput0 || type == kGIDebugOutput1)
        return GIKit::GetSystemOutputSize(data->systemCore, width, height);
    return false;
}

bool GetInputLightingDebugPoints(const GIDebugTextureSources& sources, const Hash128& inputSystemHash,
                                 std::vector<GIInputLightingDebugPoint>& points)
{
    RadiosityData* data = sources.store.FindSystemData(FindSystemDataHash(sources.systemHashes, inputSystemHash));
    if (data == nullptr || data->inputWorkspace == nullptr || sources.updateManager == nullptr)
        return false;
    GIKit::InputLightingBuffer* buffer = nullptr;
    if (!sources.updateManager->CopyInputLightingBuffer({HashToGuid(inputSystemHash), &buffer}))
        return false;
    // The kit's worker writes the copy through the address of the local buffer pointer, so the
    // pointer can't be read, and this function can't return, until the flush has waited for it.
    sources.updateManager->Flush();
    if (buffer == nullptr)
        return false;
    const int count = GIKit::GetNumberOfPointsInInputWorkspace(data->inputWorkspace);
    // The kit's copy holds one colour per point of the workspace it was made
    // with; a copy that lacks a point of this one lights none.
    bool lit = buffer->GetPointCount() == count;
    // A failing point ends the loop through the flag rather than by returning, so that the buffer
    // is still released below. Points appended before the failure stay in the vector; callers must
    // ignore them on false.
    for (int i = 0; lit && i < count; ++i)
    {
        GIKit::InputWorkspaceLitDebugPoint point;
        lit = GIKit::GetInputWorkspaceLitDebugPoint(data->inputWorkspace, point, i, buffer);
        if (lit)
            points.push_back({ColorRGBAf(point.color[0], point.color[1], point.color[2], 1.0f), point.point});
    }
    buffer->Release();
    return lit;
}

bool FillGIDebugTexels(const GIDebugTextureSources& sources, const Hash128& inputSystemHash, int type,
                       uint8_t* destination, size_t texelCount)
{
    if (type == kGIDebugInputLightingPoints)
        return FillInputLightingTexels(sources, inputSystemHash, destination, texelCount);
    RadiosityData* data = FindDebugData(sources.store, sources.systemHashes, inputSystemHash);
    const uint8_t* image = data != nullptr ? DebugImage(*data, type) : nullptr;
    int width = 0, height = 0;
    // The stored image's size is read again and held against the caller's buffer, since the copy
    // below is as long as the image, not as the buffer.
    if (image == nullptr || !RadiosityDataManager::GetAlbedoTextureSize(*data, width, height) ||
        size_t(width) * size_t(height) > texelCount)
        return false;
    std::memcpy(destination, image, size_t(width) * size_t(height) * kGITexelBytes);
    return true;
}

Hash128 GetGIDebugTextureHash(const Hash128& inputSystemHash, int type, int32_t albedoUpdateCount,
                              int32_t textureUploadCount)
{
    // The input system hash serves as the seed, and each further value is hashed on top of it. For
    // albedo a move of the albedo counter from 4 to 5 changes the result, while a move of the
    // upload counter does not.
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
    Cubemap* cubemap = NewTextureFromCode<Cubemap>(kGITextureAwakeMode, kMemBaseObject);
    cubemap->SetHideFlags(kGITextureHideFlags);
    if (!cubemap->InitTexture(size, size, TextureFormat(format), mipMaps ? kTextureCreateMipMap : 0,
                              Cubemap::kFaceCount, -1, 0))
    {
        // The object already exists when its storage can't be set up, so it has to be deleted
        // before returning null.
        DeleteObject(cubemap);
        return nullptr;
    }
    cubemap->SetName("Orvex GI cubemap");
    cubemap->SetUsageMode(lightmapFormat);
    cubemap->SetFilterMode(kTrilinearFilter);
    // The order matters: unshare the data, zero it over its full size, then upload, so that the
    // graphics device receives the zeroes.
    cubemap->UnshareTextureData();
    std::memset(cubemap->GetTextureData()->GetData(), 0, cubemap->GetTextureData()->GetDataSize());
    cubemap->UploadTexture(false);
    return cubemap;
}
