/*
 * Calls the script methods named by an animation event on the behaviours of one game object. For
 * each behaviour with such a method, FireAnimationEvent puts the caller's state and clip pointers
 * into the event, has MakeScriptAnimationEvent turn the event into script values, and lets
 * AddEventArgument choose the argument from the method's parameter type. The pointers live in the
 * shared event only around one call: they are set afresh for each behaviour and cleared again
 * after it, also when the argument is refused.
 */
#include "Runtime/Animation/AnimationEvent.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <algorithm>
#include <cstring>

namespace
{
// The script object of an object reference, made on demand; null for none.
ScriptObject* ScriptObjectOfReference(const PPtr<Object>& reference)
{
    return reference.IsNull() ? nullptr : GetOrCreateScriptObject(PPtrToObject(reference.GetInstanceID()));
}

// A new script "AnimationEvent" holding the event's script-side fields.
ScriptObject* NewScriptAnimationEvent(ScriptClass* eventClass, const ScriptAnimationEventData& data)
{
    ScriptObject* object = ScriptObjectNew(eventClass);
    // The instance size counts the object header, so the header is taken off before copying. The
    // smaller of the two sizes bounds the copy: a script class with fewer fields gets just the
    // leading ones, and a larger one keeps its extra fields as ScriptObjectNew left them.
    const size_t room = size_t(ScriptClassInstanceSize(eventClass)) - Moxtar::kObjectHeaderSize;
    memcpy(reinterpret_cast<char*>(object) + Moxtar::kObjectHeaderSize, &data, std::min(room, sizeof(data)));
    return object;
}

// The one argument the method's parameter asks for: none without a
// parameter; false, adding nothing, when the method takes more than one or
// one of a type an event cannot pass.
bool AddEventArgument(ScriptMethodRef method, const AnimationEvent& event, const ScriptAnimationEventData& data,
                      ScriptCallArguments& arguments)
{
    const int parameterCount = ScriptMethodParameterCount(method.method);
    if (parameterCount == 0)
        return true;
    // This lookup comes after the test for no parameters, so a method without a parameter can be
    // called even when the common classes are not found.
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (parameterCount > 1 || common == nullptr)
        return false;
    ScriptClass* parameter = ScriptTypeToClass(ScriptMethodParameterType(method.method, 0));
    if (parameter == nullptr)
        return false;
    // Float, int, string and AnimationEvent must match the parameter's class exactly, while an
    // object reference also matches a subclass. An enum takes the same intParameter as an int, but
    // is added as an enum.
    if (parameter == common->systemSingle)
        arguments.AddFloat(event.floatParameter);
    else if (parameter == common->systemInt32)
        arguments.AddInt(event.intParameter);
    else if (parameter == common->systemString)
        arguments.AddString(event.data.c_str());
    else if (parameter == common->animationEvent)
        arguments.AddObject(NewScriptAnimationEvent(parameter, data));
    else if (common->object != nullptr && ScriptClassIsSubclassOf(parameter, common->object))
        arguments.AddObject(ScriptObjectOfReference(event.objectReferenceParameter));
    else if (ScriptClassIsEnum(parameter))
        arguments.AddEnum(event.intParameter);
    else
        return false;
    return true;
}

void ClearRuntimeFields(AnimationEvent& event)
{
    event.stateSender = nullptr;
    event.stateInfo = nullptr;
    event.clipInfo = nullptr;
}
} // namespace

void MakeScriptAnimationEvent(const AnimationEvent& event, ScriptAnimationEventData& data)
{
    // FireAnimationEvent passes an uninitialised record, so it is zeroed here; without a state or
    // clip record the script side then reads zeros.
    data = {};
    data.time = event.time;
    data.functionName = ScriptStringNew(event.functionName.c_str());
    data.data = ScriptStringNew(event.data.c_str());
    data.objectReferenceParameter = ScriptObjectOfReference(event.objectReferenceParameter);
    data.floatParameter = event.floatParameter;
    data.intParameter = event.intParameter;
    data.messageOptions = event.messageOptions;
    // This build has no legacy animation component, so no script object
    // stands for a state sender; the source still tells one was set.
    data.source = event.stateSender != nullptr ? kAnimationEventSourceLegacy
                  : event.clipInfo != nullptr  ? kAnimationEventSourceAnimator
                                               : kAnimationEventSourceNone;
    data.stateSender = nullptr;
    if (event.stateInfo != nullptr)
        data.stateInfo = *event.stateInfo;
    if (event.clipInfo != nullptr)
    {
        // The clip's ID is cleared in the copy, so the caller's record stays as it was.
        data.clipInfo = *event.clipInfo;
        // A clip that is gone is no clip.
        if (PPtrToObject(data.clipInfo.m_ClipInstanceID) == nullptr)
            data.clipInfo.m_ClipInstanceID = 0;
    }
}

int FireAnimationEvent(AnimationEvent& event, Component& target, AnimationState* stateSender,
                       const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    GameObject* gameObject = target.GetGameObjectPtr();
    // Activity is tested once, before the first handler; a handler that deactivates the object
    // does not stop the calls to the later components.
    if (gameObject == nullptr || !gameObject->IsActive())
        return 0;
    // The count is read again after every call: a handler may add components.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (!IsDerivedFrom(component->GetClassID(), MoxtarBehaviour::kClassID))
            continue;
        auto* behaviour = static_cast<MoxtarBehaviour*>(component);
        ScriptObject* instance = behaviour->GetInstance();
        const ScriptMethodRef method =
            instance != nullptr ? behaviour->FindMethod(event.functionName.c_str()) : ScriptMethodRef{};
        if (!method)
            continue;
        // These must be set before MakeScriptAnimationEvent, which reads them to fill in the
        // source and to copy the state and clip records.
        event.stateSender = stateSender;
        event.stateInfo = stateInfo;
        event.clipInfo = clipInfo;
        ScriptAnimationEventData data;
        MakeScriptAnimationEvent(event, data);
        ScriptingInvocation invocation(method);
        invocation.m_Object = instance;
        invocation.m_ContextInstanceID = behaviour->GetInstanceID();
        if (!AddEventArgument(method, event, data, invocation.m_Arguments))
        {
            const EngineString message =
                Format("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 "
                       "parameters and the parameter can only be: string, float, int, enum, Object and "
                       "AnimationEvent.",
                       ScriptMethodName(method.method), behaviour->GetScriptClassName().c_str());
            // A refused argument skips this behaviour only; the walk goes on with the next
            // component.
            ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, behaviour->GetInstanceID());
            ClearRuntimeFields(event);
            continue;
        }
        // No object may be destroyed at once while the handler runs.
        const bool disabled = GetDisableImmediateDestruction();
        // The earlier setting is put back after the call instead of plain false, so an event fired
        // from within another handler does not lift the outer handler's protection.
        SetDisableImmediateDestruction(true);
        ScriptException* exception = nullptr;
        ScriptObject* result = invocation.Invoke(&exception);
        SetDisableImmediateDestruction(disabled);
        if (result != nullptr)
            behaviour->StartCoroutineFromResult(method, result);
        ClearRuntimeFields(event);
    }
    // Reached also when no behaviour had the method or every argument was refused, so 1 does not
    // mean that a method ran.
    return 1;
}
