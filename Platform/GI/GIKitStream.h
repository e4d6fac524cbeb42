#pragma once

#include <cstddef>
#include <cstdint>

namespace GIKit
{
// The stream through which the kit reads and writes its objects; the engine
// supplies the implementation.
class Stream
{
public:
    virtual ~Stream() = default;
    // Answers count, or 0 on failure.
    virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
    // Answers the number of whole elements transferred.
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    virtual int64_t GetPosition() const = 0;
    virtual bool SetPosition(int64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
};
} // namespace GIKit
