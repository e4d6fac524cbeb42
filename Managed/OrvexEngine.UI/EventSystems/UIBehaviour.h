#pragma once

// The base of every UI-library component: the engine's messages reach its
// overridable hooks by name, the most derived override running.

#include "Managed/OrvexEngine/Component.h"

namespace OrvexEngine::EventSystems
{
// Stand-in: the event system's behaviour base, with no fields and the twelve
// hooks; the event system's own class replaces this one.
class UIBehaviour : public MoxtarBehaviour
{
public:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Enabled, and its game object active in the hierarchy.
    virtual bool IsActive() { return get_isActiveAndEnabled(); }
    virtual void OnRectTransformDimensionsChange() {}
    virtual void OnBeforeTransformParentChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnDidApplyAnimationProperties() {}
    virtual void OnCanvasGroupChanged() {}
    virtual void OnCanvasHierarchyChanged() {}
    // A destroyed engine object compares equal to null.
    bool IsDestroyed() { return !Object::op_Implicit(this); }
};
} // namespace OrvexEngine::EventSystems
