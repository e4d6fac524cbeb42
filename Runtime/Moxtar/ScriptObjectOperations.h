#pragma once

// The native side of destroying, finding and messaging engine objects from
// script code, and of invoking a behaviour's method later by name.

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

class GameObject;
class MoxtarBehaviour;
class Object;

// Destroys the object when delayed calls next run after `delay` seconds; a
// delay of 0 or less takes it out of the frame at once (its behaviours, and
// those of its direct children, are disabled).
void DestroyObjectDelayed(InstanceID instanceID, float delay);
void DestroyObjectImmediateFromScript(Object* object);

// The script objects of every live, active, run-time object of the type, in
// instance-ID order; null, with an error, for a type that is not an engine
// object type.
ScriptArray* FindAllObjectsOfType(ScriptObject* systemType);
ScriptArray* ScriptArrayFromObjects(ScriptObject* const* objects, int count, ScriptClass* elementClass);

// Calls the method of that name on every script behaviour of the game object
// that has one; true when any was called. Stops when a call destroyed the
// game object.
bool SendMessageToGameObject(GameObject& gameObject, const char* methodName, ScriptObject* value);

// Calls the behaviour's parameterless method `*methodName` after `delay`
// seconds, then every `repeatRate` seconds unless it is 0. A rate that is
// neither 0 nor above 0.00001 raises a script exception.
void InvokeDelayed(MoxtarBehaviour& behaviour, ScriptString* const* methodName, float delay, float repeatRate);
// The delayed call's function: `userData` is the method's name.
void InvokeDelayedCallback(Object* behaviour, void* userData);
