#pragma once

#include "Platform/Metal/GpuKitLayer.h"
#include "Platform/Metal/GpuKitPipeline.h"
#include "Platform/Metal/GpuKitResources.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

class GpuKitCommandQueue;
class GpuKitDevice;

constexpr int kGpuKitMaxColorAttachments = 8;
// Binding slots of each shader stage.
constexpr uint32_t kGpuKitMaxTextureBindings = 31;
constexpr uint32_t kGpuKitMaxSamplerBindings = 16;
constexpr uint32_t kGpuKitMaxBufferBindings = 31;

enum GpuKitLoadAction : uint32_t
{
    kGpuKitLoadActionDontCare = 0,
    kGpuKitLoadActionLoad = 1,
    kGpuKitLoadActionClear = 2,
};

enum GpuKitStoreAction : uint32_t
{
    kGpuKitStoreActionDontCare = 0,
    kGpuKitStoreActionStore = 1,
    kGpuKitStoreActionMultisampleResolve = 2,
};

struct GpuKitClearColor
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

struct GpuKitRenderPassAttachmentDescriptor : GpuKitObject
{
    GpuKitRef<GpuKitTexture> texture;
    uint32_t level = 0;
    uint32_t slice = 0;
    GpuKitLoadAction loadAction = kGpuKitLoadActionDontCare;
    GpuKitStoreAction storeAction = kGpuKitStoreActionDontCare;
    // Where a multisample resolve writes.
    GpuKitRef<GpuKitTexture> resolveTexture;
    uint32_t resolveLevel = 0;
    uint32_t resolveSlice = 0;
};

struct GpuKitRenderPassColorAttachmentDescriptor final : GpuKitRenderPassAttachmentDescriptor
{
    GpuKitClearColor clearColor;
};

struct GpuKitRenderPassDepthAttachmentDescriptor final : GpuKitRenderPassAttachmentDescriptor
{
    double clearDepth = 1.0;
};

struct GpuKitRenderPassStencilAttachmentDescriptor final : GpuKitRenderPassAttachmentDescriptor
{
    uint32_t clearStencil = 0;
};

// Attachments left null take no part in the pass.
struct GpuKitRenderPassDescriptor final : GpuKitObject
{
    GpuKitRef<GpuKitRenderPassColorAttachmentDescriptor> colorAttachments[kGpuKitMaxColorAttachments];
    GpuKitRef<GpuKitRenderPassDepthAttachmentDescriptor> depthAttachment;
    GpuKitRef<GpuKitRenderPassStencilAttachmentDescriptor> stencilAttachment;
};

struct GpuKitViewport
{
    double originX = 0;
    double originY = 0;
    double width = 0;
    double height = 0;
    double znear = 0;
    double zfar = 1;
};

struct GpuKitScissorRect
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

enum GpuKitPrimitiveType : uint32_t
{
    kGpuKitPrimitivePoint = 0,
    kGpuKitPrimitiveLine = 1,
    kGpuKitPrimitiveLineStrip = 2,
    kGpuKitPrimitiveTriangle = 3,
    kGpuKitPrimitiveTriangleStrip = 4,
};

enum GpuKitIndexType : uint32_t
{
    kGpuKitIndexUInt16 = 0,
    kGpuKitIndexUInt32 = 1,
};

enum GpuKitShaderStage : uint32_t
{
    kGpuKitStageVertex = 0,
    kGpuKitStageFragment = 1,
};

// The records of a command buffer's stream, in the order they were encoded.
struct GpuKitAttachmentRecord
{
    GpuKitRef<GpuKitTexture> texture;
    uint32_t level = 0;
    uint32_t slice = 0;
    GpuKitLoadAction loadAction = kGpuKitLoadActionDontCare;
    GpuKitStoreAction storeAction = kGpuKitStoreActionDontCare;
    GpuKitRef<GpuKitTexture> resolveTexture;
    uint32_t resolveLevel = 0;
    uint32_t resolveSlice = 0;
    // Colour: red, green, blue, alpha; depth: the depth; stencil: the value.
    double clearValue[4] = {};
};

struct GpuKitRenderPassCommand
{
    GpuKitAttachmentRecord color[kGpuKitMaxColorAttachments];
    GpuKitAttachmentRecord depth;
    GpuKitAttachmentRecord stencil;
};

