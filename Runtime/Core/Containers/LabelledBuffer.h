/*
 * Passes ownership of a raw block from buffer to buffer by moving, which leaves null in the
 * source; copying is ruled out, so that two buffers do not free the same block.
 */
#pragma once

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <utility>

// Owns one block and frees it under the label it was allocated with.
class LabelledBuffer
{
public:
    LabelledBuffer() = default;
    LabelledBuffer(MemoryLabel label, void* ptr) : m_Label(label), m_Ptr(ptr) {}
    LabelledBuffer(LabelledBuffer&& other) noexcept : m_Label(other.m_Label), m_Ptr(std::exchange(other.m_Ptr, nullptr))
    {
    }
    LabelledBuffer& operator=(LabelledBuffer&& other) noexcept
    {
        if (this != &other)
        {
            // The old block goes first, while m_Label still holds the label it was allocated
            // under.
            FreeWithLabel(m_Ptr, m_Label);
            m_Label = other.m_Label;
            m_Ptr = std::exchange(other.m_Ptr, nullptr);
        }
        return *this;
    }
    ~LabelledBuffer() { FreeWithLabel(m_Ptr, m_Label); }

    void* Get() const { return m_Ptr; }
    MemoryLabel GetLabel() const { return m_Label; }
    // Gives up ownership without freeing.
    void* Release() { return std::exchange(m_Ptr, nullptr); }

private:
    MemoryLabel m_Label = kMemDefault;
    void* m_Ptr = nullptr;
};
