#pragma once

#include "Platform/Host/HostViews.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The control events a target can be added for (their system bits).
constexpr uint32_t kHostControlEventTouchUpInside = 64;

// The control states a title can be given for.
constexpr int kHostControlStateNormal = 0;

// Button types of the system: 0 custom, 1 the rounded rectangle.
constexpr int kHostButtonTypeCustom = 0;
constexpr int kHostButtonTypeRoundedRect = 1;

// A push button: a title per control state, and actions that run for the
// control events they were added for. A finger lifted inside the button is a
// touch-up-inside.
class HostButton : public HostView
{
public:
    using Action = std::function<void()>;

    explicit HostButton(int buttonType, const HostRect& frame = {}) : HostView(frame), m_ButtonType(buttonType) {}

    int GetButtonType() const { return m_ButtonType; }
    // A state without a title of its own shows the normal state's.
    void SetTitle(std::string title, int state) { m_Titles[state] = std::move(title); }
    std::string GetTitle(int state) const;

    void AddTarget(Action action, uint32_t events);
    // Runs the actions of every target added for one of the events, in the
    // order they were added.
    void SendActionsForControlEvents(uint32_t events);

    void TouchesBegan(const HostTouchSet&, const HostTouchEvent&) override {}
    void TouchesMoved(const HostTouchSet&, const HostTouchEvent&) override {}
    void TouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event) override;
    void TouchesCancelled(const HostTouchSet&, const HostTouchEvent&) override {}

private:
    struct Target
    {
        Action action;
        uint32_t events;
    };
    int m_ButtonType;
    std::map<int, std::string> m_Titles;
    std::vector<Target> m_Targets;
};
