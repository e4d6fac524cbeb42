#pragma once

#include "Runtime/Core/Objects/NamedObject.h"

#include <cstdint>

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

    virtual int GetDimension() const = 0;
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
    virtual void ReloadToGfxDevice() = 0;

    uint32_t GetTextureID() const { return m_TexID; }

    // Process-wide settings that the quality settings choose. The filtering
    // mode: 0 off, 1 per texture, 2 forced on; the texture classes apply it
    // to their samplers.
    static void SetAnisotropicFilteringMode(int mode);
    static int GetAnisotropicFilteringMode();
    // How many top mip levels every upload skips. A changed limit with
    // reloadTextures uploads every loaded texture again.
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static int GetMasterTextureLimit();

protected:
    // Handed out by the graphics device when the texture class constructs the
    // texture, and given back in its CleanupBeforeDelete.
    uint32_t m_TexID = 0;
    int32_t m_MipCount = 1;
};
