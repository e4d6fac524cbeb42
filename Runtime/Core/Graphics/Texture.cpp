#include "Runtime/Core/Graphics/Texture.h"

#include "Runtime/Core/Objects/InstanceID.h"

#include <vector>

namespace
{
int gAnisotropicFilteringMode = 1;
int gMasterTextureLimit = 0;
} // namespace

void Texture::SetAnisotropicFilteringMode(int mode)
{
    gAnisotropicFilteringMode = mode;
}

int Texture::GetAnisotropicFilteringMode()
{
    return gAnisotropicFilteringMode;
}

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == gMasterTextureLimit)
        return;
    gMasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    std::vector<Object*> textures;
    FindObjectsOfClass(kClassID, textures, false);
    for (Object* texture : textures)
    {
        static_cast<Texture*>(texture)->UnloadFromGfxDevice();
        static_cast<Texture*>(texture)->ReloadToGfxDevice();
    }
}

int Texture::GetMasterTextureLimit()
{
    return gMasterTextureLimit;
}

uint32_t Texture::GetNativeSizeTextureID() const
{
    return m_TexID;
}

bool Texture::CanUseNonPowerOfTwoSize() const
{
    return false;
}

int Texture::GetGLWidth() const
{
    return GetWidth();
}

int Texture::GetGLHeight() const
{
    return GetHeight();
}

bool Texture::HasMipLevels() const
{
    return m_MipCount > 1;
}

int Texture::GetMipCount() const
{
    return m_MipCount;
}
