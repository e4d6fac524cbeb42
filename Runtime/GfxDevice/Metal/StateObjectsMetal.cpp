/*
 * Turns the engine's render-state values into Metal pipeline and depth-stencil states and caches
 * the results. Descriptions first become shared records, whose addresses then identify them in the
 * cache keys. A lookup that misses fills a descriptor from the key and from the objects the key
 * names, passing blend, compare and stencil values through the translation functions, and asks the
 * Metal device for the state. Keys hold addresses as plain numbers, so ForgetPipelinesOf has to
 * run when a program or declaration goes away, and Clear drops states and records together.
 */
#include "Runtime/GfxDevice/Metal/StateObjectsMetal.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GfxDevice/Metal/DeviceStateMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/MetalHost.h"

#include <algorithm>
#include <iterator>

namespace
{
// Indexed directly by the engine's blend factor, so the entries must keep the order of that
// enumeration; the assertion below catches a wrong count but not a wrong order.
constexpr GpuKitBlendFactor kBlendFactors[] = {
    kGpuKitBlendFactorZero,
    kGpuKitBlendFactorOne,
    kGpuKitBlendFactorDestinationColor,
    kGpuKitBlendFactorSourceColor,
    kGpuKitBlendFactorOneMinusDestinationColor,
    kGpuKitBlendFactorSourceAlpha,
    kGpuKitBlendFactorOneMinusSourceColor,
    kGpuKitBlendFactorDestinationAlpha,
    kGpuKitBlendFactorOneMinusDestinationAlpha,
    kGpuKitBlendFactorSourceAlphaSaturated,
    kGpuKitBlendFactorOneMinusSourceAlpha,
};
static_assert(std::size(kBlendFactors) == kBlendFactorCount);

// Disabled lets every fragment pass.
constexpr GpuKitCompareFunction kCompareFunctions[] = {
    kGpuKitCompareAlways,   kGpuKitCompareNever,        kGpuKitCompareLess,
    kGpuKitCompareEqual,    kGpuKitCompareLessEqual,    kGpuKitCompareGreater,
    kGpuKitCompareNotEqual, kGpuKitCompareGreaterEqual, kGpuKitCompareAlways,
};
static_assert(std::size(kCompareFunctions) == kFuncCount);

// Indexing the map inserts a null entry for a new description, which is then filled in place. The
// map compares descriptions as raw bytes, so equal bytes always give the same record. The record
// is held through a pointer, so its address stays put while the map grows.
template<class Description, class Record, class Map>
Record* SharedRecord(Map& records, const Description& description)
{
    std::unique_ptr<Record>& record = records[description];
    if (!record)
        record.reset(new Record{description});
    return record.get();
}

// One times the source plus zero times the destination is the source itself, so such a state needs
// no blending. The write mask is not looked at here; the caller checks it separately.
bool IsPassThroughBlend(const GfxBlendState& blend)
{
    return blend.srcBlend == kBlendOne && blend.srcBlendAlpha == kBlendOne && blend.dstBlend == kBlendZero &&
           blend.dstBlendAlpha == kBlendZero && blend.blendOp == kBlendOpAdd && blend.blendOpAlpha == kBlendOpAdd;
}

GpuKitRef<GpuKitRenderPipelineColorAttachmentDescriptor>
MakeColorAttachmentMetal(const DeviceStateMetal& state, GpuKitPixelFormat format, const GfxBlendState* blend)
{
    GpuKitRef<GpuKitRenderPipelineColorAttachmentDescriptor> attachment =
        state.NewDescriptor<GpuKitRenderPipelineColorAttachmentDescriptor>(
            kRenderPipelineColorAttachmentDescriptorClass);
    if (!attachment)
        return nullptr;
    attachment->pixelFormat = format;
    // The attachment then carries its pixel format only. A pass-through blend with a partial write
    // mask must not leave here, or its mask would be lost.
    if (blend == nullptr || format == kGpuKitPixelInvalid ||
        (IsPassThroughBlend(*blend) && blend->renderTargetWriteMask == kColorWriteAll))
        return attachment;
    attachment->blendingEnabled = true;
    attachment->rgbBlendOperation = GetBlendOperationMetal(blend->blendOp);
    attachment->alphaBlendOperation = GetBlendOperationMetal(blend->blendOpAlpha);
    attachment->sourceRGBBlendFactor = GetBlendFactorMetal(blend->srcBlend);
    attachment->destinationRGBBlendFactor = GetBlendFactorMetal(blend->dstBlend);
    attachment->sourceAlphaBlendFactor = GetBlendFactorMetal(blend->srcBlendAlpha);
    attachment->destinationAlphaBlendFactor = GetBlendFactorMetal(blend->dstBlendAlpha);
    // The mask is handed over untranslated, so the engine's channel bits have to match Metal's.
    attachment->writeMask = blend->renderTargetWriteMask;
    return attachment;
}

// Each generic input the program reads gets an attribute from its channel,
// or from the default channel where the declaration has none; each stream
// read gets its layout.
GpuKitRef<GpuKitVertexDescriptor> MakeVertexDescriptorMetal(const DeviceStateMetal& state, const PipelineKeyMetal& key,
                                                            const VertexChannelLayout* layout)
{
    GpuKitRef<GpuKitVertexDescriptor> descriptor = state.NewDescriptor<GpuKitVertexDescriptor>(kVertexDescriptorClass);
    if (!descriptor)
        return nullptr;
    // One flag for each of the vertex streams 0 to 3, and a last one for the default attribute
    // stream.
    bool streamUsed[kDefaultAttributeStreamMetal + 1] = {};
    for (int i = 0; i < kVertexInputCount - kFirstGenericVertexInput; ++i)
    {
        const int input = kFirstGenericVertexInput + i;
        // Attribute i stands for input kFirstGenericVertexInput + i; inputs the program does not
        // read leave their attribute slot empty.
        if ((key.channels.inputMask >> input & 1) == 0)
            continue;
        const int source = key.channels.sourceChannel[input];
        VertexChannelInfo channel = kDefaultChannelMetal;
        // A dimension of 0 marks a channel the declaration lacks. That case, a missing layout and
        // a source out of range all keep the default channel.
        if (layout != nullptr && source >= 0 && source < kShaderChannelCount && layout->channels[source].dimension != 0)
            channel = layout->channels[source];
        GpuKitRef<GpuKitVertexAttributeDescriptor> attribute =
            state.NewDescriptor<GpuKitVertexAttributeDescriptor>(kVertexAttributeDescriptorClass);
        if (!attribute)
            return nullptr;
        attribute->format = GetVertexFormatMetal(channel);
        attribute->offset = channel.offset;
        // Vertex streams are bound one slot up, which leaves buffer 0 out of their range: stream 0
        // is buffer 1 and the default stream 4 is buffer 5. The layouts below use the same shift
        // and must change with it.
        attribute->bufferIndex = uint32_t(channel.stream) + 1;
        descriptor->attributes[i] = attribute;
        // The check keeps a larger stream number from writing past the array.
        if (channel.stream <= kDefaultAttributeStreamMetal)
            streamUsed[channel.stream] = true;
    }
    for (int stream = 0; stream <= kDefaultAttributeStreamMetal; ++stream)
    {
        const bool defaults = stream == kDefaultAttributeStreamMetal;
        if (!streamUsed[stream] || (!defaults && key.streamStrides[stream] == 0))
            continue;
        GpuKitRef<GpuKitVertexBufferLayoutDescriptor> bufferLayout =
            state.NewDescriptor<GpuKitVertexBufferLayoutDescriptor>(kVertexBufferLayoutDescriptorClass);
        if (!bufferLayout)
            return nullptr;
        // The default attribute is four floats, hence 16 bytes. Metal wants a step rate of 0 with
        // the constant step function, and every vertex then reads the same value.
        bufferLayout->stride = defaults ? 16 : key.streamStrides[stream];
        bufferLayout->stepFunction = defaults ? kGpuKitStepFunctionConstant : kGpuKitStepFunctionPerVertex;
        bufferLayout->stepRate = defaults ? 0 : 1;
        descriptor->layouts[stream + 1] = bufferLayout;
    }
    return descriptor;
}

// A disabled function gives null rather than a face that always passes. Both faces take their read
// and write masks from the same state; only the function and the three operations differ between
// them.
GpuKitRef<GpuKitStencilDescriptor> MakeStencilFaceMetal(const DeviceStateMetal& state, int function, int failOp,
                                                        int depthFailOp, int passOp, const GfxStencilState& stencil)
{
    if (function == kFuncDisabled)
        return nullptr;
    GpuKitRef<GpuKitStencilDescriptor> face = state.NewDescriptor<GpuKitStencilDescriptor>(kStencilDescriptorClass);
    if (!face)
        return nullptr;
    face->stencilCompareFunction = GetCompareFunctionMetal(function);
    face->stencilFailureOperation = GetStencilOperationMetal(failOp);
    face->depthFailureOperation = GetStencilOperationMetal(depthFailOp);
    face->depthStencilPassOperation = GetStencilOperationMetal(passOp);
    face->readMask = stencil.readMask;
    face->writeMask = stencil.writeMask;
    return face;
}
} // namespace

