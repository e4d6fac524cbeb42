#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/GameObject/Component.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"

class MemoryPool;

// A screen-space GUI element (a flat texture or text placed in viewport
// coordinates) that the GUI layers of cameras draw and hit-test. Elements
// are components; they register with the element registry by instance ID.
class OverlayElement : public Component
{
public:
    explicit OverlayElement(MemoryLabel label) : Component(label) {}

    // Both take the camera's viewport rectangle in pixels.
    virtual void RenderElement(const Rectf& cameraRect) = 0;
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
};

// Draws the registered GUI elements over its camera's image, lowest local z
// first, and finds the element under a screen point.
class GUILayer final : public Behaviour
{
public:
    DECLARE_CLASS_CONSTANTS(GUILayer)

    explicit GUILayer(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Applies the pending registrations first.
    void DrawElements();
    // The element under the screen point with the greatest local z (the
    // lowest instance ID among equals); layer 2 is never hit. Null outside
    // the camera's viewport.
    OverlayElement* HitTest(const Vector3f& screenPoint) const;
};

// Registrations take effect at the next DrawElements of any layer.
void AddGUIElement(InstanceID element);
void RemoveGUIElement(InstanceID element);

// The pool the registry's nodes come from; null until the first registration.
const MemoryPool* GetGUIElementNodePool();

// The registry lives from the layer class's post-initialisation to its
// clean-up; without it nothing registers, draws or is hit.
bool HasGUIElementRegistry();
void CreateGUIElementRegistry();
void DestroyGUIElementRegistry();
void RegisterGUILayerCallbacks();
