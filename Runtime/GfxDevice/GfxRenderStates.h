#pragma once

#include <cstdint>

struct GraphicsCaps;

// Fixed-function render state as the device receives it. The records are
// plain bytes that the device compares, hashes and copies as a whole: it keeps
// one state object per distinct byte pattern, so every padding byte is zero
// (the initialisers see to it).

enum GfxBlendFactor : uint8_t
{
    kBlendZero = 0,
    kBlendOne = 1,
    kBlendDstColor = 2,
    kBlendSrcColor = 3,
    kBlendOneMinusDstColor = 4,
    kBlendSrcAlpha = 5,
    kBlendOneMinusSrcColor = 6,
    kBlendDstAlpha = 7,
    kBlendOneMinusDstAlpha = 8,
    kBlendSrcAlphaSaturate = 9,
    kBlendOneMinusSrcAlpha = 10,
    kBlendFactorCount = 11,
};

// 5 to 20 are the sixteen logical operations; 21 to 35 the advanced equations
// (Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn,
// HardLight, SoftLight, Difference, Exclusion, HSLHue, HSLSaturation,
// HSLColor, HSLLuminosity).
enum GfxBlendOp : uint8_t
{
    kBlendOpAdd = 0,
    kBlendOpSub = 1,
    kBlendOpRevSub = 2,
    kBlendOpMin = 3,
    kBlendOpMax = 4,
    kBlendOpLogicalFirst = 5,
    kBlendOpLogicalLast = 20,
    kBlendOpAdvancedFirst = 21,
    kBlendOpAdvancedLast = 35,
    kBlendOpCount = 36,
};

// Disabled lets every fragment pass like Always, but marks the test as off.
enum GfxCompareFunction : uint8_t
{
    kFuncDisabled = 0,
    kFuncNever = 1,
    kFuncLess = 2,
    kFuncEqual = 3,
    kFuncLEqual = 4,
    kFuncGreater = 5,
    kFuncNotEqual = 6,
    kFuncGEqual = 7,
    kFuncAlways = 8,
    kFuncCount = 9,
};

enum GfxStencilOp : uint8_t
{
    kStencilOpKeep = 0,
    kStencilOpZero = 1,
    kStencilOpReplace = 2,
    kStencilOpIncrSat = 3,
    kStencilOpDecrSat = 4,
    kStencilOpInvert = 5,
    kStencilOpIncrWrap = 6,
    kStencilOpDecrWrap = 7,
    kStencilOpCount = 8,
};

enum GfxCullMode : int32_t
{
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
    kCullModeCount = 3,
};

// Bit 0 red, bit 1 green, bit 2 blue, bit 3 alpha.
constexpr uint8_t kColorWriteAll = 15;

struct GfxBlendState
{
    uint8_t renderTargetWriteMask = kColorWriteAll;
    uint8_t padding0[3] = {};
    uint8_t srcBlend = kBlendOne;
    uint8_t dstBlend = kBlendZero;
    uint8_t srcBlendAlpha = kBlendOne;
    uint8_t dstBlendAlpha = kBlendZero;
    uint8_t blendOp = kBlendOpAdd;
    uint8_t blendOpAlpha = kBlendOpAdd;
    uint8_t alphaToMask = 0;
    uint8_t padding1 = 0;
};
static_assert(sizeof(GfxBlendState) == 12);

// A pass's own depth settings replace the starting function Less.
struct GfxDepthState
{
    uint8_t depthWrite = 1;
    uint8_t depthFunc = kFuncLess;
};
static_assert(sizeof(GfxDepthState) == 2);

// The reference value travels with SetStencilState, not in the record.
struct GfxStencilState
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    uint8_t padding = 0;
    uint8_t stencilFuncFront = kFuncAlways;
    uint8_t stencilPassOpFront = kStencilOpKeep;
    uint8_t stencilFailOpFront = kStencilOpKeep;
    uint8_t stencilZFailOpFront = kStencilOpKeep;
    uint8_t stencilFuncBack = kFuncAlways;
    uint8_t stencilPassOpBack = kStencilOpKeep;
    uint8_t stencilFailOpBack = kStencilOpKeep;
    uint8_t stencilZFailOpBack = kStencilOpKeep;
};
static_assert(sizeof(GfxStencilState) == 12);

// The default-constructed record is the device's default raster state.
struct GfxRasterState
{
    int32_t cullMode = kCullBack;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0;
};
static_assert(sizeof(GfxRasterState) == 12);

// The device's state objects start with the record they were made from; a
// back end derives from them to append its translated form. Callers hold
// them as opaque handles.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// Whether the device can honour a blend description: the factor pairs,
// separate alpha blending, subtract and min/max operations, logical
// operations and advanced equations each need their capability flag, and an
// advanced equation must be the same for colour and alpha.
bool IsBlendStateSupported(const GfxBlendState& state, const GraphicsCaps& caps);
