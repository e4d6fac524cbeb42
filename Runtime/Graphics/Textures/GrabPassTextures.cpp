/*
 * Hands out textures that hold a copy of the current render target, borrowed from the temporary
 * buffer pool. A request asks the installed camera source for the rendering camera, finds or
 * borrows a texture, copies the pixels and returns it. The unnamed texture and the table of named
 * ones remember what is borrowed, so that it can be given back, or forgotten once the pool has
 * destroyed it.
 */
#include "Runtime/Graphics/Textures/GrabPassTextures.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"

#include <algorithm>

namespace
{
class NoGrabPassCamera final : public GrabPassCameraSource
{
public:
    bool GetRenderingCamera(GrabPassCamera&) override { return false; }
};

struct NamedGrabTexture
{
    int32_t name;
    RenderTexture* texture;
};

NoGrabPassCamera gNoGrabPassCamera;
GrabPassCameraSource* gGrabPassCameraSource = &gNoGrabPassCamera;
RenderTexture* gUnnamedGrabTexture = nullptr;
dynamic_array<NamedGrabTexture> gNamedGrabTextures{kMemDynamicArray};

constexpr int kGrabDepthFormat = 2;
constexpr int kGrabDefaultFormat = 7;
constexpr int kGrabDefaultHDRFormat = 9;
constexpr int kGrabFilterBilinear = 1;

RenderTexture* GetGrabTexture(int width, int height, bool hdr)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    // The size is passed as the viewport size too, so a size below 1 makes the pool answer null.
    RenderTexture* texture =
        pool->GetTempBuffer(width, height, kGrabDepthFormat, hdr ? kGrabDefaultHDRFormat : kGrabDefaultFormat, 0,
                            RenderBufferManager::kReadWriteDefault, 1, width, height);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}

void ReleaseToPool(RenderTexture* texture)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (texture != nullptr && pool != nullptr)
        pool->ReleaseTempBuffer(texture);
}
} // namespace

void SetGrabPassCameraSource(GrabPassCameraSource* source)
{
    // The pointer is never null, so GrabIntoPassTexture can call through it unchecked.
    gGrabPassCameraSource = source != nullptr ? source : &gNoGrabPassCamera;
}

RenderTexture* GrabIntoPassTexture(int32_t grabName)
{
    GrabPassCamera camera;
    if (!gGrabPassCameraSource->GetRenderingCamera(camera))
        return nullptr;
    // Adding 0.5 before truncation rounds to the nearest pixel: 639.6 becomes 640.
    int width = int(camera.pixelRect.width + 0.5f);
    int height = int(camera.pixelRect.height + 0.5f);
    if (const RenderTexture* active = GetActiveRenderTexture())
    {
        width = active->GetWidth();
        height = active->GetHeight();
    }

    RenderTexture* texture = nullptr;
    bool grab = true;
    if (grabName == -1)
    {
        // The old texture goes back first, so the pool can lend the same one again if it still
        // matches.
        ReleaseToPool(gUnnamedGrabTexture);
        texture = gUnnamedGrabTexture = GetGrabTexture(width, height, camera.hdr);
    }
    else
    {
        auto entry = std::find_if(gNamedGrabTextures.begin(), gNamedGrabTextures.end(),
                                  [grabName](const NamedGrabTexture& named) { return named.name == grabName; });
        if (entry == gNamedGrabTextures.end())
        {
            texture = GetGrabTexture(width, height, camera.hdr);
            // The entry is added even with a null texture; the next request for the name then
            // finds it and tries again.
            gNamedGrabTextures.push_back({grabName, texture});
        }
        else if (entry->texture == nullptr)
        {
            // An earlier request got no texture; this one fills the entry
            // and grabs, so that the name never shows an empty texture.
            texture = entry->texture = GetGrabTexture(width, height, camera.hdr);
        }
        else
        {
            // Size, format and pixels stay those of the first grab, even if the active target has
            // changed since.
            texture = entry->texture;
            grab = false;
        }
    }
    if (texture == nullptr)
        return nullptr;
    if (grab)
    {
        const RectInt& rect = camera.grabRect;
        GrabPixels(*texture, rect.x, rect.y, rect.width, rect.height);
        SetTexelSizeYSign(*texture, false);
    }
    texture->SetFilterMode(kGrabFilterBilinear);
    return texture;
}

void ReleaseGrabTextures()
{
    ReleaseToPool(gUnnamedGrabTexture);
    // Cleared because the pool reports an error when a texture is released twice.
    gUnnamedGrabTexture = nullptr;
    for (const NamedGrabTexture& named : gNamedGrabTextures)
        ReleaseToPool(named.texture);
    gNamedGrabTextures.clear();
}

void ForgetGrabTextures()
{
    // No pool call here: ReleaseTempBuffer would read the instance ID of a destroyed object.
    gUnnamedGrabTexture = nullptr;
    gNamedGrabTextures.clear();
}
