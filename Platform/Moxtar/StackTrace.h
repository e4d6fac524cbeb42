#pragma once

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Object.h"

namespace Moxtar
{
struct Method;
}

namespace System::Diagnostics
{
// One frame of a stack trace: the method it runs and where in the source.
// The runtime keeps no source locations, so captured frames have no file
// name and line 0.
class StackFrame : public Object
{
public:
    const Moxtar::Method* GetMethod() { return m_Method; }
    String* GetFileName() { return m_FileName; }
    int32_t GetFileLineNumber() { return m_LineNumber; }

    const Moxtar::Method* m_Method;
    String* m_FileName;
    int32_t m_LineNumber;
};

// The frames of the calling thread's shadow stack (the methods run through
// the runtime's invoker), innermost first.
class StackTrace : public Object
{
public:
    // Leaves out the `skipFrames` innermost frames; file information is
    // asked for in vain.
    void _ctor(int32_t skipFrames, bool fNeedFileInfo);
    int32_t get_FrameCount();
    // Null outside the frames.
    StackFrame* GetFrame(int32_t index);

    Moxtar::Array<StackFrame*>* m_Frames;
};
} // namespace System::Diagnostics
