#pragma once

#include <cstddef>

class GfxBuffer;

// A link of the device's circular lists of live buffers; a list head links to
// itself when empty, an unlisted buffer has null links.
struct GfxBufferLink
{
    GfxBufferLink* prev = nullptr;
    GfxBufferLink* next = nullptr;
    // The buffer this link is part of; null for a list head.
    GfxBuffer* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void MakeEmptyHead() { prev = next = this; }
};

// A GPU buffer of a back end. The device lists every live one so that a back
// end can rebuild them after a context loss.
class GfxBuffer
{
public:
    GfxBuffer() { m_DeviceLink.owner = this; }
    GfxBuffer(const GfxBuffer&) = delete;
    GfxBuffer& operator=(const GfxBuffer&) = delete;
    virtual ~GfxBuffer() = default;
    // Gives the buffer new empty storage of its size in place of what it
    // holds; nothing on back ends whose buffers have no storage to swap.
    virtual void ReplaceWithEmptyBuffer() {}

    GfxBufferLink& GetDeviceLink() { return m_DeviceLink; }
    // Bytes the buffer holds, kept up to date by the back end.
    size_t GetBufferSize() const { return m_BufferSize; }

protected:
    size_t m_BufferSize = 0;

private:
    GfxBufferLink m_DeviceLink;
};

class IndexBuffer : public GfxBuffer
{
};

class VertexBuffer : public GfxBuffer
{
};
