#pragma once

#include "Runtime/Core/Input/InputEvent.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/IMGUI/GUIClipStack.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct GUIOwnerState;
struct GUIWindowList;

// The control a name was given to, and the window it sits in (-1 none).
struct NamedControl
{
    int32_t controlID = 0;
    int32_t windowID = -1;
};
using NamedControlMap = std::map<std::u16string, NamedControl>;
// A name belongs to one control: naming a control takes the names it had.
void NameControl(NamedControlMap& map, const std::u16string& name, int controlID, int windowID);

// The event types the GUI itself tests for.
enum GUIEventType
{
    kEventMouseDown = 0,
    kEventMouseUp = 1,
    kEventMouseMove = 2,
    kEventMouseDrag = 3,
    kEventKeyDown = 4,
    kEventKeyUp = 5,
    kEventScrollWheel = 6,
    kEventRepaint = 7,
    kEventLayout = 8,
    kEventTouchDown = 9,
    kEventTouchUp = 10,
    kEventIgnore = 11,
    kEventUsed = 12,
    // Another pointer kind that is routed by the mouse position.
    kEventPointerOther = 15,
    kEventDropped = 16,
};

// How a control takes part in keyboard focus: 0 and 2 never take it (2, the
// passive kind, also skips the named-control bookkeeping).
enum GUIFocusType
{
    kFocusNative = 0,
    kFocusKeyboard = 1,
    kFocusPassive = 2,
};

// The modifier bit that reverses Tab traversal.
constexpr int kModifierShift = 1 << 0;

// The control IDs and the mouse owner shared by every owner of GUI code.
struct GUISharedIDs
{
    int32_t nextControlID = 1;
    int32_t hotControl = 0;
    // Hover drawing is allowed only while the mouse is outside every window.
    bool mouseOutsideWindows = true;
};

// The one state every GUI call reads and changes while an owner's GUI code
// runs on the main thread.
class GUIGlobalState
{
public:
    GUIGlobalState();
    ~GUIGlobalState();
    GUIGlobalState(const GUIGlobalState&) = delete;
    GUIGlobalState& operator=(const GUIGlobalState&) = delete;

    // Without a current owner the shared counter's next ID; with one, the
    // owner's ID for the hint at its place in the sequence of requests.
    int GetControlID(int hint, int focusType, const Rectf* rect = nullptr);
    void BeginOwner(GUIOwnerState& owner);
    void EndOwner();

    InputEvent& GetCurrentEvent() { return *m_CurrentEvent; }
    // Makes the record the current event; a record the state made itself is
    // freed when it is replaced.
    void SetCurrentEvent(InputEvent* event);
    bool IsEventUsed() const { return m_CurrentEvent->m_Type == kEventUsed; }

    int32_t m_KeyboardControl = 0;
    // Lent by the dispatcher for each dispatch; null while none was made.
    std::unique_ptr<NamedControlMap> m_NamedControls;
    std::unique_ptr<GUIWindowList> m_WindowList;
    ColorRGBAf m_Tint = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf m_BackgroundTint = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf m_ContentTint = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t m_Enabled = 1;
    int32_t m_Changed = 0;
    int32_t m_Depth = 0;
    int32_t m_FocusShown = 1;
    // The name the next control that asks for an ID takes; one owner pass long.
    std::optional<std::u16string> m_NextControlName;
    // Tooltips of the control under the mouse and of the one with the
    // keyboard; empty when there is none. They live for one owner pass.
    std::u16string m_MouseTooltip;
    std::u16string m_KeyboardTooltip;
    GUIOwnerState* m_CurrentOwner = nullptr;
    GUIClipStack m_ClipStack;
    int32_t m_MouseOverGUI = 0;
    GUISharedIDs m_SharedIDs;
    int32_t m_GUINesting = 0;
    float m_PixelsPerPoint = 1.0f;

private:
    int TakeControlID(GUIOwnerState& owner, int hint, int focusType, const Rectf* rect);

    InputEvent* m_CurrentEvent;
    bool m_OwnsEvent = true;
};

// The type GUI code sees: mouse and touch events outside the current clip
// and everything but repaint, layout and used while the GUI is disabled read
// as ignored.
int GetEffectiveEventType(const GUIGlobalState& state, const InputEvent& event);
// The type a control sees while another control may hold the mouse.
int GetEventTypeForControl(const GUIGlobalState& state, const InputEvent& event, int controlID);

// The state of the running GUI module; only valid while the module is up.
GUIGlobalState& GetGUIState();
// The module installs and removes its state.
void SetGUIState(GUIGlobalState* state);
