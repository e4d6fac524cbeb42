/*
 * These tests move values between a saved sheet, which keeps floats, colours and texture slots in
 * maps keyed by property name, and the runtime sheet built from a shader's declarations.
 * AddNewShaderProperties takes declared defaults into the saved sheet, and
 * AssignDefinedPropertiesTo takes saved values out again, touching only names the target already
 * has. The remaining tests merge two saved sheets and check the byte layout, both as written and
 * as read back. The fixture gives each test a new name registry and global shader state, which
 * must exist before a name is made.
 */
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/OrvexPropertySheet.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/FakeColorSpaceSettings.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using Lumacode::PropertySheet;

namespace
{
// Both sheets are members, so they are constructed before SetUp makes the registry and destroyed
// after TearDown. They therefore start empty, and names are made only in the test bodies and
// helpers.
struct SavedPropertySheetTest : testing::Test
{
    void SetUp() override
    {
        InitializePropertyNameRegistry();
        Lumacode::CreateGlobalShaderState();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, with the registry replaced last.
        Lumacode::DestroyGlobalShaderState();
        StartEmptyPropertyNameRegistry();
    }
    // What a shader's declarations give: a float, a gamma colour, a plain
    // vector and a texture tiled (2, 3) and offset (0.5, 0.25).
    void DeclareDefaults()
    {
        defaults.SetFloat(PropertyName("_Glossiness"), 0.5f);
        defaults.SetVector(PropertyName("_Color"), {1, 1, 1, 1});
        // Only _Color gets the gamma mark. The colour space test depends on _Wind staying
        // unmarked, because the mark alone decides which vector is converted.
        defaults.MarkProperty(defaults.FindPosition(PropertySheet::kVector, PropertyName("_Color")));
        defaults.SetVector(PropertyName("_Wind"), {0.5f, 0.5f, 0.5f, 0.5f});
        defaults.SetTextureWithScaleOffset(PropertyName("_MainTex"), nullptr, 2, 3, 0.5f, 0.25f);
    }
    // EXPECT is used because the ASSERT macros need a function returning void. The test therefore
    // runs on after a miss, and the second check of the offset keeps a negative one from being
    // read.
    Vector4f Vector(const PropertySheet& sheet, const char* name)
    {
        const int offset = sheet.FindVector(PropertyName(name));
        EXPECT_GE(offset, 0) << name;
        return offset >= 0 ? sheet.GetVector(offset) : Vector4f();
    }

    PropertySheet defaults{kMemShader};
    OrvexPropertySheet saved;
};

// The stored name text at position: a 32-bit length, then the bytes.
std::string StoredName(const std::vector<uint8_t>& bytes, size_t position)
{
    int32_t length;
    // The position follows from the lengths of earlier entries, so the length is copied out
    // instead of being read through a cast pointer. It counts the characters without their
    // padding.
    memcpy(&length, &bytes[position], 4);
    return std::string(reinterpret_cast<const char*>(&bytes[position + 4]), size_t(length));
}
} // namespace

TEST_F(SavedPropertySheetTest, LearnsEveryDeclaredPropertyOnceAndKeepsAuthoredValues)
{
    DeclareDefaults();
    // Stored before the defaults are merged, so the declared 0.5 meets an existing 0.9 and has to
    // give way.
    saved.GetFloatsMap()[PropertyName("_Glossiness")] = 0.9f;

    EXPECT_TRUE(saved.AddNewShaderProperties(defaults));
    // The second pass finds every name present, and false tells the caller that nothing was added.
    EXPECT_FALSE(saved.AddNewShaderProperties(defaults));

    EXPECT_FLOAT_EQ(saved.GetFloatsMap().at(PropertyName("_Glossiness")), 0.9f);
    EXPECT_EQ(saved.GetColorsMap().size(), 2u) << "the texture's companion vectors stay out";
    EXPECT_FLOAT_EQ(saved.GetColorsMap().at(PropertyName("_Wind")).g, 0.5f);
    const OrvexTexEnv& slot = saved.GetTexEnvsMap().at(PropertyName("_MainTex"));
    EXPECT_TRUE(slot.m_Texture.IsNull());
    EXPECT_EQ(slot.m_Scale, Vector2f(2, 3));
    EXPECT_EQ(slot.m_Offset, Vector2f(0.5f, 0.25f));
}

