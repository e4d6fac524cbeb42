#include "Runtime/Graphics/GraphicsRegistration.h"

#include "Runtime/Core/Image/BlitSurface.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/Texture3D.h"

namespace
{
const PixelFormatDesc* GetTextureFormatDesc(int format)
{
    return &GetPixelLayoutDesc(TextureFormatToPixelLayout(format));
}

void BlitSurfaces(const BlitSurface& destination, const BlitSurface& source, int mode)
{
    auto toBlitter = [](const BlitSurface& surface) {
        return BlitterImage{std::uint64_t(surface.width), std::uint64_t(surface.height), std::int64_t(surface.rowBytes),
                            TextureFormatToPixelLayout(surface.format), surface.pixels};
    };
    if (destination.width > 0 && destination.height > 0 && source.width > 0 && source.height > 0)
        BlitPixels(toBlitter(destination), toBlitter(source), mode);
}
} // namespace

void RegisterGraphics()
{
    // The core's clipped surface copy converts through the blitter.
    SetBlitSurfaceFunctions(&GetTextureFormatDesc, &BlitSurfaces);
    SetObjectClassRegistrars<Texture2D, Cubemap, Texture3D, RenderTexture, Sprite>();
    // After a lost context the device has every texture uploaded again and
    // every render texture released.
    SetGraphicsResourceReloader(kGraphicsResourceTextures, [] { Texture::ReloadAll(true, true, false); });
    SetGraphicsResourceReloader(kGraphicsResourceRenderTextures, &RenderTexture::ReleaseAll);
}
