/*
 * Connects script code to a native culling group and delivers its visibility changes. The engine
 * calls SendEvents by its registered name with a block of event records, and the group's handler
 * is invoked once per record. Dispose and the finalizer both hand the release to natives.
 */
#include "Managed/OrvexEngine/CullingGroup.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"

namespace OrvexEngine
{
Moxtar::Class* CullingGroup::StateChanged::BuildClass()
{
    // The delegate is nested in CullingGroup, and setting the declaring type gives its runtime
    // class the same nesting.
    Moxtar::Class* klass = Moxtar::FinishDelegateClass<StateChanged>(
        Moxtar::BuildDelegateClass("OrvexEngine.dll", "OrvexEngine", "StateChanged", 0));
    klass->m_DeclaringType = &Moxtar::TypeOf<CullingGroup>;
    return klass;
}

void CullingGroup::Dispose()
{
    InternalCall<"OrvexEngine.CullingGroup::Dispose()", void(CullingGroup*)>()(this);
}

void CullingGroup::Finalize()
{
    // A null pointer marks a group that was already disposed. Dispose does not clear the field
    // itself, so this test counts on the native side having done so.
    if (m_Ptr != nullptr)
        FinalizerFailure();
}

void CullingGroup::FinalizerFailure()
{
    InternalCall<"OrvexEngine.CullingGroup::FinalizerFailure()", void(CullingGroup*)>()(this);
}

void CullingGroup::SendEvents(CullingGroup* culling, void* eventsPtr, int32_t count)
{
    const auto* events = static_cast<const CullingGroupEvent*>(eventsPtr);
    Moxtar::NotNull(culling);
    // The group is checked before this line, so a null group raises an exception even when there
    // are no events.
    if (culling->m_OnStateChanged == nullptr || count <= 0)
        return;
    // A handler that removes itself leaves the field null for the next event.
    for (int32_t i = 0; i < count; ++i)
        Moxtar::NotNull(culling->m_OnStateChanged)->Invoke(events[i]);
}

namespace
{
const auto s_CullingGroupEvent =
    Moxtar::ClassBuilder<CullingGroupEvent>("OrvexEngine.dll", "OrvexEngine", "CullingGroupEvent")
        .Field("m_Index", &CullingGroupEvent::m_Index, Moxtar::kFieldPrivate)
        .Field("m_PrevState", &CullingGroupEvent::m_PrevState, Moxtar::kFieldPrivate)
        .Field("m_ThisState", &CullingGroupEvent::m_ThisState, Moxtar::kFieldPrivate);
const auto s_CullingGroup = Moxtar::ClassBuilder<CullingGroup>("OrvexEngine.dll", "OrvexEngine", "CullingGroup")
                                .Field("m_Ptr", &CullingGroup::m_Ptr, Moxtar::kFieldPrivate)
                                .Field("m_OnStateChanged", &CullingGroup::m_OnStateChanged, Moxtar::kFieldPrivate)
                                .Method<&CullingGroup::SendEvents>("SendEvents");
} // namespace
} // namespace OrvexEngine
