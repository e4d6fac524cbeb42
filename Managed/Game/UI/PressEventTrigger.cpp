/*
 * Turns pointer and frame events on a UI object into calls of one callback. The pointer handlers
 * set pressed and pointerInside, and Update does nothing unless both are set. While they are, it
 * adds up heldSeconds, runs countdown down and calls Fire. The field firstRepeatPending separates
 * the first hold, which fires at the press and then waits, from later ones.
 */
#include "Managed/Game/UI/PressEventTrigger.h"

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine/Values/Input.h"

namespace Game
{
Moxtar::Class* PressEventTrigger::PressEvent::BuildClass()
{
    Moxtar::Class* klass = Moxtar::BuildDelegateClass(kGameAssemblyName, "", "PressEvent", 0);
    // Ties the delegate to PressEventTrigger as its declaring type before the class is finished.
    klass->m_DeclaringType = &Moxtar::TypeOf<PressEventTrigger>;
    return Moxtar::FinishDelegateClass<PressEvent>(klass);
}

PressEventTrigger* PressEventTrigger::Add(OrvexEngine::GameObject* target, PressEvent* callback, float interval)
{
    PressEventTrigger* trigger = Moxtar::NotNull(target)->AddComponent<PressEventTrigger>();
    trigger->Configure(callback, true, interval);
    return trigger;
}

void PressEventTrigger::Configure(PressEvent* newCallback, bool newFirstRepeatPending, float newInterval)
{
    callback = newCallback;
    firstRepeatPending = newFirstRepeatPending;
    interval = newInterval;
    countdown = newInterval;
}

void PressEventTrigger::OnPointerDown(PointerEventData*)
{
    pressed = true;
    pointerInside = true;
    heldSeconds = 0.0f;
    // A later hold repeats on its first frame.
    if (interval > 0.0f)
        countdown = -1.0f;
    // Until a repeat has fired, the press itself calls back with 0, and the delay replaces the -1
    // set above. With an interval of 0.1 the first long hold fires at 0, after about 0.5 s, then
    // about every 0.1 s. Released before 0.5 s, it leaves the flag set for the next press.
    if (firstRepeatPending)
    {
        countdown = kFirstRepeatDelay;
        Fire(0.0f);
    }
}

void PressEventTrigger::OnPointerUp(PointerEventData*)
{
    pressed = false;
    pointerInside = false;
    heldSeconds = 0.0f;
}

void PressEventTrigger::Update()
{
    // Leaving the element pauses both times; coming back with the press still held resumes them
    // where they stopped.
    if (!pressed || !pointerInside)
        return;
    const float deltaTime = OrvexEngine::Time::get_deltaTime();
    heldSeconds += deltaTime;
    if (interval <= 0.0f)
    {
        if (firstRepeatPending && countdown > 0.0f)
            countdown -= deltaTime;
        else
            Fire(heldSeconds);
        return;
    }
    countdown -= deltaTime;
    if (countdown >= 0.0f)
        return;
    firstRepeatPending = false;
    // Restarts from the full interval and drops the overshoot, so a slow frame gives one callback,
    // not several.
    countdown = interval;
    Fire(heldSeconds);
}

void PressEventTrigger::Fire(float seconds)
{
    if (callback != nullptr)
        callback->Invoke(this, seconds);
}

namespace
{
using namespace OrvexEngine::EventSystems;

const auto s_PressEventTrigger =
    Moxtar::ClassBuilder<PressEventTrigger>(kGameAssemblyName, "", "PressEventTrigger")
        .Parent<UIBehaviour>()
        .Implements<IPointerDownHandler>()
        .Implements<IPointerUpHandler>()
        .Implements<IPointerEnterHandler>()
        .Implements<IPointerExitHandler>()
        .Field("callback", &PressEventTrigger::callback, Moxtar::kFieldPrivate)
        .Field("pressed", &PressEventTrigger::pressed, Moxtar::kFieldPrivate)
        .Field("pointerInside", &PressEventTrigger::pointerInside, Moxtar::kFieldPrivate)
        .Field("firstRepeatPending", &PressEventTrigger::firstRepeatPending, Moxtar::kFieldPrivate)
        .Field("countdown", &PressEventTrigger::countdown, Moxtar::kFieldPrivate)
        .Field("interval", &PressEventTrigger::interval, Moxtar::kFieldPrivate)
        .Field("heldSeconds", &PressEventTrigger::heldSeconds, Moxtar::kFieldPrivate)
        .Constructor<&PressEventTrigger::_ctor>()
        .Method<&PressEventTrigger::Update>("Update");
} // namespace
} // namespace Game
