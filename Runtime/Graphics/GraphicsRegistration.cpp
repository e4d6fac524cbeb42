#include "Runtime/Graphics/GraphicsRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/Texture3D.h"

void RegisterGraphics()
{
    SetObjectClassRegistrars<Texture2D, Cubemap, Texture3D, RenderTexture, Sprite>();
    // After a lost context the device has every texture uploaded again and
    // every render texture released.
    SetGraphicsResourceReloader(kGraphicsResourceTextures, [] { Texture::ReloadAll(true, true, false); });
    SetGraphicsResourceReloader(kGraphicsResourceRenderTextures, &RenderTexture::ReleaseAll);
    SetTexturesReloadedHook(&Sprite::MarkAllTexturesChanged);
}
