/*
 * Checks how GpuProgramParameters collects a shader program's inputs, and which program texts a
 * renderer accepts. Parameters go in through the Add methods, are sorted by FinalizeIfChanged and
 * are then looked up by name; textures are handed to a device from a packed byte stream. Much of
 * this hangs on global state: the installed device, the built-in matrix names and the graphics
 * capabilities. The tests that change such state reset it afterwards, so that it does not leak
 * into the next one.
 */
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The fixture registers this ID for built-in matrix slot 0; the ordinary parameters in these tests
// use other IDs.
constexpr int32_t kMvpName = 9001;

// A null device of another renderer type, installed while it lives.
class RendererDevice final : public NullGfxDevice
{
public:
    explicit RendererDevice(GfxRendererType type)
    {
        m_RendererType = type;
        SetGfxDevice(this);
    }
    // Leaves no device installed rather than the previous one, so lifetimes must not overlap:
    // destroying an older instance would also uninstall a newer one.
    ~RendererDevice() override { SetGfxDevice(nullptr); }
};

// Records the textures bound through it.
class TextureRecordingDevice final : public NullGfxDevice
{
public:
    // Copies the bindings, since the pointer belongs to the caller. Each call replaces the former
    // copy, so bound describes the latest call alone.
    void SetTextures(ShaderType stage, int count, const GfxTextureBinding* bindings) override
    {
        ++calls;
        lastStage = stage;
        bound.assign(bindings, bindings + count);
    }
    int calls = 0;
    ShaderType lastStage = kShaderNone;
    std::vector<GfxTextureBinding> bound;
};

struct GpuProgramParametersTest : testing::Test
{
    // The registration lives outside the parameters object, so the destructor has to set slot 0
    // back to -1, or later tests would still find 9001 there.
    GpuProgramParametersTest() { SetBuiltinPerDrawMatrixNameID(0, kMvpName); }
    ~GpuProgramParametersTest() override { SetBuiltinPerDrawMatrixNameID(0, -1); }
    GpuProgramParameters parameters;
};
} // namespace

TEST_F(GpuProgramParametersTest, APerDrawMatrixIsOnlyNotedWhereTheProgramWantsIt)
{
    parameters.AddMatrixParam(kMvpName, 32, 0, 4, 4, -1, nullptr);
    EXPECT_TRUE(parameters.GetValueParams().empty());
    EXPECT_EQ(parameters.GetValuesSize(), 0u);
    const BuiltinMatrixBinding& mvp = parameters.GetPerDrawMatrices().matrices[0];
    EXPECT_EQ(mvp.index, 32);
    EXPECT_EQ(mvp.rows, 4);
    EXPECT_EQ(mvp.constantBuffer, 0) << "a loose matrix";

    // In a buffer: its name ID in the low 16 bits, its bind index in the high 16.
    const int buffer = parameters.AddConstantBuffer(0x1234, 128, 3);
    parameters.AddMatrixParam(kMvpName, 64, 0, 4, 4, buffer, nullptr);
    // Bind index 3 shifted left by 16 is 0x30000, and adding 0x1234 gives 0x31234. The second add
    // has overwritten the loose matrix in slot 0.
    EXPECT_EQ(parameters.GetPerDrawMatrices().matrices[0].constantBuffer, 0x31234);
    EXPECT_EQ(parameters.GetPerDrawMatrices().matrices[1].index, -1);
}

