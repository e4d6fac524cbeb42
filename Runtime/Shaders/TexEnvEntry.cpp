#include "Runtime/Shaders/TexEnvEntry.h"

#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <cmath>

namespace Lumacode
{
namespace
{
constexpr float kNeutralTolerance = 0.000001f;

// The texture bound for an unassigned property: the declared default's.
uint32_t DefaultBoundTexture(int32_t defaultTexture)
{
    if (defaultTexture == FastPropertyName::kNotInitialized)
        return 0;
    if ((uint32_t(defaultTexture) & FastPropertyName::kBuiltinFlagMask) != 0)
    {
        const int index = int(uint32_t(defaultTexture) & ~FastPropertyName::kBuiltinFlagMask);
        if (index >= kBuiltinTextureCount)
            return 0;
        return uint32_t(GetGfxDevice().GetBuiltinParamValues().GetTextureParam(index).textureID);
    }
    const GlobalShaderState* global = GetGlobalShaderState();
    if (global == nullptr)
        return 0;
    const int offset = global->sheet->FindTexture(FastPropertyName{defaultTexture});
    return offset < 0 ? 0 : global->sheet->GetTextureEntry(offset).boundTexture;
}
} // namespace

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension <= kTexDimAny ? kNames[dimension] : "unknown";
}

TexEnvEntry::TexEnvEntry(const TexEnvEntry& other)
{
    *this = other;
}

TexEnvEntry& TexEnvEntry::operator=(const TexEnvEntry& other)
{
    dimension = other.dimension;
    declaredDimension = other.declaredDimension;
    assignedTexture = other.assignedTexture;
    boundTexture = other.boundTexture;
    owner = nullptr;
    tilingSlot = -1;
    uvScale[0] = other.uvScale[0];
    uvScale[1] = other.uvScale[1];
    scale[0] = other.scale[0];
    scale[1] = other.scale[1];
    offset[0] = other.offset[0];
    offset[1] = other.offset[1];
    defaultTexture = other.defaultTexture;
    return *this;
}

void TexEnvEntry::InitFromDeclaration(const char* defaultTextureName, int declared)
{
    *this = TexEnvEntry();
    dimension = declared;
    declaredDimension = declared;
    FastPropertyName name;
    name.Init(defaultTextureName);
    defaultTexture = name.index;
}

void TexEnvEntry::SetTexture(uint32_t textureID, int textureDimension, const Texture* texture, int newTilingSlot)
{
    tilingSlot = newTilingSlot;
    assignedTexture = textureID;
    boundTexture = textureID != 0 ? textureID : DefaultBoundTexture(defaultTexture);
    dimension = textureDimension;
    uvScale[0] = uvScale[1] = 1.0f;
    if (texture != nullptr && declaredDimension != kTexDimAny && declaredDimension != texture->GetDimension())
    {
        ErrorString(Format("Error assigning %s texture to %s texture property: Dimensions must match",
                           GetTextureDimensionName(texture->GetDimension()), GetTextureDimensionName(declaredDimension))
                        .c_str());
    }
}

void TexEnvEntry::SetFromTexture(const Texture* texture)
{
    if (texture != nullptr)
        SetTexture(texture->GetTextureID(), texture->GetDimension(), texture, -1);
    else
        SetTexture(0, kTexDimNone, nullptr, -1);
}

void TexEnvEntry::InitWithTextureID(uint32_t textureID, float uvScaleX, float uvScaleY)
{
    boundTexture = textureID;
    uvScale[0] = uvScaleX;
    uvScale[1] = uvScaleY;
    tilingSlot = -1;
}

void TexEnvEntry::SetUVScale(float x, float y)
{
    uvScale[0] = x;
    uvScale[1] = y;
    if (owner == nullptr)
        return;
    if (tilingSlot >= 0)
        owner->WriteVector(tilingSlot, GetScaleOffset());
    if (owner->GetOwner() != nullptr)
        owner->GetOwner()->MarkPropertiesChanged();
}

GfxTextureBinding TexEnvEntry::GetTextureBinding(int unit, int sampler)
{
    if (boundTexture == 0)
    {
        boundTexture = GetDefaultTextureIDForDimension(declaredDimension);
        if (dimension == kTexDimNone || dimension == kTexDimAny)
            dimension = kTexDim2D;
    }
    GfxTextureBinding binding;
    binding.unit = unit;
    binding.sampler = sampler;
    binding.textureID = int32_t(boundTexture);
    return binding;
}

void TexEnvEntry::SetScale(float x, float y)
{
    const bool neutral = std::fabs(x - 1.0f) <= kNeutralTolerance && std::fabs(y - 1.0f) <= kNeutralTolerance;
    scale[0] = neutral ? 1.0f : x;
    scale[1] = neutral ? 1.0f : y;
}

void TexEnvEntry::SetOffset(float x, float y)
{
    const bool neutral = std::fabs(x) <= kNeutralTolerance && std::fabs(y) <= kNeutralTolerance;
    offset[0] = neutral ? 0.0f : x;
    offset[1] = neutral ? 0.0f : y;
}

Vector4f TexEnvEntry::GetScaleOffset() const
{
    return {uvScale[0] * scale[0], uvScale[1] * scale[1], offset[0], offset[1]};
}
} // namespace Lumacode
