/*
 * Collects the properties a shader declares and turns them into its default property sheet. The
 * typed Add methods all go through AddProperty, which appends a record and splits its attributes
 * into flags and leftover texts; they then fill in the default through the returned reference.
 * BuildDefaultPropertySheet later walks the records in declaration order, numbers each name,
 * stores its default by type and marks the entries that hold colour or gamma values.
 */
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <algorithm>

namespace Lumacode
{
namespace
{
// The known attributes in the order they are tried; "sRGB" is another
// spelling of "Gamma".
struct KnownAttribute
{
    const char* name;
    uint32_t flag;
};
constexpr KnownAttribute kKnownAttributes[] = {
    {"HideInInspector", ParserProperty::kHideInInspector},
    {"PerRendererData", ParserProperty::kPerRendererData},
    {"NoScaleOffset", ParserProperty::kNoScaleOffset},
    {"Normal", ParserProperty::kNormal},
    {"HDR", ParserProperty::kHDR},
    {"Gamma", ParserProperty::kGamma},
    {"sRGB", ParserProperty::kGamma},
};

uint32_t KnownAttributeFlag(const std::string& attribute)
{
    for (const KnownAttribute& known : kKnownAttributes)
    {
        if (StrICmp(attribute.c_str(), known.name) == 0)
            return known.flag;
    }
    // Zero means "not a known attribute" to AddProperty, so no table entry may use 0 as its flag.
    return 0;
}
} // namespace

ParserProperty& ParserShader::AddProperty(std::string name, std::string description,
                                          std::vector<std::string> attributes, ParserProperty::Type type)
{
    ParserProperty& property = properties.emplace_back();
    property.name = std::move(name);
    property.description = std::move(description);
    property.type = type;
    for (std::string& attribute : attributes)
    {
        const uint32_t flag = KnownAttributeFlag(attribute);
        // A known attribute survives only as its flag bit, so "Gamma" and "sRGB" together set one
        // bit. Other texts are kept in their declared order.
        if (flag != 0)
            property.flags |= flag;
        else
            property.attributes.push_back(std::move(attribute));
    }
    return property;
}

void ParserShader::AddFloatProperty(std::string name, std::string description, std::vector<std::string> attributes,
                                    float value)
{
    AddProperty(std::move(name), std::move(description), std::move(attributes), ParserProperty::kFloat)
        .defaultValue[0] = value;
}

void ParserShader::AddVectorProperty(std::string name, std::string description, std::vector<std::string> attributes,
                                     const float value[4])
{
    ParserProperty& property =
        AddProperty(std::move(name), std::move(description), std::move(attributes), ParserProperty::kVector);
    // The caller must supply four readable floats; the count is not checked.
    std::copy(value, value + 4, property.defaultValue);
}

void ParserShader::AddColorProperty(std::string name, std::string description, std::vector<std::string> attributes,
                                    const float value[4])
{
    ParserProperty& property =
        AddProperty(std::move(name), std::move(description), std::move(attributes), ParserProperty::kColor);
    std::copy(value, value + 4, property.defaultValue);
}

void ParserShader::AddRangeProperty(std::string name, std::string description, std::vector<std::string> attributes,
                                    float value, float lower, float upper)
{
    ParserProperty& property =
        AddProperty(std::move(name), std::move(description), std::move(attributes), ParserProperty::kRange);
    // The default and its limits share one array: a value of 0.5 between 0 and 1 is stored as
    // {0.5, 0, 1}.
    property.defaultValue[0] = value;
    property.defaultValue[1] = lower;
    property.defaultValue[2] = upper;
}

void ParserShader::AddTextureProperty(std::string name, std::string description, std::vector<std::string> attributes,
                                      ParserTextureDefault textureDefault)
{
    ParserProperty& property =
        AddProperty(std::move(name), std::move(description), std::move(attributes), ParserProperty::kTexture);
    // A texture's default is a name and a dimension, so defaultValue is not written for this type.
    property.textureDefault = std::move(textureDefault.name);
    property.textureDimension = textureDefault.dimension;
}

void BuildDefaultPropertySheet(const ParserShader& shader, PropertySheet& sheet)
{
    for (const ParserProperty& property : shader.properties)
    {
        FastPropertyName name;
        // The name registry must already be running. Before that, Init would only queue the
        // address of this local and leave its number at -1, while the sheet is filled by number
        // right away.
        name.Init(property.name.c_str());
        const float* value = property.defaultValue;
        switch (property.type)
        {
        case ParserProperty::kTexture:
        {
            // The entry is allocated here and handed to the sheet as a raw pointer; this function
            // does not free it.
            TexEnvEntry* entry = new TexEnvEntry();
            entry->InitFromDeclaration(property.textureDefault.c_str(), property.textureDimension);
            sheet.AddTextureProperty(name, entry);
            break;
        }
        case ParserProperty::kFloat:
        // Only the first number reaches the sheet; a range's limits stay in the parsed record.
        case ParserProperty::kRange: sheet.SetFloat(name, value[0]); break;
        case ParserProperty::kColor:
        // Colours and vectors are stored alike, and only the marking below tells them apart.
        case ParserProperty::kVector: sheet.SetVector(name, Vector4f(value[0], value[1], value[2], value[3])); break;
        default: break;
        }
        // Colours are marked with or without the attribute, other types only with it: a float
        // declared with "Gamma" is marked, a plain vector is not.
        if (property.type != ParserProperty::kColor && (property.flags & ParserProperty::kGamma) == 0)
            continue;
        // The search has to follow the switch, which creates the entry. A type that stored nothing
        // may have no position and is then skipped.
        const int position = sheet.FindPropertyIndex(name);
        if (position >= 0)
            sheet.MarkProperty(position);
    }
}
} // namespace Lumacode
