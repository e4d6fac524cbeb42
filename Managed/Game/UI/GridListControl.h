#pragma once

// The small operations the game's controls and screens share for their
// interface: sizing and scrolling a one-column grid list inside a fixed
// viewport, and wiring code callbacks onto prefab objects only where the
// prefab has not wired them itself.

#include "Managed/Game/UI/PressEventTrigger.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventTrigger.h"
#include "Managed/OrvexEngine.UI/Layout/GridLayoutGroup.h"

namespace Game
{
// A button's code handler: no parameters, no result.
class ButtonCallback : public Moxtar::TypedDelegate<ButtonCallback, void()>
{
public:
    static Moxtar::Class* BuildClass();
};

// A code handler of an event-trigger entry: receives the event's data.
class UIEventCallback : public Moxtar::TypedDelegate<UIEventCallback, void(OrvexEngine::EventSystems::BaseEventData*)>
{
public:
    static Moxtar::Class* BuildClass();
};

class GridListControl : public System::Object
{
public:
    // The vertical axis of RectTransform::SetSizeWithCurrentAnchors.
    static constexpr int32_t kVerticalAxis = 1;
    // The speed at which SmoothScrollTo covers more than one row.
    static constexpr float kFastScrollSpeed = 2000.0f;

    // Cell height plus vertical spacing.
    static float RowPitch(OrvexEngine::UI::GridLayoutGroup* grid);
    // Sets the content's height to rows × pitch, at least the viewport's
    // size-delta height when a viewport is given. The content carries the grid.
    static void FitContentHeight(OrvexEngine::GameObject* content, int32_t rows, OrvexEngine::GameObject* viewport);
    // The anchored y that shows a list of `rows` rows.
    static float ScrollTarget(OrvexEngine::UI::GridLayoutGroup* grid, int32_t rows, OrvexEngine::GameObject* viewport);
    // Moves the content to ScrollTarget at once.
    static void ScrollToItem(OrvexEngine::UI::GridLayoutGroup* grid, int32_t rows, OrvexEngine::GameObject* viewport);
    // One frame's move of the content toward `target`: fast while more than
    // a row away, then at `speed`; lands exactly on it. True on arrival.
    static bool SmoothScrollTo(OrvexEngine::UI::GridLayoutGroup* grid, float target, float speed);

    // Adds a runtime click listener that runs `callback`, unless the click
    // event has listeners stored with the button's prefab.
    static void BindButtonClickIfUnbound(OrvexEngine::UI::Button* button, ButtonCallback* callback);
    // Unless the target has an event trigger already, adds one whose only
    // entry passes events of `eventId` to `callback`.
    static void AddClickTriggerIfMissing(OrvexEngine::GameObject* target,
                                         OrvexEngine::EventSystems::EventTriggerType eventId,
                                         UIEventCallback* callback);
    // Unless the target has an event trigger already, which then handles its
    // touches, adds a press-and-hold trigger that repeats while held, its
    // countdown and interval both `interval`.
    static void AddPressTriggerIfMissing(OrvexEngine::GameObject* target, PressEventTrigger::PressEvent* callback,
                                         float interval);
};
} // namespace Game
