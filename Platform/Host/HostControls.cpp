/*
 * Finds a button's title by state and turns a finger lifted inside it into calls of the actions
 * added for that event.
 */
#include "Platform/Host/HostControls.h"

#include "Platform/Host/HostTouch.h"

std::string HostButton::GetTitle(int state) const
{
    auto found = m_Titles.find(state);
    if (found == m_Titles.end())
        found = m_Titles.find(kHostControlStateNormal);
    return found != m_Titles.end() ? found->second : std::string();
}

void HostButton::AddTarget(Action action, uint32_t events)
{
    m_Targets.push_back({std::move(action), events});
}

void HostButton::SendActionsForControlEvents(uint32_t events)
{
    // An action may add targets; those run from the next event on.
    const std::vector<Target> targets = m_Targets;
    for (const Target& target : targets)
    {
        // Masks match bit by bit, so one target can serve several events. An empty action is
        // skipped because calling an empty std::function throws.
        if ((target.events & events) != 0 && target.action)
            target.action();
    }
}

void HostButton::TouchesEnded(const HostTouchSet& touches, const HostTouchEvent&)
{
    for (const auto& touch : touches)
    {
        if (GetBounds().Contains(touch->LocationInView(this)))
        {
            // Returning after the first touch inside makes two fingers lifted together count as
            // one press.
            SendActionsForControlEvents(kHostControlEventTouchUpInside);
            return;
        }
    }
}
