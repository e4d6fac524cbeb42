#pragma once

#include "Runtime/Moxtar/IIMGUI.h"

class GUIDispatcher;

// The immediate-mode GUI module: the object GetIMGUIModule answers once the
// module's initialise callback ran. It owns the dispatcher and the GUI state
// and installs the player loop's GUI input and repaint steps.
class IMGUIModule final : public IIMGUI
{
public:
    bool RunBehaviourGUI(GUIOwnerState& owner, int layoutFlag, int skinMode, ScriptMethodRef onGUI,
                         InstanceID instanceID) override;
    void AddGUIBehaviour(ListNode<MoxtarBehaviour>& node) override;
};

// The script side decides whether an exception of GUI code is reported (an
// exit request is not); false when it cannot be asked.
bool InvokeEndGUIFromException(ScriptException* exception, InstanceID contextInstanceID);

// Valid while the module is up.
GUIDispatcher& GetGUIDispatcher();

// The module's initialise and clean-up callbacks; tests run them directly.
void InitializeIMGUIModule();
void CleanupIMGUIModule();

// Puts the GUI module on the optional-module registration list.
void RegisterIMGUI();
