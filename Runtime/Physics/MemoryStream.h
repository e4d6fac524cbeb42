#pragma once

#include "Platform/Physics/PhysicsKit.h"

#include <cstdint>

// The byte stream cooking writes to and kit meshes are read from: an owned
// buffer that grows as it is written, or a caller's buffer read in place.
class MemoryStream final : public PhysicsKitOutputStream, public PhysicsKitInputData
{
public:
    // A null buffer: an owned one of size bytes. Otherwise the caller's
    // size bytes, neither copied nor freed.
    MemoryStream(void* buffer, uint32_t size);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    uint32_t Write(const void* source, uint32_t count) override;
    // Reads stop at the written length of a written stream (never at bytes
    // nobody wrote) and at the size of a caller's buffer.
    uint32_t Read(void* destination, uint32_t count) override;
    // Where reads stop, and the read position.
    uint32_t GetLength() const override { return m_OwnsBuffer ? m_WrittenLength : m_Capacity; }
    uint32_t Tell() const override { return m_ReadPosition; }

    const uint8_t* GetData() const { return m_Buffer; }
    uint32_t GetWrittenLength() const { return m_WrittenLength; }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    bool m_OwnsBuffer;
    uint32_t m_ReadPosition = 0;
    uint32_t m_WrittenLength = 0;
    uint32_t m_Capacity;
    uint8_t* m_Buffer;
};
