/*
 * Stores property values as records that point by offset into one array of words, with floats kept
 * as raw bits. Setters look for an existing record and overwrite its words in place, or append a
 * new record through AddProperty when there is none. Pointers returned by the finders lead
 * straight into the word array, so an addition that grows it can leave them dangling. Adding or
 * setting values does not touch the stored hash; UpdateHash is a separate step.
 */
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Hash/HashFunctions.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/GammaConversion.h"

#include <cstring>

namespace
{
constexpr uint32_t kPropertyBlockHashSeed = 0x9747b28c;

uint32_t WordOf(float value)
{
    // Copying the bytes keeps the exact bit pattern, so 1.0f becomes 0x3F800000 rather than the
    // integer 1, and avoids reading a float through an integer pointer.
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

float FloatOf(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}
} // namespace

ShaderPropertyBlock::ShaderPropertyBlock(Property* properties, size_t propertyCount, uint32_t* values,
                                         size_t valueCount)
{
    // Nothing is copied here, so the caller's arrays must stay alive while the block refers to
    // them.
    m_Properties.assign_external(properties, properties + propertyCount);
    m_Values.assign_external(values, values + valueCount);
}

void ShaderPropertyBlock::AddProperty(FastPropertyName name, const uint32_t* words, int rows, int cols, int count)
{
    // Growing one array of a wrapped block must not leave the other writing
    // into the caller's memory.
    m_Properties.make_owned();
    m_Values.make_owned();
    const size_t wordCount = size_t(rows) * size_t(cols) * size_t(count);
    // Taken before the array grows, so it is the index of the first new word: with 5 words stored,
    // a vector gets offset 5 and fills words 5 to 8. The source words must not lie inside this
    // block's own array, which may move when it grows.
    const size_t offset = m_Values.size();
    m_Properties.push_back({name.index, uint8_t(rows), uint8_t(cols), 0, count, int32_t(offset)});
    m_Values.reserve(offset + wordCount);
    m_Values.resize(offset + wordCount);
    std::memcpy(m_Values.data() + offset, words, wordCount * sizeof(uint32_t));
}

void ShaderPropertyBlock::AddFloat(FastPropertyName name, float value)
{
    const uint32_t word = WordOf(value);
    AddProperty(name, &word, 1, 1, 1);
}

void ShaderPropertyBlock::AddVector(FastPropertyName name, const float value[4])
{
    uint32_t words[4];
    std::memcpy(words, value, sizeof(words));
    AddProperty(name, words, 1, 4, 1);
}

void ShaderPropertyBlock::AddTexture(FastPropertyName name, int textureDimension, uint32_t textureID)
{
    AddProperty(name, &textureID, 1, 1, 1);
    // The record just appended is the last one; AddProperty left its dimension at 0.
    m_Properties[m_Properties.size() - 1].textureDimension = uint8_t(textureDimension);
}

// Absent gives null with shapeMatches true, meaning the caller may add it. A record of another
// shape is still returned, with shapeMatches false, so callers must test the flag before they use
// the pointer.
ShaderPropertyBlock::Property* ShaderPropertyBlock::FindForSetting(FastPropertyName name, int cols, bool& shapeMatches)
{
    for (Property& property : m_Properties)
    {
        if (property.name != name.index)
            continue;
        shapeMatches = property.rows == 1 && property.count == 1 && property.cols == cols;
        if (!shapeMatches)
            ErrorString("The material property is different from already stored property.");
        return &property;
    }
    shapeMatches = true;
    return nullptr;
}

void ShaderPropertyBlock::SetComponent(FastPropertyName name, int cols, int component, float value)
{
    // Only floats and vectors have components.
    if (cols < 1 || cols > 4 || component < 0 || component >= cols)
        return;
    bool shapeMatches = false;
    Property* property = FindForSetting(name, cols, shapeMatches);
    if (!shapeMatches)
        return;
    if (property != nullptr)
    {
        // For a vector at offset 5, component 2 is word 7.
        m_Values[size_t(property->offset + component)] = WordOf(value);
        return;
    }
    // Components not named start at zero: setting component 1 of an absent four-column property to
    // 0.5 stores 0, 0.5, 0, 0. AddProperty copies just the first cols words.
    uint32_t words[4] = {};
    words[component] = WordOf(value);
    AddProperty(name, words, 1, cols, 1);
}

void ShaderPropertyBlock::SetColorComponent(FastPropertyName name, int cols, int component, float value)
{
    SetComponent(name, cols, component, GetActiveColorSpace() == 1 ? GammaToLinearSpace(value) : value);
}

void ShaderPropertyBlock::SetVector(FastPropertyName name, const float value[4])
{
    bool shapeMatches = false;
    Property* property = FindForSetting(name, 4, shapeMatches);
    if (!shapeMatches)
        return;
    if (property != nullptr)
        std::memcpy(m_Values.data() + property->offset, value, 4 * sizeof(float));
    else
        AddVector(name, value);
}

void ShaderPropertyBlock::SetTexture(FastPropertyName name, int textureDimension, uint32_t textureID)
{
    bool shapeMatches = false;
    // A texture record is one row by one column, its single word being the ID.
    Property* property = FindForSetting(name, 1, shapeMatches);
    if (!shapeMatches)
        return;
    if (property == nullptr)
    {
        AddTexture(name, textureDimension, textureID);
        return;
    }
    // The ID and its dimension are replaced together so that the record keeps describing the
    // texture it names.
    m_Values[size_t(property->offset)] = textureID;
    property->textureDimension = uint8_t(textureDimension);
}

const uint32_t* ShaderPropertyBlock::FindValue(FastPropertyName name, int rows, int cols) const
{
    for (const Property& property : m_Properties)
    {
        // A record of the right name but another shape is passed over and the search goes on,
        // unlike in FindForSetting, which stops at the first name. The element count is not
        // compared.
        if (property.name == name.index && property.rows == rows && property.cols == cols)
            return m_Values.data() + property.offset;
    }
    return nullptr;
}

const float* ShaderPropertyBlock::FindFloat(FastPropertyName name) const
{
    return reinterpret_cast<const float*>(FindValue(name, 1, 1));
}

const float* ShaderPropertyBlock::FindVector(FastPropertyName name) const
{
    return reinterpret_cast<const float*>(FindValue(name, 1, 4));
}

bool ShaderPropertyBlock::GetColor(FastPropertyName name, ColorRGBAf& color) const
{
    const uint32_t* words = FindValue(name, 1, 4);
    if (words == nullptr)
        return false;
    color = {FloatOf(words[0]), FloatOf(words[1]), FloatOf(words[2]), FloatOf(words[3])};
    // The stored words are linear in this mode. Alpha is returned unconverted.
    if (GetActiveColorSpace() == 1)
    {
        color.r = LinearToGammaSpace(color.r);
        color.g = LinearToGammaSpace(color.g);
        color.b = LinearToGammaSpace(color.b);
    }
    return true;
}

void ShaderPropertyBlock::Clear()
{
    m_Properties.clear();
    m_Values.clear();
    // Matches what UpdateHash would give for no words, so an emptied block needs no separate
    // update.
    m_Hash = GetEmptyHash();
}

void ShaderPropertyBlock::UpdateHash()
{
    m_Hash = MurmurHash2A(m_Values.data(), m_Values.size() * sizeof(uint32_t), kPropertyBlockHashSeed);
}

uint32_t ShaderPropertyBlock::GetEmptyHash()
{
    // Computed on the first call and reused after that.
    static const uint32_t empty = MurmurHash2A(nullptr, 0, kPropertyBlockHashSeed);
    return empty;
}