struct GpuKitBlitPassCommand
{
};

struct GpuKitEndEncodingCommand
{
};

struct GpuKitViewportCommand
{
    GpuKitViewport viewport;
};

struct GpuKitScissorCommand
{
    GpuKitScissorRect rect;
};

struct GpuKitTextureBindCommand
{
    GpuKitShaderStage stage;
    GpuKitRef<GpuKitTexture> texture;
    uint32_t index;
};

struct GpuKitSamplerBindCommand
{
    GpuKitShaderStage stage;
    GpuKitRef<GpuKitSamplerState> sampler;
    uint32_t index;
};

struct GpuKitBufferBindCommand
{
    GpuKitShaderStage stage;
    GpuKitRef<GpuKitBuffer> buffer;
    size_t offset;
    uint32_t index;
};

struct GpuKitRenderPipelineStateCommand
{
    GpuKitRef<GpuKitRenderPipelineState> state;
};

struct GpuKitDepthStencilStateCommand
{
    GpuKitRef<GpuKitDepthStencilState> state;
};

struct GpuKitStencilReferenceCommand
{
    uint32_t value;
};

struct GpuKitCullModeCommand
{
    GpuKitCullMode mode;
};

struct GpuKitWindingCommand
{
    GpuKitWinding winding;
};

struct GpuKitDepthBiasCommand
{
    float depthBias;
    float slopeScale;
    float clamp;
};

struct GpuKitFillModeCommand
{
    GpuKitTriangleFillMode mode;
};

// A draw keeps the bytes each bound buffer held from its offset, up to this
// many: what the CPU writes into shared memory after the draw was encoded
// does not change what the draw read. The constant blocks of the engine's
// programs and a quad's vertices fit.
constexpr size_t kGpuKitDrawnBufferBytes = 256;

struct GpuKitDrawnBuffer
{
    GpuKitShaderStage stage;
    uint32_t index;
    GpuKitRef<GpuKitBuffer> buffer;
    size_t offset;
    std::vector<uint8_t> bytes;
};

// The pipeline state and the buffers bound when a draw was encoded, the
// buffers by stage and then index.
struct GpuKitDrawState
{
    GpuKitRef<GpuKitRenderPipelineState> pipeline;
    std::vector<GpuKitDrawnBuffer> buffers;

    // Null when nothing is bound there.
    const GpuKitDrawnBuffer* FindBuffer(GpuKitShaderStage stage, uint32_t index) const;
};

struct GpuKitDrawCommand
{
    GpuKitPrimitiveType primitive;
    uint32_t vertexStart;
    uint32_t vertexCount;
    GpuKitDrawState state;
};

struct GpuKitDrawIndexedCommand
{
    GpuKitPrimitiveType primitive;
    uint32_t indexCount;
    GpuKitIndexType indexType;
    GpuKitRef<GpuKitBuffer> indexBuffer;
    size_t indexBufferOffset;
    GpuKitDrawState state;
};

struct GpuKitCopyTextureCommand
{
    GpuKitRef<GpuKitTexture> source;
    uint32_t sourceSlice;
    uint32_t sourceLevel;
    GpuKitOrigin sourceOrigin;
    GpuKitSize size;
    GpuKitRef<GpuKitTexture> destination;
    uint32_t destinationSlice;
    uint32_t destinationLevel;
    GpuKitOrigin destinationOrigin;
};

struct GpuKitGenerateMipmapsCommand
{
    GpuKitRef<GpuKitTexture> texture;
};

struct GpuKitPresentDrawableCommand
{
    GpuKitRef<GpuKitDrawable> drawable;
};

using GpuKitCommand =
    std::variant<GpuKitRenderPassCommand, GpuKitBlitPassCommand, GpuKitEndEncodingCommand, GpuKitViewportCommand,
                 GpuKitScissorCommand, GpuKitTextureBindCommand, GpuKitSamplerBindCommand, GpuKitBufferBindCommand,
                 GpuKitRenderPipelineStateCommand, GpuKitDepthStencilStateCommand, GpuKitStencilReferenceCommand,
                 GpuKitCullModeCommand, GpuKitWindingCommand, GpuKitDepthBiasCommand, GpuKitFillModeCommand,
                 GpuKitDrawCommand, GpuKitDrawIndexedCommand, GpuKitCopyTextureCommand, GpuKitGenerateMipmapsCommand,
                 GpuKitPresentDrawableCommand>;