// Parameters come out in name order, whatever the order they were added;
// every Add marks the record changed and the next finalize sorts again.
TEST_F(GpuProgramParametersTest, FinalizeSortsByNameAndBuildsTheLookup)
{
    EXPECT_EQ(parameters.GetStatus(), GpuProgramParameters::kStatusEmpty);
    // The loose parameters arrive as 30, 10 and those in the buffer as 20, 5, so neither list is
    // in order before the finalize.
    parameters.AddVectorParam(30, 0, 0, 4, -1, nullptr);
    parameters.AddVectorParam(10, 16, 0, 4, -1, nullptr);
    const int buffer = parameters.AddConstantBuffer(500, 64, 0);
    parameters.AddMatrixParam(20, 0, 0, 4, 4, buffer, nullptr);
    parameters.AddVectorParam(5, 48, 0, 2, buffer, nullptr);
    EXPECT_EQ(parameters.GetStatus(), GpuProgramParameters::kStatusChanged);
    parameters.FinalizeIfChanged();
    EXPECT_EQ(parameters.GetStatus(), GpuProgramParameters::kStatusFinalized);

    std::vector<int32_t> loose;
    for (const auto& p : parameters.GetValueParams())
        loose.push_back(p.nameID);
    EXPECT_EQ(loose, (std::vector<int32_t>{10, 30}));
    EXPECT_EQ(parameters.GetConstantBuffers()[0].valueParams[0].nameID, 5);
    std::vector<int32_t> lookup;
    // The lookup merges loose and buffered parameters into one list, while the lists themselves
    // are sorted separately.
    for (const auto& entry : parameters.GetNameLookup())
        lookup.push_back(entry.nameID);
    EXPECT_EQ(lookup, (std::vector<int32_t>{5, 10, 20, 30}));

    // Starts at -2, which is neither a buffer index nor the -1 reported for a loose parameter, so
    // an unwritten result would show.
    int found = -2;
    const auto* matrix = parameters.FindValueParam(20, &found);
    ASSERT_NE(matrix, nullptr);
    EXPECT_TRUE(matrix->isMatrix);
    EXPECT_EQ(found, buffer);
    const auto* vector = parameters.FindValueParam(30, &found);
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->index, 0);
    EXPECT_EQ(found, -1);
    EXPECT_EQ(parameters.FindValueParam(99, &found), nullptr);

    parameters.AddVectorParam(1, 64, 0, 4, -1, nullptr);
    EXPECT_EQ(parameters.GetStatus(), GpuProgramParameters::kStatusChanged);
    parameters.FinalizeIfChanged();
    EXPECT_EQ(parameters.GetValueParams().front().nameID, 1);
}

TEST_F(GpuProgramParametersTest, ATextureIsFoundOnlyWithItsDimension)
{
    parameters.AddTextureParam(40, 2, 1, 3, nullptr);
    ASSERT_NE(parameters.FindTextureParam(40, 3), nullptr);
    EXPECT_EQ(parameters.FindTextureParam(40, 3)->unit, 2);
    // Name 40 exists with dimension 3, so asking for 2 gives null just as an unknown name does.
    EXPECT_EQ(parameters.FindTextureParam(40, 2), nullptr);
    EXPECT_EQ(parameters.FindTextureParam(41, 3), nullptr);
}

// On the OpenGL renderers buffers sit at their bind index, the holes taking
// placeholders with their 4 bytes; elsewhere they are appended.
TEST_F(GpuProgramParametersTest, BuffersAreKeptByBindIndexOnOpenGL)
{
    {
        RendererDevice gles(kGfxRendererOpenGLES3x);
        // Bind index 3 in an empty list makes four slots, with placeholders in 0 to 2, and 4 * 4 =
        // 16 bytes of values.
        parameters.AddBufferParam(3, 70, nullptr, 5, 6);
        ASSERT_EQ(parameters.GetBufferParams().size(), 4u);
        for (int i = 0; i < 3; ++i)
        {
            const GpuProgramParameters::BufferParameter& placeholder = parameters.GetBufferParams()[size_t(i)];
            // A placeholder is told by its name ID of -1; its bind index is 0 whichever slot it
            // fills.
            EXPECT_EQ(placeholder.nameID, -1);
            EXPECT_EQ(placeholder.bindIndex, 0);
            EXPECT_EQ(placeholder.backEndValues[0], -1);
            EXPECT_EQ(placeholder.backEndValues[1], -1);
        }
        EXPECT_EQ(parameters.GetBufferParams()[3].nameID, 70);
        EXPECT_EQ(parameters.GetValuesSize(), 16u);
        parameters.AddBufferParam(1, 71, nullptr, -1, -1);
        EXPECT_EQ(parameters.GetValuesSize(), 16u) << "the slot was there already";
        EXPECT_EQ(parameters.GetBufferParams()[1].nameID, 71);
        EXPECT_EQ(parameters.GetStatus(), GpuProgramParameters::kStatusEmpty) << "buffers leave the status alone";
    }
    RendererDevice metal(kGfxRendererMetal);
    GpuProgramParameters appended;
    appended.AddBufferParam(3, 70, nullptr, -1, -1);
    appended.AddBufferParam(1, 71, nullptr, -1, -1);
    ASSERT_EQ(appended.GetBufferParams().size(), 2u);
    // Position 1 here comes from being added second: bind index 3 came first and left no holes.
    EXPECT_EQ(appended.GetBufferParams()[1].bindIndex, 1);
    EXPECT_EQ(appended.GetValuesSize(), 8u);
}