TEST_F(SavedPropertySheetTest, GammaColoursReachALinearSheetConverted)
{
    FakeColorSpaceSettings colorSpace;
    colorSpace.graphicsCapsAllow = true;
    DeclareDefaults();
    // Declared but not saved, the reverse of _NotDeclared below, so each side holds a name that
    // the other lacks.
    defaults.SetFloat(PropertyName("_Unused"), 1.0f);
    saved.GetColorsMap()[PropertyName("_Color")] = ColorRGBAf(0.5f, 0.04f, 2.0f, 0.5f);
    saved.GetColorsMap()[PropertyName("_Wind")] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    saved.GetFloatsMap()[PropertyName("_NotDeclared")] = 3.0f;

    struct Case
    {
        int colorSpace;
        Vector4f color;
    };
    // In linear rendering each channel takes a different branch: 0.5 follows the sRGB curve to
    // 0.214, 0.04 lies on the straight part below 0.04045 and is divided by 12.92, and 2.0 is
    // above 1 and becomes 2 to the power 2.2, about 4.59. Alpha stays 0.5. With setting 0 all four
    // pass unchanged.
    const Case cases[] = {
        {1, {0.21404114f, 0.04f / 12.92f, std::pow(2.0f, 2.2f), 0.5f}},
        {0, {0.5f, 0.04f, 2.0f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        colorSpace.playerSettingsColorSpace = c.colorSpace;
        // A new copy of the defaults for each case, so that no value converted in the first case
        // is left for the second.
        PropertySheet sheet(kMemShader, defaults);
        saved.AssignDefinedPropertiesTo(sheet);
        const Vector4f color = Vector(sheet, "_Color");
        EXPECT_FLOAT_EQ(color.x, c.color.x) << c.colorSpace;
        EXPECT_FLOAT_EQ(color.y, c.color.y) << c.colorSpace;
        EXPECT_FLOAT_EQ(color.z, c.color.z) << c.colorSpace;
        EXPECT_FLOAT_EQ(color.w, c.color.w) << c.colorSpace;
        EXPECT_FLOAT_EQ(Vector(sheet, "_Wind").x, 0.5f) << "a vector without the gamma flag is never converted";
        EXPECT_LT(sheet.FindFloat(PropertyName("_NotDeclared")), 0);
    }
    // Assigning skips an undeclared name but does not drop it from the saved sheet.
    EXPECT_EQ(saved.GetFloatsMap().count(PropertyName("_NotDeclared")), 1u);
    EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f), 0.21404114f);
}

TEST_F(SavedPropertySheetTest, TextureSlotsReachTheSheetWithTheirTiling)
{
    ScopedObject<Texture2D> texture;
    DeclareDefaults();
    OrvexTexEnv slot;
    slot.m_Texture = texture.object;
    slot.m_Scale = Vector2f(4, 5);
    slot.m_Offset = Vector2f(0.1f, 0.2f);
    saved.GetTexEnvsMap()[PropertyName("_MainTex")] = slot;
    // The same slot under an undeclared name, to show that the name and not the content decides
    // what is assigned.
    saved.GetTexEnvsMap()[PropertyName("_DetailTex")] = slot;

    PropertySheet sheet(kMemShader, defaults);
    saved.AssignDefinedPropertiesTo(sheet);

    const Lumacode::TexEnvEntry& entry = sheet.GetTextureEntry(sheet.FindTexture(PropertyName("_MainTex")));
    // The sheet's entry holds the texture's numeric ID, where the saved slot refers to the object.
    EXPECT_EQ(entry.assignedTexture, texture->GetTextureID());
    // The companion packs scale into x and y and offset into z and w, so x is 4 and w is the
    // second offset, 0.2.
    const Vector4f tiling = Vector(sheet, "_MainTex_ST");
    EXPECT_FLOAT_EQ(tiling.x, 4);
    EXPECT_FLOAT_EQ(tiling.w, 0.2f);
    EXPECT_LT(sheet.FindTexture(PropertyName("_DetailTex")), 0) << "only declared textures are set";
}

