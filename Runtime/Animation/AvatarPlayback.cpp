/*
 * Records evaluated avatar and controller memory as flat copies, one block per record, and finds
 * them again by time. Frames run from m_Start to m_Stop in the order of Next, which wraps in a
 * ring and counts on when unbounded; all three indices are -1 while nothing is held. RecordFrame
 * appends after the cursor, and Seek moves that cursor. The recorder owns the copies until
 * FreeFrame returns them to its allocator.
 */
#include "Runtime/Animation/AvatarPlayback.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Motrix/Avatar/Avatar.h"
#include "Runtime/Motrix/Controller/StateMachineMemory.h"
#include "Runtime/Motrix/Memory/FlatRecord.h"

namespace
{
// A flat copy of the record in one block of its own from the allocator; null without memory.
template<class T, class Copy, class Destroy>
T* CopyFlat(const T& source, motrix::memory::Allocator& allocator, Copy copy, Destroy destroy)
{
    const size_t size = motrix::memory::FlatRecordSize(source, copy, destroy);
    void* block = size != 0 ? allocator.Allocate(size, motrix::memory::kFlatBlockAlignment) : nullptr;
    T* flat = block != nullptr ? motrix::memory::CopyRecordInPlace(source, block, size, copy) : nullptr;
    // A failed copy gives its block back here, so a null result leaves nothing for the caller to
    // free.
    if (flat == nullptr)
        allocator.Deallocate(block);
    return flat;
}
} // namespace

AvatarPlayback::~AvatarPlayback()
{
    Clear();
}

void AvatarPlayback::Clear()
{
    for (Frame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
    m_Start = m_Stop = m_Cursor = -1;
}

void AvatarPlayback::SetCapacity(int32_t capacity)
{
    Clear();
    m_Capacity = capacity < kNoFrameStorage ? kNoFrameStorage : capacity;
    if (m_Capacity > 0)
        m_Frames.resize(size_t(m_Capacity));
}

void AvatarPlayback::FreeFrame(Frame& frame)
{
    m_Allocator.Deallocate(frame.avatarMemory);
    m_Allocator.Deallocate(frame.controllerMemory);
    frame = Frame{};
}

int32_t AvatarPlayback::Next(int32_t index) const
{
    return m_Capacity > 0 ? (index + 1) % m_Capacity : index + 1;
}

void AvatarPlayback::RecordFrame(const motrix::AvatarMemory& avatarMemory,
                                 const motrix::ControllerMemory* controllerMemory, float deltaTime)
{
    if (m_Capacity == kNoFrameStorage)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    Frame frame;
    // Times accumulate from 0 at the first frame; the cursor must still point at the preceding
    // frame here.
    frame.time = m_Start == -1 ? 0.0f : m_Frames[size_t(m_Cursor)].time + deltaTime;
    frame.avatarMemory = CopyFlat(avatarMemory, m_Allocator, &motrix::CopyAvatarMemory, &motrix::DestroyAvatarMemory);
    if (controllerMemory != nullptr)
        frame.controllerMemory =
            CopyFlat(*controllerMemory, m_Allocator, &motrix::CopyControllerMemory, &motrix::DestroyControllerMemory);
    m_Cursor = Next(m_Cursor);
    // A ring of 3 holding frames 0 to 2 puts the fourth in slot 0, so the start moves on to 1.
    if (m_Cursor == m_Start || m_Start == -1)
        m_Start = Next(m_Start);
    m_Stop = m_Cursor;
    if (m_Capacity == kUnboundedFrames)
        m_Frames.push_back(frame);
    else
    {
        // The slot may still own the oldest frame's blocks, which the assignment would lose.
        FreeFrame(m_Frames[size_t(m_Cursor)]);
        m_Frames[size_t(m_Cursor)] = frame;
    }
}

const AvatarPlayback::Frame* AvatarPlayback::Seek(float time)
{
    if (m_Start == -1)
        return nullptr;
    int32_t found = m_Stop;
    for (int32_t index = m_Start, previous = -1;; previous = index, index = Next(index))
    {
        if (m_Frames[size_t(index)].time > time)
        {
            // With times 0, 0.1 and 0.2, seeking 0.15 stops at 0.2 and takes the frame before it.
            found = previous == -1 ? index : previous;
            break;
        }
        if (index == m_Stop)
            break;
    }
    m_Cursor = found;
    return &m_Frames[size_t(found)];
}

float AvatarPlayback::GetCursorTime() const
{
    return m_Cursor == -1 ? -1.0f : m_Frames[size_t(m_Cursor)].time;
}

float AvatarPlayback::GetStopTime() const
{
    return m_Cursor == -1 ? -1.0f : m_Frames[size_t(m_Stop)].time;
}
