/*
 * Keeps the state GUI code shares, gives controls their IDs and decides which event type a control
 * gets to see. BeginOwner resets the per-owner values, ID requests then walk the owner's records
 * in call order, and EndOwner drops what must not reach the next owner. During a key-down, the
 * same requests note the neighbours of the focused control, from which the dispatcher later picks
 * the Tab target.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Moxtar/GUIOwnerState.h"

#include <iterator>

namespace
{
// Borrowed: replacing it does not delete the previous state.
GUIGlobalState* gGUIState = nullptr;

bool IsKeyboardFocusable(int focusType)
{
    // Values above kFocusPassive, such as 3, count as focusable too.
    return focusType == kFocusKeyboard || focusType > kFocusPassive;
}

const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);
} // namespace

GUIGlobalState& GetGUIState()
{
    return *gGUIState;
}

void SetGUIState(GUIGlobalState* state)
{
    gGUIState = state;
}

GUIGlobalState::GUIGlobalState() : m_CurrentEvent(new InputEvent()) {}

GUIGlobalState::~GUIGlobalState()
{
    // A record set through SetCurrentEvent belongs to its caller and is left alone.
    if (m_OwnsEvent)
        delete m_CurrentEvent;
}

void GUIGlobalState::SetCurrentEvent(InputEvent* event)
{
    // Without this return, setting the state's own record again would delete it and keep a
    // dangling pointer.
    if (event == m_CurrentEvent)
        return;
    if (m_OwnsEvent)
        delete m_CurrentEvent;
    m_OwnsEvent = false;
    m_CurrentEvent = event;
}

void GUIGlobalState::BeginOwner(GUIOwnerState& owner)
{
    m_CurrentOwner = &owner;
    m_Tint = m_BackgroundTint = m_ContentTint = kWhite;
    m_Enabled = 1;
    m_Changed = 0;
    // The lowest depth the dispatcher counts as behind the windows.
    m_Depth = 1;
    owner.traversalState = GUIOwnerState::kSearching;
    owner.first = owner.last = owner.previous = owner.next = -1;
    owner.found = 0;
    // Only the cursor restarts; the control records stay, which lets a repeated sequence of hints
    // find its earlier IDs.
    owner.cursor = 0;
    ++m_GUINesting;
}

void GUIGlobalState::EndOwner()
{
    // A name no control took must not pass to the next owner's first control.
    m_NextControlName.reset();
    m_MouseTooltip.clear();
    m_KeyboardTooltip.clear();
    m_CurrentOwner = nullptr;
    --m_GUINesting;
}

int GUIGlobalState::GetControlID(int hint, int focusType, const Rectf* rect)
{
    // No record is kept here, so repeated calls get a new ID each time.
    if (m_CurrentOwner == nullptr)
        return m_SharedIDs.nextControlID++;
    const int id = TakeControlID(*m_CurrentOwner, hint, focusType, rect);
    // A passive control leaves the pending name for the next control that is not passive.
    if (focusType == kFocusPassive || !m_NextControlName)
        return id;
    if (m_NamedControls == nullptr)
        m_NamedControls = std::make_unique<NamedControlMap>();
    const GUIWindowRecord* window = m_WindowList != nullptr ? m_WindowList->currentWindow : nullptr;
    NameControl(*m_NamedControls, *m_NextControlName, id, window != nullptr ? window->id : -1);
    m_NextControlName.reset();
    return id;
}

void NameControl(NamedControlMap& map, const std::u16string& name, int controlID, int windowID)
{
    // If control 5 is "a" and is now named "b", "a" goes first. Should "b" belong to control 7,
    // the assignment below takes it over.
    for (auto it = map.begin(); it != map.end();)
        it = it->second.controlID == controlID ? map.erase(it) : std::next(it);
    map[name] = NamedControl{controlID, windowID};
}

int GUIGlobalState::TakeControlID(GUIOwnerState& owner, int hint, int focusType, const Rectf* rect)
{
    // Returns before the cursor moves, so no record is consumed or added.
    if (IsEventUsed())
        return -1;
    const bool focusable = IsKeyboardFocusable(focusType);
    // Records are never removed: a control that keeps its place in the
    // sequence of hints keeps its ID across events and frames.
    int64_t index = owner.cursor;
    const int64_t count = int64_t(owner.controls.size());
    // Searches forward only. With recorded hints 10, 20, 10, two requests for 10 take the first
    // and third records; a request for 20 after that gets a new one.
    while (index < count && owner.controls[size_t(index)].hint != hint)
        ++index;
    int id;
    if (index < count && owner.controls[size_t(index)].id != 0)
    {
        id = owner.controls[size_t(index)].id;
        owner.cursor = index + 1;
    }
    else
    {
        id = m_SharedIDs.nextControlID++;
        owner.controls.push_back(GUIControlRecord{hint, id, focusable, Rectf(-1.0f, -1.0f, -1.0f, -1.0f)});
        // After a miss the cursor is past every record, so later requests in this pass add records
        // too.
        owner.cursor = int64_t(owner.controls.size());
    }
    const int type = m_CurrentEvent->m_Type;
    // Both branches leave the cursor one past the record in use. Layout is excluded, so the
    // rectangle from an earlier event survives it.
    if (rect != nullptr && type != kEventLayout && type != kEventUsed && focusable)
        owner.controls[size_t(owner.cursor - 1)].rect = *rect;

    // For controls 1, 2, 3 with the keyboard on 2, this leaves first 1, previous 1, next 3 and
    // last 3. Disabled controls are passed over.
    if (type == kEventKeyDown && m_Enabled == 1 && focusable)
    {
        if (owner.traversalState == GUIOwnerState::kFoundKeyboardControl)
        {
            owner.next = id;
            owner.traversalState = GUIOwnerState::kFoundNext;
        }
        else if (owner.traversalState == GUIOwnerState::kSearching)
        {
            if (owner.first == -1)
                owner.first = id;
            if (id == m_KeyboardControl)
            {
                owner.traversalState = GUIOwnerState::kFoundKeyboardControl;
                owner.found = 1;
            }
            else
            {
                owner.previous = id;
            }
        }
        owner.last = id;
    }
    return id;
}

int GetEffectiveEventType(const GUIGlobalState& state, const InputEvent& event)
{
    const int type = event.m_Type;
    if (state.m_Enabled != 0)
    {
        // Moves, drags and scrolling are not listed, so they keep their type outside the clip.
        const bool routedByMouse = type == kEventMouseDown || type == kEventMouseUp || type == kEventTouchDown ||
                                   type == kEventTouchUp || type == kEventDropped;
        return routedByMouse && !state.m_ClipStack.IsMouseInside() ? kEventIgnore : type;
    }
    return type == kEventRepaint || type == kEventLayout || type == kEventUsed ? type : kEventIgnore;
}

int GetEventTypeForControl(const GUIGlobalState& state, const InputEvent& event, int controlID)
{
    const int hot = state.m_SharedIDs.hotControl;
    if (hot == 0)
        return GetEffectiveEventType(state, event);
    const int type = event.m_Type;
    const bool inside = state.m_ClipStack.IsMouseInside();
    if (type == kEventKeyDown || type == kEventKeyUp || type == kEventScrollWheel)
    {
        if (state.m_Enabled == 0)
            return kEventIgnore;
        // Outside the clip, only the control holding the mouse and the one with the keyboard still
        // get these events.
        return inside || controlID == hot || controlID == state.m_KeyboardControl ? type : kEventIgnore;
    }
    // Relies on the enum order: down, up, move and drag are 0 to 3.
    if (type >= kEventMouseDown && type <= kEventMouseDrag)
    {
        if (state.m_Enabled == 0)
            return kEventIgnore;
        return inside || controlID == hot ? type : kEventIgnore;
    }
    return type;
}
