#pragma once

#include "Platform/GI/GIKitGpuTexture.h"
#include "Runtime/Core/Objects/InstanceID.h"

class Cubemap;

// Lets the kit write a dynamic cube map straight into an engine Cubemap's
// pixel memory and upload it when an update is written. Owns the cube map.
class OrvexGPUCubeMapTextureUpdater final : public GIKit::GpuTextureUpdater
{
public:
    explicit OrvexGPUCubeMapTextureUpdater(Cubemap& cubemap, int identifier);

    void Release() override;
    uint8_t* GetFaceData(int face) override;
    int GetRowPitch() override { return m_RowPitch; }
    int GetMipCount() override { return m_MipCount; }
    void Upload() override;
    bool HasIdentifier(int identifier) override { return identifier == m_Identifier; }

    InstanceID GetCubemap() const { return m_Cubemap; }

private:
    // Destroys the cube map.
    ~OrvexGPUCubeMapTextureUpdater() override;

    InstanceID m_Cubemap;
    uint8_t* m_Faces[6] = {};
    int m_RowPitch = 0;
    int m_MipCount = 1;
    int m_Identifier;
};

class OrvexGPUTexture final : public GIKit::GpuTexture
{
public:
    explicit OrvexGPUTexture(OrvexGPUCubeMapTextureUpdater& updater) : m_Updater(updater) {}

    void Release() override { delete this; }
    GIKit::GpuTextureUpdater* GetUpdater() override { return &m_Updater; }

private:
    ~OrvexGPUTexture() override { m_Updater.Release(); }

    OrvexGPUCubeMapTextureUpdater& m_Updater;
};

// The kit's texture allocator: every dynamic cube map is a GI cube map.
class OrvexGPUTextureAllocator final : public GIKit::GpuTextureAllocator
{
public:
    // Null, reported, when the cube map cannot be made.
    GIKit::GpuTexture* CreateCubeMapTexture(int faceResolution, int identifier) override;
};
