#pragma once

#include "Runtime/Core/Threads/ThreadSharedObject.h"

// The shared control block behind the engine's weak pointers: the owner and
// every weak pointer hold a reference; the owner clears the target when it
// goes away, so the weak pointers see null from then on.
class WeakPtrSharedData : public ThreadSharedObject
{
public:
    explicit WeakPtrSharedData(MemoryLabel label) : m_Label(label) {}

    MemoryLabel GetMemoryLabel() const { return m_Label; }
    virtual void* GetTarget() const = 0;

private:
    MemoryLabel m_Label;
};

// The control block of one weak-pointer kind.
template<class T>
class TypedWeakPtrSharedData : public WeakPtrSharedData
{
public:
    TypedWeakPtrSharedData(MemoryLabel label, T* target) : WeakPtrSharedData(label), m_Target(target) {}

    void* GetTarget() const override { return Get(); }
    T* Get() const { return m_Target.load(std::memory_order_acquire); }
    void ClearTarget() { m_Target.store(nullptr, std::memory_order_release); }

private:
    std::atomic<T*> m_Target;
};
