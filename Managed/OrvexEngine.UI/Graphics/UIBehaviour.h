#pragma once

// Stand-in: the UI behaviour base comes with the event system; this copy
// offers only what the graphics need (the overridable notifications the
// engine calls by name and the activity test) and goes when the event
// system's base lands.

#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine/Component.h"

namespace OrvexEngine::UI
{
class UIBehaviour : public MoxtarBehaviour
{
public:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Enabled, on an object active in the hierarchy.
    virtual bool IsActive() { return get_isActiveAndEnabled(); }
    virtual void OnRectTransformDimensionsChange() {}
    virtual void OnBeforeTransformParentChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnDidApplyAnimationProperties() {}
    virtual void OnCanvasGroupChanged() {}
    virtual void OnCanvasHierarchyChanged() {}
    // The component's engine object is gone.
    bool IsDestroyed() { return !OrvexEngine::Object::op_Implicit(this); }
};
} // namespace OrvexEngine::UI
