/*
 * Turns the touch list into mouse input once per call, in two stages. First the input manager gets
 * its button states, position and delta; then GUI events are built by reading those values back,
 * so the order matters. The buttons and position of the previous call are kept in one shared
 * struct, and comparing against them yields releases, deltas and the choice between move and drag.
 */
#include "Classes/Engine/MouseEmulation.h"

#include "Classes/Engine/TouchTracking.h"
#include "Runtime/Core/Input/InputEvent.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/Screen/ScreenManager.h"

#include <algorithm>
#include <limits>

namespace
{
enum MouseEventType
{
    kMouseDown = 0,
    kMouseUp = 1,
    kMouseMove = 2,
    kMouseDrag = 3
};

// Buttons 0 to 2 follow the touches; only 0 and 1 produce events.
constexpr int kEmulatedButtons = 3;
constexpr int kButtonsWithEvents = 2;

struct MouseEmulation
{
    uint32_t previousActiveTouchCount = 0;
    Vector2f lastMousePosition;
    // What the GUI was last told, updated only when a button event is queued.
    bool emulatedButtonDown[kButtonsWithEvents] = {};
};

MouseEmulation gMouse;

InputEvent InitMouseEvent(const InputManager& input, uint32_t activeTouches)
{
    InputEvent event;
    const ScreenManager* screen = GetScreenManager();
    const Vector2f position = input.GetMousePosition();
    // The GUI event counts y from the opposite edge: on a screen 1000 high, a mouse y of 200
    // becomes 800.
    event.m_MousePosition = Vector2f(position.x, float(screen != nullptr ? screen->GetHeight() : 0) - position.y);
    event.m_MouseDelta = input.GetMouseDelta();
    event.m_Pressure = 1.0f;
    event.m_ClickCount = 1;
    TouchRecord touch{};
    // The highest tap count among the active touches wins, and it never falls below the 1 set
    // above.
    for (uint32_t i = 0; i < activeTouches && GetTouchByIndex(i, touch); ++i)
        event.m_ClickCount = std::max(event.m_ClickCount, touch.tapCount);
    return event;
}

void SendMouseButtonEvent(const InputManager& input, uint32_t activeTouches, int button, bool down)
{
    InputEvent event = InitMouseEvent(input, activeTouches);
    event.m_Type = down ? kMouseDown : kMouseUp;
    event.m_Button = button;
    GetGUIEventManager().QueueEvent(event);
    if (down)
        return;
    // After every release the GUI sees the mouse leave: an up event far beyond the screen.
    InputEvent away = InitMouseEvent(input, activeTouches);
    away.m_Type = kMouseUp;
    away.m_Button = 0;
    away.m_MousePosition = Vector2f(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    GetGUIEventManager().QueueEvent(away);
}

void SendMouseEmulationEvents(const InputManager& input, uint32_t activeTouches, const bool (&down)[kEmulatedButtons])
{
    const Vector2f delta = input.GetMouseDelta();
    const Vector2f scroll = input.GetScrollDelta();
    // Compares the squared length, so movement and scroll together must exceed about 0.001 to
    // queue an event.
    if (delta.x * delta.x + delta.y * delta.y + scroll.x * scroll.x + scroll.y * scroll.y > 1e-6f)
    {
        InputEvent event = InitMouseEvent(input, activeTouches);
        event.m_Type = kMouseMove;
        event.m_Button = 0;
        // A drag needs the button down both now and in the previous call. On the call that presses
        // or releases it, the movement goes out as a plain move, ahead of the button event queued
        // below.
        if (down[0] && gMouse.emulatedButtonDown[0])
            event.m_Type = kMouseDrag;
        // Checked last, so button 1 takes the drag when both are held.
        if (down[1] && gMouse.emulatedButtonDown[1])
        {
            event.m_Type = kMouseDrag;
            event.m_Button = 1;
        }
        GetGUIEventManager().QueueEvent(event);
    }
    for (int button = 0; button < kButtonsWithEvents; ++button)
    {
        if (down[button] == gMouse.emulatedButtonDown[button])
            continue;
        SendMouseButtonEvent(input, activeTouches, button, down[button]);
        gMouse.emulatedButtonDown[button] = down[button];
    }
}
} // namespace

void UpdateMouseFromTouches()
{
    InputManager* input = GetInputManager();
    const uint32_t active = GetActiveTouchCount();
    bool down[kEmulatedButtons];
    for (int i = 0; i < kEmulatedButtons; ++i)
    {
        const uint32_t button = uint32_t(i);
        // Two active touches hold buttons 0 and 1; going from three touches to one releases
        // buttons 1 and 2.
        down[i] = button < active;
        // Skips only the key states; the position and the GUI events below are still produced.
        if (input == nullptr || !input->GetMouseFromTouches())
            continue;
        if (down[i])
            input->SetKeyState(kMouseButton0 + i, true);
        else if (button < gMouse.previousActiveTouchCount)
            input->SetKeyState(kMouseButton0 + i, false);
    }
    gMouse.previousActiveTouchCount = active;
    if (input == nullptr)
        return;

    // The position uses the full touch count, not the active count that drives the buttons. With
    // no touches the stored position stays as it was.
    const uint32_t count = GetTouchCount();
    if (count > 0)
    {
        Vector2f sum(0.0f, 0.0f);
        TouchRecord touch{};
        for (uint32_t i = 0; i < count && GetTouchByIndex(i, touch); ++i)
        {
            sum.x += touch.position.x;
            sum.y += touch.position.y;
        }
        const float scale = 1.0f / float(count);
        const Vector2f centroid(sum.x * scale, sum.y * scale);
        input->SetMousePosition(centroid);
        // Measured from the last centroid even if it came from an earlier gesture: after ending at
        // (100, 100), a new touch at (300, 100) gives a delta of (200, 0).
        input->SetMouseDelta(
            Vector2f(centroid.x - gMouse.lastMousePosition.x, centroid.y - gMouse.lastMousePosition.y));
        input->SetScrollDelta(Vector2f(0.0f, 0.0f));
        gMouse.lastMousePosition = centroid;
    }
    SendMouseEmulationEvents(*input, active, down);
}

bool IsMousePresent()
{
    return false;
}

void ResetMouseEmulation()
{
    gMouse = MouseEmulation();
}
