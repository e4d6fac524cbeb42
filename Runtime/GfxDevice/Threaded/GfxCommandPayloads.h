#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/ComputeShaderResources.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"
#include "Runtime/Mesh/DynamicVBO.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The fixed records of the commands whose payload is more than a value or
// two; the client writes each whole and the worker reads it back. Records
// holding a pointer or a 64-bit size start at a multiple of 8.

class GpuProgram;
class GpuProgramParameters;
class ImageView;
class IndexBuffer;
class VertexDeclaration;
struct GpuProgramCreationOutput;
struct ComputeProgram;
struct ComputeProgramResourceLists;
struct ComputeUniformBlock;
struct ComputeSamplerEntry;
struct ComputeConstantBuffer;

struct ClearPayload
{
    uint32_t flags;
    float color[4];
    float depth;
    int32_t stencil;
};
static_assert(sizeof(ClearPayload) == 28);

struct TextureParamsPayload
{
    int32_t texture;
    int32_t dimension;
    int32_t filter;
    int32_t wrap;
    int32_t anisoLevel;
    float mipBias;
    bool hasMipMap;
    int32_t colorSpace;
};
static_assert(sizeof(TextureParamsPayload) == 32);

struct CreateGpuProgramPayload
{
    const char* source;
    GpuProgramCreationOutput* output;
    GpuProgram** result;
};

// Then, for each stage with a size above 0, the stage's values.
struct SetShadersPayload
{
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* parameters[kShaderTypeCount];
    uint32_t sizes[kShaderTypeCount];
};
static_assert(sizeof(void*) != 8 || sizeof(SetShadersPayload) == 120);

struct RenderColorSurfacePayload
{
    int32_t texture;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    int32_t dimension;
    int32_t format;
    uint32_t flags;
};

struct RenderDepthSurfacePayload
{
    int32_t texture;
    int32_t width;
    int32_t height;
    int32_t samples;
    int32_t dimension;
    int32_t depthFormat;
    uint32_t flags;
};

struct RenderSurfaceNamePayload
{
    RenderSurfaceBase* surface;
    int32_t a;
    int32_t b;
};

struct NativeTexturePayload
{
    int32_t texture;
    intptr_t nativeTexture;
};

// The uploads' byte counts are 64-bit, so that a count never loses bits on
// its way and the reader takes exactly what the writer gave.
struct UploadTexture2DPayload
{
    uint64_t dataSize;
    int32_t texture;
    int32_t dimension;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    int32_t colorSpace;
};

struct UploadTextureSubData2DPayload
{
    uint64_t dataSize;
    int32_t texture;
    int32_t mipLevel;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t colorSpace;
};

struct UploadTextureCubePayload
{
    uint64_t dataSize;
    int32_t texture;
    int32_t faceDataSize;
    int32_t size;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
    int32_t colorSpace;
};

struct UploadTexture3DPayload
{
    uint64_t dataSize;
    int32_t texture;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t format;
    int32_t mipCount;
    uint32_t uploadFlags;
};

// Bit 0 of the upload flags: the caller keeps the data until the upload has
// been performed, so only its address travels.
constexpr uint32_t kUploadKeepsData = 1;

struct TextureUploadSizePayload
{
    int32_t values[6];
    int32_t* result;
};

// Then the present record when hasRecord is set.
struct PresentPayload
{
    // The worker signals the client's present semaphore after presenting.
    bool signalPresent;
    bool hasRecord;
    uint8_t unused[2];
    uint32_t presentCount;
};
static_assert(sizeof(PresentPayload) == 8);

struct ImmediateBeginPayload
{
    int32_t topology;
    // A VertexChannelBindings record follows.
    int32_t hasBindings;
};

struct CaptureScreenshotPayload
{
    int32_t left;
    int32_t bottom;
    int32_t width;
    int32_t height;
    uint8_t* destination;
    bool* result;
};
static_assert(sizeof(void*) != 8 || sizeof(CaptureScreenshotPayload) == 32);

struct ReadbackImagePayload
{
    ImageView* image;
    int32_t left;
    int32_t bottom;
    int32_t width;
    int32_t height;
    int32_t destX;
    int32_t destY;
    bool* result;
};
static_assert(sizeof(void*) != 8 || sizeof(ReadbackImagePayload) == 40);

struct GrabIntoRenderTexturePayload
{
    RenderSurfaceBase* color;
    RenderSurfaceBase* depth;
    RectInt rect;
};

// Bit 0 of a buffer update's flags: the caller keeps the data until the
// update has been performed.
constexpr uint32_t kBufferUpdateKeepsData = 1;

struct UpdateBufferPayload
{
    void* buffer;
    uint64_t size;
    int32_t usage;
    uint32_t flags;
    int32_t hasData;
};

struct EndBufferWritePayload
{
    void* buffer;
    uint64_t offset;
    uint64_t bytesWritten;
};
static_assert(sizeof(void*) != 8 || sizeof(EndBufferWritePayload) == 24);

