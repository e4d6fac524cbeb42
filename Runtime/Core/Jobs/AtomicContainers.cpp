#include "Runtime/Core/Jobs/AtomicContainers.h"

namespace
{
__extension__ typedef unsigned __int128 UInt128;

UInt128 Pack(AtomicTaggedPointer::Value value)
{
    return static_cast<UInt128>(value.tag) << 64 | reinterpret_cast<uintptr_t>(value.pointer);
}
} // namespace

AtomicTaggedPointer::Value AtomicTaggedPointer::Load() const
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer orders accesses per address: a read of a half would not
    // see what the 128-bit swap at the pair's address published.
    const UInt128 pair = __atomic_load_n(reinterpret_cast<const UInt128*>(m_Words), __ATOMIC_ACQUIRE);
    return {reinterpret_cast<void*>(static_cast<uintptr_t>(pair)), static_cast<uint64_t>(pair >> 64)};
#else
    uint64_t tag = __atomic_load_n(&m_Words[1], __ATOMIC_ACQUIRE);
    uint64_t pointer = __atomic_load_n(&m_Words[0], __ATOMIC_ACQUIRE);
    return {reinterpret_cast<void*>(pointer), tag};
#endif
}

bool AtomicTaggedPointer::CompareAndSwap(Value expected, Value desired)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer sees ordering only through the __atomic builtins, which
    // it replaces with its own 128-bit operations.
    UInt128 current = Pack(expected);
    return __atomic_compare_exchange_n(reinterpret_cast<UInt128*>(m_Words), &current, Pack(desired), false,
                                       __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
#else
    // With -mcx16 this is one lock cmpxchg16b, a full barrier.
    return __sync_bool_compare_and_swap(reinterpret_cast<volatile UInt128*>(m_Words), Pack(expected), Pack(desired));
#endif
}

void AtomicTaggedPointer::Store(Value value)
{
    Value current = Load();
    while (!CompareAndSwap(current, value))
        current = Load();
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    for (;;)
    {
        AtomicTaggedPointer::Value top = m_Top.Load();
        last->SetNext(static_cast<AtomicNode*>(top.pointer));
        if (m_Top.CompareAndSwap(top, {first, top.tag + 1}))
            return;
    }
}

AtomicNode* AtomicStack::Pop()
{
    for (;;)
    {
        AtomicTaggedPointer::Value top = m_Top.Load();
        AtomicNode* node = static_cast<AtomicNode*>(top.pointer);
        if (node == nullptr)
            return nullptr;
        if (m_Top.CompareAndSwap(top, {node->Next(), top.tag + 1}))
            return node;
    }
}

AtomicNode* AtomicStack::PopAll()
{
    for (;;)
    {
        AtomicTaggedPointer::Value top = m_Top.Load();
        if (top.pointer == nullptr)
            return nullptr;
        if (m_Top.CompareAndSwap(top, {nullptr, top.tag + 1}))
            return static_cast<AtomicNode*>(top.pointer);
    }
}

AtomicQueue::AtomicQueue(AtomicNode* dummy) : m_Tail(dummy)
{
    dummy->SetNext(nullptr);
    m_Head.Store({dummy, 0});
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    last->SetNext(nullptr);
    AtomicNode* previous = m_Tail.exchange(last, std::memory_order_acq_rel);
    previous->SetNext(first);
}

AtomicNode* AtomicQueue::Dequeue()
{
    for (;;)
    {
        AtomicTaggedPointer::Value head = m_Head.Load();
        AtomicNode* dummy = static_cast<AtomicNode*>(head.pointer);
        AtomicNode* next = dummy->Next();
        if (next == nullptr)
            return nullptr;
        // Read the payload before the swap: afterwards `next` is the dummy and
        // another consumer may already be overwriting it.
        uintptr_t payload[4];
        for (int i = 0; i < 4; ++i)
            payload[i] = next->GetData(i);
        if (m_Head.CompareAndSwap(head, {next, head.tag + 1}))
        {
            for (int i = 0; i < 4; ++i)
                dummy->SetData(i, payload[i]);
            return dummy;
        }
    }
}
