#pragma once

#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstddef>
#include <cstdint>

// A texture the device renders into. Its CPU side is a description; Create
// turns it into device surfaces (colour, a resolved copy of a multisampled
// colour surface where the device does not resolve by itself, and depth),
// after which the description is frozen until Release.
class RenderTexture : public Texture
{
public:
    DECLARE_CLASS_CONSTANTS(RenderTexture)

    explicit RenderTexture(MemoryLabel label);
    ~RenderTexture() override;

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    size_t GetMemorySize() const override;

    int GetDimension() const override { return m_Dimension; }
    // A render texture has no CPU image.
    bool ExtractImage(const ImageView&, int) const override { return false; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    void ApplySettings() override;
    void UnloadFromGfxDevice() override {}
    void ReloadToGfxDevice() override {}
    RenderTextureFormat GetRenderTextureColorFormat() const override { return m_ColorFormat; }

    // True when the device has render textures and the build or a requester
    // wants them.
    static bool IsEnabled();
    // Users that need render textures whatever the build settings say.
    static void SetRenderTexturesRequested(bool requested);
    // Whether the build includes render textures; on until the build settings say otherwise.
    static void SetBuildAllowsRenderTextures(bool allowed);

    // False (reported) when the device cannot make the described surfaces;
    // true when they exist, also when they existed before.
    bool Create();
    // Destroys the surfaces; the description stays.
    void Release();
    // Makes the back buffer the target and releases every render texture.
    static void ReleaseAll();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }

    // Each refuses changes, reported, while the texture is created.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetDimension(int dimension);
    void SetAntiAliasing(int samples);
    void SetDepthFormat(int format);
    void SetColorFormat(RenderTextureFormat format);
    void SetMipMap(bool mipMap);
    void SetGenerateMips(bool generate);
    void SetSRGB(bool sRGB);
    void SetDepthSurfaceFlag(bool flag) { m_DepthSurfaceFlag = flag; }

    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetDepthFormat() const { return m_DepthFormat; }
    RenderTextureFormat GetColorFormat() const { return m_ColorFormat; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGB() const { return m_SRGB; }
    bool GetDepthSurfaceFlag() const { return m_DepthSurfaceFlag; }
    bool IsDepthTexture() const { return m_DepthIsTexture; }
    uint32_t GetSecondaryTextureID() const { return m_SecondaryTexID; }
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolvedSurface() const { return m_ResolvedSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    void ReportError(const char* message) const;
    // True (reported) when the texture is created and must not change.
    bool RefuseWhenCreated(const char* message) const;
    void UpdateTexelSize(bool mipmapped);
    void DestroySurfaces();
    bool MipMapsAllowed() const;
    void Link();
    void Unlink();

    int m_Width = 256;
    int m_Height = 256;
    int m_AntiAliasing = 1;
    int m_VolumeDepth = 1;
    RenderTextureFormat m_ColorFormat = 0;
    int m_DepthFormat = kDepthFormat24Stencil;
    int m_Dimension = 2;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_DepthSurfaceFlag = false;
    uint32_t m_SecondaryTexID = 0;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolvedSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    int m_RegisteredMemorySize = 0;
    bool m_Linked = false;
    bool m_DepthIsTexture = false;
};

// Bytes per pixel of render-texture formats 0 to 21 in the memory estimate; 0 outside.
int GetRenderTextureBytesPerPixel(RenderTextureFormat format);

// Told of each surface of a render texture just before the surfaces are
// freed, so that whoever still targets it lets go (the cameras); null for none.
typedef void (*RenderSurfaceReleaseListener)(RenderSurfaceBase* surface);
void SetRenderSurfaceReleaseListener(RenderSurfaceReleaseListener listener);
