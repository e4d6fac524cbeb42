/*
 * Turns the fingers a backend reports into shared HostTouch objects and hands each change to the
 * view the finger landed on. Touch() hit-tests a new finger once and lists it as down; later calls
 * find it there by name and update the same object. A separate list of weak references also covers
 * touches that someone still holds after the finger has lifted, so that HostForgetTouchView can
 * clear a dying view from those too.
 */
#include "Platform/Host/HostTouch.h"

#include "Platform/Host/HostApplication.h"

#include <algorithm>

namespace
{
// Every touch object a touch screen made that is still referenced somewhere,
// so that a view that goes away can be taken out of them. Never destroyed:
// views in static storage may go after it.
std::vector<std::weak_ptr<HostTouch>>& Touches()
{
    static auto* touches = new std::vector<std::weak_ptr<HostTouch>>();
    return *touches;
}

HostPoint InView(const HostView* view, HostPoint location)
{
    return view != nullptr ? view->ConvertFromWindow(location) : location;
}

void Deliver(HostView& view, int phase, const HostTouchSet& changed, const HostTouchEvent& event)
{
    switch (phase)
    {
    case kHostTouchBegan: view.TouchesBegan(changed, event); break;
    case kHostTouchEnded: view.TouchesEnded(changed, event); break;
    case kHostTouchCancelled: view.TouchesCancelled(changed, event); break;
    // A stationary report has no handler of its own and arrives as a move.
    default: view.TouchesMoved(changed, event); break;
    }
}
} // namespace

HostPoint HostTouch::LocationInView(const HostView* view) const
{
    return InView(view, m_Location);
}

HostPoint HostTouch::PreviousLocationInView(const HostView* view) const
{
    return InView(view, m_PreviousLocation);
}

void HostTouchScreen::Touch(long finger, int phase, HostPoint location, double timestamp, int tapCount, double force,
                            double maximumForce)
{
    auto down =
        std::find_if(m_Fingers.begin(), m_Fingers.end(), [finger](const Finger& f) { return f.name == finger; });
    std::shared_ptr<HostTouch> touch;
    if (phase == kHostTouchBegan)
    {
        HostWindow* window = GetSharedApplication().GetKeyWindow();
        // A finger that is already down skips the hit test, so the view stays null and the
        // repeated begin is dropped.
        HostView* view = window != nullptr && down == m_Fingers.end() ? window->HitTest(location) : nullptr;
        if (view == nullptr || !TakesNewFinger(*view))
            return;
        touch = std::make_shared<HostTouch>();
        touch->m_View = view;
        touch->m_PreviousLocation = location;
        // Pruning expired entries at each new finger keeps the list from growing with every touch
        // ever made.
        std::erase_if(Touches(), [](const std::weak_ptr<HostTouch>& t) { return t.expired(); });
        Touches().push_back(touch);
        down = m_Fingers.insert(m_Fingers.end(), {finger, touch});
    }
    else
    {
        if (down == m_Fingers.end() || phase < kHostTouchMoved || phase > kHostTouchCancelled)
            return;
        touch = down->touch;
        touch->m_PreviousLocation = touch->m_Location;
    }
    touch->m_Phase = phase;
    touch->m_Location = location;
    touch->m_Timestamp = timestamp;
    touch->m_TapCount = tapCount;
    touch->m_Force = force;
    touch->m_MaximumPossibleForce = maximumForce;

    HostTouchEvent event;
    // Collected before a lifted finger leaves the list, so the event still includes it.
    for (const Finger& f : m_Fingers)
        event.allTouches.push_back(f.touch);
    // Erased before delivery, so no iterator into m_Fingers is in use while a handler runs; the
    // local shared pointer keeps the touch alive.
    if (phase == kHostTouchEnded || phase == kHostTouchCancelled)
        m_Fingers.erase(down);
    // A finger whose view has gone is followed until it lifts, but nobody is told.
    if (touch->m_View != nullptr)
        Deliver(*touch->m_View, phase, {touch}, event);
}

bool HostTouchScreen::TakesNewFinger(const HostView& view) const
{
    for (const Finger& finger : m_Fingers)
    {
        // A touch whose view has gone is null here and blocks no new finger.
        const HostView* tracking = finger.touch->GetView();
        if (tracking == &view && !view.IsMultipleTouchEnabled())
            return false;
        if (tracking != nullptr && tracking != &view && (view.IsExclusiveTouch() || tracking->IsExclusiveTouch()))
            return false;
    }
    return true;
}

void HostTouchScreen::CancelAll(double timestamp)
{
    // Each cancelled Touch() erases the front finger, which is what ends the loop.
    while (!m_Fingers.empty())
    {
        const Finger& finger = m_Fingers.front();
        Touch(finger.name, kHostTouchCancelled, finger.touch->m_Location, timestamp, finger.touch->m_TapCount);
    }
}

void HostForgetTouchView(const HostView* view)
{
    for (const std::weak_ptr<HostTouch>& weak : Touches())
    {
        if (const std::shared_ptr<HostTouch> touch = weak.lock(); touch && touch->m_View == view)
            touch->m_View = nullptr;
    }
}
