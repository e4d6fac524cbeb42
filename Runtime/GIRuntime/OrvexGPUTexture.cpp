/*
 * Gives the kit cube maps that live in the engine. The allocator makes a Cubemap, an updater takes
 * its instance ID and the addresses of its faces, and a texture object wraps the updater; what is
 * written through those addresses reaches the graphics device when Upload is called. The ID is
 * looked up again before uploading and destroying, so a cube map already gone is skipped.
 */
#include "Runtime/GIRuntime/OrvexGPUTexture.h"

#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GIRuntime/AtlasTextureSet.h"
#include "Runtime/GIRuntime/GIDebugTextures.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"

OrvexGPUCubeMapTextureUpdater::OrvexGPUCubeMapTextureUpdater(Cubemap& cubemap, int identifier)
    : m_Cubemap(cubemap.GetInstanceID()), m_Identifier(identifier)
{
    // Must come before the face addresses are read, which have to point at pixel data of this cube
    // map's own.
    cubemap.UnshareTextureData();
    const SharedTextureData* data = cubemap.GetTextureData();
    if (data == nullptr)
    {
        // The faces stay null and the mip count 1 in this case.
        m_RowPitch = GetRowBytesFromWidthAndFormat(cubemap.GetDataWidth(), cubemap.GetTextureFormat());
        return;
    }
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
        m_Faces[face] = data->GetImageData(face);
    m_RowPitch = GetRowBytesFromWidthAndFormat(data->GetWidth(), data->GetFormat());
    m_MipCount = data->GetMipCount();
}

OrvexGPUCubeMapTextureUpdater::~OrvexGPUCubeMapTextureUpdater()
{
    if (Object* cubemap = FindLiveObject(m_Cubemap))
        DeleteObjectAndForgetPersistent(cubemap);
}

void OrvexGPUCubeMapTextureUpdater::Release()
{
    delete this;
}

uint8_t* OrvexGPUCubeMapTextureUpdater::GetFaceData(int face)
{
    return face >= 0 && face < Cubemap::kFaceCount ? m_Faces[face] : nullptr;
}

void OrvexGPUCubeMapTextureUpdater::Upload()
{
    if (Object* object = FindLiveObject(m_Cubemap))
        static_cast<Cubemap*>(object)->UploadToGfxDevice(false, false);
}

GIKit::GpuTexture* OrvexGPUTextureAllocator::CreateCubeMapTexture(int faceResolution, int identifier)
{
    Cubemap* cubemap = CreateGICubemap(faceResolution, kTexFormatRGBA32, kGILightmapFormatRGBM, false);
    if (cubemap == nullptr)
    {
        ErrorString("Error allocating texture for dynamic cubemap.");
        return nullptr;
    }
    return new OrvexGPUTexture(*new OrvexGPUCubeMapTextureUpdater(*cubemap, identifier));
}
