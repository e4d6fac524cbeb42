/*
 * Ties the texture to one device texture ID, created in the constructor and unregistered in the
 * destructor.
 */
#include "Runtime/Graphics/Textures/LowerResBlitTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"

LowerResBlitTexture::LowerResBlitTexture(MemoryLabel label) : Texture(label)
{
    m_TexID = uint32_t(GetGfxDevice().CreateTextureID());
}

LowerResBlitTexture::~LowerResBlitTexture()
{
    GetGfxDevice().UnregisterNativeTexture(GfxTextureID(m_TexID));
}