GpuKitBlendFactor GetBlendFactorMetal(int factor)
{
    return factor >= 0 && factor < int(std::size(kBlendFactors)) ? kBlendFactors[factor] : kGpuKitBlendFactorOne;
}

// The value is cast, not looked up, so the range from kBlendOpAdd to kBlendOpMax must have the
// same numbers as Metal's operations.
GpuKitBlendOperation GetBlendOperationMetal(int operation)
{
    // The logical operations and advanced equations have no Metal form.
    return operation >= kBlendOpAdd && operation <= kBlendOpMax ? GpuKitBlendOperation(operation)
                                                                : kGpuKitBlendOperationAdd;
}

GpuKitCompareFunction GetCompareFunctionMetal(int function)
{
    return function >= 0 && function < int(std::size(kCompareFunctions)) ? kCompareFunctions[function]
                                                                         : kGpuKitCompareAlways;
}

// Also a plain cast that relies on equal numbering; a value out of range keeps the stencil
// contents.
GpuKitStencilOperation GetStencilOperationMetal(int operation)
{
    return operation >= 0 && operation < kStencilOpCount ? GpuKitStencilOperation(operation) : kGpuKitStencilKeep;
}

GpuKitCullMode GetCullModeMetal(int cullMode)
{
    return cullMode >= kCullOff && cullMode <= kCullBack ? GpuKitCullMode(cullMode) : kGpuKitCullNone;
}

