#pragma once

// Messages that native code (platform callbacks, plug-in bridges) sends to
// script objects. They may be posted from any thread and are delivered on the
// main thread once per frame, so that script code never runs inside a
// platform callback.

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct ScriptMessageArgument
{
    enum Kind : int32_t
    {
        kNone = 1,
        kInt = 2,
        kFloat = 3,
        kString = 4,
        kArray = 5,
    };

    // Arrays nested deeper than this convert to null.
    static constexpr int kMaxNestingLevel = 10;

    int32_t kind = kNone;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
    std::vector<ScriptMessageArgument> arrayValue;

    // The argument as a script object (boxed number, string, object array), or
    // null for kind none and for anything nested below kMaxNestingLevel (the
    // top-level argument is level 1). Main thread only.
    ScriptObject* ToScriptObject() const;
};

struct ScriptMessage
{
    std::string objectName;
    std::string methodName;
    ScriptMessageArgument argument;

    // Null names are stored as empty ones.
    void Init(const char* object, const char* method, ScriptMessageArgument value);
};

class ScriptMessageQueue
{
public:
    // Any thread: copies the messages to the end of the queue, in order.
    void Append(size_t count, const ScriptMessage* messages);
    // Main thread, once per frame: sends every queued message to the active
    // game object it names (by name or path) and empties the queue. Messages
    // appended by receivers during the pass are delivered in the same pass;
    // other threads wait until the pass ends.
    void DeliverAll();
    size_t GetMessageCount();

private:
    Mutex m_Mutex;
    std::vector<ScriptMessage> m_Messages;
};

// The process-wide queue, made on first use from whichever thread comes first.
ScriptMessageQueue& GetScriptMessageQueue();

// PluginSendMessage, the plug-ins' way onto the queue, is declared with the
// engine's entry points (Classes/Engine/EngineEntryPoints.h).
