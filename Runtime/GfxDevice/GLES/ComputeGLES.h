#pragma once

#include "Runtime/GfxDevice/GLES/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdint>
#include <map>

class DataBufferGLES;
class GLDispatchGLES;

// A linked compute program.
struct ComputeProgram
{
    GLuint name = 0;
};

// Kinds of memory barriers, in the order of their GL bits.
enum MemoryBarrierKindGLES
{
    kBarrierVertexAttribArray = 0,
    kBarrierElementArray,
    kBarrierUniform,
    kBarrierTextureFetch,
    kBarrierShaderImageAccess,
    kBarrierCommand,
    kBarrierPixelBuffer,
    kBarrierTextureUpdate,
    kBarrierBufferUpdate,
    kBarrierFramebuffer,
    kBarrierTransformFeedback,
    kBarrierAtomicCounter,
    kBarrierShaderStorage,
    kBarrierKindCount,
};

// Orders GPU writes of compute shaders before later reads. Resources carry
// the counter value of their last GPU write (their stamp); a barrier kind is
// needed when a resource was written after the kind's last issue.
class MemoryBarriersGLES
{
public:
    // The kinds a draw may need; a dispatch widens the mask until the next flush.
    static constexpr GLbitfield kDrawMask = 0x3C2F;
    static constexpr GLbitfield kDispatchMask = 0x382C;

    uint64_t NextWriteStamp() const { return m_Counter + 1; }
    uint64_t GetCounter() const { return m_Counter; }
    // The resource with the stamp is about to be read the kind's way.
    void MarkPending(int kind, uint64_t stamp);
    // Issues the kind at once when the resource was written since its last
    // issue (before CPU reads and copies).
    void IssueNow(GLDispatchGLES& dispatch, int kind, uint64_t stamp);
    // Issues the pending kinds within the mask.
    void Flush(GLDispatchGLES& dispatch);
    void SetIssueMask(GLbitfield mask) { m_IssueMask = mask; }
    GLbitfield GetPending() const { return m_Pending; }

private:
    uint64_t m_LastIssue[kBarrierKindCount] = {};
    uint64_t m_Counter = 1;
    GLbitfield m_Pending = 0;
    GLbitfield m_IssueMask = kDrawMask;
};

// Compute-buffer flag: the buffer feeds the arguments of indirect draws.
constexpr uint32_t kComputeBufferIndirectArguments = 0x100;

// The device's compute buffers and random-write targets.
struct ComputeStateGLES
{
    struct Buffer
    {
        DataBufferGLES* data = nullptr;
        // The counter of an append or counter buffer, as last bound; -1 none.
        int32_t counterSlot = -1;
        int32_t counterOffset = 0;
        uint32_t count = 0;
        uint32_t stride = 0;
        uint32_t flags = 0;
        uint64_t stamp = 0;
    };
    static constexpr int kRandomWriteSlots = 8;
    static constexpr int kCounterSlots = 8;
    static constexpr int kCounterBufferSize = 1024;

    ~ComputeStateGLES();

    std::map<ComputeBufferID, Buffer> buffers;
    MemoryBarriersGLES barriers;
    GfxTextureID randomWriteTextures[kRandomWriteSlots] = {};
    ComputeBufferID randomWriteBuffers[kRandomWriteSlots] = {};
    int highestRandomWrite = -1;
    // Atomic counters of append and counter buffers, made on first use.
    DataBufferGLES* counterBuffers[kCounterSlots] = {};
};