// Formats of one component type are consecutive, so the component count is an offset from the
// smallest: three floats give kGpuKitVertexFormatFloat + 2, and four halves give
// kGpuKitVertexFormatHalf2 + 2. Colours ignore the dimension, since they are always four
// normalized bytes.
GpuKitVertexFormat GetVertexFormatMetal(const VertexChannelInfo& channel)
{
    const int components = channel.dimension;
    switch (channel.format)
    {
    case kVertexFormatFloat:
        return components >= 1 && components <= 4 ? GpuKitVertexFormat(kGpuKitVertexFormatFloat + components - 1)
                                                  : kGpuKitVertexFormatInvalid;
    case kVertexFormatFloat16:
        return components >= 2 && components <= 4 ? GpuKitVertexFormat(kGpuKitVertexFormatHalf2 + components - 2)
                                                  : kGpuKitVertexFormatInvalid;
    case kVertexFormatColor: return kGpuKitVertexFormatUChar4Normalized;
    case kVertexFormatSInt8:
        return components >= 2 && components <= 4 ? GpuKitVertexFormat(kGpuKitVertexFormatUChar2 + components - 2)
                                                  : kGpuKitVertexFormatInvalid;
    default: return kGpuKitVertexFormatInvalid;
    }
}

// Equal descriptions give the same pointer, so comparing addresses is enough to compare states.
// The record belongs to this object, and the caller must not delete it. The three methods below
// work the same way.
DeviceBlendState* StateObjectsMetal::CreateBlendState(const GfxBlendState& description)
{
    return SharedRecord<GfxBlendState, DeviceBlendState>(m_BlendStates, description);
}

