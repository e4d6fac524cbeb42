/*
 * Takes GUI events from the input queue, or makes a repaint from the newest one, and runs each
 * through script behaviours and windows. A dispatch copies the event into the shared GUI state,
 * lends that state the stored keyboard focus and window list, and takes them back at the end. In
 * between, a layout pass finds each behaviour's depth, and the event or repaint pass then walks
 * the depth-sorted entries in opposite directions. Tab traversal comes last, because it reads what
 * the controls recorded during the event pass.
 */
#include "Runtime/IMGUI/GUIDispatcher.h"

#include "Runtime/Core/GameObject/UserAuthorizationDialog.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Moxtar/GUIOwnerState.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/Input/GUIEventManager.h"

#include <algorithm>

namespace
{
// The layout run and the event run of a behaviour take part in layout.
constexpr int kLayoutFlag = 1;
constexpr int kNoLayoutFlag = 0;
constexpr int kGameSkin = 0;
// Tab and the back-tab character.
constexpr uint16_t kCharacterTab = 9;
constexpr uint16_t kCharacterBackTab = 25;

MoxtarBehaviour* GetDialogBehaviour()
{
    Component* component = UpdateUserAuthorizationDialog(GetUserAuthorizationDialog());
    // The class check is what makes the cast below valid; a component of another type counts as no
    // dialog.
    if (component == nullptr || !IsDerivedFrom(component->GetClassID(), MoxtarBehaviour::kClassID))
        return nullptr;
    return static_cast<MoxtarBehaviour*>(component);
}

// Binds the script side's master event as the current event and copies the
// dispatched event into its record.
void CopyIntoMasterEvent(GUIGlobalState& state, const InputEvent& event)
{
    // When the class or its method is not found, the event still goes into whichever record is
    // current.
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (common != nullptr && common->makeMasterEventCurrent)
    {
        ScriptingInvocation invocation(common->makeMasterEventCurrent);
        invocation.InvokeDiscardingException();
    }
    state.GetCurrentEvent() = event;
}

void NotifyMouseMoved()
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (common == nullptr || !common->setMouseMoved)
        return;
    ScriptingInvocation invocation(common->setMouseMoved);
    invocation.InvokeDiscardingException();
}
} // namespace

// Needs static storage, as the depth list's allocator takes the pool as a template argument.
ListedMemoryPool gGUIDepthEntryPool(48, 32768);

void GUIDispatcher::ProcessQueuedEvents()
{
    GUIEventManager& queue = GetGUIEventManager();
    // Taken before mouse moves are filtered out, so a repaint still gets the position of the
    // newest move. An empty queue leaves the previous event in place.
    if (queue.GetEventCount() > 0)
        m_LastEvent = queue.GetEvent(queue.GetEventCount() - 1);
    std::vector<size_t> used;
    for (size_t i = 0; i < queue.GetEventCount(); ++i)
    {
        InputEvent event = queue.GetEvent(i);
        if (event.m_Type == kEventMouseMove)
            continue;
        if (event.m_Type == kEventMouseDown || event.m_Type == kEventMouseUp || event.m_Type == kEventKeyDown)
            m_LastInputTime = float(GetTimeManager().GetRealtimeSinceStartup());
        Dispatch(event, true);
        if (event.m_Type == kEventUsed)
            used.push_back(i);
    }
    // Removes from the back so the remaining indices stay right: with 1 and 3 used, removing 1
    // first would shift event 3 to index 2.
    for (auto it = used.rbegin(); it != used.rend(); ++it)
        queue.RemoveEvent(*it);
}

void GUIDispatcher::Repaint()
{
    InputEvent event = m_LastEvent;
    event.m_Type = kEventRepaint;
    Dispatch(event, false);
}

// Defaulted here, where GUIWindowList is a complete type, as the unique_ptr members need it for
// deletion.
GUIKeyboardState::GUIKeyboardState() = default;
GUIKeyboardState::~GUIKeyboardState() = default;

// Moves the pointers, so the dispatcher's own copies are null until StoreKeyboardState runs. A
// path out of Dispatch that skipped the store would lose the windows and names: the next load
// would replace them with null.
void GUIDispatcher::LoadKeyboardState()
{
    GUIGlobalState& state = GetGUIState();
    state.m_KeyboardControl = m_StoredKeyboardState.keyboardControl;
    state.m_FocusShown = m_StoredKeyboardState.focusShown;
    state.m_WindowList = std::move(m_StoredKeyboardState.windowList);
    state.m_NamedControls = std::move(m_StoredKeyboardState.namedControls);
}

void GUIDispatcher::StoreKeyboardState()
{
    GUIGlobalState& state = GetGUIState();
    m_StoredKeyboardState.keyboardControl = state.m_KeyboardControl;
    m_StoredKeyboardState.focusShown = state.m_FocusShown;
    m_StoredKeyboardState.windowList = std::move(state.m_WindowList);
    m_StoredKeyboardState.namedControls = std::move(state.m_NamedControls);
}

