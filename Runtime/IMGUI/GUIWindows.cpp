/*
 * Runs the GUI's windows against the current event by calling the script callback stored in each
 * record. RunWindowInputStep gives an input event to at most one window, RunWindowsForEvent runs
 * the whole list for layout and repaint, and RunModalWindowRepaint runs the modal window by
 * itself. The list is kept front to back by depth, so hit tests walk it forwards and painting
 * walks it backwards. RunWindow overwrites the shared tints, matrix and enabled flag, which
 * SavedWindowState puts back. Script handles live from layout until the event after it has been
 * handled.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/ScriptingNatives.h"

#include <algorithm>

namespace
{
// Zeroing the handle makes a second release harmless, which matters because several of the steps
// below release the same records.
void FreeHandle(ScriptGCHandle& handle)
{
    if (handle != 0)
        ScriptGCHandleFree(handle);
    handle = 0;
}

ScriptObject* HandleTarget(ScriptGCHandle handle)
{
    return handle != 0 ? ScriptGCHandleTarget(handle) : nullptr;
}

// What a window step changes and puts back: the GUI matrix, the tints and
// the enabled flag.
class SavedWindowState
{
public:
    explicit SavedWindowState(GUIGlobalState& state)
        : m_State(state), m_Matrix(state.m_ClipStack.GetMatrix()), m_Tint(state.m_Tint),
          m_BackgroundTint(state.m_BackgroundTint), m_ContentTint(state.m_ContentTint), m_Enabled(state.m_Enabled)
    {
    }
    // The matrix goes back through SetMatrix along with the current event, since that call also
    // recomputes the event's mouse position. Being a destructor, it covers early returns as well.
    ~SavedWindowState()
    {
        m_State.m_ClipStack.SetMatrix(m_State.GetCurrentEvent(), m_Matrix);
        m_State.m_Tint = m_Tint;
        m_State.m_BackgroundTint = m_BackgroundTint;
        m_State.m_ContentTint = m_ContentTint;
        m_State.m_Enabled = m_Enabled;
    }
    SavedWindowState(const SavedWindowState&) = delete;
    SavedWindowState& operator=(const SavedWindowState&) = delete;

private:
    GUIGlobalState& m_State;
    Matrix4x4f m_Matrix;
    ColorRGBAf m_Tint;
    ColorRGBAf m_BackgroundTint;
    ColorRGBAf m_ContentTint;
    int32_t m_Enabled;
};

void InvokeWindowCallback(const GUIWindowRecord& window)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (common == nullptr || !common->callWindowDelegate)
        return;
    ScriptingInvocation invocation(common->callWindowDelegate);
    // The arguments are positional: their order and types have to match the script method's
    // parameters.
    invocation.m_Arguments.AddObject(HandleTarget(window.callback));
    invocation.m_Arguments.AddInt(window.id);
    invocation.m_Arguments.AddObject(HandleTarget(window.skin));
    invocation.m_Arguments.AddInt(window.forceSize ? 1 : 0);
    invocation.m_Arguments.AddFloat(window.rect.width);
    invocation.m_Arguments.AddFloat(window.rect.height);
    invocation.m_Arguments.AddObject(HandleTarget(window.style));
    // EndGUIFromException judges the callback's exception: an exit request is
    // not reported, anything else is reported once, below.
    invocation.m_LogException = false;
    ScriptException* exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr && !InvokeEndGUIFromException(exception, 0))
        LogScriptException(exception, 0, "");
}

void RunWindow(GUIGlobalState& state, GUIWindowList& list, GUIWindowRecord& window)
{
    InputEvent& event = state.GetCurrentEvent();
    state.m_Tint = window.tint;
    state.m_BackgroundTint = window.backgroundTint;
    state.m_ContentTint = window.contentTint;
    state.m_Enabled = window.enabled;
    // Must come before the hit test below: it moves the event's mouse position into this window's
    // space, the one window.rect is given in.
    state.m_ClipStack.SetMatrix(event, window.matrix);

    list.currentWindow = &window;
    const bool mouseInside = GUIRectContains(window.rect, event.m_MousePosition);
    if (event.m_Type == kEventRepaint && mouseInside)
        state.m_MouseOverGUI = 1;
    const bool focused = list.focusedWindow == window.id;
    const int32_t savedFocusShown = state.m_FocusShown;
    // While the frame is drawn, focus shows only if it was showing already and this window has it.
    state.m_FocusShown = savedFocusShown != 0 && focused ? 1 : 0;
    if (event.m_Type == kEventRepaint)
    {
        ScriptObject* style = HandleTarget(window.style);
        // Focus is passed as the on flag, so a focused window draws its frame with the style's on
        // blocks.
        if (GUIStyle* nativeStyle = style != nullptr ? NativeRecordOf<GUIStyle>(style) : nullptr)
            nativeStyle->DrawWithFlags(window.rect, window.title, mouseInside, false, focused, false);
    }

    // Pushed after the frame is drawn: the frame uses the outer coordinates, the callback those of
    // the window.
    state.m_ClipStack.Push(event, window.rect, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false);
    // Kept because BeginOwner makes the window's owner the current one; the outer owner must be
    // back before other controls run.
    GUIOwnerState* savedOwner = state.m_CurrentOwner;
    state.BeginOwner(window.owner);
    state.m_FocusShown = focused ? 1 : 0;
    InvokeWindowCallback(window);
    state.EndOwner();
    state.m_CurrentOwner = savedOwner;
    // The event is fetched again because script code has run since the reference above was taken.
    state.m_ClipStack.Pop(state.GetCurrentEvent());
    list.currentWindow = nullptr;
    state.m_FocusShown = savedFocusShown;
}

// Mouse down is left out because RunWindowInputStep blocks it under a modal window even while a
// control is hot, unlike these three.
bool IsMouseButtonEvent(int type)
{
    return type == kEventMouseUp || type == kEventMouseMove || type == kEventMouseDrag;
}

// The window an input event goes to, by its type; null when none runs.
GUIWindowRecord* ChooseInputWindow(GUIGlobalState& state, GUIWindowList& list)
{
    GUIWindowRecord* modal = list.modalWindow.get();
    switch (state.GetCurrentEvent().m_Type)
    {
    case kEventMouseDown:
    {
        // Cleared first, so a press outside every window takes the focus away.
        list.focusedWindow = -1;
        GUIWindowRecord* chosen = modal != nullptr ? modal : list.FindWindowUnderMouse(state);
        if (chosen != nullptr)
        {
            // In front of every other window.
            chosen->depth = -1;
            list.focusedWindow = chosen->id;
            // Sorting turns the -1 back into a plain index. If the third of depths 0, 1, 2 is
            // pressed, they become 0, 1, -1 and end as 1, 2, 0.
            list.Sort();
        }
        return chosen;
    }
    case kEventMouseUp:
    case kEventMouseMove:
    case kEventMouseDrag:
        if (modal != nullptr)
            return modal;
        // A dragged control keeps its window while it holds the mouse.
        if (state.m_SharedIDs.hotControl != 0)
            return list.FindWindow(list.focusedWindow);
        return list.FindWindowUnderMouse(state);
    case kEventScrollWheel:
    case kEventTouchDown:
    case kEventTouchUp:
    case kEventPointerOther: return modal != nullptr ? modal : list.FindWindowUnderMouse(state);
    case kEventRepaint:
        // Repaint picks no window here; it only settles whether controls outside the windows may
        // draw hover.
        state.m_SharedIDs.mouseOutsideWindows = modal == nullptr && list.FindWindowUnderMouse(state) == nullptr;
        return nullptr;
    case kEventLayout:
        // Layout starts by unmarking every window. Those not marked again by the time
        // DestroyUnusedWindows runs are removed.
        for (auto& window : list.windows)
            window->used = false;
        if (modal != nullptr)
            modal->used = false;
        return nullptr;
    // Other events, such as keys, follow the focus and not the mouse.
    default: return modal != nullptr ? modal : list.FindWindow(list.focusedWindow);
    }
}

void DestroyUnusedWindows(GUIWindowList& list)
{
    // Walks backwards so that erasing an entry does not shift the ones still to be visited.
    for (size_t i = list.windows.size(); i-- > 0;)
    {
        if (!list.windows[i]->used)
        {
            list.windows.erase(list.windows.begin() + std::ptrdiff_t(i));
            list.needsSort = true;
        }
    }
    if (list.modalWindow != nullptr && !list.modalWindow->used)
        list.modalWindow.reset();
    const bool focusedRemains = std::any_of(list.windows.begin(), list.windows.end(),
                                            [&](const auto& window) { return window->id == list.focusedWindow; });
    if (!focusedRemains)
        list.focusedWindow = -1;
    if (list.needsSort)
        list.Sort();
}
} // namespace

void GUIWindowRecord::ReleaseHandles()
{
    FreeHandle(callback);
    FreeHandle(skin);
    FreeHandle(style);
}

// The stable sort keeps windows of equal depth in their present order. Renumbering from 0 then
// closes gaps, 0, 2, 5 becoming 0, 1, 2, and leaves -1 free for bringing a window to the front.
void GUIWindowList::Sort()
{
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) { return a->depth < b->depth; });
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->depth = int32_t(i);
}

GUIWindowRecord* GUIWindowList::FindWindow(int id)
{
    for (auto& window : windows)
    {
        if (window->id == id)
            return window.get();
    }
    return modalWindow != nullptr && modalWindow->id == id ? modalWindow.get() : nullptr;
}

GUIWindowRecord* GUIWindowList::FindWindowUnderMouse(GUIGlobalState& state)
{
    // Tests with a copy, so the real event keeps its mouse position. The clip stack's matrix does
    // change, and the callers rely on their SavedWindowState to restore it.
    InputEvent probe = state.GetCurrentEvent();
    if (modalWindow != nullptr && GUIRectContains(modalWindow->rect, probe.m_MousePosition))
        return modalWindow.get();
    // Front to back, so the first hit is the topmost window.
    for (auto& window : windows)
    {
        // The probe's mouse position is rewritten into the window's space.
        state.m_ClipStack.SetMatrix(probe, window->matrix);
        if (GUIRectContains(window->rect, probe.m_MousePosition))
            return window.get();
    }
    return nullptr;
}

void GUIWindowList::ReleaseHandles()
{
    for (auto& window : windows)
        window->ReleaseHandles();
    if (modalWindow != nullptr)
        modalWindow->ReleaseHandles();
}

void RunWindowInputStep(GUIGlobalState& state)
{
    GUIWindowList* list = state.m_WindowList.get();
    if (list == nullptr)
        return;
    SavedWindowState saved(state);
    if (list->needsSort)
        list->Sort();
    GUIWindowRecord* chosen = ChooseInputWindow(state, *list);
    // A record whose handles were released has callback 0 and is not run.
    if (chosen != nullptr && chosen->callback != 0)
        RunWindow(state, *list, *chosen);
    // Under a modal window nothing else sees the mouse.
    InputEvent& event = state.GetCurrentEvent();
    // Moves, drags and releases still pass while a control is hot, so a drag that began elsewhere
    // can finish.
    if (list->modalWindow != nullptr && (event.m_Type == kEventMouseDown || event.m_Type == kEventScrollWheel ||
                                         (IsMouseButtonEvent(event.m_Type) && state.m_SharedIDs.hotControl == 0)))
        event.m_Type = kEventIgnore;
}

void RunWindowsForEvent(GUIGlobalState& state)
{
    GUIWindowList* list = state.m_WindowList.get();
    if (list == nullptr)
        return;
    {
        SavedWindowState saved(state);
        const int type = state.GetCurrentEvent().m_Type;
        if (type == kEventRepaint)
        {
            GUIWindowRecord* modal = list->modalWindow.get();
            GUIWindowRecord* target = modal != nullptr ? modal : list->FindWindowUnderMouse(state);
            // Drawn from the back; only the window under the mouse draws hover.
            for (size_t i = list->windows.size(); i-- > 0;)
            {
                GUIWindowRecord& window = *list->windows[i];
                state.m_SharedIDs.mouseOutsideWindows = &window == target && modal == nullptr;
                RunWindow(state, *list, window);
            }
            // For whatever is drawn after the windows: hover is allowed unless a modal window is
            // up.
            state.m_SharedIDs.mouseOutsideWindows = modal == nullptr;
        }
        else if (type == kEventLayout)
        {
            // Runs before the callbacks, so a window that is no longer declared is not called
            // again.
            DestroyUnusedWindows(*list);
            if (list->modalWindow != nullptr)
                RunWindow(state, *list, *list->modalWindow);
            // The index and the size read on each turn stay valid if a callback adds a window,
            // where iterators would not.
            for (size_t i = 0; i < list->windows.size(); ++i)
                RunWindow(state, *list, *list->windows[i]);
        }
    }
    // The layout pass keeps the handles for the event that follows it.
    if (state.GetCurrentEvent().m_Type != kEventLayout && list->modalWindow == nullptr)
        list->ReleaseHandles();
}

// RunWindowsForEvent leaves all handles alone while a modal window exists, because its callback is
// still needed here. This function releases them instead.
void RunModalWindowRepaint(GUIGlobalState& state)
{
    GUIWindowList* list = state.m_WindowList.get();
    if (list == nullptr || list->modalWindow == nullptr)
        return;
    // Read before the window runs, since its callback may mark the event used; the layout test at
    // the end needs the type as it was.
    const int type = state.GetCurrentEvent().m_Type;
    if (type == kEventRepaint)
        state.m_SharedIDs.mouseOutsideWindows = true;
    RunWindow(state, *list, *list->modalWindow);
    if (type != kEventLayout)
        list->ReleaseHandles();
}

void ReleaseWindowHandles(GUIGlobalState& state)
{
    if (GUIWindowList* list = state.m_WindowList.get())
        list->ReleaseHandles();
}

// An unknown ID or a GUI without windows gives an empty rect at the origin.
Rectf GetWindowRect(GUIGlobalState& state, int windowID)
{
    GUIWindowList* list = state.m_WindowList.get();
    const GUIWindowRecord* window = list != nullptr ? list->FindWindow(windowID) : nullptr;
    return window != nullptr ? window->rect : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void MoveWindow(GUIGlobalState& state, int windowID, const Rectf& rect)
{
    GUIWindowList* list = state.m_WindowList.get();
    GUIWindowRecord* window = list != nullptr ? list->FindWindow(windowID) : nullptr;
    if (window == nullptr)
        return;
    const Rectf& old = window->rect;
    // Compared exactly, so setting the same rect again does not mark the window as moved.
    if (old.x != rect.x || old.y != rect.y || old.width != rect.width || old.height != rect.height)
    {
        window->rect = rect;
        window->moved = true;
    }
}
