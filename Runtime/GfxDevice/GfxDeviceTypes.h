#pragma once

#include <cstddef>
#include <cstdint>

// Which back end a device is. The host's rendering API choice maps onto these
// (MapHostRenderingAPI); kGfxRendererNull is the device of no usable API.
enum GfxRendererType : int32_t
{
    kGfxRendererClientOnly = 0,
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

// Stage 1 is the vertex stage, stage 2 the fragment stage.
enum ShaderType
{
    kShaderNone = 0,
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6,
};

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// How a buffer's contents are used: 0 static; the dynamic vertex buffer
// passes its own usage mode (1, 2 or 4).
using GfxBufferUsage = int32_t;
constexpr GfxBufferUsage kGfxBufferStatic = 0;

struct RectInt
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Every back end's render surface record starts with these; the rest is the
// back end's own.
struct RenderSurfaceBase
{
    int32_t textureID = 0;
    int32_t width = 0;
    int32_t height = 0;
    // What the next binding does with the old contents and with the rendered
    // ones (RenderBufferLoadAction, RenderBufferStoreAction); binding hands
    // them over and clears them, so they apply to one binding.
    uint8_t pendingLoadAction = 0;
    uint8_t pendingStoreAction = 0;
};

enum RenderBufferLoadAction : uint8_t
{
    kLoadActionLoad = 0,
    kLoadActionClear = 1,
    // The old contents need not be kept.
    kLoadActionDontCare = 2,
};

enum RenderBufferStoreAction : uint8_t
{
    kStoreActionStore = 0,
    // The contents need not be stored.
    kStoreActionDontCare = 1,
};

constexpr int kMaxColorRenderTargets = 8;

// The argument of SetRenderTargets; copied whole into command streams, so
// builders start from a zeroed record.
struct RenderTargetSetup
{
    RenderSurfaceBase* color[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubemapFace = -1;
    int32_t reserved = 0;
    int32_t flags = 0;
    uint8_t colorLoadAction[kMaxColorRenderTargets] = {};
    uint8_t colorStoreAction[kMaxColorRenderTargets] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
    uint8_t padding[2] = {};
};
static_assert(sizeof(void*) != 8 || sizeof(RenderTargetSetup) == 112);

// One texture to bind: the sampler word carries the back end's sampler state.
struct GfxTextureBinding
{
    int32_t textureID = 0;
    int32_t unit = 0;
    int32_t sampler = 0;
};

class VertexBuffer;

struct VertexStreamSource
{
    VertexBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

// One draw of DrawBuffers: the index range (in 16-bit indices, from a byte
// offset) or, without an index buffer, the vertex range, drawn instanceCount
// times. Copied whole into command streams.
struct DrawBuffersRange
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 1;
};
static_assert(sizeof(DrawBuffersRange) == 28);

// The optional record of GfxDevice::PresentToScreen, copied whole through a
// threaded device's present command.
struct GfxPresentRecord
{
    int32_t values[9] = {};
};
static_assert(sizeof(GfxPresentRecord) == 36);
