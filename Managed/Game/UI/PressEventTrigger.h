#pragma once

// Turns holding a press on a UI element into a stream of callbacks: one at
// the press, then repeats while the pointer stays down on the element, each
// with how long the press has lasted. Buttons that change an amount use it
// so that the amount changes faster the longer they are held.

#include "Managed/OrvexEngine.UI/EventSystem/ExecuteEvents.h"

namespace Game
{
class PressEventTrigger : public OrvexEngine::EventSystems::UIBehaviour,
                          public OrvexEngine::EventSystems::IPointerDownHandler,
                          public OrvexEngine::EventSystems::IPointerUpHandler,
                          public OrvexEngine::EventSystems::IPointerEnterHandler,
                          public OrvexEngine::EventSystems::IPointerExitHandler
{
public:
    using PointerEventData = OrvexEngine::EventSystems::PointerEventData;

    // Receives the trigger and the seconds the press has lasted.
    class PressEvent : public Moxtar::TypedDelegate<PressEvent, void(PressEventTrigger*, float)>
    {
    public:
        static Moxtar::Class* BuildClass();
    };

    // The wait after the first callback of a hold that fires at the press.
    static constexpr float kFirstRepeatDelay = 0.5f;

    void _ctor() { firstRepeatPending = true; }

    // A new trigger on the target with its countdown at the interval.
    static PressEventTrigger* Add(OrvexEngine::GameObject* target, PressEvent* callback, float interval);
    void Configure(PressEvent* callback, bool firstRepeatPending, float interval);

    void OnPointerDown(PointerEventData* eventData) override;
    void OnPointerUp(PointerEventData* eventData) override;
    void OnPointerEnter(PointerEventData*) override { pointerInside = true; }
    void OnPointerExit(PointerEventData*) override { pointerInside = false; }
    void Update();

    PressEvent* callback;
    bool pressed;
    bool pointerInside;
    // Set until the first repeat of a hold has fired; a trigger whose
    // interval is 0 or less never clears it.
    bool firstRepeatPending;
    float countdown;
    // Seconds between repeats; 0 or less repeats once a frame.
    float interval;
    float heldSeconds;

private:
    void Fire(float seconds);
};
} // namespace Game
