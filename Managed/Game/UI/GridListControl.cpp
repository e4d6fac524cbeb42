/*
 * Sizes and scrolls one-column grid lists and attaches code callbacks to interface objects.
 * RowPitch is the shared measure: the content height, the scroll target and the switch from fast
 * to slow scrolling are all worked out from it. A caller fits the content first, since
 * ScrollTarget reads the height the content has at that moment, and then jumps with ScrollToItem
 * or calls SmoothScrollTo every frame until it returns true.
 */
#include "Managed/Game/UI/GridListControl.h"

#include "Managed/Game/Data/GameRecords.h"
#include "Managed/OrvexEngine/Values/Input.h"

namespace Game
{
using OrvexEngine::GameObject;
using OrvexEngine::RectTransform;
using OrvexEngine::Vector2;
using OrvexEngine::EventSystems::BaseEventData;
using OrvexEngine::EventSystems::EventTrigger;
using OrvexEngine::UI::GridLayoutGroup;

Moxtar::Class* ButtonCallback::BuildClass()
{
    return Moxtar::FinishDelegateClass<ButtonCallback>(
        Moxtar::BuildDelegateClass(kGameAssemblyName, "", "ButtonCallback", 0));
}

Moxtar::Class* UIEventCallback::BuildClass()
{
    return Moxtar::FinishDelegateClass<UIEventCallback>(
        Moxtar::BuildDelegateClass(kGameAssemblyName, "", "UIEventCallback", 0));
}

namespace
{
// Uses the size delta, which equals the real height only when the viewport's top and bottom
// anchors coincide. No viewport counts as height 0.
float ViewportHeight(GameObject* viewport)
{
    if (viewport == nullptr)
        return 0.0f;
    return Moxtar::NotNull(viewport->GetComponent<RectTransform>())->get_sizeDelta().y;
}
} // namespace

float GridListControl::RowPitch(GridLayoutGroup* grid)
{
    return Moxtar::NotNull(grid)->get_cellSize().y + grid->get_spacing().y;
}

void GridListControl::FitContentHeight(GameObject* content, int32_t rows, GameObject* viewport)
{
    // The spacing after the last row is counted too, and the grid's padding is not. Ten rows of 90
    // with spacing 10 give 1000; a viewport of 1200 raises that to 1200.
    float height = static_cast<float>(rows) * RowPitch(Moxtar::NotNull(content)->GetComponent<GridLayoutGroup>());
    if (viewport != nullptr)
        height = std::max(height, ViewportHeight(viewport));
    Moxtar::NotNull(content->GetComponent<RectTransform>())->SetSizeWithCurrentAnchors(kVerticalAxis, height);
}

float GridListControl::ScrollTarget(GridLayoutGroup* grid, int32_t rows, GameObject* viewport)
{
    const float contentHeight = Moxtar::NotNull(grid)->get_rectTransform()->get_rect().height;
    const float listHeight = static_cast<float>(rows) * RowPitch(grid);
    // True exactly when the list is shorter than the content, as when FitContentHeight stretched
    // it to the viewport: list 1000 and content 1200 give 400 < 500, so the target is -600.
    if (listHeight - contentHeight * 0.5f < listHeight * 0.5f)
        return -contentHeight * 0.5f;
    // With list and content both 1000 and a viewport of 400, the target is 1000 - 400 - 500 = 100.
    return listHeight - ViewportHeight(viewport) - contentHeight * 0.5f;
}

void GridListControl::ScrollToItem(GridLayoutGroup* grid, int32_t rows, GameObject* viewport)
{
    const float target = ScrollTarget(grid, rows, viewport);
    grid->get_rectTransform()->set_anchoredPosition(Vector2{0.0f, target});
}

bool GridListControl::SmoothScrollTo(GridLayoutGroup* grid, float target, float speed)
{
    RectTransform* content = Moxtar::NotNull(grid)->get_rectTransform();
    const float pitch = RowPitch(grid);
    const float deltaTime = OrvexEngine::Time::get_deltaTime();
    float y = content->get_anchoredPosition().y;
    bool arrived = true;
    if (y < target)
    {
        // With a pitch of 100, a gap of 300 and a frame of 0.02 seconds, the step is 40 at the
        // fast speed; from a gap of 100 down, `speed` applies. Overshooting counts as arrival and
        // is set back to the target below.
        y += deltaTime * (target - y > pitch ? kFastScrollSpeed : speed);
        arrived = y >= target;
    }
    else if (y > target)
    {
        y -= deltaTime * (y - target > pitch ? kFastScrollSpeed : speed);
        arrived = y <= target;
    }
    if (arrived)
        y = target;
    content->set_anchoredPosition(Vector2{0.0f, y});
    return arrived;
}

void GridListControl::BindButtonClickIfUnbound(OrvexEngine::UI::Button* button, ButtonCallback* callback)
{
    OrvexEngine::UI::Button::ButtonClickedEvent* onClick = Moxtar::NotNull(button)->get_onClick();
    // Only listeners stored with the prefab are counted, not those added at run time, so calling
    // this twice makes the callback run twice per click.
    if (Moxtar::NotNull(onClick)->GetPersistentEventCount() != 0)
        return;
    onClick->AddListener(OrvexEngine::Events::ListenerAction<>::Create<&ButtonCallback::Invoke>(callback));
}

void GridListControl::AddClickTriggerIfMissing(GameObject* target, OrvexEngine::EventSystems::EventTriggerType eventId,
                                               UIEventCallback* callback)
{
    // A trigger added by an earlier call counts as well, so a repeated call changes nothing and
    // the first callback stays.
    if (Moxtar::NotNull(target)->GetComponent<EventTrigger>() != nullptr)
        return;
    auto* entry = Moxtar::New<EventTrigger::Entry>();
    entry->eventID = eventId;
    entry->callback->AddListener(
        OrvexEngine::Events::ListenerAction<BaseEventData*>::Create<&UIEventCallback::Invoke>(callback));
    target->AddComponent<EventTrigger>()->get_triggers()->Add(entry);
}

void GridListControl::AddPressTriggerIfMissing(GameObject* target, PressEventTrigger::PressEvent* callback,
                                               float interval)
{
    // The same test as for click triggers, so a target that already got one from
    // AddClickTriggerIfMissing receives no press trigger.
    if (Moxtar::NotNull(target)->GetComponent<EventTrigger>() != nullptr)
        return;
    PressEventTrigger::Add(target, callback, interval);
}

namespace
{
const auto s_GridListControl = Moxtar::ClassBuilder<GridListControl>(kGameAssemblyName, "", "GridListControl");
} // namespace
} // namespace Game
