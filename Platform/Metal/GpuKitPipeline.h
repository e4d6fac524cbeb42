#pragma once

#include "Platform/Metal/GpuKitObject.h"
#include "Platform/Metal/GpuKitPixelFormat.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GpuKitDevice;

// Programs, pipeline states and depth-stencil states. The kit compiles no
// shading language: a library keeps its source and finds in it the entry
// functions it declares, so that pipelines can be made of them and draws
// recorded with them.

constexpr int kGpuKitMaxRenderColorAttachments = 8;
constexpr int kGpuKitMaxVertexAttributes = 31;
constexpr int kGpuKitMaxVertexBufferLayouts = 31;

// What a failed (or warned about) creation reports.
class GpuKitError final : public GpuKitObject
{
public:
    GpuKitError(std::string description, std::string failureReason)
        : m_Description(std::move(description)), m_FailureReason(std::move(failureReason))
    {
    }

    const std::string& GetLocalizedDescription() const { return m_Description; }
    const std::string& GetLocalizedFailureReason() const { return m_FailureReason; }

private:
    ~GpuKitError() override = default;

    std::string m_Description;
    std::string m_FailureReason;
};

enum GpuKitFunctionType : uint32_t
{
    kGpuKitFunctionVertex = 1,
    kGpuKitFunctionFragment = 2,
    kGpuKitFunctionKernel = 3,
};

// One entry function of a library.
class GpuKitFunction final : public GpuKitObject
{
public:
    GpuKitFunction(std::string name, GpuKitFunctionType type) : m_Name(std::move(name)), m_Type(type) {}

    const std::string& GetName() const { return m_Name; }
    GpuKitFunctionType GetFunctionType() const { return m_Type; }

private:
    ~GpuKitFunction() override = default;

    std::string m_Name;
    GpuKitFunctionType m_Type;
};

// The source of a library and the entry functions it declares: a qualifier
// word "vertex", "fragment" or "kernel" whose declaration's name stands
// right before its parameter list ("vertex Out name(In in [[stage_in]])").
class GpuKitLibrary final : public GpuKitObject
{
public:
    explicit GpuKitLibrary(std::string source);

    const std::string& GetSource() const { return m_Source; }
    // Null for a name the source declares no entry function of.
    GpuKitRef<GpuKitFunction> NewFunctionWithName(const char* name) const;
    const std::vector<GpuKitRef<GpuKitFunction>>& GetFunctions() const { return m_Functions; }

private:
    ~GpuKitLibrary() override = default;

    std::string m_Source;
    std::vector<GpuKitRef<GpuKitFunction>> m_Functions;
};

// How the device's library compilations end, for tests: an error the
// compiler reports, with or without a library it still makes.
struct GpuKitCompileOutcome
{
    bool reportsError = false;
    bool makesLibrary = true;
    std::string description;
    std::string failureReason;
};

// Vertex formats by the numbers of the real framework.
enum GpuKitVertexFormat : uint32_t
{
    kGpuKitVertexFormatInvalid = 0,
    kGpuKitVertexFormatUChar2 = 1,
    kGpuKitVertexFormatUChar3 = 2,
    kGpuKitVertexFormatUChar4 = 3,
    kGpuKitVertexFormatUChar4Normalized = 9,
    kGpuKitVertexFormatHalf2 = 25,
    kGpuKitVertexFormatHalf3 = 26,
    kGpuKitVertexFormatHalf4 = 27,
    kGpuKitVertexFormatFloat = 28,
    kGpuKitVertexFormatFloat2 = 29,
    kGpuKitVertexFormatFloat3 = 30,
    kGpuKitVertexFormatFloat4 = 31,
};

enum GpuKitVertexStepFunction : uint32_t
{
    kGpuKitStepFunctionConstant = 0,
    kGpuKitStepFunctionPerVertex = 1,
    kGpuKitStepFunctionPerInstance = 2,
};

struct GpuKitVertexAttributeDescriptor final : GpuKitObject
{
    GpuKitVertexFormat format = kGpuKitVertexFormatInvalid;
    uint32_t offset = 0;
    uint32_t bufferIndex = 0;
};

struct GpuKitVertexBufferLayoutDescriptor final : GpuKitObject
{
    uint32_t stride = 0;
    GpuKitVertexStepFunction stepFunction = kGpuKitStepFunctionPerVertex;
    uint32_t stepRate = 1;
};

