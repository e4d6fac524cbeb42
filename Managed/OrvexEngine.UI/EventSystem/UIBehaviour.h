#pragma once

// The base of every component of the UI library, and where the event
// system's script classes live.

#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Managed/OrvexEngine/Component.h"

namespace OrvexEngine::EventSystems
{
inline constexpr const char* kEventSystemsNamespace = "OrvexEngine.EventSystems";

// The engine calls the lifecycle operations and the notification hooks by
// their message names; subclasses override what they need.
class UIBehaviour : public MoxtarBehaviour
{
public:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Enabled, on a game object active in the hierarchy.
    virtual bool IsActive() { return get_isActiveAndEnabled(); }
    virtual void OnRectTransformDimensionsChange() {}
    virtual void OnBeforeTransformParentChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnDidApplyAnimationProperties() {}
    virtual void OnCanvasGroupChanged() {}
    virtual void OnCanvasHierarchyChanged() {}
    // A destroyed component compares equal to null.
    bool IsDestroyed() { return OrvexEngine::Object::op_Equality(this, nullptr); }
};
} // namespace OrvexEngine::EventSystems
