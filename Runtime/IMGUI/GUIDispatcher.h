#pragma once

#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Input/InputEvent.h"
#include "Runtime/Core/Memory/ListedPoolNodeAllocator.h"
#include "Runtime/IMGUI/GUIState.h"

#include <cstddef>
#include <list>
#include <memory>
#include <span>
#include <vector>

class MoxtarBehaviour;
struct GUIOwnerState;
struct GUIWindowList;

// What moves from the dispatcher into the GUI state for each dispatch and
// back: the keyboard control, whether focus is drawn, the windows and the
// named controls.
struct GUIKeyboardState
{
    GUIKeyboardState();
    ~GUIKeyboardState();
    GUIKeyboardState(const GUIKeyboardState&) = delete;
    GUIKeyboardState& operator=(const GUIKeyboardState&) = delete;

    int keyboardControl = 0;
    int focusShown = 1;
    std::unique_ptr<GUIWindowList> windowList;
    std::unique_ptr<NamedControlMap> namedControls;
};

// Depth entries take their nodes from the listed "mempoolalloc" pool of
// 48-byte blocks in 32768-byte bubbles; a layout pass rebuilds them without
// general allocation.
extern ListedMemoryPool gGUIDepthEntryPool;

struct GUIDepthEntry
{
    int depth;
    MoxtarBehaviour* behaviour;
};

// Sends each GUI event of a frame through the behaviours that have OnGUI: a
// layout pass that orders them by GUI depth, then the event itself (lowest
// depth first until a control uses it) or the repaint (highest depth first,
// so the lowest depth draws on top), then Tab traversal.
class GUIDispatcher
{
public:
    GUIDispatcher() = default;
    // Behaviours still in the list unlink their nodes from a list that goes away.
    ~GUIDispatcher() { m_Behaviours.UnlinkAll(); }
    GUIDispatcher(const GUIDispatcher&) = delete;
    GUIDispatcher& operator=(const GUIDispatcher&) = delete;

    // The player loop's input step: every queued event but mouse moves is
    // dispatched once; the events GUI code used leave the queue, the rest stay
    // for the input field, which pops them later in the frame.
    void ProcessQueuedEvents();
    // The frame's repaint, from the newest event of the last input step.
    void Repaint();
    // Runs one event through the behaviours; the event comes back with type
    // 12 when a control used it.
    void Dispatch(InputEvent& event, bool input);
    void AddBehaviour(ListNode<MoxtarBehaviour>& node) { m_Behaviours.PushBack(node); }

    // The keyboard control after a Tab among the owners, in their order,
    // wrapping; 0 when no owner has a focusable control.
    static int NextKeyboardControl(std::span<GUIOwnerState* const> owners, bool forward);

    bool HadMouse() const { return m_HadMouse; }
    // Real time since start-up of the last mouse down, mouse up or key down
    // the input step dispatched.
    float GetLastInputTime() const { return m_LastInputTime; }
    // Held here between dispatches; nothing in the engine makes windows yet,
    // tests give the dispatcher a window list through it.
    GUIKeyboardState& GetStoredKeyboardState() { return m_StoredKeyboardState; }

private:
    // The behaviours to lay out, in list order; those without layout run at once.
    void CollectLayoutBehaviours(MoxtarBehaviour* dialog);
    void RunLayoutPass(InputEvent& current, int64_t type);
    void RunEventPass(InputEvent& current, int64_t type, bool modal);
    void RunRepaintPass(InputEvent& current, bool modal);
    void MoveKeyboardFocus(int direction);
    void LoadKeyboardState();
    void StoreKeyboardState();

    ListHead m_Behaviours;
    bool m_HadMouse = false;
    // Rebuilt by every layout pass, sorted by depth.
    std::list<GUIDepthEntry, ListedPoolNodeAllocator<GUIDepthEntry, gGUIDepthEntryPool>> m_DepthEntries;
    float m_LastInputTime = 0.0f;
    std::vector<MoxtarBehaviour*> m_LayoutBehaviours;
    std::vector<GUIOwnerState*> m_TabOwners;
    InputEvent m_LastEvent;
    GUIKeyboardState m_StoredKeyboardState;
};
