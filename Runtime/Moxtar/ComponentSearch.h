#pragma once

// Components asked for by script type: a type stands either for a native
// class (components of that class or a derived one) or for a script class
// (script behaviours whose class is it or derives from it).

#include "Runtime/Moxtar/ScriptingTypes.h"

#include <cstdint>

class GameObject;

struct ComponentQuery
{
    enum Direction : int32_t
    {
        kTowardChildren = 0,
        kTowardParents = 1,
    };

    GameObject* gameObject = nullptr;
    ScriptObject* systemType = nullptr;
    // A script List<T> to fill, or null to return a new array.
    ScriptObject* resultList = nullptr;
    bool recursive = false;
    bool single = false;
    bool includeInactive = false;
    int32_t direction = kTowardChildren;
    // The result array's element class is the type's class, else Component.
    bool typedResult = false;
};

// The first match's script object (single), a new array of the matches, or
// null once the result list is filled. A null type raises ArgumentException.
ScriptObject* FindComponentsOfScriptType(const ComponentQuery& query);
// One component on one game object, active or not.
ScriptObject* GetComponentOfScriptType(GameObject& gameObject, ScriptObject* systemType);
