/*
 * Carries messages for script objects from whoever posts them to one delivery pass.
 * PluginSendMessage wraps its text as an argument and appends it under the queue's lock;
 * DeliverAll later looks up each target by name, converts the argument to a script object and
 * sends it. Script objects are thus created during delivery and not when a message is posted.
 */
#include "Classes/Services/ScriptMessageQueue.h"

#include "Classes/Engine/EngineEntryPoints.h"

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/ScriptObjectOperations.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"

#include <utility>

namespace
{
// Conversion runs only on the main thread, inside the delivery pass.
int gConversionLevel = 0;

// Counts the nesting for as long as it lives, so each way out of ConvertArgument restores the
// level.
struct ConversionLevel
{
    ConversionLevel() { ++gConversionLevel; }
    ~ConversionLevel() { --gConversionLevel; }
};

ScriptObject* ConvertArgument(const ScriptMessageArgument& argument, const CommonScriptingClasses& classes)
{
    ConversionLevel level;
    // The level already includes this call: the outermost argument is level 1, and one at exactly
    // kMaxNestingLevel is still converted.
    if (gConversionLevel > ScriptMessageArgument::kMaxNestingLevel)
        return nullptr;
    switch (argument.kind)
    {
    case ScriptMessageArgument::kInt: return ScriptValueBox(classes.systemInt32, &argument.intValue);
    case ScriptMessageArgument::kFloat: return ScriptValueBox(classes.systemSingle, &argument.floatValue);
    case ScriptMessageArgument::kString:
        return ScriptStringNewLength(argument.stringValue.data(), int(argument.stringValue.size()));
    case ScriptMessageArgument::kArray:
    {
        // Elements that convert to null keep their slot, so indexes in the script array match
        // those of the native one.
        const int count = int(argument.arrayValue.size());
        ScriptArray* array = ScriptArrayNew(classes.systemObject, sizeof(ScriptObject*), count);
        for (int i = 0; i < count; ++i)
            ScriptArraySetReference(array, i, ConvertArgument(argument.arrayValue[size_t(i)], classes));
        return array;
    }
    default: return nullptr;
    }
}

GameObject* LookUpActiveObjectByName(const std::string& name)
{
    Transform* transform = FindActiveTransformWithPath(name.c_str());
    return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
}
} // namespace

ScriptObject* ScriptMessageArgument::ToScriptObject() const
{
    const CommonScriptingClasses* classes = FindCommonScriptingClasses();
    // Without the scripting classes there is nothing to box with, and the receiver gets a null
    // argument.
    return classes != nullptr ? ConvertArgument(*this, *classes) : nullptr;
}

void ScriptMessage::Init(const char* object, const char* method, ScriptMessageArgument value)
{
    objectName = object != nullptr ? object : "";
    methodName = method != nullptr ? method : "";
    argument = std::move(value);
}

void ScriptMessageQueue::Append(size_t count, const ScriptMessage* messages)
{
    MutexLock lock(m_Mutex);
    m_Messages.insert(m_Messages.end(), messages, messages + count);
}

size_t ScriptMessageQueue::GetMessageCount()
{
    MutexLock lock(m_Mutex);
    return m_Messages.size();
}

void ScriptMessageQueue::DeliverAll()
{
    // Held for the whole pass, so another thread that posts meanwhile waits until it ends. A
    // message appended by a receiver is still delivered in this pass, because the loop reads the
    // size anew each round.
    MutexLock lock(m_Mutex);
    // A receiver may append (the lock is recursive), which can move the array:
    // each message is taken out of it before scripts run.
    for (size_t i = 0; i < m_Messages.size(); ++i)
    {
        const ScriptMessage message = std::move(m_Messages[i]);
        GameObject* target = LookUpActiveObjectByName(message.objectName);
        if (target == nullptr)
        {
            // A message without a target is logged and dropped; it is not tried again in a later
            // frame.
            PrintConsole("SendMessage: object %s not found!\n", message.objectName.c_str());
            continue;
        }
        if (!SendMessageToGameObject(*target, message.methodName.c_str(), message.argument.ToScriptObject()))
            PrintConsole("SendMessage: object %s does not have receiver for function %s!\n", message.objectName.c_str(),
                         message.methodName.c_str());
    }
    // Delivered entries stay in the array, moved from, until here, so a receiver calling
    // GetMessageCount still counts them.
    m_Messages.clear();
}

ScriptMessageQueue& GetScriptMessageQueue()
{
    // Never destroyed: native threads may still post while the process exits.
    static ScriptMessageQueue* queue = new ScriptMessageQueue();
    return *queue;
}

extern "C" void PluginSendMessage(const char* objectName, const char* methodName, const char* message)
{
    ScriptMessageArgument argument;
    argument.kind = ScriptMessageArgument::kString;
    // The kind alone decides which field is converted, so for a string these two numbers are never
    // read by ConvertArgument.
    argument.intValue = -1;
    argument.floatValue = -1.0f;
    argument.stringValue = message != nullptr ? message : "";
    ScriptMessage queued;
    queued.Init(objectName, methodName, std::move(argument));
    GetScriptMessageQueue().Append(1, &queued);
}