// Each name enters the used-names set once, with the bytes of its first
// value; built-in names never do.
TEST_F(GpuProgramParametersTest, UsedNamesCountEachNameOnce)
{
    RendererDevice metal(kGfxRendererMetal);
    GpuProgramUsedNames used;
    parameters.AddVectorParam(7, 0, 0, 4, -1, &used);
    parameters.AddVectorParam(7, 16, 0, 4, -1, &used);
    parameters.AddMatrixParam(8, 0, 0, 4, 4, -1, &used);
    parameters.AddTextureParam(9, 0, 0, 2, &used);
    parameters.AddBufferParam(0, 10, &used, -1, -1);
    parameters.AddVectorParam(int32_t(0x40000003u), 32, 0, 4, -1, &used);
    parameters.AddMatrixParam(kMvpName, 0, 0, 4, 4, -1, &used);
    EXPECT_EQ(used.names, (std::vector<int32_t>{7, 8, 9, 10}));
    EXPECT_EQ(used.valueSize, 16u + 68u + 12u + 4u);
    // Three vectors of 16 bytes, two named 7 and the built-in one, plus 68, 12 and 4 make 132. The
    // used names come to 100, as they leave out the second 7 and the built-in vector. The per-draw
    // matrix adds to neither.
    EXPECT_EQ(parameters.GetValuesSize(), 3 * 16u + 68u + 12u + 4u);
}

TEST(GpuProgramParameterNames, ArraysEndInAZeroIndexOrHaveMoreThanOneElement)
{
    // A name ending in [0] is an array even with one element, but a bare "[0]" has no name before
    // the index and is not. The zero index is reported separately, so c with 3 elements is an
    // array without one.
    const struct
    {
        const char* name;
        int arraySize;
        bool array;
        bool zeroIndex;
    } cases[] = {
        {"c[0]", 1, true, true},  {"c", 1, false, false},        {"c", 3, true, false},
        {"[0]", 1, false, false}, {"_Values[0]", 4, true, true}, {"c[1]", 1, false, false},
    };
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected value, so the check fails unless the function
        // writes its result either way.
        bool zeroIndex = !c.zeroIndex;
        EXPECT_EQ(IsArrayParameterName(c.name, int(std::strlen(c.name)), c.arraySize, &zeroIndex), c.array) << c.name;
        EXPECT_EQ(zeroIndex, c.zeroIndex) << c.name;
    }
}

TEST_F(GpuProgramParametersTest, BindTexturesHandsTheBindingsToTheDeviceForTheStage)
{
    TextureRecordingDevice device;
    const uint8_t none[1] = {};
    EXPECT_EQ(parameters.BindTextures(device, kShaderFragment, none), none);
    EXPECT_EQ(device.calls, 0) << "nothing without texture parameters";

    parameters.AddTextureParam(1, 0, 0, 2, nullptr);
    parameters.AddTextureParam(2, 1, 3, 2, nullptr);
    const GfxTextureBinding bindings[2] = {{11, 0, 0}, {12, 1, 3}};
    // The extra byte puts the bindings at offset 1, so BindTextures gets a pointer with no promise
    // of alignment.
    uint8_t bytes[1 + sizeof(bindings)];
    std::memcpy(bytes + 1, bindings, sizeof(bindings));
    // The result points just past the two bindings read, so a caller can go on from there.
    EXPECT_EQ(parameters.BindTextures(device, kShaderVertex, bytes + 1), bytes + 1 + 24) << "12 bytes a texture";
    EXPECT_EQ(device.calls, 1);
    EXPECT_EQ(device.lastStage, kShaderVertex);
    ASSERT_EQ(device.bound.size(), 2u);
    EXPECT_EQ(device.bound[1].textureID, 12);
    EXPECT_EQ(device.bound[1].sampler, 3);
}

TEST(GpuProgramCreationOutput, ParamsAndBindingsAreMadeOnDemandAndOwned)
{
    GpuProgramCreationOutput output;
    EXPECT_FALSE(output.params);
    // Later calls must return this same object, or the reference held here would no longer be the
    // output's.
    GpuProgramParameters& params = output.CreateParams();
    EXPECT_EQ(&output.CreateParams(), &params) << "made once";
    VertexChannelBindings& bindings = output.CreateChannelBindings();
    EXPECT_EQ(bindings.inputMask, 0u);
    EXPECT_EQ(&output.CreateChannelBindings(), &bindings);
}

