/*
 * Checks how Metal program texts become programs and how constant values reach the shaders. The
 * first tests go from a tagged text through GpuProgramMetal::Create to stage, support flag, entry
 * function and log. The converters are then called on a plain byte array. The remaining tests bind
 * the fixture's programs inside a display frame, either reading the constant region directly or
 * drawing a quad, committing the frame and inspecting what the recorded draw held. Values arrive
 * by two routes, the values block of a pass and a property block, and the two convert differently.
 */
#include "Runtime/Core/Math/HalfFloat.h"
#include "Runtime/GfxDevice/Metal/Tests/MetalProgramTestSupport.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using GpuProgramMetalTest = MetalProgramTest;

TEST_F(GpuProgramMetalTest, TheTagSaysTheStageAndTheEntryFunctionIsXlatMtlMain)
{
    struct Case
    {
        const char* tag;
        ShaderType stage;
    };
    // Of these four tags only metal_vs gives the vertex stage. The near misses metal_gs and
    // metalvs_ end as fragment programs and are still supported, because MetalProgramText writes a
    // fragment function for them too.
    for (const Case c : {Case{"metal_vs", kShaderVertex}, Case{"metal_fs", kShaderFragment},
                         Case{"metal_gs", kShaderFragment}, Case{"metalvs_", kShaderFragment}})
    {
        std::unique_ptr<GpuProgramMetal> program(GpuProgramMetal::Create(Gpu(), MetalProgramText(c.tag).c_str()));
        EXPECT_EQ(program->GetStage(), c.stage) << c.tag;
        EXPECT_TRUE(program->IsSupported()) << c.tag;
        // Fatal, unlike the checks before it, because the next line dereferences the function.
        ASSERT_NE(program->GetFunction(), nullptr);
        EXPECT_EQ(program->GetFunction()->GetName(), "xlatMtlMain");
    }
}

TEST_F(GpuProgramMetalTest, TheDeviceMakesMetalProgramsOfMetalTextsOnly)
{
    GpuProgramCreationOutput output;
    std::unique_ptr<GpuProgram> metal(m_Device.CreateGpuProgram(MetalProgramText("metal_fs").c_str(), output));
    // The cast checks the concrete type: CreateGpuProgram returns the base class, and a null
    // result fails here too.
    ASSERT_NE(dynamic_cast<GpuProgramMetal*>(metal.get()), nullptr);
    // The capture begins after the accepted text, so the empty log speaks for the refused one
    // alone.
    LogCapture log;
    EXPECT_EQ(m_Device.CreateGpuProgram("!!GLES3\nvoid main() {}", output), nullptr);
    EXPECT_EQ(log.Text(), "") << "another API's text is refused silently";
}

TEST_F(GpuProgramMetalTest, ProgramsThatDoNotCompileOrLackTheEntryAreUnsupported)
{
    {
        LogCapture log;
        // This source has a function, but under another name. Create still returns an object; the
        // failed lookup shows as an unsupported program with a null function and exactly one log
        // line.
        std::unique_ptr<GpuProgramMetal> missing(
            GpuProgramMetal::Create(Gpu(), "metal_vs\nvertex float4 other(float4 p [[stage_in]]) { return p; }"));
        EXPECT_FALSE(missing->IsSupported());
        EXPECT_EQ(missing->GetFunction(), nullptr);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"Metal: Failed to get shader entry point 'xlatMtlMain'\n"});
    }
    // The description stays unset here, which is why the expected message starts with <unknown>,
    // followed by the failure reason.
    GpuKitCompileOutcome outcome;
    outcome.reportsError = true;
    outcome.makesLibrary = false;
    outcome.failureReason = "program_source:4:1: error: unknown type name 'flaot4'";
    Gpu().SetLibraryCompileOutcome(outcome);
    {
        LogCapture log;
        std::unique_ptr<GpuProgramMetal> broken(GpuProgramMetal::Create(Gpu(), MetalProgramText("metal_fs").c_str()));
        EXPECT_FALSE(broken->IsSupported());
        const std::vector<std::string> lines = log.Lines();
        // Stops the test before lines[0] and lines[1] are read from a log that is too short.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "<unknown>\n" + outcome.failureReason + "\n\n") << "an error without a description";
        EXPECT_EQ(lines[1], "#include <metal_stdlib>\n") << "the source follows, line by line";
        EXPECT_TRUE(log.Contains("fragment float4 xlatMtlMain"));
    }
    // Warnings come with a library: the program is kept.
    outcome.makesLibrary = true;
    // The outcome still reports an error, but now a library comes with it. Support therefore hangs
    // on the library and not on the error, whose description is still logged.
    outcome.description = "Compilation succeeded with warnings";
    Gpu().SetLibraryCompileOutcome(outcome);
    {
        LogCapture log;
        std::unique_ptr<GpuProgramMetal> warned(GpuProgramMetal::Create(Gpu(), MetalProgramText("metal_fs").c_str()));
        EXPECT_TRUE(warned->IsSupported());
        EXPECT_TRUE(log.Contains("Compilation succeeded with warnings"));
    }
    // A default outcome replaces the warning one, so it does not colour anything compiled on this
    // device afterwards.
    Gpu().SetLibraryCompileOutcome({});
}

