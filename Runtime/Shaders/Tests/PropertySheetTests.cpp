/*
 * These tests cover the runtime property sheet, which groups names by kind but keeps values in one
 * buffer in order of addition, and the lookups that read it. Setting a texture also maintains
 * three companion vectors, so many checks compare a texture entry with its _ST, _TexelSize and
 * _HDR vectors. The later tests resolve names through the device's built-in values, a local sheet
 * and the global sheet, and check the source reported with each result. The fixture creates the
 * registry and global state around each sheet test, while built-in values belong to the device and
 * are reset by the tests that set them.
 */
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "Runtime/Shaders/Tests/PropertyNameTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

// The tests live in the namespace they test, so that its names need no qualification.
namespace Lumacode
{

namespace
{
// A texture of a given dimension and device size; nothing registers it.
class SheetTexture : public Texture
{
public:
    // The base class fields are filled directly, without creating anything on the device. Width
    // and height must not be zero, because the texel size is their reciprocal: a width of 64 gives
    // 1/64.
    SheetTexture(int dimension, uint32_t textureID, int width, int height)
        : Texture(kMemBaseObject), m_Dimension(dimension), m_Width(width), m_Height(height)
    {
        m_TexID = textureID;
        m_TexelSizeX = 1.0f / float(width);
        m_TexelSizeY = 1.0f / float(height);
    }
    int GetDimension() const override { return m_Dimension; }
    bool ExtractImage(const ImageView&, int) const override { return false; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    void UnloadFromGfxDevice() override {}
    void ReloadToGfxDevice() override {}
    // The sheet derives the _HDR companion from this mode, so a test sets it before assigning the
    // texture.
    void SetUsage(int mode) { m_LightmapFormat = mode; }

private:
    int m_Dimension;
    int m_Width;
    int m_Height;
};

// Compares each component with float tolerance and prints the label on failure, since a failure is
// reported at a line in here and not at the caller's.
void ExpectVector(const Vector4f& actual, const Vector4f& expected, const std::string& what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
}

// The sheet member outlives both SetUp and TearDown, so it is constructed before the registry
// exists and must not need a name until the test body runs.
struct PropertySheetTest : testing::Test
{
    void SetUp() override
    {
        InitializePropertyNameRegistry();
        CreateGlobalShaderState();
    }
    void TearDown() override
    {
        DestroyGlobalShaderState();
        StartEmptyPropertyNameRegistry();
    }
    // Returns a zero-offset-safe value: a missing name records a failure and yields a default
    // vector, so the negative offset is never passed to GetVector.
    Vector4f Companion(const PropertySheet& sheet, const char* name)
    {
        const int offset = sheet.FindVector(PropertyName(name));
        EXPECT_GE(offset, 0) << name;
        return offset >= 0 ? sheet.GetVector(offset) : Vector4f();
    }
    PropertySheet sheet{kMemShader};
};
} // namespace

TEST_F(PropertySheetTest, KindsFormRunsWhileValuesKeepTheirOrderOfAddition)
{
    sheet.SetFloat(PropertyName("_Cutoff"), 0.5f);
    sheet.SetVector(PropertyName("_Color"), {1, 2, 3, 4});
    sheet.SetFloat(PropertyName("_MainTex"), 7.0f);

    // Positions are grouped by kind, so the second float takes position 1 and pushes the vector,
    // added before it, to position 2.
    EXPECT_EQ(sheet.GetKindBegin(PropertySheet::kVector), 2);
    EXPECT_EQ(sheet.GetName(0), PropertyName("_Cutoff"));
    EXPECT_EQ(sheet.GetName(1), PropertyName("_MainTex"));
    EXPECT_EQ(sheet.GetName(2), PropertyName("_Color"));
    // Offsets follow the order of addition instead: _Cutoff takes bytes 0 to 3, _Color 4 to 19 and
    // _MainTex 20 to 23, 24 in all. Inserting a name moves positions but leaves existing offsets
    // alone.
    EXPECT_EQ(sheet.GetOffset(0), 0);
    EXPECT_EQ(sheet.GetOffset(2), 4);
    EXPECT_EQ(sheet.GetOffset(1), 20);
    EXPECT_EQ(sheet.GetValueBufferSize(), 24u);

    // A float and a vector may share a name.
    sheet.SetVector(PropertyName("_Cutoff"), {9, 9, 9, 9});
    EXPECT_FLOAT_EQ(sheet.GetFloat(sheet.FindFloat(PropertyName("_Cutoff"))), 0.5f);
    EXPECT_FLOAT_EQ(sheet.GetVector(sheet.FindVector(PropertyName("_Cutoff"))).x, 9.0f);
    // The search without a kind meets the float first, because the float run lies before the
    // vector run.
    EXPECT_EQ(sheet.FindPropertyIndex(PropertyName("_Cutoff")), 0);
    EXPECT_EQ(sheet.FindMatrix(PropertyName("_Cutoff")), -1);
}

TEST_F(PropertySheetTest, SettingAnEmptyTextureMakesItAndItsThreeCompanions)
{
    // A null texture still declares the property, with neutral tiling and size, so that its
    // companions can be read before anything is assigned.
    sheet.SetTexture(PropertyName("_MainTex"), nullptr);
    ASSERT_EQ(sheet.GetPropertyCount(), 4);
    EXPECT_EQ(sheet.GetKindBegin(PropertySheet::kTexture), 3);
    for (int position = 0; position < 3; ++position)
        EXPECT_EQ(sheet.GetFlags(position), PropertySheet::kTextureCompanionFlag);
    ExpectVector(Companion(sheet, "_MainTex_ST"), {1, 1, 0, 0}, "_ST");
    ExpectVector(Companion(sheet, "_MainTex_TexelSize"), {1, 1, 1, 1}, "_TexelSize");
    ExpectVector(Companion(sheet, "_MainTex_HDR"), {1, 0.01f, 0, 0}, "_HDR");
    // The texture value sits at an 8-byte boundary after the three vectors.
    EXPECT_EQ(sheet.FindTexture(PropertyName("_MainTex")), 48);
}

TEST_F(PropertySheetTest, AssignedTexturesFillTheCompanions)
{
    SheetTexture texture(kTexDim2D, 21, 64, 32);
    // Mode 2 turns _HDR into {5, 1, 0, 0}; the empty texture in the test above got {1, 0.01, 0,
    // 0}.
    texture.SetUsage(2);
    sheet.SetTextureWithScaleOffset(PropertyName("_BumpMap"), &texture, 2, 3, 0.25f, 0.5f);
    ExpectVector(Companion(sheet, "_BumpMap_ST"), {2, 3, 0.25f, 0.5f}, "_ST");
    ExpectVector(Companion(sheet, "_BumpMap_TexelSize"), {1.0f / 64, 1.0f / 32, 64, 32}, "_TexelSize");
    ExpectVector(Companion(sheet, "_BumpMap_HDR"), {5, 1, 0, 0}, "_HDR");
    // This reference is read again after the scale and offset change, so those setters have to
    // edit the entry in place and not replace it.
    const TexEnvEntry& entry = sheet.GetTextureEntry(sheet.FindTexture(PropertyName("_BumpMap")));
    EXPECT_EQ(entry.assignedTexture, 21u);
    EXPECT_EQ(entry.owner, &sheet);

    sheet.SetTextureScale(PropertyName("_BumpMap"), 4, 5);
    sheet.SetTextureOffset(PropertyName("_BumpMap"), 0.0000005f, 0.0f);
    // The entry snaps a near-neutral offset; the companion keeps what was asked.
    EXPECT_EQ(entry.offset[0], 0.0f);
    ExpectVector(Companion(sheet, "_BumpMap_ST"), {4, 5, 0.0000005f, 0}, "_ST after scale and offset");

    // The last two arguments multiply the entry's scale: 4 * 2 and 5 * 1 give 8 and 5. The offset
    // becomes exactly 0, which matches the snapped entry and not the 0.0000005 the companion held.
    // With no texture object there is no usage mode, so _HDR returns to its neutral value.
    sheet.SetTextureFromID(PropertyName("_BumpMap"), 99, 128, 64, 0.5f, 0.25f, 2, 1);
    ExpectVector(Companion(sheet, "_BumpMap_ST"), {8, 5, 0, 0}, "_ST from an ID");
    ExpectVector(Companion(sheet, "_BumpMap_TexelSize"), {0.5f, 0.25f, 128, 64}, "_TexelSize from an ID");
    ExpectVector(Companion(sheet, "_BumpMap_HDR"), {1, 0.01f, 0, 0}, "_HDR from an ID");
}

TEST_F(PropertySheetTest, DimensionMismatchIsReportedTwiceAndTheTextureKept)
{
    // The entry is handed to the sheet by AddTextureProperty and is not freed here. Declaring it
    // by hand fixes the dimension, which the later assignment is checked against.
    auto* declared = new TexEnvEntry();
    declared->InitFromDeclaration("", kTexDim2D);
    sheet.AddTextureProperty(PropertyName("_Tex"), declared);
    auto* any = new TexEnvEntry();
    any->InitFromDeclaration("", kTexDimAny);
    sheet.AddTextureProperty(PropertyName("_AnyTex"), any);
    SheetTexture cube(kTexDimCube, 5, 16, 16);

    LogCapture log;
    // A property declared for any dimension accepts the cubemap without a message, so the two
    // lines counted below come from _Tex alone.
    sheet.SetTexture(PropertyName("_AnyTex"), &cube);
    EXPECT_TRUE(log.Lines().empty());
    sheet.SetTexture(PropertyName("_Tex"), &cube);
    const auto lines = log.Lines();
    // The first message lacks the property's name and the second carries it. The count is asserted
    // because both lines are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Error assigning cubemap texture to 2D texture property: Dimensions must match"),
              std::string::npos);
    EXPECT_NE(lines[1].find("Error assigning cubemap texture to 2D texture property '_Tex': Dimensions must match"),
              std::string::npos);
    // The mismatch is only reported: the entry takes the cubemap's ID 5 all the same.
    EXPECT_EQ(sheet.GetTextureEntry(sheet.FindTexture(PropertyName("_Tex"))).assignedTexture, 5u);
}

TEST_F(PropertySheetTest, CopiesOwnTheirTextureEntries)
{
    sheet.SetTexture(PropertyName("_MainTex"), nullptr);
    sheet.SetFloat(PropertyName("_Glossiness"), 0.5f);
    // The copy needs entries of its own, with the owner pointing at the copy. If both sheets
    // shared one entry, scaling the copy to 3 would also change the source.
    PropertySheet copy(kMemShader, sheet);
    copy.SetTextureScale(PropertyName("_MainTex"), 3, 3);

    const TexEnvEntry& original = sheet.GetTextureEntry(sheet.FindTexture(PropertyName("_MainTex")));
    const TexEnvEntry& copied = copy.GetTextureEntry(copy.FindTexture(PropertyName("_MainTex")));
    EXPECT_NE(&original, &copied);
    EXPECT_EQ(copied.owner, &copy);
    EXPECT_EQ(original.scale[0], 1.0f);
    EXPECT_EQ(copied.scale[0], 3.0f);
    ExpectVector(Companion(sheet, "_MainTex_ST"), {1, 1, 0, 0}, "source _ST");
    EXPECT_FLOAT_EQ(copy.GetFloat(copy.FindFloat(PropertyName("_Glossiness"))), 0.5f);

    PropertySheet other(kMemShader);
    other.SetTexture(PropertyName("_Other"), nullptr);
    // Copy replaces the whole content and does not merge, so _Other must be gone afterwards.
    other.Copy(copy);
    EXPECT_EQ(other.FindTexture(PropertyName("_Other")), -1);
    EXPECT_EQ(other.GetTextureEntry(other.FindTexture(PropertyName("_MainTex"))).scale[0], 3.0f);
}

TEST_F(PropertySheetTest, AVectorNamedLikeACompanionIsTakenOver)
{
    // The vector exists before the texture. SetTexture reuses it as the companion, which leaves
    // four properties and not five, overwrites the fives with {1, 1, 0, 0} and gives it the
    // companion flag.
    sheet.SetVector(PropertyName("_MainTex_ST"), {5, 5, 5, 5});
    sheet.SetTexture(PropertyName("_MainTex"), nullptr);
    EXPECT_EQ(sheet.GetPropertyCount(), 4);
    ExpectVector(Companion(sheet, "_MainTex_ST"), {1, 1, 0, 0}, "_ST");
    EXPECT_EQ(sheet.GetFlags(sheet.FindPropertyIndex(PropertyName("_MainTex_ST"))),
              PropertySheet::kTextureCompanionFlag);
}

TEST(TexEnvEntryTest, NearNeutralTilingSnaps)
{
    const struct
    {
        float x;
        float y;
        // The x scale expected after SetScale; y matters only because both components must be near
        // 1 for the pair to snap.
        float storedX;
    } scales[] = {{1.0000005f, 1, 1}, {1.00001f, 1, 1.00001f}, {0.9999995f, 1.0000001f, 1}};
    for (const auto& c : scales)
    {
        TexEnvEntry entry;
        entry.SetScale(c.x, c.y);
        // Compared exactly, because EXPECT_FLOAT_EQ accepts a difference of four units in the last
        // place and would take 1.0000005 for 1.
        EXPECT_EQ(entry.scale[0], c.storedX) << c.x;
    }
    TexEnvEntry entry;
    // Snapping judges the pair as a whole: with y at 0.5 the tiny x is kept, while the next call
    // has both near zero and clears both.
    entry.SetOffset(0.0000009f, 0.5f);
    EXPECT_EQ(entry.offset[0], 0.0000009f);
    entry.SetOffset(0.0000009f, -0.0000009f);
    EXPECT_EQ(entry.offset[1], 0.0f);
}

TEST_F(PropertySheetTest, ValuesResolveFromBuiltinsThenLocalThenGlobal)
{
    GlobalShaderState& global = *GetGlobalShaderState();
    const FastPropertyName time = PropertyName("_Time");
    // Slot 70 is where _Time resolves to, as the index check below confirms. Asking for a float
    // under a vector's name gives the first component, 0.5.
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(70, {0.5f, 10, 20, 30});
    // A sheet value under a built-in name is never consulted.
    sheet.SetVector(time, {7, 7, 7, 7});

    PropertyValueSource source;
    EXPECT_FLOAT_EQ(GetFloatValue(&sheet, time, &source), 0.5f);
    EXPECT_EQ(source.Kind(), kValueFromBuiltins);
    EXPECT_EQ(source.Index(), 70u);
    // The code packs the kind into the upper 32 bits and the index into the lower 32.
    EXPECT_EQ(source.code, (uint64_t(2) << 32) | 70);

    const FastPropertyName color = PropertyName("_Color");
    // The global value is set first and found while the local sheet lacks the name; once the local
    // sheet has it, the local value hides the global one. For a sheet the index is the value's
    // byte offset.
    global.sheet->SetVector(color, {1, 2, 3, 4});
    EXPECT_FLOAT_EQ(GetVectorValue(&sheet, color, &source).y, 2);
    EXPECT_EQ(source.Kind(), kValueFromGlobalSheet);
    sheet.SetVector(color, {5, 6, 7, 8});
    EXPECT_FLOAT_EQ(GetVectorValue(&sheet, color, &source).y, 6);
    EXPECT_EQ(source.Kind(), kValueFromLocalSheet);
    EXPECT_EQ(source.Index(), uint32_t(sheet.FindVector(color)));

    // A name found nowhere gives the type's neutral value, identity for a matrix, with an index of
    // all ones. A name that was never initialised gets a kind of its own, so callers can tell the
    // two cases apart.
    EXPECT_TRUE(GetMatrixValue(&sheet, PropertyName("_Unset"), &source).IsIdentity(0));
    EXPECT_EQ(source.Kind(), kValueDefault);
    EXPECT_EQ(source.Index(), 0xFFFFFFFFu);
    EXPECT_EQ(GetFloatValue(&sheet, FastPropertyName(), &source), 0.0f);
    EXPECT_EQ(source.Kind(), kValueOfUninitializedName);

    // A matrix asked for under a vector's number beyond the matrix table reads nothing.
    FastPropertyName farVector;
    farVector.index = int32_t(FastPropertyName::kBuiltinVectorFlag | 100);
    EXPECT_TRUE(GetMatrixValue(nullptr, farVector, &source).IsIdentity(0));
    // The device outlives this test, so the slot is cleared for those that follow.
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(70, {});
}

TEST_F(PropertySheetTest, BuffersWithAZeroHandleFallThrough)
{
    // No setter adds buffers, so the lookup order shows on absent ones only.
    PropertyValueSource source;
    EXPECT_EQ(GetBufferValue(&sheet, PropertyName("_Buffer"), &source), 0u);
    EXPECT_EQ(source.Kind(), kValueDefault);
}

TEST_F(PropertySheetTest, TexturesResolveByAssignmentAndDimension)
{
    GlobalShaderState& global = *GetGlobalShaderState();
    const FastPropertyName mainTex = PropertyName("_MainTex");
    SheetTexture cube(kTexDimCube, 8, 4, 4);
    sheet.SetTexture(mainTex, &cube);

    PropertyValueSource source;
    EXPECT_EQ(GetTextureValue(&sheet, mainTex, kTexDimAny, &source).assignedTexture, 8u);
    EXPECT_EQ(source.Kind(), kValueFromLocalSheet);
    // The local cubemap does not fit a 2D request, so the result is an empty entry of the
    // requested dimension and not a texture of the wrong shape.
    const TexEnvEntry fallback = GetTextureValue(&sheet, mainTex, kTexDim2D, &source);
    EXPECT_EQ(source.Kind(), kValueDefault);
    EXPECT_EQ(fallback.dimension, kTexDim2D);
    EXPECT_EQ(fallback.assignedTexture, 0u);

    // An unassigned local property with the default "white" binds the device's white texture.
    BuiltinTextureValue white;
    white.dimension = kTexDim2D;
    white.textureID = 77;
    GetGfxDevice().GetBuiltinParamValues().SetTextureParam(0, white);
    auto* declared = new TexEnvEntry();
    declared->InitFromDeclaration("white", kTexDim2D);
    const FastPropertyName detail = PropertyName("_Detail");
    sheet.AddTextureProperty(detail, declared);
    SheetTexture flat(kTexDim2D, 9, 4, 4);
    // The global sheet has a real texture under this name, yet the local property wins merely by
    // being declared: its default "white" leads to texture 77, not 9.
    global.sheet->SetTexture(detail, &flat);
    EXPECT_EQ(GetTextureValue(&sheet, detail, kTexDim2D, &source).boundTexture, 77u);
    EXPECT_EQ(source.Kind(), kValueFromBuiltins);
    EXPECT_EQ(source.Index(), 0u);

    // Without a local property the global sheet answers.
    EXPECT_EQ(GetTextureValue(nullptr, detail, kTexDim2D, &source).assignedTexture, 9u);
    EXPECT_EQ(source.Kind(), kValueFromGlobalSheet);
    GetGfxDevice().GetBuiltinParamValues().SetTextureParam(0, BuiltinTextureValue());
}
} // namespace Lumacode
