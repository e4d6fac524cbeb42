/*
 * Brings the immediate-mode GUI up and down as an optional module and runs a behaviour's GUI
 * callback. Registration stores a registrar, which adds the initialise and clean-up callbacks;
 * initialising creates the module, the dispatcher and the GUI state and hooks them into the player
 * loop. From then on the hooks drive the dispatcher each frame. RunBehaviourGUI brackets one OnGUI
 * call with the state's clip stack and owner and the script side's begin and end methods.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/IMGUI/GUIDispatcher.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/Input/InputManager.h"

namespace
{
// These three are set by InitializeIMGUIModule and null again after CleanupIMGUIModule. The hook
// functions use the dispatcher without a null check, so they may be installed only in between.
IMGUIModule* gIMGUIModuleObject = nullptr;
GUIDispatcher* gGUIDispatcher = nullptr;
GUIGlobalState* gGUIStateObject = nullptr;

void ProcessQueuedGUIEvents()
{
    gGUIDispatcher->ProcessQueuedEvents();
}

// The input flag is cleared first: the player loop resets the input axes
// after a frame in which it rose.
void RepaintGUI()
{
    if (InputManager* input = GetInputManager())
        input->SetGUIInputFlag(false);
    gGUIDispatcher->Repaint();
}

// Turns an instance ID into the behaviour's script object. The class is checked before the cast,
// and an object that is gone or of another class gives null.
ScriptObject* FindBehaviourInstance(InstanceID instanceID)
{
    Object* object = FindLiveObject(instanceID);
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), MoxtarBehaviour::kClassID))
        return nullptr;
    return static_cast<MoxtarBehaviour*>(object)->GetInstance();
}

// Does nothing when the scripting classes or the method are not there. The arguments are
// positional, so their order must match the script method's parameters.
void InvokeBeginGUI(int skinMode, InstanceID instanceID, int layoutFlag)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (common == nullptr || !common->beginGUI)
        return;
    ScriptingInvocation invocation(common->beginGUI);
    invocation.m_Arguments.AddInt(skinMode);
    invocation.m_Arguments.AddInt(instanceID);
    invocation.m_Arguments.AddInt(layoutFlag);
    invocation.m_ContextInstanceID = instanceID;
    invocation.InvokeDiscardingException();
}

void InvokeEndGUI(int layoutFlag, InstanceID instanceID)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (common == nullptr || !common->endGUI)
        return;
    ScriptingInvocation invocation(common->endGUI);
    invocation.m_Arguments.AddInt(layoutFlag);
    invocation.m_ContextInstanceID = instanceID;
    invocation.InvokeDiscardingException();
}

void NothingToDo() {}

void RegisterIMGUIModule(ModuleCallbacks& callbacks)
{
    callbacks.lists[ModuleCallbacks::kUnused].Register(&NothingToDo);
    callbacks.lists[ModuleCallbacks::kInitialize].Register(&InitializeIMGUIModule);
    callbacks.lists[ModuleCallbacks::kCleanup].Register(&CleanupIMGUIModule);
}
} // namespace

// Runs one OnGUI and answers whether it used the event. The clip stack and the owner are opened
// before any script runs and must be closed on both the normal and the exception path.
bool IMGUIModule::RunBehaviourGUI(GUIOwnerState& owner, int layoutFlag, int skinMode, ScriptMethodRef onGUI,
                                  InstanceID instanceID)
{
    ScriptObject* instance = FindBehaviourInstance(instanceID);
    GUIGlobalState& state = GetGUIState();
    state.m_ClipStack.Begin(state.GetCurrentEvent());
    state.BeginOwner(owner);
    InvokeBeginGUI(skinMode, instanceID, layoutFlag);

    // The exception of OnGUI is the script side's to judge: the invocation
    // does not log it, EndGUIFromException decides.
    ScriptingInvocationNoArgs invocation(onGUI);
    invocation.m_Object = instance;
    invocation.m_ContextInstanceID = instanceID;
    invocation.m_LogException = false;
    ScriptException* exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        const bool handled = InvokeEndGUIFromException(exception, instanceID);
        // The exception may have skipped the pops of clips that OnGUI pushed, so the stack is
        // emptied here instead of ended as on the normal path.
        state.m_ClipStack.Clear();
        state.EndOwner();
        if (!handled)
        {
            // Logging was switched off for the invocation, so an exception the script side did not
            // handle is reported here. The result is then false whatever became of the event.
            LogScriptException(exception, instanceID, "");
            return false;
        }
        return state.IsEventUsed();
    }
    InvokeEndGUI(layoutFlag, instanceID);
    state.EndOwner();
    state.m_ClipStack.End(state.GetCurrentEvent());
    return state.IsEventUsed();
}

bool InvokeEndGUIFromException(ScriptException* exception, InstanceID contextInstanceID)
{
    ScriptingInvocation invocation("OrvexEngine.dll", "OrvexEngine", "GUIUtility", "EndGUIFromException");
    // When the method cannot be found the answer is false, which makes RunBehaviourGUI log the
    // original exception.
    if (!invocation.m_Method)
        return false;
    invocation.m_Arguments.AddObject(exception);
    invocation.m_ContextInstanceID = contextInstanceID;
    ScriptException* raised = nullptr;
    return invocation.InvokeReturningBool(&raised);
}

void IMGUIModule::AddGUIBehaviour(ListNode<MoxtarBehaviour>& node)
{
    gGUIDispatcher->AddBehaviour(node);
}

GUIDispatcher& GetGUIDispatcher()
{
    return *gGUIDispatcher;
}

void InitializeIMGUIModule()
{
    gIMGUIModuleObject = NewWithLabel<IMGUIModule>(kMemDefault);
    SetIMGUIModule(gIMGUIModuleObject);
    gGUIDispatcher = NewWithLabel<GUIDispatcher>(kMemDefault);
    gGUIStateObject = NewWithLabel<GUIGlobalState>(kMemDefault);
    // The state is published and the hooks are installed last, when the objects they use exist.
    SetGUIState(gGUIStateObject);
    GetPlayerLoopHooks().IMGUIInputEventsHook = &ProcessQueuedGUIEvents;
    GetPlayerLoopHooks().IMGUIRepaintHook = &RepaintGUI;
}

void CleanupIMGUIModule()
{
    // The hooks go first so that the player loop cannot reach a deleted dispatcher. The GUI
    // resources are released while the state is still published, and the state is withdrawn before
    // it is deleted.
    GetPlayerLoopHooks().IMGUIInputEventsHook = nullptr;
    GetPlayerLoopHooks().IMGUIRepaintHook = nullptr;
    ReleaseGUIResources();
    SetGUIState(nullptr);
    DeleteWithLabel(gGUIStateObject, kMemDefault);
    gGUIStateObject = nullptr;
    DeleteWithLabel(gGUIDispatcher, kMemDefault);
    gGUIDispatcher = nullptr;
    DeleteWithLabel(gIMGUIModuleObject, kMemDefault);
    gIMGUIModuleObject = nullptr;
    SetIMGUIModule(nullptr);
}

void RegisterIMGUI()
{
    SetModuleRegistrar(kModuleIMGUI, &RegisterIMGUIModule);
}
