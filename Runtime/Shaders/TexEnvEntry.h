#pragma once

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class Texture;

namespace Lumacode
{
class PropertySheet;

// Texture dimensions; a property declared kTexDimAny accepts every texture.
enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDimAny = 5,
};
// "NONE", "1D", "2D", "3D", "cubemap", "any"; "unknown" outside them.
const char* GetTextureDimensionName(int dimension);

// The value of one texture property: the assigned texture, the texture bound
// when none is assigned, and the tiling and offset that the sheet's "_ST"
// companion vector mirrors.
struct TexEnvEntry
{
    int dimension = kTexDimNone;
    int declaredDimension = kTexDimAny;
    uint32_t assignedTexture = 0;
    uint32_t boundTexture = 0;
    PropertySheet* owner = nullptr;
    // Value offset of the "_ST" companion in the owner's value buffer, or -1.
    int tilingSlot = -1;
    float uvScale[2] = {1, 1};
    float scale[2] = {1, 1};
    float offset[2] = {0, 0};
    // Property name of the declared default texture, or -1.
    int32_t defaultTexture = -1;

    TexEnvEntry() = default;
    // A copy belongs to no sheet until one adopts it.
    TexEnvEntry(const TexEnvEntry& other);
    TexEnvEntry& operator=(const TexEnvEntry& other);

    void InitFromDeclaration(const char* defaultTextureName, int declared);
    // With ID 0 the default texture decides what is bound. A texture whose
    // dimension the declaration does not accept is reported and kept.
    void SetTexture(uint32_t textureID, int textureDimension, const Texture* texture, int newTilingSlot);
    void SetFromTexture(const Texture* texture);
    void InitWithTextureID(uint32_t textureID, float uvScaleX, float uvScaleY);
    // Rewrites the owner's "_ST" vector.
    void SetUVScale(float x, float y);
    // Values within 1e-6 of neutral are stored as exactly neutral.
    void SetScale(float x, float y);
    void SetOffset(float x, float y);

    // What the device binds at a unit: an entry with nothing bound takes the
    // default texture of its declared dimension, and binds as 2D when its
    // dimension is none or any.
    GfxTextureBinding GetTextureBinding(int unit, int sampler);

    // What the "_ST" companion holds: the tiling times the UV scale, then the offset.
    Vector4f GetScaleOffset() const;
};
} // namespace Lumacode
