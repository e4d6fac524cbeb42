#pragma once

#include <cstdint>

namespace GIKit
{
// Where the kit writes the texels of a texture it asked for, and how it has
// the texture shown once it is written.
class GpuTextureUpdater
{
public:
    virtual void Release() = 0;
    virtual uint8_t* GetFaceData(int face) = 0;
    virtual int GetRowPitch() = 0;
    virtual int GetMipCount() = 0;
    // Called when the kit has written the texels of an update.
    virtual void Upload() = 0;
    virtual bool HasIdentifier(int identifier) = 0;

protected:
    virtual ~GpuTextureUpdater() = default;
};

class GpuTexture
{
public:
    virtual void Release() = 0;
    virtual GpuTextureUpdater* GetUpdater() = 0;

protected:
    virtual ~GpuTexture() = default;
};

// Makes the textures of the kit's dynamic cube maps; null when it cannot.
class GpuTextureAllocator
{
public:
    virtual ~GpuTextureAllocator() = default;
    virtual GpuTexture* CreateCubeMapTexture(int faceResolution, int identifier) = 0;
};
} // namespace GIKit
