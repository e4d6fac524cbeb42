/*
 * Stands in for a GPU: buffer contents live in ordinary memory, state objects are built from their
 * description alone, and a draw changes nothing but statistics and recordings. The buffer update
 * and map calls cast the base pointers they get back to the types the create calls here made, so
 * objects of another device must not be passed in. Counters in m_FrameStats advance on buffer
 * uploads, draws and target switches whether or not recording is on, while Record and
 * RecordTextureUpload store something only in recording mode. The constructor makes two
 * back-buffer surfaces active, and SetRenderTargets replaces them from then on.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace
{
// Adds byte storage to either buffer base class, so vertex and index buffers share one
// implementation. Resize also keeps the base's m_BufferSize equal to the storage size; changing
// m_Bytes elsewhere would let the two drift apart.
template<class Base>
class MemoryBuffer final : public Base
{
public:
    // An upload sets the size; the bytes kept stay as they were.
    uint8_t* Resize(size_t size)
    {
        m_Bytes.resize(size);
        this->m_BufferSize = size;
        return m_Bytes.data();
    }

    // A mapped write lies within the buffer, or nothing is mapped.
    uint8_t* Map(size_t offset, size_t size)
    {
        // The second test subtracts instead of adding offset and size, since the sum could wrap
        // around. With 16 bytes held, offset 12 and size 8 fail because only 16 - 12 = 4 bytes
        // remain. The first test must come first to keep that subtraction from wrapping.
        if (offset > m_Bytes.size() || size > m_Bytes.size() - offset)
            return nullptr;
        return m_Bytes.data() + offset;
    }

private:
    dynamic_array<uint8_t> m_Bytes{kMemVertexData};
};

using MemoryVertexBuffer = MemoryBuffer<VertexBuffer>;
using MemoryIndexBuffer = MemoryBuffer<IndexBuffer>;

// Replaces the buffer's size and, when there is data, its contents. Null data only reserves the
// size, for a caller that fills the buffer later through a mapped write. The cast is unchecked and
// relies on the buffer coming from this device's create calls.
template<class Buffer>
void Upload(Buffer* buffer, size_t size, const void* data)
{
    uint8_t* bytes = static_cast<MemoryBuffer<Buffer>*>(buffer)->Resize(size);
    if (data != nullptr)
        std::memcpy(bytes, data, size);
}

struct NullRenderSurface : RenderSurfaceBase
{
};
} // namespace

// Looks the description up by its raw bytes, so equal bytes give the same object and a difference
// in any byte gives another. The pointer stays valid until the cache is destroyed, because entries
// are not removed and the object sits behind a unique_ptr.
template<class Description, class Object>
Object* NullGfxDevice::StateCache<Description, Object>::Get(const Description& description)
{
    // operator[] inserts an empty pointer for a new key, which is how the test below recognises a
    // first request. The reference lets the new object be stored without a second lookup.
    std::unique_ptr<Object>& object = m_Objects[std::bit_cast<std::array<uint8_t, sizeof(Description)>>(description)];
    if (!object)
        object.reset(new Object{description});
    return object.get();
}

// The layout is ignored, as no draw here reads a declaration; a distinct object is still made per
// call.
VertexDeclaration* NullGfxDevice::Declarations::CreateVertexDeclaration(const VertexChannelLayout&)
{
    return new VertexDeclaration();
}

void NullGfxDevice::Declarations::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    delete declaration;
}

// Starts with the state a caller may query before setting anything: identity matrices and the back
// buffer as target. AllocRenderSurface is virtual, but a call from this constructor runs this
// class's version even when a derived device overrides it.
NullGfxDevice::NullGfxDevice()
{
    m_RendererType = kGfxRendererNull;
    m_World.SetIdentity();
    m_View.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferDepth = AllocRenderSurface(false);
    m_ActiveColor[0] = m_BackBufferColor;
    m_ActiveDepth = m_BackBufferDepth;
}

NullGfxDevice::~NullGfxDevice()
{
    // The inherited releases run in this body because the overrides and members of this class
    // still exist here. In the base destructor, virtual calls would no longer reach them and
    // m_Declarations would already be gone.
    ReleaseSharedResources();
    ReleaseDynamicVBO();
    DeallocRenderSurface(m_BackBufferColor);
    DeallocRenderSurface(m_BackBufferDepth);
}

// Appends a call in recording mode and does nothing otherwise. The operation pointer is stored
// without copying the text, so pass a string literal or something else that outlives the list.
void NullGfxDevice::Record(const char* operation, int64_t value)
{
    if (m_Recording)
        m_Recorded.push_back({operation, value});
}

void NullGfxDevice::Clear(uint32_t clearFlags, const float[4], float, int)
{
    Record("Clear", clearFlags);
}

DeviceBlendState* NullGfxDevice::CreateBlendState(const GfxBlendState& state)
{
    return m_BlendStates.Get(state);
}

DeviceDepthState* NullGfxDevice::CreateDepthState(const GfxDepthState& state)
{
    return m_DepthStates.Get(state);
}

DeviceStencilState* NullGfxDevice::CreateStencilState(const GfxStencilState& state)
{
    return m_StencilStates.Get(state);
}

DeviceRasterState* NullGfxDevice::CreateRasterState(const GfxRasterState& state)
{
    return m_RasterStates.Get(state);
}

void NullGfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    // Starts from the view and multiplies by the world, the same order SetViewMatrix uses, so
    // GetWorldViewMatrix is current after either setter.
    m_WorldView = m_View;
    m_WorldView *= m_World;
}

void NullGfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_View = matrix;
    m_WorldView = m_View;
    m_WorldView *= m_World;
    // Uses the projection held at this moment. SetProjectionMatrix does not rebuild
    // kShaderMatViewProj, so set the projection before the view when both change.
    Matrix4x4f viewProjection = m_Projection;
    viewProjection *= m_View;
    m_BuiltinParams.SetMatrixParam(kShaderMatView, m_View);
    m_BuiltinParams.SetMatrixParam(kShaderMatViewProj, viewProjection);
}

void NullGfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_BuiltinParams.SetMatrixParam(kShaderMatProj, m_Projection);
}

void NullGfxDevice::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    // Setting a rectangle also switches the scissor on; there is no separate enable call here.
    m_ScissorEnabled = true;
}

// Registers the buffer with the base device; DeleteIndexBuffer undoes that before freeing it, so a
// buffer must not be deleted directly.
IndexBuffer* NullGfxDevice::CreateIndexBuffer()
{
    IndexBuffer* buffer = new MemoryIndexBuffer();
    RegisterIndexBuffer(buffer);
    return buffer;
}

void NullGfxDevice::UpdateIndexBuffer(IndexBuffer* buffer, GfxBufferUsage, size_t size, const void* data, uint32_t)
{
    // Null data still counts as an upload of the full size below, since the statistics go by the
    // size asked for.
    Upload(buffer, size, data);
    ++m_FrameStats.counters.indexUploads;
    m_FrameStats.counters.indexUploadBytes += int32_t(size);
    Record("UpdateIndexBuffer", int64_t(size));
}

// Hands out a pointer straight into the stored bytes, or null when the range does not fit. Finish
// writing before the next UpdateIndexBuffer of this buffer, because resizing may move the bytes.
void* NullGfxDevice::BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size)
{
    return static_cast<MemoryIndexBuffer*>(buffer)->Map(offset, size);
}

// Nothing needs copying, as the caller wrote into the buffer itself. Only the bytes reported as
// written are counted, and the write is not recorded as a call.
void NullGfxDevice::EndIndexBufferWrite(IndexBuffer*, size_t bytesWritten)
{
    ++m_FrameStats.counters.indexUploads;
    m_FrameStats.counters.indexUploadBytes += int32_t(bytesWritten);
}

void NullGfxDevice::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistering comes first, while the pointer still refers to a live buffer.
    UnregisterIndexBuffer(buffer);
    delete buffer;
}

VertexBuffer* NullGfxDevice::CreateVertexBuffer()
{
    VertexBuffer* buffer = new MemoryVertexBuffer();
    RegisterVertexBuffer(buffer);
    return buffer;
}

void NullGfxDevice::UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferUsage, size_t size, const void* data, uint32_t)
{
    Upload(buffer, size, data);
    ++m_FrameStats.counters.vertexUploads;
    m_FrameStats.counters.vertexUploadBytes += int32_t(size);
    Record("UpdateVertexBuffer", int64_t(size));
}

// Follows the same rules as BeginIndexBufferWrite: null for a range that does not fit, and a
// pointer that must not be used across a resize.
void* NullGfxDevice::BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size)
{
    return static_cast<MemoryVertexBuffer*>(buffer)->Map(offset, size);
}

void NullGfxDevice::EndVertexBufferWrite(VertexBuffer*, size_t bytesWritten)
{
    ++m_FrameStats.counters.vertexUploads;
    m_FrameStats.counters.vertexUploadBytes += int32_t(bytesWritten);
}

void NullGfxDevice::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterVertexBuffer(buffer);
    delete buffer;
}

VertexDeclaration* NullGfxDevice::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    return m_Declarations.GetVertexDeclaration(layout);
}

// Counts one batch per call but adds statistics and a recorded call per range, so three ranges
// give one batch and three records. A call without ranges counts nothing.
void NullGfxDevice::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource*, int,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*,
                                const VertexChannelBindings&)
{
    if (rangeCount <= 0)
        return;
    ++m_FrameStats.counters.batches;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        // Primitives come from the indices when there are any, otherwise from the vertices. A
        // range with indexCount 6 and vertexCount 4 passes 6 and 4 to the statistics with an index
        // buffer, and 4 and 4 without; the record holds 4 both times.
        const uint32_t primitiveSource = indexBuffer != nullptr ? range.indexCount : range.vertexCount;
        m_FrameStats.AddDrawRange(range.topology, int32_t(primitiveSource), int32_t(range.vertexCount));
        Record("DrawBuffers", range.vertexCount);
    }
}

void NullGfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    // The clamped count is what the getter and the recording report; m_LastRenderTargetSetup keeps
    // the caller's own number. A colorCount of -1 becomes 0.
    const int count = std::clamp(setup.colorCount, 0, kMaxColorRenderTargets);
    m_LastRenderTargetSetup = setup;
    // Copies the whole array whatever the count, so no slot keeps a surface from the previous
    // setup.
    std::copy_n(setup.color, kMaxColorRenderTargets, m_ActiveColor);
    m_ActiveColorCount = count;
    m_ActiveDepth = setup.depth;
    ++m_FrameStats.counters.renderTargetSwitches;
    Record("SetRenderTargets", count);
}

// Keeps the texture and size on the surface; samples, format and flags survive only in the
// recorded creation, and depth and dimension are dropped. The creation goes to its own list, not
// among the recorded calls.
RenderSurfaceBase* NullGfxDevice::CreateRenderColorSurface(GfxTextureID texture, int width, int height, int,
                                                           int samples, int, RenderTextureFormat format, uint32_t flags)
{
    if (m_Recording)
        m_SurfaceCreations.push_back({true, texture, width, height, samples, format, flags});
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    *surface = {texture, width, height};
    return surface;
}

RenderSurfaceBase* NullGfxDevice::CreateRenderDepthSurface(GfxTextureID texture, int width, int height, int samples,
                                                           int, DepthBufferFormat depthFormat, uint32_t flags)
{
    if (m_Recording)
        m_SurfaceCreations.push_back({false, texture, width, height, samples, int(depthFormat), flags});
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    *surface = {texture, width, height};
    return surface;
}

void NullGfxDevice::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    // Null is accepted, as deleting a null pointer does nothing. The reference parameter lets the
    // caller's pointer be cleared afterwards.
    DeallocRenderSurface(surface);
    surface = nullptr;
}

RenderSurfaceBase* NullGfxDevice::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColor[index] : nullptr;
}

RenderSurfaceBase* NullGfxDevice::AllocRenderSurface(bool)
{
    return new NullRenderSurface();
}

void NullGfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    *destination = *source;
}

void NullGfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    // The cast gives delete the type that AllocRenderSurface created, so only surfaces from there
    // may come here.
    delete static_cast<NullRenderSurface*>(surface);
}

// Takes the upload by value so that the pixels can be added and the whole moved into the list.
// Leaving early keeps the pixel copy from being made when recording is off. Null data leaves bytes
// empty.
void NullGfxDevice::RecordTextureUpload(RecordedTextureUpload upload, const uint8_t* data, size_t dataSize)
{
    Record(upload.operation, upload.texture);
    if (!m_Recording)
        return;
    if (data != nullptr)
        upload.bytes.assign(data, data + dataSize);
    m_TextureUploads.push_back(std::move(upload));
}

void NullGfxDevice::UploadTexture2D(GfxTextureID texture, int, const uint8_t* data, size_t dataSize, int width,
                                    int height, TextureFormat format, int mipCount, uint32_t uploadFlags,
                                    int colorSpace)
{
    RecordTextureUpload({"UploadTexture2D", texture, width, height, 1, format, mipCount, uploadFlags, colorSpace, {}},
                        data, dataSize);
}

void NullGfxDevice::UploadTextureSubData2D(GfxTextureID texture, const uint8_t*, size_t, int, int, int, int, int,
                                           TextureFormat, int)
{
    // Notes only the texture ID; the rectangle and pixels do not reach the recorded uploads.
    Record("UploadTextureSubData2D", texture);
}

void NullGfxDevice::UploadTextureCube(GfxTextureID texture, const uint8_t* data, size_t dataSize, int, int size,
                                      TextureFormat format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    // A cube is recorded with its edge length as both width and height and its six faces as depth;
    // faceDataSize is dropped.
    RecordTextureUpload({"UploadTextureCube", texture, size, size, 6, format, mipCount, uploadFlags, colorSpace, {}},
                        data, dataSize);
}

void NullGfxDevice::UploadTexture3D(GfxTextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                    int depth, TextureFormat format, int mipCount, uint32_t uploadFlags)
{
    // This call has no colour-space parameter, so the record holds 0.
    RecordTextureUpload({"UploadTexture3D", texture, width, height, depth, format, mipCount, uploadFlags, 0, {}}, data,
                        dataSize);
}

void NullGfxDevice::DeleteTexture(GfxTextureID texture)
{
    Record("DeleteTexture", texture);
}

void NullGfxDevice::BeginFrame()
{
    m_InsideFrame = true;
    Record("BeginFrame", 0);
}

void NullGfxDevice::EndFrame()
{
    m_InsideFrame = false;
    Record("EndFrame", 0);
}

void NullGfxDevice::PresentFrame()
{
    Record("PresentFrame", 0);
}

DynamicVBO* NullGfxDevice::CreateDynamicVBO()
{
    return new NullDynamicVBO();
}