// Both writers return the number of bytes written, or 0 when the destination is too small. Sizes
// follow the parameter type: one byte for a bool, two for a short or half, four for an int or
// float.
TEST(ConstantValuesMetal, VectorsAndMatricesAreStoredAsTheirParameterTypes)
{
    uint8_t bytes[64] = {};
    // Any non-zero float counts as true, so 2 and -1 both become the byte 1.
    const float boolValues[4] = {0, 2, 0, -1};
    ASSERT_EQ(WriteConstantVectorMetal(bytes, sizeof(bytes), kConstantBoolMetal, 4, boolValues), 4u);
    EXPECT_EQ((std::vector<uint8_t>(bytes, bytes + 4)), (std::vector<uint8_t>{0, 1, 0, 1}));

    // Fractions are cut off, so 3.9 gives 3. 70000 does not fit 16 bits and wraps: 70000 - 65536 =
    // 4464. Three components of two bytes make 6; the fourth value is not written.
    const float shortValues[4] = {-5, 70000, 3.9f, 0};
    ASSERT_EQ(WriteConstantVectorMetal(bytes, sizeof(bytes), kConstantShortMetal, 3, shortValues), 6u);
    int16_t shorts[3];
    std::memcpy(shorts, bytes, sizeof(shorts));
    EXPECT_EQ(shorts[0], -5);
    EXPECT_EQ(shorts[1], int16_t(uint16_t(70000 & 0xFFFF))) << "the low 16 bits of the integer";
    EXPECT_EQ(shorts[2], 3);

    // Truncation goes towards zero, so -2.7 gives -2 and not -3. 1e20 is beyond the int range and
    // is clamped to the largest int, where the short above wraps instead.
    const float intValues[4] = {-2.7f, 2.7f, 1e20f, 0};
    ASSERT_EQ(WriteConstantVectorMetal(bytes, sizeof(bytes), kConstantIntMetal, 3, intValues), 12u);
    int32_t ints[3];
    std::memcpy(ints, bytes, sizeof(ints));
    EXPECT_EQ((std::vector<int32_t>(ints, ints + 3)), (std::vector<int32_t>{-2, 2, 2147483647}));

    const float halfValues[4] = {1.5f, -2, 0, 0};
    ASSERT_EQ(WriteConstantVectorMetal(bytes, sizeof(bytes), kConstantHalfMetal, 2, halfValues), 4u);
    uint16_t halves[2];
    std::memcpy(halves, bytes, sizeof(halves));
    EXPECT_EQ(halves[0], FloatToHalf(1.5f));
    EXPECT_EQ(halves[1], FloatToHalf(-2));
    // Two floats need 8 bytes and 7 are offered.
    EXPECT_EQ(WriteConstantVectorMetal(bytes, 7, kConstantFloatMetal, 2, halfValues), 0u) << "does not fit";

    // A short matrix element is converted unsigned: -5 becomes 0.
    float matrix[16] = {};
    // The same -5 that a short vector keeps as -5 is clamped to 0 in a short matrix, so the two
    // writers cannot share one conversion.
    matrix[0] = -5;
    matrix[1] = 7;
    // The 0xFF fill makes an overrun visible: 16 elements of two bytes end at byte 31, and byte 32
    // must still hold the fill.
    std::memset(bytes, 0xFF, sizeof(bytes));
    ASSERT_EQ(WriteConstantMatrixMetal(bytes, sizeof(bytes), kConstantShortMetal, matrix), 32u);
    uint16_t elements[2];
    std::memcpy(elements, bytes, sizeof(elements));
    EXPECT_EQ(elements[0], 0);
    EXPECT_EQ(elements[1], 7);
    EXPECT_EQ(bytes[32], 0xFF) << "nothing after the 16 elements";
    EXPECT_EQ(WriteConstantMatrixMetal(bytes, sizeof(bytes), kConstantBoolMetal, matrix), 16u);
    // Sixteen floats need 64 bytes, one more than is offered.
    EXPECT_EQ(WriteConstantMatrixMetal(bytes, 63, kConstantFloatMetal, matrix), 0u);
}

