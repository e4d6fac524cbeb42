#pragma once

// The canvas element of a control that rebuilds nothing in the canvas
// update: every callback does nothing.

#include "Managed/OrvexEngine.UI/Core/CanvasUpdateRegistry.h"
#include "Managed/OrvexEngine.UI/EventSystem/UIBehaviour.h"

namespace OrvexEngine::UI
{
template<class Control>
class PassiveCanvasElement : public ICanvasElement
{
public:
    void Rebuild(CanvasUpdate) override {}
    void LayoutComplete() override {}
    void GraphicUpdateComplete() override {}
    Transform* get_transform() override { return static_cast<Control*>(this)->Component::get_transform(); }
    bool IsDestroyed() override { return static_cast<Control*>(this)->EventSystems::UIBehaviour::IsDestroyed(); }
};
} // namespace OrvexEngine::UI