// Then the streams (VertexStreamSource) and the ranges (DrawBuffersRange).
struct DrawBuffersPayload
{
    IndexBuffer* indexBuffer;
    int32_t streamCount;
    int32_t rangeCount;
    VertexDeclaration* declaration;
    VertexChannelBindings bindings;
};
static_assert(sizeof(void*) != 8 || sizeof(DrawBuffersPayload) == 64);

// The four lists of a SetComputeResources command, as entries of four-byte
// words (the eight-byte values are 4-aligned, so never padded): the
// textures (ID, unit, sampler kind), then their dimensions one word each,
// the read buffers (ID, binding, counter) and the random-write targets
// (binding, ID, counter slot and offset, reset flag).
struct ComputeTextureWire
{
    uint32_t texture;
    int32_t unit;
    int32_t samplerKind;
};
static_assert(sizeof(ComputeTextureWire) == 12);

struct ComputeCounterWire
{
    int16_t slot;
    int16_t reset;
    int32_t offset;
};
static_assert(sizeof(ComputeCounterWire) == 8 && alignof(ComputeCounterWire) == 4);

inline ComputeCounterWire ToComputeCounterWire(const ComputeBufferCounter& counter)
{
    return {int16_t(counter.slot), int16_t(counter.reset ? 1 : 0), counter.offset};
}
inline ComputeBufferCounter FromComputeCounterWire(const ComputeCounterWire& wire)
{
    return {wire.slot, wire.offset, wire.reset != 0};
}

struct ComputeReadBufferWire
{
    uint32_t buffer;
    int32_t binding;
    ComputeCounterWire counter;
};
static_assert(sizeof(ComputeReadBufferWire) == 16);

struct ComputeRandomWriteWire
{
    int32_t binding;
    uint32_t id;
    int32_t counterSlot;
    int32_t counterOffset;
    uint32_t reset[2];
};
static_assert(sizeof(ComputeRandomWriteWire) == 24);

struct SetTextureUploadDataPayload
{
    int32_t values[4];
    int32_t dataSize;
    int32_t last;
};
static_assert(sizeof(SetTextureUploadDataPayload) == 24);

struct BeginDynamicBatchingPayload
{
    VertexChannelBindings bindings;
    uint32_t channelMask;
    uint32_t stride;
    VertexDeclaration* declaration;
    uint64_t maxVertices;
    uint64_t maxIndices;
    int32_t topology;
};
static_assert(sizeof(void*) != 8 ||
              (sizeof(BeginDynamicBatchingPayload) == 80 && offsetof(BeginDynamicBatchingPayload, declaration) == 48 &&
               offsetof(BeginDynamicBatchingPayload, topology) == 72));

struct DynamicBatchMeshPayload
{
    Matrix4x4f matrix;
    DynamicBatchMeshData vertexData;
    uint32_t firstVertex;
    uint32_t vertexCount;
    const uint16_t* indices;
    uint32_t indexCount;
    uint32_t transformFlags;
};
static_assert(sizeof(void*) != 8 ||
              (sizeof(DynamicBatchMeshPayload) == 184 && offsetof(DynamicBatchMeshPayload, firstVertex) == 160 &&
               offsetof(DynamicBatchMeshPayload, indices) == 168 &&
               offsetof(DynamicBatchMeshPayload, transformFlags) == 180));

struct DynamicBatchIndicesPayload
{
    Matrix4x4f matrix;
    const void* vertices;
    uint32_t vertexCount;
    const uint16_t* indices;
    uint32_t indexCount;
    ColorRGBA32 color;
};
static_assert(sizeof(void*) != 8 ||
              (sizeof(DynamicBatchIndicesPayload) == 96 && offsetof(DynamicBatchIndicesPayload, indices) == 80 &&
               offsetof(DynamicBatchIndicesPayload, color) == 92));

// Then the vertex bytes and, when the index count is not 0, the index bytes,
// each streamed.
struct DynamicVBOChunkPayload
{
    int32_t stride;
    int32_t vertexCount;
    int32_t indexCount;
    int32_t topology;
    void* chunkRecord;
};
static_assert(sizeof(void*) != 8 || sizeof(DynamicVBOChunkPayload) == 24);

struct DynamicVBODrawChunkPayload
{
    VertexChannelBindings bindings;
    VertexDeclaration* declaration;
    DynamicVBOChunkHandle handle;
    uint32_t stride;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t firstIndex;
    uint32_t indexCount;
};
static_assert(sizeof(void*) != 8 || sizeof(DynamicVBODrawChunkPayload) == 96);

struct ResolveComputeResourcesPayload
{
    ComputeProgram* program;
    ComputeProgramResourceLists* lists;
    std::vector<ComputeUniformBlock>* blocks;
    std::vector<ComputeSamplerEntry>* samplers;
    bool merge;
};
static_assert(sizeof(void*) != 8 || sizeof(ResolveComputeResourcesPayload) == 40);

struct ComputeResourceUpdate
{
    ComputeConstantBuffer* buffer;
    uint32_t size;
    uint32_t offset;
    int32_t bindPoint;
};
