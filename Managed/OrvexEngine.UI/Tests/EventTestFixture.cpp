/*
 * Gives the event tests a running event system with a touch module and a raycaster, and plays
 * touches to it a frame at a time. SetUp puts the input manager in place before the base fixture
 * starts. TearDown resets the class-wide state once the base is down, so no event system or
 * raycaster carries over into the next test. TouchFrame hands back what was logged and empties the
 * log for the next call.
 */
#include "Managed/OrvexEngine.UI/Tests/EventTestFixture.h"

#include "Runtime/Core/Objects/ManagerContext.h"

namespace UITests
{
void EventTest::SetUp()
{
    m_Input->Reset();
    SetManagerPtrInContext(ManagerContext::kInputManager, m_Input.object);
    UITest::SetUp();
    OrvexEngine::GameObject* system = MakeObject("EventSystem");
    m_EventSystem = Add<Events::EventSystem>(system);
    m_Module = Add<Events::TouchInputModule>(system);
    m_Raycaster = Add<ListedRaycaster>(MakeObject("Raycaster"));
    // Without touches the touch module becomes current as the fallback.
    Frame();
    ASSERT_EQ(m_EventSystem->get_currentInputModule(), m_Module);
    ScriptLog().clear();
}

void EventTest::TearDown()
{
    UITest::TearDown();
    Events::EventSystem::s_Current = nullptr;
    Events::RaycasterManager::s_Raycasters = nullptr;
    FakeCollisionWorld::Clear();
    SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
}

OrvexEngine::GameObject* EventTest::MakeObject(const char* name, OrvexEngine::GameObject* parent)
{
    auto* parentRect = parent != nullptr ? Moxtar::As<OrvexEngine::RectTransform>(parent->get_transform()) : nullptr;
    return MakeRect(name, parentRect)->get_gameObject();
}

void EventTest::PlaceInColumn(int column, OrvexEngine::GameObject* object)
{
    // Pads with null up to the column: column 2 of an empty list adds three entries, and the last
    // is then replaced.
    while (m_Raycaster->columns->get_Count() <= column)
        m_Raycaster->columns->Add(nullptr);
    (*m_Raycaster->columns)[column] = object;
}

std::vector<std::string> EventTest::TouchFrame(std::vector<TouchRecord> touches, double seconds)
{
    m_Touches.m_Touches = std::move(touches);
    Frame(seconds);
    // Touches last for this one frame; left in place, a later Frame would deliver them again.
    m_Touches.m_Touches.clear();
    std::vector<std::string> frame = ScriptLog();
    ScriptLog().clear();
    return frame;
}

TouchRecord EventTest::Finger(int32_t id, float x, OrvexEngine::TouchPhase phase, float y)
{
    TouchRecord touch{};
    touch.fingerId = id;
    touch.position = Vector2f(x, y);
    touch.phase = int32_t(phase);
    return touch;
}
} // namespace UITests
