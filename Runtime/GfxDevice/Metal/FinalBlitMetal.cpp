/*
 * Copies one texture over a whole colour surface with a built-in shader pair and a quad. The host
 * first calls PrepareFinalBlitMetal, which loads the program once, keeps a pipeline that fits the
 * target's pixel format and remembers the target's texture. DrawFinalBlitMetal then records one
 * pass of its own on the shared command buffer. No quad is drawn until a prepare call has supplied
 * a target with a texture.
 */
#include "Runtime/GfxDevice/Metal/FinalBlitMetal.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/Metal/DeviceStateMetal.h"
#include "Runtime/GfxDevice/Metal/FramesMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/Metal/TexturesMetal.h"

namespace
{
// Load looks the functions up as vprog and fshader, so the names must agree with it. Attribute 0
// packs the position in xy and the texture coordinates in zw, matching the single float4 attribute
// described there.
constexpr const char* kFinalBlitSource = R"(#include <metal_stdlib>
using namespace metal;
struct AppData
{
    float4 in_pos [[attribute(0)]];
};
struct VProgOutput
{
    float4 out_pos [[position]];
    float2 texcoord;
};
struct FShaderOutput
{
    half4 frag_data [[color(0)]];
};
vertex VProgOutput vprog(AppData input [[stage_in]])
{
    VProgOutput out = { float4(input.in_pos.xy, 0, 1), input.in_pos.zw };
    return out;
}
constexpr sampler blit_tex_sampler(address::clamp_to_edge, filter::linear);
fragment FShaderOutput fshader(VProgOutput input [[stage_in]], texture2d<half> tex [[texture(0)]])
{
    FShaderOutput out = { tex.sample(blit_tex_sampler, input.texcoord) };
    return out;
}
)";

// x, y, u, v of the four corners; v runs down as Metal's textures do.
constexpr float kQuadVertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
// Two triangles sharing the diagonal from corner 0 to corner 2: top left, bottom left, bottom
// right, then bottom right, top right, top left.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};
} // namespace

void FinalBlitMetal::Load(DeviceStateMetal& state)
{
    // Set before the work, so a load that fails is not tried again at each Prepare.
    m_Loaded = true;
    if (GpuKitRef<GpuKitLibrary> library = CompileMetalLibrary(*state.metalDevice, kFinalBlitSource))
    {
        m_VertexFunction = library->NewFunctionWithName("vprog");
        m_FragmentFunction = library->NewFunctionWithName("fshader");
    }
    m_Vertices = CreateMetalBuffer(state, kQuadVertices, sizeof(kQuadVertices));
    m_Indices = CreateMetalBuffer(state, kQuadIndices, sizeof(kQuadIndices));
    m_VertexDescriptor = state.NewDescriptor<GpuKitVertexDescriptor>(kVertexDescriptorClass);
    GpuKitRef<GpuKitVertexAttributeDescriptor> position =
        state.NewDescriptor<GpuKitVertexAttributeDescriptor>(kVertexAttributeDescriptorClass);
    GpuKitRef<GpuKitVertexBufferLayoutDescriptor> layout =
        state.NewDescriptor<GpuKitVertexBufferLayoutDescriptor>(kVertexBufferLayoutDescriptorClass);
    if (!m_VertexDescriptor || !position || !layout)
        return;
    position->format = kGpuKitVertexFormatFloat4;
    position->offset = 0;
    position->bufferIndex = 0;
    // Four floats of 4 bytes per corner make 16. Buffer index 0 above is the slot where Draw binds
    // the vertices.
    layout->stride = 16;
    layout->stepFunction = kGpuKitStepFunctionPerVertex;
    layout->stepRate = 1;
    m_VertexDescriptor->attributes[0] = position;
    m_VertexDescriptor->layouts[0] = layout;
}