TEST_F(SavedPropertySheetTest, CopyingAddsOnlyMissingEntries)
{
    saved.GetFloatsMap()[PropertyName("_A")] = 1;
    OrvexPropertySheet other;
    other.GetFloatsMap()[PropertyName("_A")] = 2;
    other.GetFloatsMap()[PropertyName("_B")] = 3;
    other.GetTexEnvsMap()[PropertyName("_MainTex")].m_Scale = Vector2f(7, 7);

    // For _A both sheets have a value and the receiver's 1 stays; _B and the texture slot exist
    // only in the source and are added.
    saved.CopyMissingPropertiesFrom(other);

    EXPECT_FLOAT_EQ(saved.GetFloatsMap().at(PropertyName("_A")), 1);
    EXPECT_FLOAT_EQ(saved.GetFloatsMap().at(PropertyName("_B")), 3);
    EXPECT_EQ(saved.GetTexEnvsMap().at(PropertyName("_MainTex")).m_Scale, Vector2f(7, 7));
}

TEST_F(SavedPropertySheetTest, IsWrittenInByteOrderOfTheNamesAndReadBack)
{
    // Numbered in the opposite order of their text.
    saved.GetColorsMap()[PropertyName("_MainTex")] = ColorRGBAf(1, 2, 3, 4);
    saved.GetColorsMap()[PropertyName("_Color")] = ColorRGBAf(5, 6, 7, 8);
    saved.GetColorsMap()[PropertyName("_BumpMap")] = ColorRGBAf(9, 10, 11, 12);
    saved.GetFloatsMap()[PropertyName("_Cutoff")] = 0.5f;

    const std::vector<uint8_t> bytes = WriteToBytes(saved);
    // No texture slots, one float "_Cutoff" (4 + 8 + 4 bytes), then the colours.
    const size_t colors = 4 + 4 + 4 + 8 + 4;
    ASSERT_GT(bytes.size(), colors + 4);
    // The count is stored low byte first, so for three colours the first byte alone is 3.
    EXPECT_EQ(bytes[colors], 3);
    std::string names;
    size_t position = colors + 4;
    for (int i = 0; i < 3; ++i)
    {
        names += StoredName(bytes, position) + " ";
        // Each name here pads to 8 bytes; four floats follow.
        position += 4 + 8 + 16;
    }
    EXPECT_EQ(names, "_BumpMap _Color _MainTex ");

    OrvexPropertySheet read;
    // The reader returns how many bytes it used; equality with the size shows that writer and
    // reader agree on the padding and leave nothing over.
    EXPECT_EQ(ReadFromBytes<BinaryObjectReader>(bytes, read), bytes.size());
    EXPECT_EQ(read.GetColorsMap().at(PropertyName("_Color")).g, 6);
    EXPECT_FLOAT_EQ(read.GetFloatsMap().at(PropertyName("_Cutoff")), 0.5f);

    OrvexPropertySheet converted;
    ReadAs(saved, converted);
    EXPECT_EQ(converted.GetColorsMap().size(), 3u);
    EXPECT_EQ(converted.GetColorsMap().at(PropertyName("_BumpMap")).a, 12);
}

TEST_F(SavedPropertySheetTest, ARepeatedNameKeepsItsFirstValue)
{
    // Hand-laid data: no slots, two floats named "_X", no colours.
    std::vector<uint8_t> bytes;
    // Appends the value low byte first by shifting, so the layout does not depend on the machine
    // running the test.
    auto word = [&bytes](uint32_t value) {
        bytes.insert(bytes.end(), {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
    };
    auto number = [&word](float value) {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        word(bits);
    };
    word(0);
    word(2);
    for (float value : {1.0f, 2.0f})
    {
        word(2);
        // The length 2 leaves out the two zero bytes, which pad the text to a multiple of four.
        bytes.insert(bytes.end(), {'_', 'X', 0, 0});
        number(value);
    }
    word(0);

    OrvexPropertySheet read;
    // All 36 bytes are used: two counts, two entries of 12 bytes and the last count. The second
    // "_X" is thus read in full before its value is dropped.
    EXPECT_EQ(ReadFromBytes<BinaryObjectReader>(bytes, read), bytes.size());
    ASSERT_EQ(read.GetFloatsMap().size(), 1u);
    EXPECT_FLOAT_EQ(read.GetFloatsMap().at(PropertyName("_X")), 1.0f);
}
