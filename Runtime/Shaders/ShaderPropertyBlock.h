#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

// Shader property values for one draw on top of a material: records over one
// buffer of 32-bit words, read directly by the code that draws. Texture
// properties hold the texture ID in their word. Names need not be unique:
// lookups and setters see the first record of a name.
class ShaderPropertyBlock
{
public:
    struct Property
    {
        int32_t name;
        uint8_t rows;
        uint8_t cols;
        uint8_t textureDimension;
        int32_t count;
        // Index of the first word in the values.
        int32_t offset;
    };

    ShaderPropertyBlock() = default;
    // A block whose storage comes from the given memory label.
    explicit ShaderPropertyBlock(MemoryLabel label) : m_Properties(label), m_Values(label) {}
    // Refers to the caller's arrays: setters write into them in place, and the
    // first addition copies both into the block's own storage.
    ShaderPropertyBlock(Property* properties, size_t propertyCount, uint32_t* values, size_t valueCount);

    void AddProperty(FastPropertyName name, const uint32_t* words, int rows, int cols, int count);
    void AddFloat(FastPropertyName name, float value);
    void AddVector(FastPropertyName name, const float value[4]);
    void AddTexture(FastPropertyName name, int textureDimension, uint32_t textureID);

    // The setters add an absent property; one of another shape is reported
    // and left as it is.
    void SetFloat(FastPropertyName name, float value) { SetComponent(name, 1, 0, value); }
    void SetComponent(FastPropertyName name, int cols, int component, float value);
    // A colour component given in gamma space, stored linear when rendering linear.
    void SetColorComponent(FastPropertyName name, int cols, int component, float value);
    void SetVector(FastPropertyName name, const float value[4]);
    void SetTexture(FastPropertyName name, int textureDimension, uint32_t textureID);

    const uint32_t* FindValue(FastPropertyName name, int rows, int cols) const;
    const float* FindFloat(FastPropertyName name) const;
    const float* FindVector(FastPropertyName name) const;
    // The vector as a colour in gamma space; false leaves the colour as it was.
    bool GetColor(FastPropertyName name, ColorRGBAf& color) const;

    void Clear();
    // Hashes the value words only; callers update it after changing the block.
    void UpdateHash();
    uint32_t GetHash() const { return m_Hash; }
    // The hash of a block without values.
    static uint32_t GetEmptyHash();

    const dynamic_array<Property>& GetProperties() const { return m_Properties; }
    const dynamic_array<uint32_t>& GetValues() const { return m_Values; }

private:
    // The first record of the name, or null; with a shape other than the
    // given one it is reported and null returned through shapeMatches.
    Property* FindForSetting(FastPropertyName name, int cols, bool& shapeMatches);

    dynamic_array<Property> m_Properties;
    dynamic_array<uint32_t> m_Values;
    uint32_t m_Hash = 0;
};
