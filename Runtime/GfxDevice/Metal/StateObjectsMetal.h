#pragma once

#include "Platform/Metal/GpuKitDevice.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>

class GpuProgramMetal;
struct DeviceStateMetal;

// Everything a pipeline state bakes in. Objects are named by their
// addresses only, as bytes that are compared and never followed; keys are
// zero-filled first, so that two equal pipelines have equal bytes.
struct PipelineKeyMetal
{
    uint64_t vertexProgram = 0;
    uint64_t fragmentProgram = 0;
    uint64_t declaration = 0;
    uint64_t blendState = 0;
    VertexChannelBindings channels;
    // The low byte of the stride of streams 0 to 3.
    uint8_t streamStrides[4] = {};
    // Of each bound colour surface's texture; 0 for none or no texture.
    uint64_t colorFormats[8] = {};
    uint64_t depthFormat = 0;
    uint64_t stencilFormat = 0;
    uint32_t sampleCount = 0;
    uint8_t depthWrite = 0;
    uint8_t hasStencil = 0;
    // A generic input the program reads has no channel in the declaration:
    // it reads the device's default attribute buffer.
    uint8_t needsDefaultAttributes = 0;
    uint8_t padding = 0;
};
static_assert(std::has_unique_object_representations_v<PipelineKeyMetal>, "keys are compared as bytes");

struct DepthStencilKeyMetal
{
    uint64_t depthState = 0;
    uint64_t stencilState = 0;
    uint8_t invertProjection = 0;
    uint8_t padding[7] = {};
};
static_assert(std::has_unique_object_representations_v<DepthStencilKeyMetal>, "keys are compared as bytes");

// The objects a pipeline key names, handed to its creation.
struct PipelineSourcesMetal
{
    const GpuProgramMetal* vertexProgram = nullptr;
    const GpuProgramMetal* fragmentProgram = nullptr;
    // The declaration's layout; null without one.
    const VertexChannelLayout* layout = nullptr;
    const GfxBlendState* blend = nullptr;
    int colorCount = 0;
};

// The channel a generic input without a channel of its own reads: four
// floats of the default attribute buffer, bound as stream 4.
constexpr VertexChannelInfo kDefaultChannelMetal = {4, 0, kVertexFormatFloat, 4};
constexpr int kDefaultAttributeStreamMetal = 4;

// The device's state records (one per distinct description, kept for the
// device's life; the address identifies the state) and its cached pipeline
// and depth-stencil states. A pipeline Metal refuses is reported once and
// cached as null.
class StateObjectsMetal
{
public:
    DeviceBlendState* CreateBlendState(const GfxBlendState& description);
    DeviceDepthState* CreateDepthState(const GfxDepthState& description);
    DeviceStencilState* CreateStencilState(const GfxStencilState& description);
    DeviceRasterState* CreateRasterState(const GfxRasterState& description);

    GpuKitRenderPipelineState* GetPipelineState(DeviceStateMetal& state, const PipelineKeyMetal& key,
                                                const PipelineSourcesMetal& sources);
    // The records are the ones the key names, or null.
    GpuKitDepthStencilState* GetDepthStencilState(DeviceStateMetal& state, const DepthStencilKeyMetal& key,
                                                  const GfxDepthState* depth, const GfxStencilState* stencil);
    // A destroyed program or declaration takes its pipelines along, so that
    // a later object at its address never meets them.
    void ForgetPipelinesOf(const void* object);
    void Clear();

    size_t GetPipelineCount() const { return m_Pipelines.size(); }
    size_t GetDepthStencilCount() const { return m_DepthStencils.size(); }

private:
    template<class Key>
    struct BytesLess
    {
        bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) < 0; }
    };
    template<class Description, class Record>
    using Records = std::map<Description, std::unique_ptr<Record>, BytesLess<Description>>;

    Records<GfxBlendState, DeviceBlendState> m_BlendStates;
    Records<GfxDepthState, DeviceDepthState> m_DepthStates;
    Records<GfxStencilState, DeviceStencilState> m_StencilStates;
    Records<GfxRasterState, DeviceRasterState> m_RasterStates;
    std::map<PipelineKeyMetal, GpuKitRef<GpuKitRenderPipelineState>, BytesLess<PipelineKeyMetal>> m_Pipelines;
    std::map<DepthStencilKeyMetal, GpuKitRef<GpuKitDepthStencilState>, BytesLess<DepthStencilKeyMetal>> m_DepthStencils;
};

// The translation tables from the engine's render-state values.
GpuKitBlendFactor GetBlendFactorMetal(int factor);
GpuKitBlendOperation GetBlendOperationMetal(int operation);
GpuKitCompareFunction GetCompareFunctionMetal(int function);
GpuKitStencilOperation GetStencilOperationMetal(int operation);
GpuKitCullMode GetCullModeMetal(int cullMode);
// Float 1 to 4, half 2 to 4, colour, byte 2 to 4; invalid otherwise.
GpuKitVertexFormat GetVertexFormatMetal(const VertexChannelInfo& channel);