DeviceDepthState* StateObjectsMetal::CreateDepthState(const GfxDepthState& description)
{
    return SharedRecord<GfxDepthState, DeviceDepthState>(m_DepthStates, description);
}

DeviceStencilState* StateObjectsMetal::CreateStencilState(const GfxStencilState& description)
{
    return SharedRecord<GfxStencilState, DeviceStencilState>(m_StencilStates, description);
}

DeviceRasterState* StateObjectsMetal::CreateRasterState(const GfxRasterState& description)
{
    return SharedRecord<GfxRasterState, DeviceRasterState>(m_RasterStates, description);
}

// The key and the sources must describe the same objects: the key alone decides whether a cached
// state fits, while the sources are read only on a miss.
GpuKitRenderPipelineState* StateObjectsMetal::GetPipelineState(DeviceStateMetal& state, const PipelineKeyMetal& key,
                                                               const PipelineSourcesMetal& sources)
{
    const auto found = m_Pipelines.find(key);
    // A null entry counts as found, so a pipeline that failed before is not tried again.
    if (found != m_Pipelines.end())
        return found->second.Get();
    // The entry is made before the work starts, so each failure below leaves null behind for this
    // key. References into a std::map survive later insertions.
    GpuKitRef<GpuKitRenderPipelineState>& cached = m_Pipelines[key];
    GpuKitRef<GpuKitRenderPipelineDescriptor> descriptor =
        state.NewDescriptor<GpuKitRenderPipelineDescriptor>(kRenderPipelineDescriptorClass);
    if (!descriptor)
    {
        ErrorString("Metal: a pipeline state cannot be made without the host's framework");
        return nullptr;
    }
    descriptor->depthAttachmentPixelFormat = GpuKitPixelFormat(key.depthFormat);
    descriptor->stencilAttachmentPixelFormat = GpuKitPixelFormat(key.stencilFormat);
    descriptor->sampleCount = key.sampleCount;
    // The clamp keeps the loop within the attachment array. All colour attachments share the one
    // blend state.
    const int colorCount = std::clamp(sources.colorCount, 0, kGpuKitMaxRenderColorAttachments);
    for (int i = 0; i < colorCount; ++i)
        descriptor->colorAttachments[i] =
            MakeColorAttachmentMetal(state, GpuKitPixelFormat(key.colorFormats[i]), sources.blend);
    if (sources.vertexProgram != nullptr)
        descriptor->vertexFunction = GpuKitRef<GpuKitFunction>(sources.vertexProgram->GetFunction());
    if (sources.fragmentProgram != nullptr)
    {
        descriptor->fragmentFunction = GpuKitRef<GpuKitFunction>(sources.fragmentProgram->GetFunction());
        if (!sources.fragmentProgram->GetLabel().empty())
            descriptor->SetLabel(sources.fragmentProgram->GetLabel().c_str());
    }
    descriptor->vertexDescriptor = MakeVertexDescriptorMetal(state, key, sources.layout);
    GpuKitRef<GpuKitError> error;
    cached = state.metalDevice->NewRenderPipelineState(*descriptor, &error);
    // The error may be null even on failure, and empty strings are printed then.
    if (!cached)
        PrintConsole("Metal: Error creating pipeline state: %s\n%s\n",
                     error ? error->GetLocalizedDescription().c_str() : "",
                     error ? error->GetLocalizedFailureReason().c_str() : "");
    return cached.Get();
}