// Attributes and layouts left null are unused.
struct GpuKitVertexDescriptor final : GpuKitObject
{
    GpuKitRef<GpuKitVertexAttributeDescriptor> attributes[kGpuKitMaxVertexAttributes];
    GpuKitRef<GpuKitVertexBufferLayoutDescriptor> layouts[kGpuKitMaxVertexBufferLayouts];
};

enum GpuKitBlendFactor : uint32_t
{
    kGpuKitBlendFactorZero = 0,
    kGpuKitBlendFactorOne = 1,
    kGpuKitBlendFactorSourceColor = 2,
    kGpuKitBlendFactorOneMinusSourceColor = 3,
    kGpuKitBlendFactorSourceAlpha = 4,
    kGpuKitBlendFactorOneMinusSourceAlpha = 5,
    kGpuKitBlendFactorDestinationColor = 6,
    kGpuKitBlendFactorOneMinusDestinationColor = 7,
    kGpuKitBlendFactorDestinationAlpha = 8,
    kGpuKitBlendFactorOneMinusDestinationAlpha = 9,
    kGpuKitBlendFactorSourceAlphaSaturated = 10,
};

enum GpuKitBlendOperation : uint32_t
{
    kGpuKitBlendOperationAdd = 0,
    kGpuKitBlendOperationSubtract = 1,
    kGpuKitBlendOperationReverseSubtract = 2,
    kGpuKitBlendOperationMin = 3,
    kGpuKitBlendOperationMax = 4,
};

// Red 8, green 4, blue 2, alpha 1.
constexpr uint32_t kGpuKitColorWriteMaskAll = 15;

struct GpuKitRenderPipelineColorAttachmentProperties
{
    GpuKitPixelFormat pixelFormat = kGpuKitPixelInvalid;
    bool blendingEnabled = false;
    GpuKitBlendFactor sourceRGBBlendFactor = kGpuKitBlendFactorOne;
    GpuKitBlendFactor destinationRGBBlendFactor = kGpuKitBlendFactorZero;
    GpuKitBlendFactor sourceAlphaBlendFactor = kGpuKitBlendFactorOne;
    GpuKitBlendFactor destinationAlphaBlendFactor = kGpuKitBlendFactorZero;
    GpuKitBlendOperation rgbBlendOperation = kGpuKitBlendOperationAdd;
    GpuKitBlendOperation alphaBlendOperation = kGpuKitBlendOperationAdd;
    uint32_t writeMask = kGpuKitColorWriteMaskAll;
};

struct GpuKitRenderPipelineColorAttachmentDescriptor final : GpuKitObject, GpuKitRenderPipelineColorAttachmentProperties
{
};

// Its label is the label of the pipeline states made from it.
struct GpuKitRenderPipelineDescriptor final : GpuKitObject
{
    GpuKitRef<GpuKitFunction> vertexFunction;
    GpuKitRef<GpuKitFunction> fragmentFunction;
    GpuKitRef<GpuKitVertexDescriptor> vertexDescriptor;
    // Attachments left null have no pixel format: nothing is drawn into them.
    GpuKitRef<GpuKitRenderPipelineColorAttachmentDescriptor> colorAttachments[kGpuKitMaxRenderColorAttachments];
    GpuKitPixelFormat depthAttachmentPixelFormat = kGpuKitPixelInvalid;
    GpuKitPixelFormat stencilAttachmentPixelFormat = kGpuKitPixelInvalid;
    uint32_t sampleCount = 1;
};

// What a pipeline state was made with, as plain values.
struct GpuKitRenderPipelineProperties
{
    struct Attribute
    {
        bool used = false;
        GpuKitVertexFormat format = kGpuKitVertexFormatInvalid;
        uint32_t offset = 0;
        uint32_t bufferIndex = 0;
    };
    struct Layout
    {
        bool used = false;
        uint32_t stride = 0;
        GpuKitVertexStepFunction stepFunction = kGpuKitStepFunctionPerVertex;
        uint32_t stepRate = 1;
    };

