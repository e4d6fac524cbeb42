#pragma once

class GameObject;
class Object;

enum DestroyObjectFlags
{
    // Components leave without the removal rule (CanRemoveComponent).
    kDestroySkipRemovalRule = 1,
};

// Destroys an object at once: a component leaves its game object and is
// deleted, a game object goes with its components and whole child hierarchy,
// any other object is deleted directly. Refused, with an error report, while
// destruction is unsafe (physics and animation callbacks, activation passes,
// a destruction already under way). Null does nothing.
void ImmediateDestroyObject(Object* object, int flags);
void DestroyGameObjectHierarchy(GameObject& go);

// Called for each game object of a destroyed hierarchy while set; nothing in
// the engine installs one.
typedef void (*GameObjectDestroyedHook)(GameObject& go);
inline GameObjectDestroyedHook gGameObjectDestroyedHook = nullptr;
