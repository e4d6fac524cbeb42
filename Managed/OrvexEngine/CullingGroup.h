#pragma once

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Moxtar/Delegate.h"

#include <cstdint>

namespace OrvexEngine
{
// One visibility change of a culling group's sphere, written by the native
// group and handed to the handler as it is.
struct CullingGroupEvent
{
    int32_t m_Index;
    uint8_t m_PrevState;
    uint8_t m_ThisState;
};
static_assert(sizeof(CullingGroupEvent) == 8, "the native group writes 8-byte records");

// A handle to a native culling group, which reports visibility changes to
// its handler. It must be disposed from the main thread.
class CullingGroup : public System::Object
{
public:
    class StateChanged : public Moxtar::TypedDelegate<StateChanged, void(CullingGroupEvent)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    void Dispose();
    // A group still held here was not disposed: that is reported, then the
    // group is released.
    void Finalize() override;
    // The engine calls this by name with the native group's event records.
    static void SendEvents(CullingGroup* culling, void* eventsPtr, int32_t count);

    void* m_Ptr;
    StateChanged* m_OnStateChanged;

private:
    void FinalizerFailure();
};
} // namespace OrvexEngine
