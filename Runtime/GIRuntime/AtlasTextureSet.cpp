/*
 * Hands GI systems the memory they write their outputs into: texels of atlas textures shared by
 * the systems mapped to one atlas hash. An acquisition finds the system and its atlas in the scene
 * mapping, checks the rectangle, finds or makes the set, and answers a pointer to the rectangle's
 * first texel. Each successful acquisition leaves one use on the set for the caller to give back,
 * and release deletes the textures only when no use is left. Slots hold instance IDs rather than
 * pointers, so a texture destroyed elsewhere is noticed and made anew.
 */
#include "Runtime/GIRuntime/AtlasTextureSet.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GIRuntime/RadiosityDataManager.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"

#include <cstring>

namespace
{

Texture2D* FindTexture(InstanceID instanceID)
{
    return static_cast<Texture2D*>(PPtrToObject(instanceID));
}

// Makes the slot's texture when it no longer exists; a failed creation
// leaves 0 for the next acquisition to try again.
Texture2D* EnsureAtlasTexture(AtlasTextureSet& set, int slot, int atlasSize, int lightmapFormat, const char* name)
{
    if (Texture2D* texture = FindTexture(set.textures[slot]))
        return texture;
    Texture2D* texture = CreateGITexture2D(atlasSize, atlasSize, kTexFormatRGBA32, lightmapFormat, name);
    set.textures[slot] = texture != nullptr ? texture->GetInstanceID() : 0;
    // Set for a failed creation too, so the flag alone does not prove that the slot holds a
    // texture.
    set.dirty[slot] = true;
    return texture;
}

uint8_t* TexelsOf(Texture2D& texture)
{
    // Unsharing comes first, so that the pointer is taken from the data the texture holds
    // afterwards.
    texture.UnshareTextureData();
    return texture.GetTextureData()->GetData();
}

// Compares with the space left instead of adding offset and size, which could overflow. In an
// atlas of 512, offset 500 takes size 12 but not 13.
bool FitsInAtlas(int offset, int size, int atlasSize)
{
    return offset >= 0 && size >= 0 && offset <= atlasSize && size <= atlasSize - offset;
}

// The system's output size from its core; 1 x 1 while none is loaded, so
// that the offset itself must lie inside the atlas. False for a core whose
// size no image can have.
bool GetRectangleSize(const RadiosityData* data, int& width, int& height)
{
    width = height = 1;
    return data == nullptr || data->systemCore == nullptr ||
           GIKit::GetSystemOutputSize(data->systemCore, width, height);
}

// Goes row by row because the source rows are packed while the atlas rows are rowBytes apart. The
// caller must have checked that the rectangle fits, as nothing is clipped here.
void CopyNormalTexture(const RadiosityNormalTexture& normals, uint8_t* atlasTexels, int rowBytes, int x, int y)
{
    const size_t sourceRowBytes = size_t(normals.width) * kGITexelBytes;
    for (int row = 0; row < normals.height; ++row)
    {
        std::memcpy(atlasTexels + size_t(y + row) * size_t(rowBytes) + size_t(x) * kGITexelBytes,
                    normals.texels + size_t(row) * sourceRowBytes, sourceRowBytes);
    }
}
} // namespace