// Which program texts the device runs: its renderer type, its GL level and,
// on a desktop context, its ES compatibility.
TEST(GpuProgramTexts, TextsAreSkippedByRendererLevelAndCompatibility)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The loop overwrites these global capabilities. It checks with EXPECT, which does not return
    // early, so the restore after it is reached.
    const GraphicsCapsGLES saved = caps.gles;
    // Several rows differ in one factor: !!GLES31AEP runs at level 4 but not at 3, !!GL4x at 11
    // but not at 7, and !!GLES3 on the core renderer depends on es3Compatibility. The null
    // renderer skips neither of its texts.
    const struct
    {
        GfxRendererType renderer;
        int level;
        bool es3Compatibility;
        const char* text;
        bool skipped;
    } cases[] = {
        {kGfxRendererNull, 0, false, "!!GLES3", false},
        {kGfxRendererNull, 0, false, "vs_4_0", false},
        {kGfxRendererOpenGLES3x, 2, false, "!!GLES31#version 310 es", true},
        {kGfxRendererOpenGLES3x, 2, false, "!!GLES3#version 300 es", false},
        {kGfxRendererOpenGLES3x, 2, false, "!!GLES#ifdef VERTEX", false},
        {kGfxRendererOpenGLES3x, 4, false, "!!GLES31AEP", false},
        {kGfxRendererOpenGLES3x, 3, false, "!!GLES31AEP", true},
        {kGfxRendererOpenGLES3x, 2, false, "!!GLSL", true},
        {kGfxRendererOpenGLES3x, 2, false, "!!GL3x", true},
        {kGfxRendererOpenGLCore, 7, true, "!!GLES3", false},
        {kGfxRendererOpenGLCore, 7, false, "!!GLES3", true},
        {kGfxRendererOpenGLCore, 7, false, "!!GL3x", false},
        {kGfxRendererOpenGLCore, 7, false, "!!GL4x", true},
        {kGfxRendererOpenGLCore, 11, false, "!!GL4x", false},
        {kGfxRendererMetal, 0, false, "!!GLES3", true},
        {kGfxRendererMetal, 0, false, "metal_fs", false},
        {kGfxRendererOpenGLES3x, 2, false, "metal_vs", true},
        {kGfxRendererOpenGLES3x, 2, false, "ps_2_0", true},
        {kGfxRendererOpenGLES3x, 2, false, "3.0-!!ARBfp1.0", true},
        {kGfxRendererOpenGLES3x, 2, false, "agal_vs", false},
        {kGfxRendererOpenGLES3x, 2, false, "!!error", false},
    };
    for (const auto& c : cases)
    {
        RendererDevice device(c.renderer);
        // Starts from the defaults, so that no flag carries over from the row before.
        caps.gles = GraphicsCapsGLES();
        caps.gles.glLevel = c.level;
        caps.gles.hasES3Compatibility = c.es3Compatibility;
        EXPECT_EQ(IsGpuProgramTextSkipped(c.text), c.skipped)
            << c.text << " on renderer " << c.renderer << " level " << c.level;
    }
    caps.gles = saved;
}

TEST(GpuProgramTexts, AnOpenGLPrefixIsAcceptedByLevelOrByCompatibility)
{
    GraphicsCapsGLES gles;
    gles.glLevel = 2;
    // The result is the length of the accepted prefix, here the 7 characters of !!GLES3. It is 0
    // for an OpenGL prefix this context does not take and -1 for metal_vs, which has none.
    EXPECT_EQ(AcceptGLProgramTextPrefix("!!GLES3#version 300 es", gles), 7);
    EXPECT_EQ(AcceptGLProgramTextPrefix("!!GLES31#version 310 es", gles), 0);
    EXPECT_EQ(AcceptGLProgramTextPrefix("metal_vs", gles), -1);
    // A higher level alone does not admit the ES 3.1 text; the compatibility flag set below does.
    gles.glLevel = 9;
    EXPECT_EQ(AcceptGLProgramTextPrefix("!!GLES31", gles), 0);
    gles.hasES31Compatibility = true;
    EXPECT_EQ(AcceptGLProgramTextPrefix("!!GLES31", gles), 8) << "a desktop context with ES 3.1 compatibility";
    gles.hasES2Compatibility = true;
    EXPECT_EQ(AcceptGLProgramTextPrefix("!!GLES#ifdef", gles), 6);
}
