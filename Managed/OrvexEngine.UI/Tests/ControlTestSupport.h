#pragma once

// Controls on an overlay canvas of a 640 x 1136 screen: each control made
// over an image that is its target graphic, pointer data to hand to its
// handlers, the colour its renderer shows, and the canvas's placing of its
// graphics. The class-wide state of the controls and raycasters is reset
// after each test.

#include "Managed/OrvexEngine.UI/Controls/Selectable.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Tests/GraphicTestSupport.h"

#include <ostream>

namespace OrvexEngine
{
// Printed by failing colour comparisons.
inline std::ostream& operator<<(std::ostream& out, const Color& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
} // namespace OrvexEngine

namespace UITests
{
using OrvexEngine::Color;
using OrvexEngine::EventSystems::PointerEventData;

class ControlTest : public GraphicTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A control of `size` at the offset from the canvas's centre, over an
    // image that it takes as its target graphic.
    template<class T>
    T* MakeControl(const char* name, Vector2 offset = {0.0f, 0.0f}, Vector2 size = {100.0f, 40.0f},
                   OrvexEngine::RectTransform* parent = nullptr)
    {
        OrvexEngine::UI::Image* image = MakeGraphic<OrvexEngine::UI::Image>(name, parent ? parent : m_Canvas, size);
        image->Graphic::get_rectTransform()->set_anchoredPosition(offset);
        return image->get_gameObject()->template AddComponent<T>();
    }
    // An active event system, current from now on.
    OrvexEngine::EventSystems::EventSystem* MakeEventSystem();
    // Pointer data of the button, pressed on `press` (none when null).
    PointerEventData* Pointer(PointerEventData::InputButton button = PointerEventData::InputButton::Left,
                              OrvexEngine::GameObject* press = nullptr);
    // The colour the control's target graphic's renderer shows.
    static Color Shown(OrvexEngine::UI::Selectable* control);
    // The canvas places its graphics, as the frame's will-render step does.
    static void PlaceGraphics();

    OrvexEngine::RectTransform* m_Canvas = nullptr;
};

// The default colours, faded in no time.
OrvexEngine::UI::ColorBlock InstantColors();
// Colours equal to within a rounding step.
::testing::AssertionResult NearColor(Color expected, Color actual);
} // namespace UITests
