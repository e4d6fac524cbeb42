#pragma once

// Iterator methods: a C++20 coroutine declared to return IEnumerator* is an
// iterator block. Its frame lives on the collected heap, so the locals that
// survive a yield are seen by the collector.
//
//   System::Collections::IEnumerator* Player::Blink(int32_t times)
//   {
//       for (int32_t i = 0; i < times; ++i)
//           co_yield nullptr;
//   }

#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Platform/Moxtar/Metadata.h"

#include <coroutine>

namespace System::Collections
{
// Declared with the coroutine support so that every function returning an
// IEnumerator* can be an iterator block.
class IEnumerator
{
public:
    virtual bool MoveNext() = 0;
    virtual Object* get_Current() = 0;
    virtual void Reset() = 0;
};
} // namespace System::Collections

namespace Moxtar
{

struct CoroutinePromise
{
    // The frame holds GC pointers in its locals: it is scanned heap memory.
    static void* operator new(size_t size) noexcept { return AllocateMemory(size, true); }
    static void operator delete(void*) noexcept {}
    static System::Collections::IEnumerator* get_return_object_on_allocation_failure() { return nullptr; }

    System::Collections::IEnumerator* get_return_object();
    // The body first runs at the first MoveNext.
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    // The exception leaves through MoveNext; the iterator is then finished.
    void unhandled_exception() { throw; }

    std::suspend_always yield_value(std::nullptr_t)
    {
        m_Current = nullptr;
        return {};
    }
    template<class Y>
    std::suspend_always yield_value(Y value)
    {
        if constexpr (std::is_pointer_v<Y>)
            m_Current = ToObject(value);
        else
            m_Current = Box(value);
        return {};
    }

    System::Object* m_Current = nullptr;
};

// The enumerator of an iterator block.
class CoroutineEnumerator : public System::Object, public System::Collections::IEnumerator
{
public:
    bool MoveNext() override;
    System::Object* get_Current() override;
    // Iterator blocks cannot restart: NotSupportedException.
    void Reset() override;

    std::coroutine_handle<CoroutinePromise> GetHandle() const
    {
        return std::coroutine_handle<CoroutinePromise>::from_address(m_Frame);
    }

    void* m_Frame;
};
} // namespace Moxtar

template<class... A>
struct std::coroutine_traits<System::Collections::IEnumerator*, A...>
{
    using promise_type = Moxtar::CoroutinePromise;
};