// The values block of a pass reaches the region converted per parameter;
// parameters of other constant buffers, or reaching past the region, are
// left out.
TEST_F(GpuProgramMetalTest, PassValuesAreWrittenIntoTheStagesRegion)
{
    GpuProgramParameters parameters;
    const int first = parameters.AddConstantBuffer(7000, 32, 0);
    const int second = parameters.AddConstantBuffer(7100, 16, 1);
    // The parameters are added out of name order, while the values block is read in name order
    // within each buffer: 7002, 7003, 7005, 7006, then 7004 of the second buffer. Each vector
    // takes four floats there, whatever its component count.
    parameters.AddVectorParam(7006, 16, kConstantFloatMetal, 3, first, nullptr);
    parameters.AddVectorParam(7002, 0, kConstantBoolMetal, 4, first, nullptr);
    parameters.AddVectorParam(7004, 8, kConstantFloatMetal, 4, second, nullptr);
    parameters.AddVectorParam(7003, 4, kConstantShortMetal, 2, first, nullptr);
    // Four floats from offset 28 would end at 44, past the buffer's 32 bytes, so the 8s in the
    // values block are skipped. They still take up their place, or 7006 would not find its 9s.
    parameters.AddVectorParam(7005, 28, kConstantFloatMetal, 4, first, nullptr);
    parameters.Finalize();
    StartDisplayFrame(4, 4);
    // The first buffer's values in name order, then the second buffer's.
    BindPrograms(&parameters, Values({0, 2, 0, -1, -5, 6, 0, 0, 8, 8, 8, 8, 9, 9, 9, 9, 1, 2, 3, 4}));
    // Read before any draw: binding the programs is enough to fill the region.
    uint8_t* region = State().constantBuffers.GetStageRegion(kShaderVertex);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ((std::vector<uint8_t>(region, region + 4)), (std::vector<uint8_t>{0, 1, 0, 1}));
    int16_t shorts[2];
    std::memcpy(shorts, region + 4, sizeof(shorts));
    EXPECT_EQ(shorts[0], -5);
    EXPECT_EQ(shorts[1], 6);
    float floats[4];
    // Copies bytes 16 to 31. The three-component vector ends at 28, so the last float lies where
    // the parameter that did not fit would have begun.
    std::memcpy(floats, region + 16, sizeof(floats));
    EXPECT_EQ((std::vector<float>(floats, floats + 3)), (std::vector<float>{9, 9, 9})) << "found in name order";
    EXPECT_EQ(floats[3], 0) << "three components only; the parameter at 28 did not fit";
    CommitFrame();
}

