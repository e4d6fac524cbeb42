#pragma once

#include <atomic>
#include <cstdint>

// A node of the lock-free stacks and queues: a link and four payload words.
// Nodes are pooled and never returned to the heap while a container may still
// reach them, so a thread that reads a node another thread has just taken
// reads valid (if stale) memory; the tagged compare-and-swap rejects it.
struct AtomicNode
{
    AtomicNode* Next() const { return __atomic_load_n(&m_Next, __ATOMIC_ACQUIRE); }
    void SetNext(AtomicNode* next) { __atomic_store_n(&m_Next, next, __ATOMIC_RELEASE); }

    uintptr_t GetData(int index) const { return __atomic_load_n(&m_Data[index], __ATOMIC_RELAXED); }
    void SetData(int index, uintptr_t value) { __atomic_store_n(&m_Data[index], value, __ATOMIC_RELAXED); }

private:
    AtomicNode* m_Next = nullptr;
    uintptr_t m_Data[4] = {};
};

// A {pointer, tag} pair changed only by 128-bit compare-and-swap (a full
// barrier). The tag moves on every change so that a pointer that left and
// came back between a read and the swap is not mistaken for the one read.
class alignas(16) AtomicTaggedPointer
{
public:
    struct Value
    {
        void* pointer;
        uint64_t tag;
    };

    // The two halves are read one after the other; a torn pair only makes the
    // following compare-and-swap fail.
    Value Load() const;
#if defined(__SANITIZE_THREAD__)
    uint64_t LoadTag() const
    {
        return Load().tag;
    }
#else
    uint64_t LoadTag() const
    {
        return __atomic_load_n(&m_Words[1], __ATOMIC_ACQUIRE);
    }
#endif
    bool CompareAndSwap(Value expected, Value desired);
    void Store(Value value);

private:
    uint64_t m_Words[2] = {0, 0};
};

// Lock-free LIFO of nodes.
class AtomicStack
{
public:
    void Push(AtomicNode* node) { PushAll(node, node); }
    // Pushes the list first..last, already linked through their next links.
    void PushAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Pop();
    // Takes the whole list; the stack becomes empty.
    AtomicNode* PopAll();

private:
    AtomicTaggedPointer m_Top;
};

// Lock-free FIFO, many producers and many consumers. It always holds one
// dummy node: Dequeue returns the old head carrying the payload of the node
// behind it, which becomes the new dummy. So the node handed back is not the
// one that was enqueued, only its payload is.
class AtomicQueue
{
public:
    explicit AtomicQueue(AtomicNode* dummy);

    void Enqueue(AtomicNode* node) { EnqueueAll(node, node); }
    // Enqueues the list first..last, already linked through their next links.
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    // Null when the queue is empty (or a producer has not finished linking).
    AtomicNode* Dequeue();

private:
    AtomicTaggedPointer m_Head;
    std::atomic<AtomicNode*> m_Tail;
};
