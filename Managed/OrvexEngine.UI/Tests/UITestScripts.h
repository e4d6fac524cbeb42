#pragma once

// Script classes the UI tests queue, lay out and tween: canvas elements and
// a clipper that record what they are asked, layout components with sizes
// the test sets, and a behaviour that runs tweens.

#include "Managed/OrvexEngine.UI/Core/CanvasUpdateRegistry.h"
#include "Managed/OrvexEngine.UI/Core/ClipperRegistry.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutInterfaces.h"
#include "Managed/OrvexEngine/Component.h"

namespace UITests
{
// Records "<name> <phase>" for each rebuild and "<name> layout done" or
// "<name> graphic done" for each completion.
class RecordingElement : public System::Object, public OrvexEngine::UI::ICanvasElement
{
public:
    static RecordingElement* New(const char* name, OrvexEngine::Transform* transform = nullptr);

    void Rebuild(OrvexEngine::UI::CanvasUpdate executing) override;
    OrvexEngine::Transform* get_transform() override { return transform; }
    void LayoutComplete() override;
    void GraphicUpdateComplete() override;
    bool IsDestroyed() override { return destroyed; }
    System::String* ToString() override { return name; }

    System::String* name;
    OrvexEngine::Transform* transform;
    bool destroyed;
    // The phase in which Rebuild raises, -1 for none.
    int32_t throwInPhase;
    // Queued for layout by this element's phase-1 rebuild.
    RecordingElement* queueInLayout;
    // Asks to be queued for a graphic rebuild from its own render rebuild.
    bool dirtiesItselfInRender;
    // Asks to leave both queues from its own phase-0 rebuild.
    bool unregistersItselfInLayout;
};

class RecordingClipper : public System::Object, public OrvexEngine::UI::IClipper
{
public:
    void PerformClipping() override;
};

// A layout element with the sizes the test sets (-1 for no opinion).
class SizedElement : public OrvexEngine::MoxtarBehaviour, public OrvexEngine::UI::ILayoutElement
{
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    float get_minWidth() override { return minWidth; }
    float get_preferredWidth() override { return preferredWidth; }
    float get_flexibleWidth() override { return flexibleWidth; }
    float get_minHeight() override { return minHeight; }
    float get_preferredHeight() override { return preferredHeight; }
    float get_flexibleHeight() override { return flexibleHeight; }
    int32_t get_layoutPriority() override { return layoutPriority; }
    // Every size the same.
    void SetAll(float value);

    float minWidth;
    float preferredWidth;
    float flexibleWidth;
    float minHeight;
    float preferredHeight;
    float flexibleHeight;
    int32_t layoutPriority;
};

// A layout group that records its placement calls.
class RecordingGroup : public OrvexEngine::MoxtarBehaviour, public OrvexEngine::UI::ILayoutGroup
{
public:
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class RecordingSelfController : public OrvexEngine::MoxtarBehaviour, public OrvexEngine::UI::ILayoutSelfController
{
public:
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

// The container tweens run on.
class TweenHost : public OrvexEngine::MoxtarBehaviour
{
};
} // namespace UITests
