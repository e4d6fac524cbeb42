#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace Lumacode
{
namespace
{
ShaderKeywordSet Keys(const char* text)
{
    return ShaderKeywordSet::FromString(text);
}
} // namespace

TEST(ProgramVariantTest, BestMatchScoresRequestedKeywordsAndPenalisesExtraOnes)
{
    struct Case
    {
        std::vector<const char*> variants;
        const char* request;
        int expected;
    };
    const Case cases[] = {
        {{"", "FOG_EXP2"}, "FOG_EXP2 SHADOWS_SOFT", 1},
        // Scores -15 and 1: one extra keyword costs sixteen matches.
        {{"FOG_LINEAR SHADOWS_SOFT", "FOG_LINEAR"}, "FOG_LINEAR", 1},
        {{"FOG_LINEAR", "FOG_EXP2"}, "", 0},
        {{}, "FOG_LINEAR", -1},
    };
    for (const Case& c : cases)
    {
        std::vector<ShaderKeywordSet> keys;
        for (const char* variant : c.variants)
            keys.push_back(Keys(variant));
        EXPECT_EQ(Program::FindBestMatch(Keys(c.request), keys, {}), c.expected) << c.request;
    }
}

TEST(ProgramVariantTest, ExcludedVariantIsSkipped)
{
    const std::vector<ShaderKeywordSet> keys = {Keys("FOG_LINEAR"), Keys("")};
    EXPECT_EQ(Program::FindBestMatch(Keys("FOG_LINEAR"), keys, {Keys("FOG_LINEAR")}), 1);
    EXPECT_EQ(Program::FindBestMatch(Keys(""), keys, keys), -1);
}
} // namespace Lumacode

namespace Lumacode
{
// The per-draw matrices are written by the device at each draw: a program
// that declares them gets them in its per-draw table, where they lie in its
// constant buffer, and not among the values gathered from properties.
TEST(SubProgramParametersTest, PerDrawMatricesGoToThePerDrawTableOnly)
{
    ParserSubProgram parsed;
    parsed.text = "!!error";
    ParserConstantBuffer globals{"$Globals", {}, {}, 144};
    globals.matrixParams.push_back({"glstate_matrix_mvp", 0, 0, 4});
    globals.matrixParams.push_back({"_SubProgramTestMatrix", 0, 64, 4});
    globals.vectorParams.push_back({"_SubProgramTestColor", 0, 128, 4});
    parsed.constantBuffers.push_back(globals);
    parsed.matrixParams.push_back({"_Object2World", 0, 7, 3});

    ProgramCreationRecord record;
    SubProgram* sub = CreateSubProgram(parsed, record);
    const GpuProgramParameters& parameters = sub->GetParameters();
    const BuiltinMatrixBindings& perDraw = parameters.GetPerDrawMatrices();
    EXPECT_EQ(perDraw.matrices[0].index, 0);
    EXPECT_EQ(perDraw.matrices[0].constantBuffer, 1) << "the first constant buffer";
    EXPECT_EQ(perDraw.matrices[2].index, 7);
    EXPECT_EQ(perDraw.matrices[2].rows, 3);
    EXPECT_EQ(perDraw.matrices[2].constantBuffer, 0) << "outside any buffer";
    for (int unused : {1, 3, 4, 5})
        EXPECT_EQ(perDraw.matrices[unused].index, -1) << unused;
    ASSERT_EQ(parameters.GetMatrices().size(), 1u);
    EXPECT_EQ(parameters.GetMatrices()[0].index, 64);
    ASSERT_EQ(parameters.GetConstantBuffers().size(), 1u);
    EXPECT_EQ(parameters.GetConstantBuffers()[0].size, 144);
    EXPECT_EQ(parameters.GetValueSize(), GpuProgramParameters::kVectorSize + GpuProgramParameters::kMatrixSize);
    EXPECT_EQ(record.valueSize, 16u + 68u);
    delete sub;
}

// Materials keep floats apart from vectors: a one-component parameter reads
// the float of its name, and the vector of that name only when no float is
// there; a wider parameter never reads a float.
TEST(SubProgramParametersTest, OneComponentParametersReadFloatProperties)
{
    ParserSubProgram parsed;
    parsed.text = "!!error";
    parsed.vectorParams.push_back({"_ParameterTestMix", 0, 0, 1});
    parsed.vectorParams.push_back({"_ParameterTestScale", 0, 1, 1});
    parsed.vectorParams.push_back({"_ParameterTestMix", 0, 2, 4});
    ProgramCreationRecord record;
    SubProgram* sub = CreateSubProgram(parsed, record);
    GpuProgramParameters& parameters = sub->GetParameters();
    if (!parameters.IsFinished())
        parameters.Finish();

    PropertySheet sheet(kMemShader);
    FastPropertyName mix, scale;
    mix.Init("_ParameterTestMix");
    scale.Init("_ParameterTestScale");
    sheet.SetFloat(mix, 0.25f);
    sheet.SetVector(scale, Vector4f(3, 4, 5, 6));
    std::vector<uint8_t> values(parameters.GetValueSize());
    ASSERT_EQ(values.size(), 3 * GpuProgramParameters::kVectorSize);
    WriteParameterValues(parameters, &sheet, values.data());
    float read[3][4];
    std::memcpy(read, values.data(), sizeof(read));
    EXPECT_FLOAT_EQ(read[0][0], 0.25f) << "the material's float";
    EXPECT_FLOAT_EQ(read[1][0], 3.0f) << "a vector of the name when no float is there";
    EXPECT_FLOAT_EQ(read[2][0], 0.0f) << "a four-component parameter reads no float";
    delete sub;
}
} // namespace Lumacode
