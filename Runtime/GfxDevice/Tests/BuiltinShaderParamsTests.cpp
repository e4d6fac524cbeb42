/*
 * Checks the lookup of built-in shader parameters by name and by index, and the values a fresh
 * parameter set starts with. Name lookups depend on a global registry, so the tests that use them
 * run in a fixture that creates and destroys it, while the lifetime test manages it by hand.
 * Expected indices are written as numbers on purpose in several places: reordering the parameters
 * makes those checks fail and shows that indices have moved.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Each test gets a newly created registry and leaves none behind, which the lifetime test needs
// for its first check.
struct BuiltinShaderParamsTest : testing::Test
{
    void SetUp() override { BuiltinParamRegistry::Create(); }
    void TearDown() override { BuiltinParamRegistry::Destroy(); }
};

// One parameter group with its two lookups, which are inverses of each other: find goes from name
// to index, name from index to name. Function pointers let one loop cover all the groups.
struct Group
{
    const char* what;
    int count;
    // Returns whether the name exists and writes its index; the pointer may be null when only the
    // answer matters.
    bool (*find)(const char*, int*);
    const char* (*name)(int);
};

const Group kGroups[] = {
    {"per-draw matrix", kBuiltinPerDrawMatrixCount, IsBuiltinPerDrawMatrix, GetBuiltinPerDrawMatrixName},
    {"matrix", kBuiltinMatrixCount, IsBuiltinMatrix, GetBuiltinMatrixName},
    {"vector", kBuiltinVectorCount, IsBuiltinVector, GetBuiltinVectorName},
    {"texture", kBuiltinTextureCount, IsBuiltinTexture, GetBuiltinTextureName},
};
} // namespace

// Goes from index to name and back. Two parameters sharing a name would fail here, as one name
// cannot resolve to two indices.
TEST_F(BuiltinShaderParamsTest, EveryNameResolvesToItsOwnIndex)
{
    for (const Group& group : kGroups)
    {
        for (int index = 0; index < group.count; ++index)
        {
            const char* name = group.name(index);
            // ASSERT ends the test at a null name, which the lines below would otherwise pass to
            // the lookup and print.
            ASSERT_NE(name, nullptr) << group.what << " " << index;
            // Starts at -1, which no index equals, so a lookup that succeeds without writing is
            // caught even for index 0.
            int found = -1;
            EXPECT_TRUE(group.find(name, &found)) << name;
            EXPECT_EQ(found, index) << name;
        }
        // Both first indices outside the range, count and -1, must give null.
        EXPECT_EQ(group.name(group.count), nullptr) << group.what;
        EXPECT_EQ(group.name(-1), nullptr) << group.what;
        EXPECT_FALSE(group.find("", nullptr)) << group.what;
    }
    // The round trip above would also pass if names and indices were shuffled together; these
    // lines tie particular names to particular indices.
    EXPECT_STREQ(GetBuiltinVectorName(kShaderVecLODFade), "orvex_LODFade");
    EXPECT_STREQ(GetBuiltinVectorName(115), "orvex_SpecCube1_ProbePosition");
    EXPECT_STREQ(GetBuiltinMatrixName(kShaderMatProj), "glstate_matrix_projection");
    EXPECT_STREQ(GetBuiltinTextureName(23), "_PlanarReflectionTex2");
}

TEST_F(BuiltinShaderParamsTest, AliasesResolveToTheNameTheyStandFor)
{
    // The unnumbered shadow name means the first matrix, so it shares index 5 with number 0, and
    // number 3 lands on 5 + 3 = 8.
    const struct
    {
        bool (*find)(const char*, int*);
        const char* alias;
        int index;
    } cases[] = {
        {IsBuiltinVector, "glstate_light2_position", 10},    {IsBuiltinVector, "glstate_light0_diffuse", 0},
        {IsBuiltinVector, "glstate_light3_attenuation", 27}, {IsBuiltinVector, "glstate_light1_spotDirection", 17},
        {IsBuiltinMatrix, "orvex_World2Shadow", 5},          {IsBuiltinMatrix, "orvex_World2Shadow0", 5},
        {IsBuiltinMatrix, "orvex_World2Shadow3", 8},
    };
    for (const auto& c : cases)
    {
        int index = -1;
        EXPECT_TRUE(c.find(c.alias, &index)) << c.alias;
        EXPECT_EQ(index, c.index) << c.alias;
    }
    // The real name must give the same index, 10, as its alias glstate_light2_position in the
    // table.
    int position2 = -1;
    ASSERT_TRUE(IsBuiltinVector("orvex_LightPosition2", &position2));
    EXPECT_EQ(position2, 10);
}

TEST_F(BuiltinShaderParamsTest, NamesAreFoundOnlyInTheirOwnGroup)
{
    int index = -1;
    // Finding the name in its own group first shows that the refusals below come from the group
    // and not from a misspelling.
    EXPECT_TRUE(IsBuiltinPerDrawMatrix("glstate_matrix_mvp", &index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(IsBuiltinVector("glstate_matrix_mvp", nullptr));
    EXPECT_FALSE(IsBuiltinMatrix("glstate_matrix_mvp", nullptr));
    EXPECT_FALSE(IsBuiltinTexture("glstate_matrix_mvp", nullptr));
    // Lookup is case-sensitive and matches whole names: _Time exists, but neither a lower-case
    // form nor one with a character added is found.
    EXPECT_FALSE(IsBuiltinVector("_time", nullptr));
    EXPECT_FALSE(IsBuiltinVector("_Time2", nullptr));
    for (auto find : {IsBuiltinPerDrawMatrix, IsBuiltinVector, IsBuiltinMatrix, IsBuiltinTexture})
        EXPECT_FALSE(find("", nullptr)) << "the empty string";
}

// Uses TEST without the fixture because it must begin with no registry.
TEST(BuiltinShaderParamsLifetimeTest, LookupsAnswerNothingWithoutTheRegistry)
{
    EXPECT_FALSE(IsBuiltinVector("_Time", nullptr));
    BuiltinParamRegistry::Create();
    // A second Create is harmless and not counted: the single Destroy below is enough to remove
    // the registry.
    BuiltinParamRegistry::Create();
    EXPECT_TRUE(IsBuiltinVector("_Time", nullptr));
    BuiltinParamRegistry::Destroy();
    EXPECT_FALSE(IsBuiltinVector("_Time", nullptr));
    // Going from index to name works without the registry; only the search by name needs it.
    EXPECT_STREQ(GetBuiltinVectorName(70), "_Time");
}

TEST(BuiltinShaderParamValuesTest, StartAtZeroExceptTheLightPositions)
{
    const BuiltinShaderParamValues values;
    for (int index = 0; index < kBuiltinVectorCount; ++index)
    {
        const BuiltinVector& vector = values.GetVectorParam(index);
        // The light positions are eight consecutive vectors, and these alone start with x at 1.
        const bool lightPosition = index >= kShaderVecLightPosition0 && index < kShaderVecLightPosition0 + 8;
        EXPECT_EQ(vector.x, lightPosition ? 1.0f : 0.0f) << index;
        EXPECT_EQ(vector.y + vector.z + vector.w, 0.0f) << index;
    }
    // Matrices start with all elements zero, not as identity.
    for (int index = 0; index < kBuiltinMatrixCount; ++index)
    {
        for (float element : values.GetMatrixParam(index).m_Data)
            EXPECT_EQ(element, 0.0f);
    }
    // Reads the entry at the highest valid index, which also exercises the end of the range.
    const BuiltinTextureValue& texture = values.GetTextureParam(kBuiltinTextureCount - 1);
    const int32_t expectedWords[14] = {0, 5, 0, 0, 0, 0, -1, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000, 0, 0, -1};
    // Compares 14 words of 4 bytes, 56 bytes in all, so the order and width of the fields are
    // checked along with their values.
    EXPECT_EQ(std::memcmp(&texture, expectedWords, sizeof(expectedWords)), 0);
}
