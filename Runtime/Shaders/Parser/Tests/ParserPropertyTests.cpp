/*
 * Checks property declarations in two steps: the adders of ParserShader turn arguments into
 * records, and BuildDefaultPropertySheet turns those records into a sheet. The shaders are filled
 * by hand, so no text is parsed and a failure here points at the adders or the sheet. The last
 * test looks values up by name, because the sheet groups properties by kind rather than in
 * declaration order.
 */
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Lumacode
{
namespace
{
// A negative position means the sheet lacks the name, which counts as unmarked; GetFlags is then
// not called.
bool IsMarked(const PropertySheet& sheet, const char* name)
{
    const int position = sheet.FindPropertyIndex(PropertyName(name));
    return position >= 0 && (sheet.GetFlags(position) & PropertySheet::kColorFlag) != 0;
}
} // namespace

TEST(ParserProperty, KnownAttributesBecomeFlags)
{
    // Known attributes match without regard to case, and repeats set the same bit once. The value
    // 15 is 1 + 2 + 4 + 8, the four flags from kHideInInspector to kNormal. "Header(Normal)" stays
    // in the list because the whole attribute is compared, not a part of it.
    const struct
    {
        std::vector<std::string> attributes;
        uint32_t flags;
        std::vector<std::string> kept;
    } cases[] = {
        {{"hdr"}, ParserProperty::kHDR, {}},
        {{"sRGB"}, ParserProperty::kGamma, {}},
        {{"GAMMA", "Gamma"}, ParserProperty::kGamma, {}},
        {{"HideInInspector", "PerRendererData", "NoScaleOffset", "Normal"}, 15, {}},
        {{"Toggle", "Header(Normal)", "HDR", "Space"}, ParserProperty::kHDR, {"Toggle", "Header(Normal)", "Space"}},
    };
    for (const auto& c : cases)
    {
        ParserShader shader;
        shader.AddFloatProperty("_F", "f", c.attributes, 1);
        const ParserProperty& property = shader.properties.at(0);
        EXPECT_EQ(property.flags, c.flags) << testing::PrintToString(c.attributes);
        EXPECT_EQ(property.attributes, c.kept) << testing::PrintToString(c.attributes);
    }
}

TEST(ParserProperty, AddersFillTheirKind)
{
    ParserShader shader;
    const float color[4] = {1, 0.5f, 0.25f, 1};
    shader.AddColorProperty("_C", "Colour", {}, color);
    shader.AddRangeProperty("_R", "Range", {}, 0.5f, 0, 2);
    shader.AddTextureProperty("_T", "Texture", {}, {"bump", 4});
    ASSERT_EQ(shader.properties.size(), 3u);
    EXPECT_EQ(shader.properties[0].type, ParserProperty::kColor);
    EXPECT_EQ(shader.properties[0].defaultValue[2], 0.25f);
    // A colour never touches the texture fields, so the dimension keeps its initial 5.
    EXPECT_EQ(shader.properties[0].textureDimension, 5);
    EXPECT_EQ(shader.properties[1].type, ParserProperty::kRange);
    EXPECT_EQ(shader.properties[1].defaultValue[0], 0.5f);
    // A range stores value, lower and upper in that order: 0.5, 0, 2.
    EXPECT_EQ(shader.properties[1].defaultValue[2], 2.0f);
    EXPECT_EQ(shader.properties[2].description, "Texture");
    EXPECT_EQ(shader.properties[2].textureDefault, "bump");
    EXPECT_EQ(shader.properties[2].textureDimension, 4);
    EXPECT_EQ(shader.properties[2].defaultValue[0], 0.0f);
}

TEST(ParserProperty, DefaultSheetTakesEveryDeclarationInOrder)
{
    ParserShader shader;
    const float color[4] = {1, 0, 0, 0.5f};
    const float vector[4] = {1, 2, 3, 4};
    shader.AddColorProperty("_ParserColor", "", {}, color);
    shader.AddVectorProperty("_ParserVector", "", {}, vector);
    shader.AddVectorProperty("_ParserGammaVector", "", {"Gamma"}, vector);
    shader.AddFloatProperty("_ParserFloat", "", {}, 1);
    shader.AddFloatProperty("_ParserGammaFloat", "", {"sRGB"}, 1);
    shader.AddRangeProperty("_ParserRange", "", {}, 0.5f, 0, 1);
    shader.AddTextureProperty("_ParserTex", "", {}, {"", 2});
    shader.AddTextureProperty("_ParserGammaTex", "", {"Gamma"}, {"white", 5});
    // Repeats a name from above with another default, to show how the sheet treats duplicates.
    shader.AddFloatProperty("_ParserFloat", "", {}, 7);

    PropertySheet sheet{kMemShader};
    BuildDefaultPropertySheet(shader, sheet);

    EXPECT_EQ(sheet.GetVector(sheet.FindVector(PropertyName("_ParserColor"))), Vector4f(1, 0, 0, 0.5f));
    EXPECT_EQ(sheet.GetVector(sheet.FindVector(PropertyName("_ParserVector"))), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(sheet.GetFloat(sheet.FindFloat(PropertyName("_ParserRange"))), 0.5f);
    // A repeated declaration keeps one property with the later default.
    EXPECT_EQ(sheet.GetFloat(sheet.FindFloat(PropertyName("_ParserFloat"))), 7.0f);
    // Floats lie directly before vectors, so the difference of the two starts counts them:
    // _ParserFloat once, _ParserGammaFloat and _ParserRange make 3.
    EXPECT_EQ(sheet.GetKindBegin(PropertySheet::kVector) - sheet.GetKindBegin(PropertySheet::kFloat), 3);

    const TexEnvEntry& plain = sheet.GetTextureEntry(sheet.FindTexture(PropertyName("_ParserTex")));
    EXPECT_EQ(plain.declaredDimension, 2);
    const TexEnvEntry& white = sheet.GetTextureEntry(sheet.FindTexture(PropertyName("_ParserGammaTex")));
    // The entry holds the index of the default texture's name, not a texture.
    EXPECT_EQ(white.defaultTexture, PropertyName("white").index);
    EXPECT_GE(sheet.FindVector(PropertyName("_ParserTex_ST")), 0);

    // "Gamma" marks the texture itself but not its _ST companion, and a plain vector stays
    // unmarked while a colour is marked without any attribute.
    const struct
    {
        const char* name;
        bool marked;
    } marks[] = {
        {"_ParserColor", true},  {"_ParserVector", false},    {"_ParserGammaVector", true},
        {"_ParserFloat", false}, {"_ParserGammaFloat", true}, {"_ParserRange", false},
        {"_ParserTex", false},   {"_ParserGammaTex", true},   {"_ParserGammaTex_ST", false},
    };
    for (const auto& mark : marks)
        EXPECT_EQ(IsMarked(sheet, mark.name), mark.marked) << mark.name;
}
} // namespace Lumacode
