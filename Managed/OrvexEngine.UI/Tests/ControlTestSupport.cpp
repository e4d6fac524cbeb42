/*
 * Sets up a canvas for control tests and gives them the means to drive a control and read what it
 * shows. A test makes controls on that canvas, hands them pointer data built here, and compares
 * the colour on the control's canvas renderer.
 */
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"

#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/EventSystem/GraphicRaycaster.h"
#include "Managed/OrvexEngine.UI/Tests/EventTestScripts.h"
#include "Runtime/Canvas/CanvasManager.h"

#include <cmath>

namespace UITests
{
void ControlTest::SetUp()
{
    GraphicTest::SetUp();
    m_Canvas = MakeCanvas();
}

void ControlTest::TearDown()
{
    GraphicTest::TearDown();
    // These statics outlive the fixture; left alone, the next test would start with this one's
    // objects. They are reset after the base teardown, so they stay in place while it runs.
    OrvexEngine::EventSystems::EventSystem::s_Current = nullptr;
    OrvexEngine::EventSystems::RaycasterManager::s_Raycasters = nullptr;
    OrvexEngine::UI::Selectable::s_List = nullptr;
    OrvexEngine::UI::GraphicRaycaster::s_SortedGraphics = nullptr;
    FakeCollisionWorld::Clear();
}

OrvexEngine::EventSystems::EventSystem* ControlTest::MakeEventSystem()
{
    return MakeRect("EventSystem")->get_gameObject()->AddComponent<OrvexEngine::EventSystems::EventSystem>();
}

PointerEventData* ControlTest::Pointer(PointerEventData::InputButton button, OrvexEngine::GameObject* press)
{
    // Takes the event system current at this moment, so a test that needs one calls
    // MakeEventSystem first.
    auto* data = PointerEventData::New(OrvexEngine::EventSystems::EventSystem::get_current());
    data->button = button;
    data->set_pointerPress(press);
    return data;
}

Color ControlTest::Shown(OrvexEngine::UI::Selectable* control)
{
    // Tints and fades land on the renderer, not in the graphic's own colour.
    return Moxtar::NotNull(control->get_targetGraphic())->get_canvasRenderer()->GetColor();
}

OrvexEngine::UI::ColorBlock InstantColors()
{
    OrvexEngine::UI::ColorBlock colors = OrvexEngine::UI::ColorBlock::get_defaultColorBlock();
    colors.set_fadeDuration(0.0f);
    return colors;
}

void ControlTest::PlaceGraphics()
{
    CanvasManager& manager = *GetCanvasManagerPtr();
    // The rects come first, as the graphics are placed within them.
    manager.UpdateCanvasRects();
    manager.WillRenderCanvases();
}

::testing::AssertionResult NearColor(Color expected, Color actual)
{
    // Just over half of one 8-bit step, 1 / 255 or about 0.0039, so rounding passes and a whole
    // step does not.
    constexpr float kTolerance = 0.002f;
    if (std::fabs(expected.r - actual.r) <= kTolerance && std::fabs(expected.g - actual.g) <= kTolerance &&
        std::fabs(expected.b - actual.b) <= kTolerance && std::fabs(expected.a - actual.a) <= kTolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", shown " << actual;
}
} // namespace UITests