    GpuKitRef<GpuKitFunction> vertexFunction;
    GpuKitRef<GpuKitFunction> fragmentFunction;
    GpuKitRenderPipelineColorAttachmentProperties colorAttachments[kGpuKitMaxRenderColorAttachments];
    GpuKitPixelFormat depthAttachmentPixelFormat = kGpuKitPixelInvalid;
    GpuKitPixelFormat stencilAttachmentPixelFormat = kGpuKitPixelInvalid;
    uint32_t sampleCount = 1;
    Attribute attributes[kGpuKitMaxVertexAttributes];
    Layout layouts[kGpuKitMaxVertexBufferLayouts];
};

class GpuKitRenderPipelineState final : public GpuKitObject
{
public:
    GpuKitRenderPipelineState(GpuKitDevice& device, GpuKitRenderPipelineProperties properties);

    const GpuKitRenderPipelineProperties& GetProperties() const { return m_Properties; }

private:
    ~GpuKitRenderPipelineState() override;

    GpuKitRef<GpuKitDevice> m_Device;
    GpuKitRenderPipelineProperties m_Properties;
};

enum GpuKitCompareFunction : uint32_t
{
    kGpuKitCompareNever = 0,
    kGpuKitCompareLess = 1,
    kGpuKitCompareEqual = 2,
    kGpuKitCompareLessEqual = 3,
    kGpuKitCompareGreater = 4,
    kGpuKitCompareNotEqual = 5,
    kGpuKitCompareGreaterEqual = 6,
    kGpuKitCompareAlways = 7,
};

enum GpuKitStencilOperation : uint32_t
{
    kGpuKitStencilKeep = 0,
    kGpuKitStencilZero = 1,
    kGpuKitStencilReplace = 2,
    kGpuKitStencilIncrementClamp = 3,
    kGpuKitStencilDecrementClamp = 4,
    kGpuKitStencilInvert = 5,
    kGpuKitStencilIncrementWrap = 6,
    kGpuKitStencilDecrementWrap = 7,
};

struct GpuKitStencilProperties
{
    GpuKitCompareFunction stencilCompareFunction = kGpuKitCompareAlways;
    GpuKitStencilOperation stencilFailureOperation = kGpuKitStencilKeep;
    GpuKitStencilOperation depthFailureOperation = kGpuKitStencilKeep;
    GpuKitStencilOperation depthStencilPassOperation = kGpuKitStencilKeep;
    uint32_t readMask = 0xFFFFFFFFu;
    uint32_t writeMask = 0xFFFFFFFFu;
};

struct GpuKitStencilDescriptor final : GpuKitObject, GpuKitStencilProperties
{
};

// A face without a stencil descriptor takes no part in the stencil test.
// Its label is the label of the states made from it.
struct GpuKitDepthStencilDescriptor final : GpuKitObject
{
    GpuKitCompareFunction depthCompareFunction = kGpuKitCompareAlways;
    bool depthWriteEnabled = false;
    GpuKitRef<GpuKitStencilDescriptor> frontFaceStencil;
    GpuKitRef<GpuKitStencilDescriptor> backFaceStencil;
};

struct GpuKitDepthStencilProperties
{
    GpuKitCompareFunction depthCompareFunction = kGpuKitCompareAlways;
    bool depthWriteEnabled = false;
    bool hasFrontFaceStencil = false;
    GpuKitStencilProperties frontFaceStencil;
    bool hasBackFaceStencil = false;
    GpuKitStencilProperties backFaceStencil;
};

class GpuKitDepthStencilState final : public GpuKitObject
{
public:
    GpuKitDepthStencilState(GpuKitDevice& device, const GpuKitDepthStencilDescriptor& descriptor);

    const GpuKitDepthStencilProperties& GetProperties() const { return m_Properties; }

private:
    ~GpuKitDepthStencilState() override;

    GpuKitRef<GpuKitDevice> m_Device;
    GpuKitDepthStencilProperties m_Properties;
};

enum GpuKitCullMode : uint32_t
{
    kGpuKitCullNone = 0,
    kGpuKitCullFront = 1,
    kGpuKitCullBack = 2,
};

enum GpuKitWinding : uint32_t
{
    kGpuKitWindingClockwise = 0,
    kGpuKitWindingCounterClockwise = 1,
};

enum GpuKitTriangleFillMode : uint32_t
{
    kGpuKitFillModeFill = 0,
    kGpuKitFillModeLines = 1,
};
