#pragma once

#include "Runtime/GfxDevice/GLES/GLEntryPointsGLES.h"

#include <cstdint>
#include <memory>
#include <vector>

class GLDispatchGLES;

// The device's constant buffers, one per name and size: a CPU copy that
// writes compare against, so only buffers whose bytes changed are uploaded
// before the next draw.
class UniformBufferListGLES
{
public:
    UniformBufferListGLES() = default;
    UniformBufferListGLES(const UniformBufferListGLES&) = delete;
    UniformBufferListGLES& operator=(const UniformBufferListGLES&) = delete;

    // Nothing happens for a name and size already registered.
    void Register(GLDispatchGLES& dispatch, int nameID, int size);
    // The buffer's index, -1 when absent; a bind point that is not negative
    // becomes the buffer's.
    int Find(int nameID, int bindPoint, int size);
    // Marks the buffer dirty only when the bytes change; writes past its end
    // are dropped.
    void Write(int index, int offset, const void* data, int length);
    bool IsDirty(int index) const { return m_Records[index].dirty; }
    // Uploads the dirty buffers and binds each to its bind point.
    void Upload(GLDispatchGLES& dispatch);
    // Deletes every GL buffer.
    void Clear(GLDispatchGLES& dispatch);

private:
    static uint64_t Key(int nameID, int size) { return uint32_t(nameID) | uint64_t(uint32_t(size)) << 32; }

    struct Record
    {
        std::unique_ptr<uint8_t[]> data;
        int size = 0;
        GLuint name = 0;
        int bindPoint = -1;
        bool dirty = true;
    };
    std::vector<uint64_t> m_Keys;
    std::vector<Record> m_Records;
};
