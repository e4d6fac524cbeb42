/*
 * Points five entries of the global gScriptingBridge at lambdas that keep their state in the one
 * living instance. The lambdas capture nothing and reach that instance through the static
 * s_Current, so it must exist before a test triggers any of these calls. A script object pointer
 * is the address of a record the instance owns, and it becomes invalid with the instance.
 */
#pragma once

#include "Runtime/Moxtar/ScriptingBridgeInterface.h"

#include <map>
#include <memory>
#include <vector>

// An in-memory script runtime for tests: script objects are plain records,
// GC handles a counter. Installs its hooks while it lives.
class ScriptingBridgeStandIn
{
public:
    struct ScriptObjectRecord
    {
        Object* cachedPtr = nullptr;
        int instanceID = 0;
    };

    ScriptingBridgeStandIn()
    {
        s_Current = this;
        // The counter goes up before use, so the first handle is 1, and a freed number is not
        // handed out again until the counter wraps.
        gScriptingBridge.ScriptGCHandleNew = [](ScriptingObjectPtr object) {
            uint32_t handle = ++s_Current->m_NextHandle;
            s_Current->m_Handles[handle] = object;
            return handle;
        };
        gScriptingBridge.ScriptGCHandleFree = [](uint32_t handle) { s_Current->m_Handles.erase(handle); };
        gScriptingBridge.SetScriptObjectCachedPtr = [](ScriptingObjectPtr object, Object* native) {
            Record(object).cachedPtr = native;
        };
        gScriptingBridge.SetScriptObjectInstanceID = [](ScriptingObjectPtr object, int instanceID) {
            Record(object).instanceID = instanceID;
        };
        // A null object gives ID 0. The two setters above pass the object straight to Record and
        // need a real one.
        gScriptingBridge.ScriptObjectInstanceID = [](ScriptingObjectPtr object) {
            return object ? Record(object).instanceID : 0;
        };
    }
    ~ScriptingBridgeStandIn()
    {
        // Replaces the whole table, so hooks set by other code are cleared as well.
        gScriptingBridge = ScriptingBridgeHooks();
        s_Current = nullptr;
    }
    ScriptingBridgeStandIn(const ScriptingBridgeStandIn&) = delete;
    ScriptingBridgeStandIn& operator=(const ScriptingBridgeStandIn&) = delete;

    // A new script object bound to a native object, as the bridge binds twins.
    ScriptingObjectPtr NewScriptObject(Object* native, int instanceID)
    {
        // Each record has its own heap allocation, so the pointers returned earlier stay valid
        // when the vector grows.
        m_Objects.push_back(std::make_unique<ScriptObjectRecord>(ScriptObjectRecord{native, instanceID}));
        return reinterpret_cast<ScriptingObjectPtr>(m_Objects.back().get());
    }
    static ScriptObjectRecord& Record(ScriptingObjectPtr object)
    {
        return *reinterpret_cast<ScriptObjectRecord*>(object);
    }
    size_t LiveHandleCount() const { return m_Handles.size(); }

private:
    inline static ScriptingBridgeStandIn* s_Current = nullptr;
    std::map<uint32_t, ScriptingObjectPtr> m_Handles;
    uint32_t m_NextHandle = 0;
    std::vector<std::unique_ptr<ScriptObjectRecord>> m_Objects;
};