GpuKitDepthStencilState* StateObjectsMetal::GetDepthStencilState(DeviceStateMetal& state,
                                                                 const DepthStencilKeyMetal& key,
                                                                 const GfxDepthState* depth,
                                                                 const GfxStencilState* stencil)
{
    const auto found = m_DepthStencils.find(key);
    if (found != m_DepthStencils.end())
        return found->second.Get();
    // Nothing is in the cache yet, so unlike a pipeline, a missing descriptor is reported and
    // tried again at the next call. A state the device refuses is cached as null further down.
    GpuKitRef<GpuKitDepthStencilDescriptor> descriptor =
        state.NewDescriptor<GpuKitDepthStencilDescriptor>(kDepthStencilDescriptorClass);
    if (!descriptor)
    {
        ErrorString("Metal: a depth-stencil state cannot be made without the host's framework");
        return nullptr;
    }
    GpuKitRef<GpuKitStencilDescriptor> front, back;
    if (stencil != nullptr)
    {
        front = MakeStencilFaceMetal(state, stencil->stencilFuncFront, stencil->stencilFailOpFront,
                                     stencil->stencilZFailOpFront, stencil->stencilPassOpFront, *stencil);
        back = MakeStencilFaceMetal(state, stencil->stencilFuncBack, stencil->stencilFailOpBack,
                                    stencil->stencilZFailOpBack, stencil->stencilPassOpBack, *stencil);
    }
    // Without a depth record the defaults of GfxDepthState apply.
    const GfxDepthState depthState = depth != nullptr ? *depth : GfxDepthState();
    descriptor->depthCompareFunction = GetCompareFunctionMetal(depthState.depthFunc);
    descriptor->depthWriteEnabled = depthState.depthWrite != 0;
    // Systems before 8.1 see the faces of a flipped projection swapped.
    const bool swapFaces = key.invertProjection != 0 && !GetMetalHost().IsSystemVersionAtLeast("8.1");
    // With an inverted projection on 8.0, the front face gets the settings of the back and the
    // other way round. The key includes invertProjection, so both variants are cached side by
    // side.
    descriptor->frontFaceStencil = swapFaces ? back : front;
    descriptor->backFaceStencil = swapFaces ? front : back;
    // The size is taken before the insertion, so the first state is number 0.
    descriptor->SetLabel(Format("DepthState_#%i", int(m_DepthStencils.size())).c_str());
    GpuKitRef<GpuKitDepthStencilState>& cached = m_DepthStencils[key];
    cached = state.metalDevice->NewDepthStencilState(*descriptor);
    return cached.Get();
}

void StateObjectsMetal::ForgetPipelinesOf(const void* object)
{
    // Zero is what a key holds for an absent object, so a null here would match each pipeline
    // lacking a program or declaration.
    if (object == nullptr)
        return;
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(object));
    // Addresses are compared as numbers and never followed. Blend records are left out because
    // they live until Clear. Erasing drops the cache's reference, so a raw pointer from
    // GetPipelineState must not be counted on afterwards.
    std::erase_if(m_Pipelines, [address](const auto& entry) {
        const PipelineKeyMetal& key = entry.first;
        return key.vertexProgram == address || key.fragmentProgram == address || key.declaration == address;
    });
}

// States and records have to go together: a new record could land at a freed address and match an
// old key. Pointers handed out by the Create methods dangle from here on.
void StateObjectsMetal::Clear()
{
    m_Pipelines.clear();
    m_DepthStencils.clear();
    m_BlendStates.clear();
    m_DepthStates.clear();
    m_StencilStates.clear();
    m_RasterStates.clear();
}