// One line per record, for tests to compare with what they expect, e.g.
// "renderPass color0[70 4x4 level 0 slice 0 load clear(1 0 0 1) store store]".
std::string DescribeGpuKitCommand(const GpuKitCommand& command);

class GpuKitRenderCommandEncoder;
class GpuKitBlitCommandEncoder;

enum GpuKitCommandBufferStatus : uint32_t
{
    kGpuKitStatusNotEnqueued = 0,
    kGpuKitStatusCommitted = 2,
    kGpuKitStatusCompleted = 4,
};

// Records the commands of its encoders. Commit runs them on the kit's memory
// in order (load actions, stores and resolves, copies, mipmaps, presents;
// draws and bindings only stay in the stream), then completes the buffer: its
// status becomes completed and its completion handlers run, unless its queue
// holds completions.
class GpuKitCommandBuffer final : public GpuKitObject
{
public:
    explicit GpuKitCommandBuffer(GpuKitCommandQueue& queue);

    // Null, after a report, while another encoder of the buffer is open,
    // after commit, or for a descriptor no pass can run with.
    GpuKitRef<GpuKitRenderCommandEncoder> RenderCommandEncoder(const GpuKitRenderPassDescriptor& descriptor);
    GpuKitRef<GpuKitBlitCommandEncoder> BlitCommandEncoder();
    // The drawable is shown when the buffer runs; refused while an encoder
    // is open or after commit.
    void PresentDrawable(GpuKitDrawable& drawable);
    using CompletedHandler = std::function<void(GpuKitCommandBuffer&)>;
    void AddCompletedHandler(CompletedHandler handler);
    void Commit();
    // Returns once the buffer has completed, completing it (and the buffers
    // committed before it) when its queue holds completions. A buffer that
    // was never committed cannot complete: that is reported.
    void WaitUntilCompleted();
    GpuKitCommandBufferStatus GetStatus() const { return m_Status; }

    // A deque: recording never moves the records already made.
    const std::deque<GpuKitCommand>& GetCommands() const { return m_Commands; }
    std::vector<std::string> DescribeCommands() const;

    // Used by the buffer's encoders.
    void Record(GpuKitCommand command) { m_Commands.push_back(std::move(command)); }
    void EncoderEnded() { m_EncoderOpen = false; }

private:
    friend class GpuKitCommandQueue;
    ~GpuKitCommandBuffer() override;

    bool CanEncode(const char* operation) const;
    void Execute();
    void Complete();

    GpuKitRef<GpuKitCommandQueue> m_Queue;
    std::deque<GpuKitCommand> m_Commands;
    std::vector<CompletedHandler> m_Handlers;
    GpuKitCommandBufferStatus m_Status = kGpuKitStatusNotEnqueued;
    bool m_EncoderOpen = false;
};

class GpuKitCommandQueue final : public GpuKitObject
{
public:
    explicit GpuKitCommandQueue(GpuKitDevice& device);

    GpuKitRef<GpuKitCommandBuffer> CommandBuffer();

    // While held, committed buffers do their work at commit but complete
    // only through CompleteHeldCommandBuffers or their WaitUntilCompleted,
    // in commit order: a GPU that lags behind.
    void SetHoldsCompletions(bool hold) { m_HoldsCompletions = hold; }
    void CompleteHeldCommandBuffers();
    size_t GetHeldCommandBufferCount() const { return m_Held.size(); }
    GpuKitDevice& GetDevice() const { return *m_Device; }

private:
    friend class GpuKitCommandBuffer;
    ~GpuKitCommandQueue() override;

    void Committed(GpuKitCommandBuffer& buffer);
    // Completes held buffers up to and including this one.
    void CompleteThrough(GpuKitCommandBuffer& buffer);

    GpuKitRef<GpuKitDevice> m_Device;
    bool m_HoldsCompletions = false;
    std::deque<GpuKitRef<GpuKitCommandBuffer>> m_Held;
};

