#pragma once

#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

class MoxtarBehaviour;
struct GUIOwnerState;

// What the rest of the engine asks of the immediate-mode GUI module, reached
// with GetIMGUIModule (null while the module is absent).
class IIMGUI
{
public:
    // Runs one behaviour's OnGUI for the current event; true when the event
    // was used.
    virtual bool RunBehaviourGUI(GUIOwnerState& owner, int layoutFlag, int skinMode, ScriptMethodRef onGUI,
                                 InstanceID instanceID) = 0;
    // Moves a behaviour's node to the end of the module's list of GUI
    // behaviours. The behaviour unlinks the node itself when it leaves.
    virtual void AddGUIBehaviour(ListNode<MoxtarBehaviour>& node) = 0;

protected:
    ~IIMGUI() = default;
};
