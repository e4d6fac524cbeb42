#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Runtime/ShaderProgram.h"
#include "Runtime/Shaders/Runtime/Tests/ShaderTestDevice.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstring>
#include <memory>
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
    const std::vector<ShaderKeywordSet> excluded = {Keys("FOG_LINEAR")};
    EXPECT_EQ(Program::FindBestMatch(Keys("FOG_LINEAR"), keys, excluded), 1);
    EXPECT_EQ(Program::FindBestMatch(Keys(""), keys, keys), -1);
}

namespace
{
// A program of hand-made variants on a device that refuses texts holding
// "BROKEN"; the program is released with the fixture.
struct ProgramSelectionTest : testing::Test
{
    SubProgram* AddVariant(const char* keywords, const char* text = "!!GLES3 ok")
    {
        SubProgram* sub = new SubProgram(text, &record);
        sub->SetKeywords(Keys(keywords));
        program->AddSubProgram(sub);
        return sub;
    }
    SubProgram* Select(const char* request, int& status)
    {
        ShaderKeywordSet actual;
        SubProgram* chosen = program->SelectSubProgram(Keys(request), actual, status);
        EXPECT_TRUE(chosen == nullptr || actual == chosen->GetKeywords()) << request;
        return chosen;
    }
    void TearDown() override { program->Release(); }

    ShaderTestDevice device{kGfxRendererOpenGLES3x};
    GpuProgramUsedNames record;
    Program* program = NewWithLabel<Program>(kMemShader, 2);
};
} // namespace

TEST_F(ProgramSelectionTest, AnswersAreCachedPerRequestUntilVariantsAreRemoved)
{
    SubProgram* plain = AddVariant("");
    int status = -1;
    EXPECT_EQ(Select("FOG_EXP2", status), plain);
    EXPECT_EQ(status, Program::kSelectOk);
    EXPECT_EQ(device.createdPrograms, 1);

    // A better variant added later is not seen: the request is answered from the cache.
    SubProgram* fog = AddVariant("FOG_EXP2");
    EXPECT_EQ(Select("FOG_EXP2", status), plain);
    // Removing variants, even none that match, starts the cache over.
    program->RemoveSubPrograms({Keys("SHADOWS_SOFT")});
    EXPECT_EQ(Select("FOG_EXP2", status), fog);
    EXPECT_EQ(device.createdPrograms, 2);
}

TEST_F(ProgramSelectionTest, AFailedVariantIsExcludedAndTheNextBestChosen)
{
    SubProgram* broken = AddVariant("FOG_LINEAR", "!!GLES3 BROKEN");
    SubProgram* plain = AddVariant("");
    int status = -1;
    EXPECT_EQ(Select("FOG_LINEAR", status), broken);
    EXPECT_EQ(status, Program::kSelectFailed);
    // The request and the variant's keys are the same set, entered once.
    ASSERT_EQ(program->GetExcludedKeys().size(), 1u);
    EXPECT_EQ(program->GetExcludedKeys()[0], Keys("FOG_LINEAR"));

    EXPECT_EQ(Select("FOG_LINEAR", status), plain);
    EXPECT_EQ(status, Program::kSelectOk);
}

TEST_F(ProgramSelectionTest, ARequestNoVariantServesIsCachedAsNone)
{
    AddVariant("FOG_LINEAR", "!!GLES3 BROKEN");
    int status = -1;
    Select("FOG_LINEAR", status);
    ASSERT_EQ(status, Program::kSelectFailed);
    EXPECT_EQ(Select("FOG_LINEAR", status), nullptr);
    EXPECT_EQ(status, Program::kSelectOk);
    // The answer none stands for that request even once a variant would serve it.
    AddVariant("");
    EXPECT_EQ(Select("FOG_LINEAR", status), nullptr);
    EXPECT_NE(Select("SHADOWS_SOFT", status), nullptr);
}

