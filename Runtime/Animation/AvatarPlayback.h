#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Motrix/Memory/MotrixAllocator.h"

#include <cstdint>

namespace motrix
{
struct AvatarMemory;
struct ControllerMemory;
} // namespace motrix

// The frame recorder every Animator carries: flat copies of its avatar memory
// and its controller memory per evaluated frame, to be played back by
// copying a frame over the live state.
class AvatarPlayback
{
public:
    struct Frame
    {
        motrix::AvatarMemory* avatarMemory = nullptr;
        motrix::ControllerMemory* controllerMemory = nullptr;
        float time = 0.0f;
    };

    // No frame storage: recording fails.
    static constexpr int32_t kNoFrameStorage = -1;
    // Frames are appended without bound.
    static constexpr int32_t kUnboundedFrames = 0;

    explicit AvatarPlayback(MemoryLabel label) : m_Allocator(label) {}
    ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // Frees the frames held and sets how many are kept: -1 none (recording
    // fails), 0 unbounded, n a ring of the last n.
    void SetCapacity(int32_t capacity);
    int32_t GetCapacity() const { return m_Capacity; }

    void RecordFrame(const motrix::AvatarMemory& avatarMemory, const motrix::ControllerMemory* controllerMemory,
                     float deltaTime);
    // The last frame not later than time (the oldest when time is before
    // it); null without frames. The result becomes the cursor.
    const Frame* Seek(float time);

    // -1 while the cursor is -1.
    float GetCursorTime() const;
    float GetStopTime() const;
    int32_t GetStart() const { return m_Start; }
    int32_t GetStop() const { return m_Stop; }
    int32_t GetCursor() const { return m_Cursor; }
    const Frame& GetFrame(int32_t index) const { return m_Frames[size_t(index)]; }

private:
    int32_t Next(int32_t index) const;
    void FreeFrame(Frame& frame);
    void Clear();

    dynamic_array<Frame> m_Frames{kMemAnimation};
    int32_t m_Capacity = kNoFrameStorage;
    int32_t m_Start = -1;
    int32_t m_Stop = -1;
    int32_t m_Cursor = -1;
    motrix::memory::MotrixAllocator m_Allocator;
};