TEST_F(GpuProgramMetalTest, PropertiesOfADrawAreWrittenAsTheParametersTakeThem)
{
    constexpr int32_t kTwoComponents = 7010;
    constexpr int32_t kTexture = 7011;
    // Drops the fixture's parameters, whose matrix sits at offset 0, where the two-component
    // vector goes here.
    m_VertexParameters = GpuProgramParameters();
    const int buffer = m_VertexParameters.AddConstantBuffer(7000, kVertexConstantsSize, 0);
    m_VertexParameters.AddVectorParam(kColorName, kColorOffset, kConstantFloatMetal, 4, buffer, nullptr);
    m_VertexParameters.AddVectorParam(kTwoComponents, 0, kConstantFloatMetal, 2, buffer, nullptr);
    m_VertexParameters.AddTextureParam(kTexture, 2, 2, 2, nullptr);
    m_VertexParameters.Finalize();
    StartDisplayFrame(4, 4);
    // Two vectors, then a texture binding (no texture).
    BindPrograms(&m_VertexParameters, Values({5, 5, 5, 5, 6, 6, 6, 6, 0, 0, 0}));
    const GfxTextureID texture = m_Device.CreateTextureID();
    const uint8_t texel[4] = {1, 2, 3, 4};
    m_Device.UploadTexture2D(texture, 2, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, 0);

    // These properties are set after the pass values of 5s and 6s and replace them. A float clears
    // the other components as well: the colour reads 0.5, 0, 0, 0 and not 0.5, 5, 5, 5.
    ShaderPropertyBlock block;
    block.AddFloat(FastPropertyName{kColorName}, 0.5f);
    const float vector[4] = {1, 2, 3, 4};
    block.AddVector(FastPropertyName{kTwoComponents}, vector);
    block.AddTexture(FastPropertyName{kTexture}, 2, uint32_t(texture));
    m_Device.SetShaderProperties(block);
    DrawQuad();
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();
    // The pointers lead into the command list of frame, which must stay alive while draws is used.
    const std::vector<const GpuKitDrawState*> draws = DrawStates(*frame);
    ASSERT_EQ(draws.size(), 1u);
    // DrawnFloats counts in floats, so the byte offset 64 becomes index 16. It returns an empty
    // vector when the buffer is missing or too short, which fails the comparison.
    EXPECT_EQ(DrawnFloats(*draws[0], kGpuKitStageVertex, 0, kColorOffset / 4, 4), (std::vector<float>{0.5f, 0, 0, 0}))
        << "a float on a four-component parameter";
    EXPECT_EQ(DrawnFloats(*draws[0], kGpuKitStageVertex, 0, 0, 4), (std::vector<float>{1, 2, 0, 0}))
        << "four components on a two-component parameter write x and y only";
    int boundTextures = 0;
    for (const std::string& line : frame->DescribeCommands())
        boundTextures += line.rfind("vertexTexture 2 70 1x1", 0) == 0 ? 1 : 0;
    EXPECT_GE(boundTextures, 1);
    m_Device.DeleteTexture(texture);
}
TEST_F(GpuProgramMetalTest, PropertiesMeetTheirParametersWhateverTheirShapes)
{
    constexpr int32_t kThreeOnFour = 7020;
    constexpr int32_t kBools = 7021;
    constexpr int32_t kMatrixOnVector = 7022;
    constexpr int32_t kVectorOnMatrix = 7023;
    m_VertexParameters = GpuProgramParameters();
    // The layout leaves no gap after the vector at 32: a matrix written there takes 64 bytes and
    // ends at 96, exactly where the matrix parameter starts.
    const int buffer = m_VertexParameters.AddConstantBuffer(7000, 160, 0);
    m_VertexParameters.AddVectorParam(kThreeOnFour, 0, kConstantFloatMetal, 4, buffer, nullptr);
    m_VertexParameters.AddVectorParam(kBools, 16, kConstantBoolMetal, 4, buffer, nullptr);
    m_VertexParameters.AddVectorParam(kMatrixOnVector, 32, kConstantFloatMetal, 4, buffer, nullptr);
    m_VertexParameters.AddMatrixParam(kVectorOnMatrix, 96, kConstantFloatMetal, 4, 4, buffer, nullptr);
    m_VertexParameters.Finalize();
    StartDisplayFrame(4, 4);
    // The pass values are all zero, so the non-zero numbers found in the draw come from the
    // properties.
    BindPrograms(&m_VertexParameters, std::vector<uint8_t>(160, 0));

    // AddProperty takes 32-bit words, so the floats are copied bit for bit and not converted to
    // integers.
    auto words = [](std::initializer_list<float> floats) {
        std::vector<uint32_t> out(floats.size());
        std::memcpy(out.data(), floats.begin(), out.size() * sizeof(uint32_t));
        return out;
    };
    ShaderPropertyBlock block;
    block.AddProperty(FastPropertyName{kThreeOnFour}, words({1, 2, 3}).data(), 1, 3, 1);
    block.AddProperty(FastPropertyName{kBools}, words({0, 2, 0, -1}).data(), 1, 4, 1);
    std::vector<float> matrix(16);
    for (size_t i = 0; i < matrix.size(); ++i)
        matrix[i] = float(i + 1);
    std::vector<uint32_t> matrixWords(16);
    std::memcpy(matrixWords.data(), matrix.data(), sizeof(float) * 16);
    block.AddProperty(FastPropertyName{kMatrixOnVector}, matrixWords.data(), 4, 4, 1);
    block.AddProperty(FastPropertyName{kVectorOnMatrix}, words({5, 6, 7, 8}).data(), 1, 4, 1);
    m_Device.SetShaderProperties(block);
    DrawQuad();
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();
    const std::vector<const GpuKitDrawState*> draws = DrawStates(*frame);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(DrawnFloats(*draws[0], kGpuKitStageVertex, 0, 0, 4), (std::vector<float>{1, 0, 0, 0}))
        << "a three-component property writes (x, 0, 0, 0)";
    const GpuKitDrawnBuffer* bound = draws[0]->FindBuffer(kGpuKitStageVertex, 0);
    ASSERT_NE(bound, nullptr);
    // The bools are copied from bytes 16 to 31, so the buffer must hold at least 32.
    ASSERT_GE(bound->bytes.size(), 32u);
    int32_t bools[4];
    std::memcpy(bools, bound->bytes.data() + 16, sizeof(bools));
    // 2 and -1 arrive as integers of four bytes each, whereas the values block of a pass stores
    // such a bool as the single byte 1.
    EXPECT_EQ((std::vector<int32_t>(bools, bools + 4)), (std::vector<int32_t>{0, 2, 0, -1}))
        << "bools of a property are 32-bit integers";
    EXPECT_EQ(DrawnFloats(*draws[0], kGpuKitStageVertex, 0, 8, 16), matrix) << "a matrix on a vector parameter";
    EXPECT_EQ(DrawnFloats(*draws[0], kGpuKitStageVertex, 0, 24, 4), (std::vector<float>{5, 6, 7, 8}))
        << "a vector on a matrix parameter";
}
TEST_F(GpuProgramMetalTest, AComputeProgramLabelNamesTheFragmentProgramsPipelines)
{
    // A null program must be accepted, and its label must not turn up on the pipeline checked
    // below.
    m_Device.SetComputeProgramLabel(nullptr, "ignored");
    // The handle is the address of the bound fragment program. The label is set before the draw,
    // whose pipeline then carries it.
    m_Device.SetComputeProgramLabel(reinterpret_cast<ComputeProgram*>(m_Fragment.get()), "Sky");
    StartDisplayFrame(4, 4);
    BindPrograms(&m_VertexParameters, std::vector<uint8_t>(kVertexConstantsSize, 0));
    DrawQuad();
    GpuKitRef<GpuKitCommandBuffer> frame = CommitFrame();
    const std::vector<const GpuKitDrawState*> draws = DrawStates(*frame);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_TRUE(draws[0]->pipeline);
    EXPECT_EQ(draws[0]->pipeline->GetLabel(), "Sky");
}
} // namespace