// The set that marks the cache's empty slots is still answered, each time anew.
TEST_F(ProgramSelectionTest, TheCachesMarkerSetIsAnsweredWithoutCaching)
{
    SubProgram* plain = AddVariant("");
    ShaderKeywordSet marker;
    marker.words[0] = ~uint64_t(0);
    ShaderKeywordSet actual;
    int status = -1;
    EXPECT_EQ(program->SelectSubProgram(marker, actual, status), plain);
    SubProgram* spot = AddVariant("SPOT");
    EXPECT_EQ(program->SelectSubProgram(marker, actual, status), spot);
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

    GpuProgramUsedNames record;
    SubProgram* sub = CreateSubProgram(parsed, record);
    const GpuProgramParameters& parameters = sub->GetParameters();
    const BuiltinMatrixBindings& perDraw = parameters.GetPerDrawMatrices();
    EXPECT_EQ(perDraw.matrices[0].index, 0);
    FastPropertyName globalsName;
    globalsName.Init("$Globals");
    EXPECT_EQ(perDraw.matrices[0].constantBuffer, int32_t((uint32_t(globalsName.index) & 0xFFFFu) | 0xFFFF0000u))
        << "the buffer's name ID, and its bind index (none: -1) in the high half";
    EXPECT_EQ(perDraw.matrices[2].index, 7);
    EXPECT_EQ(perDraw.matrices[2].rows, 3);
    EXPECT_EQ(perDraw.matrices[2].constantBuffer, 0) << "outside any buffer";
    for (int unused : {1, 3, 4, 5})
        EXPECT_EQ(perDraw.matrices[unused].index, -1) << unused;
    EXPECT_TRUE(parameters.GetValueParams().empty());
    ASSERT_EQ(parameters.GetConstantBuffers().size(), 1u);
    EXPECT_EQ(parameters.GetConstantBuffers()[0].size, 144);
    FastPropertyName matrixName;
    matrixName.Init("_SubProgramTestMatrix");
    int buffer = -1;
    const GpuProgramParameters::ValueParameter* matrix = parameters.FindValueParam(matrixName.index, &buffer);
    ASSERT_NE(matrix, nullptr);
    EXPECT_TRUE(matrix->isMatrix);
    EXPECT_EQ(matrix->index, 64);
    EXPECT_EQ(buffer, 0);
    EXPECT_EQ(parameters.GetValuesSize(),
              GpuProgramParameters::kVectorValueSize + GpuProgramParameters::kMatrixValueSize);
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
    GpuProgramUsedNames record;
    SubProgram* sub = CreateSubProgram(parsed, record);
    GpuProgramParameters& parameters = sub->GetParameters();

    PropertySheet sheet(kMemShader);
    FastPropertyName mix, scale;
    mix.Init("_ParameterTestMix");
    scale.Init("_ParameterTestScale");
    sheet.SetFloat(mix, 0.25f);
    sheet.SetVector(scale, Vector4f(3, 4, 5, 6));
    std::vector<uint8_t> values(parameters.GetValuesSize());
    ASSERT_EQ(values.size(), 3 * GpuProgramParameters::kVectorValueSize);
    parameters.PrepareValues(&sheet, nullptr, values.data(), values.data(), nullptr, nullptr);
    // The values come in name order; each parameter's place is its position.
    for (size_t i = 0; i < parameters.GetValueParams().size(); ++i)
    {
        const GpuProgramParameters::ValueParameter& p = parameters.GetValueParams()[i];
        float read[4];
        std::memcpy(read, values.data() + 16 * i, sizeof(read));
        if (p.nameID == scale.index)
        {
            EXPECT_FLOAT_EQ(read[0], 3.0f) << "a vector of the name when no float is there";
            EXPECT_FLOAT_EQ(read[1], 0.0f) << "a scalar's other three floats are zero";
        }
        else if (p.columns == 1)
            EXPECT_FLOAT_EQ(read[0], 0.25f) << "the material's float";
        else
            EXPECT_FLOAT_EQ(read[0], 0.0f) << "a four-component parameter reads no float";
    }
    delete sub;
}
} // namespace Lumacode

namespace Lumacode
{
// A program keeps only the variants whose texts the device can run: on an
// OpenGL ES 3.0 context the ES 3.1 text is dropped as it is read.
TEST(ProgramVariantTest, TextsTheDeviceCannotRunAreNotKept)
{
    ShaderTestDevice device(kGfxRendererOpenGLES3x);
    ParserProgram parsed;
    for (const char* text : {"!!GLES31#version 310 es\n", "!!GLES3#version 300 es\n", "metal_vs\n"})
    {
        parsed.subPrograms.push_back(std::make_unique<ParserSubProgram>());
        parsed.subPrograms.back()->text = text;
    }
    GpuProgramUsedNames record;
    Program* program = CreateProgram(parsed, -1, record);
    EXPECT_EQ(program->GetSubProgramCount(), 1);
    program->Release();
}

TEST(ProgramVariantTest, NativeShadowVariantsNeedTheDevicesComparison)
{
    ShaderTestDevice device(kGfxRendererOpenGLES3x);
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.hasNativeShadowMap;
    ParserProgram parsed;
    parsed.subPrograms.push_back(std::make_unique<ParserSubProgram>());
    parsed.subPrograms.back()->text = "!!GLES3#version 300 es\n";
    parsed.subPrograms.back()->keywords = Keys("SHADOWS_NATIVE");
    for (const bool native : {false, true})
    {
        caps.hasNativeShadowMap = native;
        GpuProgramUsedNames record;
        Program* program = CreateProgram(parsed, -1, record);
        EXPECT_EQ(program->GetSubProgramCount(), native ? 1 : 0) << native;
        program->Release();
    }
    caps.hasNativeShadowMap = saved;
}

TEST(SubProgramParametersTest, ConstantBuffersAreRoundedToSixteenBytesAndBoundByTheLastMatchingLine)
{
    ShaderTestDevice device;
    ParserSubProgram parsed;
    parsed.text = "!!GLES vp";
    parsed.constantBuffers.push_back({"SizedBuffer", {}, {}, 100});
    parsed.constantBuffers.push_back({"UnboundBuffer", {}, {}, 16});
    parsed.constantBufferBindings.push_back({"SizedBuffer", 1});
    parsed.constantBufferBindings.push_back({"sizedbuffer", 5});
    parsed.constantBufferBindings.push_back({"SizedBuffer", 3});
    GpuProgramUsedNames record;
    SubProgram* sub = CreateSubProgram(parsed, record);
    const auto& buffers = sub->GetParameters().GetConstantBuffers();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0].size, 112);
    EXPECT_EQ(buffers[0].bindIndex, 3);
    EXPECT_EQ(buffers[1].size, 16);
    EXPECT_EQ(buffers[1].bindIndex, -1);
    // Without bindings of its own a program reads the position from channel 0.
    EXPECT_EQ(sub->GetChannels().sourceChannel[0], 0);
    EXPECT_EQ(sub->GetChannels().inputMask, 1u);
    delete sub;
}
} // namespace Lumacode
