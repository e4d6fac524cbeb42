#include "Runtime/Graphics/GraphicsRegistration.h"

#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/Texture3D.h"

void RegisterGraphics()
{
    SetObjectClassRegistrars<Texture2D, Cubemap, Texture3D, RenderTexture, Sprite>();
}