void GUIDispatcher::Dispatch(InputEvent& event, bool input)
{
    GUIGlobalState& state = GetGUIState();
    CopyIntoMasterEvent(state, event);
    // Fetched after the copy, because binding the master event can replace the record the state
    // points to.
    InputEvent& current = state.GetCurrentEvent();
    LoadKeyboardState();
    state.m_PixelsPerPoint = 1.0f;

    MoxtarBehaviour* dialog = GetDialogBehaviour();
    if (dialog == nullptr && m_Behaviours.IsEmpty())
    {
        ReleaseWindowHandles(state);
        StoreKeyboardState();
        m_HadMouse = false;
        return;
    }

    // Kept apart from the record, whose type the layout pass overwrites and a control may turn
    // into kEventUsed.
    const int64_t type = current.m_Type;
    int tabDirection = 0;
    // The Shift bit alone sets the direction, whichever of the two characters arrived.
    if (type == kEventKeyDown && (current.m_Character == kCharacterTab || current.m_Character == kCharacterBackTab))
        tabDirection = (current.m_Modifiers & kModifierShift) != 0 ? -1 : 1;

    CollectLayoutBehaviours(dialog);
    // Sampled before the layout pass, so a modal window that appears during layout first changes
    // the pass order at the next dispatch.
    const bool modal = state.m_WindowList != nullptr && state.m_WindowList->modalWindow != nullptr;
    // The layout pass only appends and may be skipped, so without this the entries of an earlier
    // dispatch would run again.
    m_DepthEntries.clear();
    if (!m_LayoutBehaviours.empty())
        RunLayoutPass(current, type);
    if (input)
        RunEventPass(current, type, modal);
    else
        RunRepaintPass(current, modal);
    if (tabDirection != 0 && current.m_Type != kEventUsed && !m_DepthEntries.empty())
        MoveKeyboardFocus(tabDirection);

    ReleaseWindowHandles(state);
    StoreKeyboardState();
    // Carries the answer over to the next event pass, which starts from it.
    m_HadMouse = state.m_MouseOverGUI != 0;
    if (m_HadMouse)
        NotifyMouseMoved();
    // Only the type goes back to the caller; other changes stay in the current record.
    event.m_Type = current.m_Type;
}

void GUIDispatcher::CollectLayoutBehaviours(MoxtarBehaviour* dialog)
{
    m_LayoutBehaviours.clear();
    // While the dialog is up it is the only behaviour that runs; the list is left untouched,
    // including behaviours without layout.
    if (dialog != nullptr)
    {
        m_LayoutBehaviours.push_back(dialog);
        return;
    }
    // Each node goes back to the list just before its behaviour is looked at:
    // one that leaves the list meanwhile is skipped, one that joins waits for
    // the next event.
    ListHead pending;
    pending.Append(m_Behaviours);
    bool used = false;
    // Runs to the end even after a behaviour used the event, because the loop also puts the nodes
    // back into the list.
    while (!pending.IsEmpty())
    {
        auto& node = static_cast<ListNode<MoxtarBehaviour>&>(pending.MoveFirstTo(m_Behaviours));
        MoxtarBehaviour* behaviour = node.GetData();
        if (behaviour->GetUseGUILayout())
        {
            m_LayoutBehaviours.push_back(behaviour);
        }
        else if (!used)
        {
            // The run's own answer: a reported exception answers unused.
            used = behaviour->DoGUI(kNoLayoutFlag, kGameSkin) != 0;
        }
    }
}

void GUIDispatcher::RunLayoutPass(InputEvent& current, int64_t type)
{
    GUIGlobalState& state = GetGUIState();
    current.m_Type = kEventLayout;
    state.m_ClipStack.Begin(current);
    RunWindowInputStep(state);
    state.m_ClipStack.End(current);
    for (MoxtarBehaviour* behaviour : m_LayoutBehaviours)
    {
        behaviour->DoGUI(kLayoutFlag, kGameSkin);
        // The depth is one field shared by all GUI code, so it has to be read before the next
        // behaviour's run can change it.
        m_DepthEntries.push_back({state.m_Depth, behaviour});
    }
    state.m_ClipStack.Begin(current);
    RunWindowsForEvent(state);
    state.m_ClipStack.End(current);
    // The list's merge sort keeps the list order among equal depths.
    m_DepthEntries.sort([](const GUIDepthEntry& a, const GUIDepthEntry& b) { return a.depth < b.depth; });
    current.m_Type = type;
}