Texture2D* CreateGITexture2D(int width, int height, int format, int lightmapFormat, const char* name)
{
    Texture2D* texture = NewTextureFromCode<Texture2D>(kGITextureAwakeMode, kMemBaseObject);
    texture->SetHideFlags(kGITextureHideFlags);
    if (!texture->InitTexture(width, height, TextureFormat(format), 0, 1, -1, 0))
    {
        DeleteObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    texture->SetUsageMode(lightmapFormat);
    // Cleared before the upload, so areas that no system has written yet read as zero.
    std::memset(TexelsOf(*texture), 0, texture->GetTextureData()->GetDataSize());
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

uint8_t* AcquireAtlasOutput(const EnlightenSceneMapping& mapping, RadiosityDataManager& store, AtlasTextureSets& sets,
                            const Hash128& inputSystemHash, AtlasTextureSet*& place, int output)
{
    place = nullptr;
    const EnlightenSystemInformation* system = mapping.FindSystem(inputSystemHash);
    const EnlightenSystemAtlasInformation* atlas = system != nullptr ? mapping.GetAtlasOfSystem(system) : nullptr;
    if (atlas == nullptr)
        return nullptr;
    const int atlasSize = atlas->atlasSize;
    RadiosityData* data = store.FindSystemData(system->radiositySystemHash);
    int width = 0, height = 0;
    const RadiosityNormalTexture* normals = output == 1 && data != nullptr ? data->normalTexture : nullptr;
    // The normal texture has its own size, so it is checked apart from the output rectangle. These
    // checks precede the map insertion, so a refused request leaves neither a set nor a use
    // behind.
    if (!GetRectangleSize(data, width, height) || !FitsInAtlas(system->atlasOffsetX, width, atlasSize) ||
        !FitsInAtlas(system->atlasOffsetY, height, atlasSize) ||
        (normals != nullptr && (!FitsInAtlas(system->atlasOffsetX, normals->width, atlasSize) ||
                                !FitsInAtlas(system->atlasOffsetY, normals->height, atlasSize))))
        return nullptr;

    // A new set starts with a use count of 1, which is this acquisition's use; only a set found in
    // the map is counted up.
    auto [found, created] = sets.try_emplace(atlas->atlasHash, nullptr);
    if (created)
        found->second = NewWithLabel<AtlasTextureSet>(kMemGI);
    else
        found->second->useCount.fetch_add(1);
    AtlasTextureSet& set = *found->second;
    place = &set;

    const int rowBytes = atlasSize * kGITexelBytes;
    const int slot = output == 1 ? AtlasTextureSet::kSlotSecondOutput : AtlasTextureSet::kSlotOutput;
    Texture2D* texture = EnsureAtlasTexture(set, slot, atlasSize, kGILightmapFormatRGBM, "Orvex GI SystemTex RGBM");
    if (output == 1)
    {
        Texture2D* directionality = EnsureAtlasTexture(set, AtlasTextureSet::kSlotDirectionality, atlasSize,
                                                       kGILightmapFormatPlain, "Orvex GI SystemTex Directionality");
        // A missing directionality texture does not fail the acquisition; only the normals go
        // uncopied.
        if (directionality != nullptr && normals != nullptr)
        {
            CopyNormalTexture(*normals, TexelsOf(*directionality), rowBytes, system->atlasOffsetX,
                              system->atlasOffsetY);
            set.dirty[AtlasTextureSet::kSlotDirectionality] = true;
        }
    }
    if (texture == nullptr)
    {
        // No memory to hand out, so no use to count.
        set.useCount.fetch_sub(1);
        // The set stays in place here, so callers must judge success by the returned pointer.
        return nullptr;
    }
    return TexelsOf(*texture) + size_t(system->atlasOffsetY) * size_t(rowBytes) +
           size_t(system->atlasOffsetX) * kGITexelBytes;
}

int GetAtlasRowBytes(const EnlightenSceneMapping& mapping, const Hash128& inputSystemHash)
{
    const EnlightenSystemAtlasInformation* atlas = mapping.FindAtlas(inputSystemHash);
    return atlas != nullptr ? atlas->atlasSize * kGITexelBytes : 0;
}

void ReleaseAtlasTextureSet(AtlasTextureSet& set)
{
    // Outputs keep raw pointers into these textures, which deletion would leave dangling.
    if (set.useCount.load() >= 1)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (InstanceID& texture : set.textures)
    {
        if (Object* object = PPtrToObject(texture))
            DeleteObjectAndForgetPersistent(object);
        // A cleared slot makes the next acquisition create the texture again; the set itself is
        // not freed here.
        texture = 0;
    }
}
