/*
 * Checks, without making a GL context, how engine render state values become GL enums. The first
 * test runs rows of engine value and expected enum through the lookup functions and then tries the
 * reverse lookup for shader stages. The other two translate whole blend and stencil descriptions
 * and look at the fields a state setter would hand to GL. In these tests kGLInvalidEnum is the
 * answer for a value that has no GL counterpart.
 */
#include "Runtime/GfxDevice/GLES/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/GLES/GLEnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/GLRenderStatesGLES.h"

#include <gtest/gtest.h>

// The tables are read by engine value: a row out of place sends another GL
// enum without any GL error, so each table is checked at its ends and at the
// rows that are easy to swap.
TEST(GLESEnumTables, EngineValuesTranslateToTheirGLEnums)
{
    // The rows ending in a count value, such as kFuncCount, expect kGLInvalidEnum: a value past
    // the table must be refused, not read from whatever lies behind it.
    const struct
    {
        const char* table;
        uint32_t (*lookup)(int);
        int value;
        uint32_t expected;
    } cases[] = {
        {"compare", GLCompareFunction, kFuncDisabled, GL_ALWAYS},
        {"compare", GLCompareFunction, kFuncNever, GL_NEVER},
        {"compare", GLCompareFunction, kFuncGreater, GL_GREATER},
        {"compare", GLCompareFunction, kFuncAlways, GL_ALWAYS},
        {"compare", GLCompareFunction, kFuncCount, kGLInvalidEnum},
        {"stencil", GLStencilOperation, kStencilOpIncrSat, GL_INCR},
        {"stencil", GLStencilOperation, kStencilOpIncrWrap, GL_INCR_WRAP},
        {"stencil", GLStencilOperation, kStencilOpDecrWrap, GL_DECR_WRAP},
        {"factor", GLBlendFactor, kBlendDstColor, GL_DST_COLOR},
        {"factor", GLBlendFactor, kBlendOneMinusSrcColor, GL_ONE_MINUS_SRC_COLOR},
        {"factor", GLBlendFactor, kBlendSrcAlphaSaturate, GL_SRC_ALPHA_SATURATE},
        {"factor", GLBlendFactor, kBlendOneMinusSrcAlpha, GL_ONE_MINUS_SRC_ALPHA},
        {"factor", GLBlendFactor, kBlendFactorCount, kGLInvalidEnum},
        {"operation", GLBlendEquation, kBlendOpRevSub, GL_FUNC_REVERSE_SUBTRACT},
        {"operation", GLBlendEquation, kBlendOpMax, GL_MAX},
        // Logical operations have no GL equation.
        {"operation", GLBlendEquation, 7, kGLInvalidEnum},
        {"operation", GLBlendEquation, kBlendOpLogicalLast, kGLInvalidEnum},
        {"operation", GLBlendEquation, kBlendOpAdvancedFirst, GL_MULTIPLY_KHR},
        {"operation", GLBlendEquation, kBlendOpAdvancedLast, GL_HSL_LUMINOSITY_KHR},
        {"operation", GLBlendEquation, kBlendOpCount, kGLInvalidEnum},
        {"stage", GLShaderType, 3, GL_GEOMETRY_SHADER},
        {"stage", GLShaderType, 5, GL_COMPUTE_SHADER},
        {"capability", GLCapability, 0, GL_BLEND},
        {"capability", GLCapability, 24, GL_STENCIL_TEST},
        {"capability", GLCapability, 26, 0x8642},
        {"capability", GLCapability, 27, kGLInvalidEnum},
        {"buffer", GLBufferTarget, 8, 0x80EE},
        {"buffer", GLBufferTarget, 13, GL_ATOMIC_COUNTER_BUFFER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.lookup(c.value), c.expected) << c.table << " " << c.value;

    // The reverse direction: a GL shader type gives the engine stage number, and an enum that is
    // no shader type gives kGLInvalidEnum rather than a stage.
    EXPECT_EQ(ShaderStageForGLType(GL_FRAGMENT_SHADER), 4u);
    EXPECT_EQ(ShaderStageForGLType(GL_TEXTURE_2D), kGLInvalidEnum);
}

TEST(GLESEnumTables, BlendStateFlagsMarkMinMaxAndAdvancedEquations)
{
    // Flag 1 marks a min or max operation and flag 2 an advanced one, in either the colour or the
    // alpha slot. They add up: max for colour with an advanced alpha operation gives 1 + 2 = 3.
    const struct
    {
        uint8_t colorOp;
        uint8_t alphaOp;
        uint32_t flags;
    } cases[] = {
        {kBlendOpAdd, kBlendOpSub, 0},
        {kBlendOpAdd, kBlendOpMin, 1},
        {kBlendOpAdvancedFirst, kBlendOpAdd, 2},
        {kBlendOpMax, kBlendOpAdvancedLast, 3},
    };
    for (const auto& c : cases)
    {
        GfxBlendState description;
        description.blendOp = c.colorOp;
        description.blendOpAlpha = c.alphaOp;
        EXPECT_EQ(TranslateBlendState(description).flags, c.flags) << int(c.colorOp) << " " << int(c.alphaOp);
    }

    // Only the colour operation is logical here, so the alpha equation must still translate. The
    // flags stay 0, which leaves the invalid colour equation as the sign that there is nothing to
    // send.
    GfxBlendState logical;
    logical.blendOp = 7;
    const DeviceBlendStateGLES state = TranslateBlendState(logical);
    EXPECT_EQ(state.colorEquation, kGLInvalidEnum);
    EXPECT_EQ(state.alphaEquation, GLenum(GL_FUNC_ADD));
    EXPECT_EQ(state.flags, 0u);
}

TEST(GLESEnumTables, StencilStatesKeepTheFunctionThenFailDepthFailAndPass)
{
    // The three operations of a face all differ, so two swapped slots cannot pass unnoticed. The
    // order after the function is the one glStencilOpSeparate takes: stencil fail, depth fail,
    // pass.
    GfxStencilState description;
    description.stencilFuncFront = kFuncEqual;
    description.stencilPassOpFront = kStencilOpReplace;
    description.stencilFailOpFront = kStencilOpZero;
    description.stencilZFailOpFront = kStencilOpInvert;
    description.stencilFuncBack = kFuncLess;
    description.stencilPassOpBack = kStencilOpIncrWrap;
    description.stencilFailOpBack = kStencilOpKeep;
    description.stencilZFailOpBack = kStencilOpDecrSat;
    const DeviceStencilStateGLES state = TranslateStencilState(description);
    EXPECT_EQ(state.front[0], GLenum(GL_EQUAL));
    EXPECT_EQ(state.front[1], GLenum(GL_ZERO));
    EXPECT_EQ(state.front[2], GLenum(GL_INVERT));
    EXPECT_EQ(state.front[3], GLenum(GL_REPLACE));
    EXPECT_EQ(state.back[0], GLenum(GL_LESS));
    EXPECT_EQ(state.back[1], GLenum(GL_KEEP));
    EXPECT_EQ(state.back[2], GLenum(GL_DECR));
    EXPECT_EQ(state.back[3], GLenum(GL_INCR_WRAP));
}
