#pragma once

#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Moxtar/IIMGUI.h"

#include <vector>

// The GUI module as the test sees it, installed while it lives: behaviours
// join its list, and each GUI run is recorded and answers `eventUsed`.
class FakeIMGUIModule final : public IIMGUI
{
public:
    struct Run
    {
        GUIOwnerState* owner;
        int layoutFlag;
        int skinMode;
        ScriptMethodRef onGUI;
        InstanceID instanceID;
    };

    FakeIMGUIModule() { SetIMGUIModule(this); }
    ~FakeIMGUIModule()
    {
        behaviours.UnlinkAll();
        SetIMGUIModule(nullptr);
    }
    FakeIMGUIModule(const FakeIMGUIModule&) = delete;
    FakeIMGUIModule& operator=(const FakeIMGUIModule&) = delete;

    bool RunBehaviourGUI(GUIOwnerState& owner, int layoutFlag, int skinMode, ScriptMethodRef onGUI,
                         InstanceID instanceID) override
    {
        runs.push_back({&owner, layoutFlag, skinMode, onGUI, instanceID});
        return eventUsed;
    }
    void AddGUIBehaviour(ListNode<MoxtarBehaviour>& node) override { behaviours.PushBack(node); }

    ListHead behaviours;
    std::vector<Run> runs;
    bool eventUsed = false;
};