void FinalBlitMetal::BuildPipeline(DeviceStateMetal& state, GpuKitPixelFormat format)
{
    // Recorded before the build can fail, so a refused format is not built again at each Prepare.
    // The old pipeline is dropped as well, since it fits only its own format.
    m_PipelineFormat = format;
    m_Pipeline.Reset();
    GpuKitRef<GpuKitRenderPipelineDescriptor> descriptor =
        state.NewDescriptor<GpuKitRenderPipelineDescriptor>(kRenderPipelineDescriptorClass);
    GpuKitRef<GpuKitRenderPipelineColorAttachmentDescriptor> color =
        state.NewDescriptor<GpuKitRenderPipelineColorAttachmentDescriptor>(
            kRenderPipelineColorAttachmentDescriptorClass);
    if (!descriptor || !color)
        return;
    // These formats must agree with the pass in Draw, which attaches one colour texture and
    // neither depth nor stencil.
    descriptor->depthAttachmentPixelFormat = kGpuKitPixelInvalid;
    descriptor->stencilAttachmentPixelFormat = kGpuKitPixelInvalid;
    descriptor->sampleCount = 1;
    color->pixelFormat = format;
    color->blendingEnabled = false;
    descriptor->colorAttachments[0] = color;
    descriptor->vertexFunction = m_VertexFunction;
    descriptor->fragmentFunction = m_FragmentFunction;
    descriptor->vertexDescriptor = m_VertexDescriptor;
    descriptor->SetLabel("Final Blit");
    GpuKitRef<GpuKitError> error;
    m_Pipeline = state.metalDevice->NewRenderPipelineState(*descriptor, &error);
    if (error)
        PrintConsole("Metal: Error creating pipeline state: %s\n%s\n", error->GetLocalizedDescription().c_str(),
                     error->GetLocalizedFailureReason().c_str());
}

bool FinalBlitMetal::Prepare(DeviceStateMetal& state, RenderSurfaceMetal& target)
{
    if (!m_Loaded)
        Load(state);
    const GpuKitPixelFormat format = target.texture ? target.texture->GetPixelFormat() : kGpuKitPixelInvalid;
    // The optional is empty before the first build, and an empty optional differs from any format,
    // so the first call builds even when the target has no texture.
    if (m_PipelineFormat != format)
        BuildPipeline(state, format);
    m_Target = target.texture;
    return bool(m_VertexFunction);
}

void FinalBlitMetal::Draw(DeviceStateMetal& state, GfxTextureID texture)
{
    if (state.encoder)
    {
        // The pass is marked ended: left as encoding, the next draw on the
        // current target would go to the encoder ended here.
        state.encoder->EndEncoding();
        state.encoder.Reset();
        state.passState = kPassEndedMetal;
    }
    GpuKitRef<GpuKitRenderPassDescriptor> pass =
        state.NewDescriptor<GpuKitRenderPassDescriptor>(kRenderPassDescriptorClass);
    GpuKitRef<GpuKitRenderPassColorAttachmentDescriptor> color =
        state.NewDescriptor<GpuKitRenderPassColorAttachmentDescriptor>(kRenderPassColorAttachmentDescriptorClass);
    GpuKitCommandBuffer* commandBuffer = EnsureCommandBufferMetal(state);
    if (!pass || !color || commandBuffer == nullptr || !m_Target)
        return;
    color->texture = m_Target;
    // The quad covers every pixel, so the old contents need not be loaded.
    color->loadAction = kGpuKitLoadActionDontCare;
    color->storeAction = kGpuKitStoreActionStore;
    pass->colorAttachments[0] = color;
    // A local encoder: state.encoder stays empty, so the device's next draw does not join this
    // pass.
    GpuKitRef<GpuKitRenderCommandEncoder> encoder = commandBuffer->RenderCommandEncoder(*pass);
    if (!encoder)
        return;
    encoder->SetRenderPipelineState(m_Pipeline.Get());
    encoder->SetCullMode(kGpuKitCullNone);
    encoder->SetVertexBuffer(m_Vertices.Get(), 0, 0);
    encoder->SetFragmentTexture(GetMetalTexture(state, texture), 0);
    encoder->DrawIndexedPrimitives(kGpuKitPrimitiveTriangle, 6, kGpuKitIndexUInt16, m_Indices.Get(), 0);
    encoder->EndEncoding();
}

bool PrepareFinalBlitMetal(RenderSurfaceBase* target)
{
    DeviceStateMetal* state = GetDeviceStateMetal();
    if (state == nullptr || target == nullptr)
        return false;
    if (!state->finalBlit)
        state->finalBlit = std::make_unique<FinalBlitMetal>();
    // The cast is unchecked, so the host must pass a surface of the Metal device.
    return state->finalBlit->Prepare(*state, *static_cast<RenderSurfaceMetal*>(target));
}

void DrawFinalBlitMetal(GfxTextureID texture)
{
    DeviceStateMetal* state = GetDeviceStateMetal();
    if (state != nullptr && state->finalBlit)
        state->finalBlit->Draw(*state, texture);
}
