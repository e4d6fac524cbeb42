/*
 * Gives an iterator block's coroutine frame an enumerator object whose MoveNext resumes the body
 * up to its next yield.
 */
#include "Platform/Moxtar/Coroutine.h"

namespace Moxtar
{
System::Collections::IEnumerator* CoroutinePromise::get_return_object()
{
    auto* enumerator = static_cast<CoroutineEnumerator*>(TypeOf<CoroutineEnumerator>()->CreateInstance());
    enumerator->m_Frame = std::coroutine_handle<CoroutinePromise>::from_promise(*this).address();
    return enumerator;
}

bool CoroutineEnumerator::MoveNext()
{
    std::coroutine_handle<CoroutinePromise> handle = GetHandle();
    // Resuming a finished coroutine is undefined, so further calls after the end just answer
    // false.
    if (handle.done())
        return false;
    handle.resume();
    return !handle.done();
}

System::Object* CoroutineEnumerator::get_Current()
{
    return GetHandle().promise().m_Current;
}

void CoroutineEnumerator::Reset()
{
    Throw<System::NotSupportedException>();
}
} // namespace Moxtar
