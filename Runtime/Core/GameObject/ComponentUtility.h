#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Scripting/ScriptingBridgeTypes.h"

class Component;
class GameObject;
class Object;
struct MessageData;
struct MessageIdentifier;

// One component that a request will create.
struct ComponentToAdd
{
    int classID;
    ScriptingClassPtr scriptClass;
};

// The one road by which components come onto a game object from code. The
// whole set a request implies (the component and everything it requires,
// recursively) is checked before anything is created, then created with
// every requirement before the component that needs it. Refusals return null
// or false with the text in `error` when one is given; the caller decides
// whether to report it.
Component* AddComponentWithRequirements(GameObject& go, int classID, ScriptingClassPtr scriptClass,
                                        EngineString* error);
// A leading "OrvexEngine." is ignored.
Component* AddComponentByName(GameObject& go, const char* name, EngineString* error);
// Adds each named component in order; the list ends with a null name. Each
// failure is reported as an error.
void AddComponentsByName(GameObject& go, const char* first, ...);
// Creates one component without any rule check.
Component* AddComponentWithScriptClass(GameObject& go, int classID, ScriptingClassPtr scriptClass, EngineString* error);

// A new active game object with the named components (the list ends with null).
GameObject* CreateGameObject(const EngineString& name, const char* firstComponent, ...);
GameObject* CreateGameObjectWithHideFlags(const EngineString& name, bool activate, int hideFlags,
                                          const char* firstComponent, ...);

// Whether the component may leave its game object: not a transform, and
// either nothing requires its class or another component of its kind stays.
bool CanRemoveComponent(Component& component, EngineString* error);

// Whether the component's script class (its script's class for a script
// behaviour, else the one registered for its engine class) is scriptClass or
// derives from it.
bool IsComponentOfScriptClass(const Component& component, ScriptingClassPtr scriptClass);
// For an engine class the first component derived from it; for the script
// behaviour class the first behaviour whose script object's class is the
// script's class or derives from it (null without a script).
Component* FindComponentOfClassOrScript(GameObject& go, int classID, Object* script);

// The enabled Camera of the first active game object tagged "MainCamera"
// that has one, in the order of the tagged active list; null otherwise.
Component* FindMainCamera();

// Objects created by script code: Reset, ApplyContextDefaults, AwakeAfterLoad(0).
void ResetAndAwakeFromCode(Object& object);
// Every live game object that is still alive and active when its turn comes.
void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data);
// "null", or the object's name and, in parentheses, its type.
EngineString ObjectToString(Object* object);
// Names from the root down to a game object (or a component's), joined by "/";
// empty for other objects.
EngineString GetHierarchyPath(Object* object);
// "Scene hierarchy path \"<path>\"", or empty without a path.
EngineString FormatSceneHierarchyPath(GameObject* go);