// Encodes one render pass. Draws and bindings are recorded; commands after
// EndEncoding are refused with a report. Each draw keeps the pipeline state
// and the buffers bound at the time (GpuKitDrawState).
class GpuKitRenderCommandEncoder final : public GpuKitObject
{
public:
    explicit GpuKitRenderCommandEncoder(GpuKitCommandBuffer& commandBuffer);

    // Null is recorded as it is: a draw then has no pipeline state.
    void SetRenderPipelineState(GpuKitRenderPipelineState* state);
    void SetDepthStencilState(GpuKitDepthStencilState* state);
    void SetStencilReferenceValue(uint32_t value);
    void SetCullMode(GpuKitCullMode mode);
    void SetFrontFacingWinding(GpuKitWinding winding);
    void SetDepthBias(float depthBias, float slopeScale, float clamp);
    void SetTriangleFillMode(GpuKitTriangleFillMode mode);
    void SetViewport(const GpuKitViewport& viewport);
    void SetScissorRect(const GpuKitScissorRect& rect);
    // Null unbinds; indexes beyond the stage's slots are refused with a report.
    void SetVertexTexture(GpuKitTexture* texture, uint32_t index) { BindTexture(kGpuKitStageVertex, texture, index); }
    void SetFragmentTexture(GpuKitTexture* texture, uint32_t index)
    {
        BindTexture(kGpuKitStageFragment, texture, index);
    }
    void SetVertexSamplerState(GpuKitSamplerState* sampler, uint32_t index)
    {
        BindSampler(kGpuKitStageVertex, sampler, index);
    }
    void SetFragmentSamplerState(GpuKitSamplerState* sampler, uint32_t index)
    {
        BindSampler(kGpuKitStageFragment, sampler, index);
    }
    void SetVertexBuffer(GpuKitBuffer* buffer, size_t offset, uint32_t index)
    {
        BindBuffer(kGpuKitStageVertex, buffer, offset, index);
    }
    void SetFragmentBuffer(GpuKitBuffer* buffer, size_t offset, uint32_t index)
    {
        BindBuffer(kGpuKitStageFragment, buffer, offset, index);
    }
    void DrawPrimitives(GpuKitPrimitiveType primitive, uint32_t vertexStart, uint32_t vertexCount);
    void DrawIndexedPrimitives(GpuKitPrimitiveType primitive, uint32_t indexCount, GpuKitIndexType indexType,
                               GpuKitBuffer* indexBuffer, size_t indexBufferOffset);
    void EndEncoding();

private:
    ~GpuKitRenderCommandEncoder() override;

    bool IsOpen(const char* operation) const;
    void BindTexture(GpuKitShaderStage stage, GpuKitTexture* texture, uint32_t index);
    void BindSampler(GpuKitShaderStage stage, GpuKitSamplerState* sampler, uint32_t index);
    void BindBuffer(GpuKitShaderStage stage, GpuKitBuffer* buffer, size_t offset, uint32_t index);
    GpuKitDrawState TakeDrawState() const;

    struct BufferBinding
    {
        GpuKitRef<GpuKitBuffer> buffer;
        size_t offset = 0;
    };

    GpuKitRef<GpuKitCommandBuffer> m_CommandBuffer;
    bool m_Ended = false;
    GpuKitRef<GpuKitRenderPipelineState> m_Pipeline;
    BufferBinding m_Buffers[2][kGpuKitMaxBufferBindings];
};

class GpuKitBlitCommandEncoder final : public GpuKitObject
{
public:
    explicit GpuKitBlitCommandEncoder(GpuKitCommandBuffer& commandBuffer);

    // Copies a box between textures of one pixel format; a box outside
    // either texture, differing formats or multisampled textures are refused
    // with a report.
    void CopyFromTexture(GpuKitTexture& source, uint32_t sourceSlice, uint32_t sourceLevel, GpuKitOrigin sourceOrigin,
                         GpuKitSize sourceSize, GpuKitTexture& destination, uint32_t destinationSlice,
                         uint32_t destinationLevel, GpuKitOrigin destinationOrigin);
    // Refused for formats no pass can render into.
    void GenerateMipmaps(GpuKitTexture& texture);
    void EndEncoding();

private:
    ~GpuKitBlitCommandEncoder() override;

    bool IsOpen(const char* operation) const;

    GpuKitRef<GpuKitCommandBuffer> m_CommandBuffer;
    bool m_Ended = false;
};
