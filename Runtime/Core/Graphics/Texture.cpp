/*
 * Holds the process-wide texture state and the shared behaviour of texture classes. A setter
 * stores a changed value and calls ApplySettings, which passes the sampler settings through
 * GLTextureSettings::Apply to the installed device hook, with anisotropy limited on the way.
 * Changing the filtering mode repeats that for all textures the object search finds, while
 * changing the master limit can unload and reload them. A separate registry maps device IDs back
 * to textures.
 */
#include "Runtime/Core/Graphics/Texture.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace
{
int gAnisotropicFilteringMode = 1;
int gMasterTextureLimit = 0;
// These limits match mode 1, so the starting state is consistent before any mode is set.
int gUserMinAniso = 1;
int gUserMaxAniso = 16;
// The limits of the forced mode; the maximum is also that of per-texture mode.
constexpr int kForcedMinAniso = 9;
constexpr int kForcedMaxAniso = 16;

// The hook pointers always refer to a function, this one by default, so callers invoke them
// without a null test.
void IgnoreTextureParams(uint32_t, int, int, int, int, float, bool, int) {}
SetTextureParamsFunction gSetTextureParams = &IgnoreTextureParams;

void IgnoreProceduralMaterialReload(bool, bool) {}
ProceduralMaterialReloadFunction gReloadProceduralMaterials = &IgnoreProceduralMaterialReload;

void IgnoreTexturesReloaded() {}
TexturesReloadedFunction gTexturesReloaded = &IgnoreTexturesReloaded;

// Built on first use, so it does not depend on the order in which globals are initialised. It
// holds plain pointers and owns no texture; an entry must be removed before its texture goes away.
std::unordered_map<uint32_t, Texture*>& TextureRegistry()
{
    static std::unordered_map<uint32_t, Texture*> registry;
    return registry;
}

void ApplyAllTextureSettings()
{
    std::vector<Object*> textures;
    FindObjectsOfClass(Texture::kClassID, textures, false);
    for (Object* texture : textures)
        static_cast<Texture*>(texture)->ApplySettings();
}
} // namespace

void SetTextureParamsFunctionHook(SetTextureParamsFunction function)
{
    gSetTextureParams = function != nullptr ? function : &IgnoreTextureParams;
}

void SetProceduralMaterialReloadHook(ProceduralMaterialReloadFunction function)
{
    gReloadProceduralMaterials = function != nullptr ? function : &IgnoreProceduralMaterialReload;
}

void SetTexturesReloadedHook(TexturesReloadedFunction function)
{
    gTexturesReloaded = function != nullptr ? function : &IgnoreTexturesReloaded;
}

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

// Point filtering and a request of 0 are answered first, so a raised minimum does not affect them.
// With limits 9..16, a request of 2 gives 9, 12 stays 12 and 20 gives 16. The stored request is
// untouched, so relaxing the limits later brings it back.
int GLTextureSettings::EffectiveAniso() const
{
    if (m_FilterMode == 0 || m_Aniso == 0)
        return 1;
    if (m_Aniso < gUserMinAniso)
        return gUserMinAniso;
    return std::min(m_Aniso, gUserMaxAniso);
}

void GLTextureSettings::Apply(uint32_t textureID, int dimension, bool hasMipMap, int colorSpace) const
{
    gSetTextureParams(textureID, dimension, m_FilterMode, m_WrapMode, EffectiveAniso(), m_MipBias, hasMipMap,
                      colorSpace);
}

// Resets just these two fields and sends nothing; the device ID, mip count and sampler settings
// stay as they are.
void Texture::Reset()
{
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::ApplySettings()
{
    const int colorSpace = GetActiveColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipLevels(), colorSpace);
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    // An exact comparison: the smallest difference counts as a change and is sent.
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_LightmapFormat == mode)
        return;
    m_LightmapFormat = mode;
    // The usage mode is not among the values passed to the device hook; ApplySettings is virtual,
    // so a class that overrides it can react here.
    ApplySettings();
}

void Texture::SetStoredColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySettings();
}

// Changes the limits without re-applying any texture. Both values are stored before the checks,
// and each bad one gets its own message.
void Texture::SetAnisoLimits(int minimum, int maximum)
{
    gUserMinAniso = minimum;
    gUserMaxAniso = maximum;
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > 16)
        ErrorString("gUserMaxAniso > 16");
}

void Texture::GetAnisoLimits(int& minimum, int& maximum)
{
    minimum = gUserMinAniso;
    maximum = gUserMaxAniso;
}

void Texture::SetAnisotropicFilteringMode(int mode, bool forceUpdate)
{
    if (mode == gAnisotropicFilteringMode && !forceUpdate)
        return;
    gAnisotropicFilteringMode = mode;
    // The limits must be in place before the textures are re-applied, since EffectiveAniso reads
    // them. Any mode other than 0 and 2 gets the per-texture limits.
    if (mode == 2)
        SetAnisoLimits(kForcedMinAniso, kForcedMaxAniso);
    else if (mode == 0)
        SetAnisoLimits(1, 1);
    else
        SetAnisoLimits(1, kForcedMaxAniso);
    ApplyAllTextureSettings();
}

int Texture::GetAnisotropicFilteringMode()
{
    return gAnisotropicFilteringMode;
}

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    // An unchanged limit returns before reloadTextures is looked at.
    if (limit == gMasterTextureLimit)
        return;
    // Stored ahead of the reloads so that GetMasterTextureLimit already returns the new value
    // while they run.
    gMasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    std::vector<Object*> textures;
    FindObjectsOfClass(kClassID, textures, false);
    for (Object* texture : textures)
    {
        // Procedural textures are left to the material hook, which is called once after the loop.
        if (texture->GetClassID() == ClassID::ProceduralTexture)
            continue;
        static_cast<Texture*>(texture)->UnloadFromGfxDevice();
        static_cast<Texture*>(texture)->ReloadToGfxDevice();
    }
    gReloadProceduralMaterials(true, true);
    gTexturesReloaded();
}

// Each texture is unloaded and reloaded before the next one is touched, rather than in two passes.
// forceUnloadAll matters only together with unload. Both hooks run at the end whatever the flags
// are.
void Texture::ReloadAll(bool unload, bool reload, bool forceUnloadAll)
{
    std::vector<Object*> textures;
    FindObjectsOfClass(kClassID, textures, true);
    for (Object* object : textures)
    {
        if (object->GetClassID() == ClassID::ProceduralTexture)
            continue;
        auto* texture = static_cast<Texture*>(object);
        if (unload)
        {
            if (forceUnloadAll)
                texture->ForceUnloadFromGfxDevice();
            else
                texture->UnloadFromGfxDevice();
        }
        if (reload)
            texture->ReloadToGfxDevice();
    }
    gReloadProceduralMaterials(unload, reload);
    gTexturesReloaded();
}

int Texture::GetMasterTextureLimit()
{
    return gMasterTextureLimit;
}

void Texture::RegisterTextureID(uint32_t textureID, Texture* texture)
{
    // emplace leaves an existing entry alone, so moving an ID to another texture takes an
    // UnregisterTextureID first.
    TextureRegistry().emplace(textureID, texture);
}

Texture* Texture::FindTextureByID(uint32_t textureID)
{
    const auto found = TextureRegistry().find(textureID);
    return found != TextureRegistry().end() ? found->second : nullptr;
}

// Erases by ID alone, whichever texture is stored there; an unknown ID is ignored.
void Texture::UnregisterTextureID(uint32_t textureID)
{
    TextureRegistry().erase(textureID);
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
