#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Objects/NamedObject.h"

#include <cmath>
#include <cstdint>

class ImageView;

// A texture's sampler settings, stored with every texture asset.
struct GLTextureSettings
{
    // 0 point, 1 bilinear, 2 trilinear.
    int m_FilterMode = 1;
    // Requested anisotropy; 0 turns it off.
    int m_Aniso = 1;
    float m_MipBias = 0.0f;
    // 0 repeat, 1 clamp to edge.
    int m_WrapMode = 0;

    void Reset() { *this = GLTextureSettings(); }
    // Clamps the filter and wrap modes from loaded data into their ranges.
    void CheckConsistency();
    // The anisotropy the device receives under the process-wide limits.
    int EffectiveAniso() const;
    void Apply(uint32_t textureID, int dimension, bool hasMipMap, int colorSpace) const;

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};

// The device operation that takes sampler settings. The graphics device layer,
// which this one cannot call, installs it; null installs one that does nothing.
typedef void (*SetTextureParamsFunction)(uint32_t textureID, int dimension, int filter, int wrap, int aniso,
                                         float mipBias, bool hasMipMap, int colorSpace);
void SetTextureParamsFunctionHook(SetTextureParamsFunction function);

// Procedural materials restore their textures themselves when all textures
// are unloaded and reloaded. The procedural-texture system installs this
// while it exists; null installs one that does nothing.
typedef void (*ProceduralMaterialReloadFunction)(bool unload, bool load);
void SetProceduralMaterialReloadHook(ProceduralMaterialReloadFunction function);

// Sprites take their textures' new device state after every texture was
// uploaded again. The sprite class installs it; null installs one that does
// nothing.
typedef void (*TexturesReloadedFunction)();
void SetTexturesReloadedHook(TexturesReloadedFunction function);

// The abstract base of every texture class. It gives the default answers that
// texture classes without a separate device size or their own mip count keep.
class Texture : public NamedObject
{
public:
    DECLARE_CLASS_CONSTANTS(Texture)

    explicit Texture(MemoryLabel label) : NamedObject(label) {}
    ~Texture() override = default;

    int GetClassID() const override { return kClassID; }
    bool ExcludeFromReferenceTracing() const override { return true; }
    void CheckConsistency() override { m_TextureSettings.CheckConsistency(); }
    void Reset() override;
    // Only forgets the ID: the texture class gives it back to the device first.
    void CleanupBeforeDelete() override { UnregisterTextureID(m_TexID); }

    virtual int GetDimension() const = 0;
    // Fills the caller's image from the texture's CPU data, converting and
    // scaling to the destination; false when the texture keeps no such data.
    virtual bool ExtractImage(const ImageView& destination, int image) const = 0;
    // The ID of the device texture at the texture's own size.
    virtual uint32_t GetNativeSizeTextureID() const;
    // The size that scripts read.
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual bool CanUseNonPowerOfTwoSize() const;
    // The size of the device copy.
    virtual int GetGLWidth() const;
    virtual int GetGLHeight() const;
    virtual bool HasMipLevels() const;
    virtual int GetMipCount() const;
    virtual void UnloadFromGfxDevice() = 0;
    // Also unloads textures that could not be reloaded afterwards.
    virtual void ForceUnloadFromGfxDevice() { UnloadFromGfxDevice(); }
    virtual void ReloadToGfxDevice() = 0;
    // The colour format of a render texture, -1 for the other texture
    // classes: the device reads it from the texture registered under an ID
    // that is bound for random writes.
    virtual RenderTextureFormat GetRenderTextureColorFormat() const { return -1; }

    uint32_t GetTextureID() const { return m_TexID; }

    // Sends the sampler settings to the device. The stored colour space only
    // counts while the player renders in linear space.
    virtual void ApplySettings();
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    // For code that builds a texture: written directly, applied by the caller.
    GLTextureSettings& GetWritableSettings() { return m_TextureSettings; }
    // Each setter applies only a changed value.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetMipMapBias(float bias);
    // How the contents are encoded; it selects the decode vector.
    void SetUsageMode(int mode);
    int GetUsageMode() const { return m_LightmapFormat; }
    // 0 linear data, 1 sRGB colour.
    void SetStoredColorSpace(int colorSpace);
    // For textures still being built, before their first upload.
    void SetStoredColorSpaceNoApply(int colorSpace) { m_ColorSpace = colorSpace; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    // 1 / width and 1 / height of the device image, kept by the texture class.
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    // Rows of a texture copied from a flipped render target run the other
    // way; shaders read that from the sign of the texel height.
    void SetTexelSizeYPositive(bool positive)
    {
        m_TexelSizeY = positive ? std::fabs(m_TexelSizeY) : -std::fabs(m_TexelSizeY);
    }

    // Process-wide settings that the quality settings choose. The filtering
    // mode: 0 off, 1 per texture, 2 forced on; a changed mode (or force)
    // sets the anisotropy limits and re-applies every texture's settings.
    static void SetAnisotropicFilteringMode(int mode, bool forceUpdate = false);
    static int GetAnisotropicFilteringMode();
    // The limits every applied anisotropy is clamped to; values outside 1..16
    // are reported and still stored.
    static void SetAnisoLimits(int minimum, int maximum);
    static void GetAnisoLimits(int& minimum, int& maximum);
    // How many top mip levels every upload skips. A changed limit with
    // reloadTextures uploads every loaded texture again (procedural textures
    // through their materials).
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static int GetMasterTextureLimit();
    // Unloads and/or reloads every live texture in instance-ID order, as the
    // device's reset handling needs. Procedural textures are left to their
    // materials, which reload after the others.
    static void ReloadAll(bool unload, bool reload, bool forceUnloadAll);

    // Device texture IDs back to their textures. An ID already registered
    // keeps its first texture.
    static void RegisterTextureID(uint32_t textureID, Texture* texture);
    static Texture* FindTextureByID(uint32_t textureID);
    static void UnregisterTextureID(uint32_t textureID);

protected:
    // Handed out by the graphics device when the texture class constructs the
    // texture, and given back in its CleanupBeforeDelete.
    uint32_t m_TexID = 0;
    int32_t m_MipCount = 1;
    GLTextureSettings m_TextureSettings;
    int m_LightmapFormat = 0;
    int m_ColorSpace = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
};
