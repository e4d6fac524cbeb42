#include "Runtime/Core/Graphics/Texture.h"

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