void GUIDispatcher::RunEventPass(InputEvent& current, int64_t type, bool modal)
{
    GUIGlobalState& state = GetGUIState();
    state.m_MouseOverGUI = m_HadMouse ? 1 : 0;
    // Windows take the event before the first behaviour at depth 1 or more
    // (behaviours below that sit in front of the windows), before the last
    // behaviour at the latest, and first of all under a modal window.
    bool windowsRan = false;
    for (auto it = m_DepthEntries.begin(); it != m_DepthEntries.end() && current.m_Type != kEventUsed; ++it)
    {
        const GUIDepthEntry& entry = *it;
        // Depths -1, 0 and 3 run the windows at the entry of depth 3; depths -1 and 0 run them at
        // 0, the last entry; a modal window moves them to -1.
        const bool runWindows = !windowsRan && (modal || std::next(it) == m_DepthEntries.end() || entry.depth >= 1);
        if (runWindows)
        {
            RunWindowInputStep(state);
            windowsRan = true;
        }
        // The loop condition is not tested between these steps, so this behaviour still runs when
        // the window step has used the event.
        entry.behaviour->DoGUI(kLayoutFlag, kGameSkin);
        if (runWindows)
            RunWindowsForEvent(state);
    }
    const bool used = current.m_Type == kEventUsed;
    // A click that no control took takes the keyboard away from every control.
    if (type == kEventMouseDown && !used)
        state.m_KeyboardControl = 0;
    // Tests the original type, since a used event no longer tells that it was a mouse button.
    if ((type == kEventMouseDown || type == kEventMouseUp) && used)
        state.m_MouseOverGUI = 1;
}

void GUIDispatcher::RunRepaintPass(InputEvent& current, bool modal)
{
    GUIGlobalState& state = GetGUIState();
    state.m_MouseOverGUI = 0;
    m_HadMouse = false;
    RunWindowInputStep(state);
    // The highest depth draws first, so the lowest ends up on top; windows
    // draw between the behaviours at depth 1 or more and those below.
    bool windowsDrawn = false;
    for (auto it = m_DepthEntries.rbegin(); it != m_DepthEntries.rend(); ++it)
    {
        it->behaviour->DoGUI(kLayoutFlag, kGameSkin);
        const auto following = std::next(it);
        // Depths 3, 1 and 0 draw as 3, 1, windows, 0. With no depth below 1, the windows follow
        // the last behaviour.
        if (!windowsDrawn && (following == m_DepthEntries.rend() || following->depth < 1))
        {
            state.m_ClipStack.Begin(current);
            RunWindowsForEvent(state);
            state.m_ClipStack.End(current);
            windowsDrawn = true;
        }
    }
    // Drawn after everything else so it ends up on top, and even when there are no depth entries.
    if (modal)
    {
        state.m_ClipStack.Begin(current);
        RunModalWindowRepaint(state);
        state.m_ClipStack.End(current);
    }
}

void GUIDispatcher::MoveKeyboardFocus(int direction)
{
    GUIGlobalState& state = GetGUIState();
    m_TabOwners.clear();
    GUIWindowList* windows = state.m_WindowList.get();
    GUIWindowRecord* window = nullptr;
    // A modal window, or else the focused one, keeps Tab to itself. As the only owner it wraps
    // from its last control to its first.
    if (windows != nullptr)
        window =
            windows->modalWindow != nullptr ? windows->modalWindow.get() : windows->FindWindow(windows->focusedWindow);
    if (window != nullptr)
    {
        m_TabOwners.push_back(&window->owner);
    }
    else
    {
        // Depth order, lowest first, is also the order in which Tab goes from one behaviour to the
        // next.
        for (const GUIDepthEntry& entry : m_DepthEntries)
            m_TabOwners.push_back(&entry.behaviour->GetGUIOwnerState());
    }
    state.m_KeyboardControl = NextKeyboardControl(m_TabOwners, direction > 0);
}

int GUIDispatcher::NextKeyboardControl(std::span<GUIOwnerState* const> owners, bool forward)
{
    const int count = int(owners.size());
    if (count == 0)
        return 0;
    // Index of the first owner that met the focused control in this key event; -1 when none did.
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i)
    {
        if (owners[size_t(i)]->found != 0)
            found = i;
    }
    if (forward)
    {
        // Stays within the owner while it has a further control; -1 marks none in these fields.
        if (found >= 0 && owners[size_t(found)]->next != -1)
            return owners[size_t(found)]->next;
        // With three owners and the focus in owner 2, the search visits 0, 1, 2. The focused owner
        // comes last, so a lone owner wraps onto its own first control.
        const int start = found >= 0 ? (found + 1) % count : 0;
        for (int step = 0; step < count; ++step)
        {
            const GUIOwnerState& owner = *owners[size_t((start + step) % count)];
            if (owner.first != -1)
                return owner.first;
        }
        return 0;
    }
    if (found >= 0 && owners[size_t(found)]->previous != -1)
        return owners[size_t(found)]->previous;
    const int stop = found >= 0 ? found : 0;
    // Stepping back starts one past the first candidate: with three owners and the focus in 1 it
    // visits 0, 2, 1; without a focused owner it visits 2, 1, 0. The body must run before the
    // test, as a lone focused owner starts at its own stop index.
    int index = found >= 0 ? found : count;
    do
    {
        index = (index - 1 + count) % count;
        if (owners[size_t(index)]->last != -1)
            return owners[size_t(index)]->last;
    } while (index != stop);
    return 0;
}
