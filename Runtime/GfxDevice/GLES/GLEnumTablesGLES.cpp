/*
 * Translates the engine's small integer codes for render state, shaders, topologies and buffers
 * into GL enum values. The translations are arrays indexed by the engine's code, so an entry's
 * position is its meaning and the arrays have to stay in step with the engine's numbering. The
 * public functions pass their table to one bounds-checked lookup, which turns an index outside the
 * table into the invalid enum instead of reading past the end. Blend equations are split over two
 * tables, and the shader types are also searched in reverse. The tables are constants, so no
 * context and no order of calls is needed.
 */
#include "Runtime/GfxDevice/GLES/GLEnumTablesGLES.h"

#include "Runtime/GfxDevice/GLES/GLEntryPointsGLES.h"

#include <iterator>

namespace
{
// Capabilities of desktop GL that the ES headers do not name.
constexpr uint32_t kColorLogicOp = 0x0BF2;
constexpr uint32_t kDepthClamp = 0x864F;
constexpr uint32_t kFramebufferSRGB = 0x8DB9;
constexpr uint32_t kLineSmooth = 0x0B20;
constexpr uint32_t kMultisample = 0x809D;
constexpr uint32_t kPolygonOffsetLine = 0x2A02;
constexpr uint32_t kPolygonOffsetPoint = 0x2A01;
constexpr uint32_t kPolygonSmooth = 0x0B41;
constexpr uint32_t kPrimitiveRestart = 0x8F9D;
constexpr uint32_t kSampleAlphaToOne = 0x809F;
constexpr uint32_t kTextureCubeMapSeamless = 0x884F;
constexpr uint32_t kProgramPointSize = 0x8642;

// Nine codes cover GL's eight functions: 0 and 8 both give GL_ALWAYS, so code 0 still yields a
// function that GL accepts.
constexpr uint32_t kCompareFunctions[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                          GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
constexpr uint32_t kStencilOperations[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                           GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// The order is the engine's and not GL's numeric order: code 5 is GL_SRC_ALPHA and code 10 is
// GL_ONE_MINUS_SRC_ALPHA. Inserting an entry would shift the meaning of all codes after it.
constexpr uint32_t kBlendFactors[] = {GL_ZERO,
                                      GL_ONE,
                                      GL_DST_COLOR,
                                      GL_SRC_COLOR,
                                      GL_ONE_MINUS_DST_COLOR,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_COLOR,
                                      GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA,
                                      GL_SRC_ALPHA_SATURATE,
                                      GL_ONE_MINUS_SRC_ALPHA};
constexpr uint32_t kBlendEquations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
constexpr uint32_t kAdvancedBlendEquations[] = {
    GL_MULTIPLY_KHR,   GL_SCREEN_KHR,    GL_OVERLAY_KHR,        GL_DARKEN_KHR,    GL_LIGHTEN_KHR,
    GL_COLORDODGE_KHR, GL_COLORBURN_KHR, GL_HARDLIGHT_KHR,      GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR,
    GL_EXCLUSION_KHR,  GL_HSL_HUE_KHR,   GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
// The engine's operation code of the first advanced equation. With 15 entries in the table above,
// codes 21 to 35 are covered.
constexpr int kFirstAdvancedEquation = 21;
constexpr uint32_t kShaderTypes[] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                     GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
// The invalid value at index 2 keeps the slot occupied, so that lines stay at index 3 and points
// at index 5.
constexpr uint32_t kTopologies[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLInvalidEnum,
                                    GL_LINES,     GL_LINE_STRIP,     GL_POINTS};
// Indexed by the capability codes that the state code passes around, for example 6 for
// GL_DEPTH_TEST and 24 for GL_STENCIL_TEST. A new capability has to be added at the same position
// here and in the enumeration.
constexpr uint32_t kCapabilities[] = {GL_BLEND,
                                      kColorLogicOp,
                                      GL_CULL_FACE,
                                      GL_DEBUG_OUTPUT,
                                      GL_DEBUG_OUTPUT_SYNCHRONOUS,
                                      kDepthClamp,
                                      GL_DEPTH_TEST,
                                      GL_DITHER,
                                      kFramebufferSRGB,
                                      kLineSmooth,
                                      kMultisample,
                                      GL_POLYGON_OFFSET_FILL,
                                      kPolygonOffsetLine,
                                      kPolygonOffsetPoint,
                                      kPolygonSmooth,
                                      kPrimitiveRestart,
                                      GL_PRIMITIVE_RESTART_FIXED_INDEX,
                                      GL_RASTERIZER_DISCARD,
                                      GL_SAMPLE_ALPHA_TO_COVERAGE,
                                      kSampleAlphaToOne,
                                      GL_SAMPLE_COVERAGE,
                                      GL_SAMPLE_SHADING,
                                      GL_SAMPLE_MASK,
                                      GL_SCISSOR_TEST,
                                      GL_STENCIL_TEST,
                                      kTextureCubeMapSeamless,
                                      kProgramPointSize};

// These two occupy slots 8 and 9 of the buffer targets, which keeps the uniform target at 10.
constexpr uint32_t kParameterBuffer = 0x80EE;
constexpr uint32_t kQueryBuffer = 0x9192;
constexpr uint32_t kBufferTargets[] = {GL_ELEMENT_ARRAY_BUFFER,
                                       GL_ARRAY_BUFFER,
                                       GL_COPY_WRITE_BUFFER,
                                       GL_COPY_READ_BUFFER,
                                       GL_PIXEL_PACK_BUFFER,
                                       GL_PIXEL_UNPACK_BUFFER,
                                       GL_DISPATCH_INDIRECT_BUFFER,
                                       GL_DRAW_INDIRECT_BUFFER,
                                       kParameterBuffer,
                                       kQueryBuffer,
                                       GL_UNIFORM_BUFFER,
                                       GL_TRANSFORM_FEEDBACK_BUFFER,
                                       GL_SHADER_STORAGE_BUFFER,
                                       GL_ATOMIC_COUNTER_BUFFER};
constexpr uint32_t kVertexAttributeTypes[] = {GL_FLOAT, GL_HALF_FLOAT, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};

// N is deduced from the array, so the accepted range follows the table when entries are added.
template<size_t N>
uint32_t Lookup(const uint32_t (&table)[N], int index)
{
    // The sign is tested before the cast, because a negative index would otherwise wrap to a large
    // unsigned number.
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : kGLInvalidEnum;
}
} // namespace

uint32_t GLCompareFunction(int function)
{
    return Lookup(kCompareFunctions, function);
}

uint32_t GLStencilOperation(int operation)
{
    return Lookup(kStencilOperations, operation);
}

uint32_t GLBlendFactor(int factor)
{
    return Lookup(kBlendFactors, factor);
}

uint32_t GLBlendEquation(int operation)
{
    // Codes from 21 up are rebased to the advanced table: 23 becomes index 2, GL_OVERLAY_KHR.
    // Codes 5 to 20 belong to neither table and fall through to the basic lookup, which gives the
    // invalid value, as does 36 or more in the advanced one.
    if (operation >= kFirstAdvancedEquation)
        return Lookup(kAdvancedBlendEquations, operation - kFirstAdvancedEquation);
    return Lookup(kBlendEquations, operation);
}

uint32_t GLShaderType(int stage)
{
    return Lookup(kShaderTypes, stage);
}

uint32_t ShaderStageForGLType(uint32_t type)
{
    // The inverse of GLShaderType over the same table, so the two cannot disagree:
    // GL_FRAGMENT_SHADER is found at position 4 and returns stage 4.
    for (size_t i = 0; i < std::size(kShaderTypes); ++i)
        if (kShaderTypes[i] == type)
            return static_cast<uint32_t>(i);
    return kGLInvalidEnum;
}

uint32_t GLTopology(int topology)
{
    return Lookup(kTopologies, topology);
}

uint32_t GLCapability(int capability)
{
    return Lookup(kCapabilities, capability);
}

uint32_t GLBufferTarget(int kind)
{
    return Lookup(kBufferTargets, kind);
}

uint32_t GLVertexAttributeType(int format, bool openGLES2)
{
    // The half-float extension of ES 2.0 has a different enum value from the core GL_HALF_FLOAT,
    // so this one format cannot come from the shared table there.
    if (format == 1 && openGLES2)
        return GL_HALF_FLOAT_OES;
    return Lookup(kVertexAttributeTypes, format);
}
