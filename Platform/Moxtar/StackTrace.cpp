/*
 * Copies the calling thread's shadow stack into an array of frames when constructed, so the trace
 * stays the same while the thread runs on.
 */
#include "Platform/Moxtar/StackTrace.h"

#include "Platform/Moxtar/Exception.h"

#include <algorithm>

namespace System::Diagnostics
{
void StackTrace::_ctor(int32_t skipFrames, bool)
{
    // The depth may count past the capacity, but only that many slots can be read.
    const int recorded = std::min(Moxtar::Detail::t_ShadowDepth, Moxtar::Detail::kShadowStackCapacity);
    const int skipped = std::clamp(skipFrames, 0, recorded);
    const int count = recorded - skipped;
    m_Frames = Moxtar::Array<StackFrame*>::New(count);
    for (int i = 0; i < count; ++i)
    {
        StackFrame* frame = Moxtar::New<StackFrame>();
        // The innermost method lies last in the shadow stack. With 5 recorded and 1 skipped, i = 0
        // reads slot 3 and i = 3 reads slot 0.
        frame->m_Method = Moxtar::Detail::t_ShadowStack[recorded - 1 - skipped - i];
        (*m_Frames)[i] = frame;
    }
}

int32_t StackTrace::get_FrameCount()
{
    return m_Frames != nullptr ? m_Frames->get_Length() : 0;
}

StackFrame* StackTrace::GetFrame(int32_t index)
{
    return index >= 0 && index < get_FrameCount() ? (*m_Frames)[index] : nullptr;
}
} // namespace System::Diagnostics
