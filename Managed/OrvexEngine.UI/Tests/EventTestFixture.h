#pragma once

// A scene for the event tests: an event system with a touch input module
// (current from the first frame on), a raycaster that hits the objects the
// test places in 100-pixel screen columns, the touches the test lists and
// an input manager for the mouse queries. Class-wide state of the event
// system is reset after each test.

#include "Managed/OrvexEngine.UI/Tests/EventTestScripts.h"
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Scripting/Values/Tests/ListedTouches.h"

namespace UITests
{
class EventTest : public UITest
{
protected:
    void SetUp() override;
    void TearDown() override;

    template<class T>
    static T* Add(OrvexEngine::GameObject* object)
    {
        return object->AddComponent<T>();
    }
    // An active object (a root when parent is null).
    OrvexEngine::GameObject* MakeObject(const char* name, OrvexEngine::GameObject* parent = nullptr);
    // Places the object in the raycaster's screen column (x from 100 * column).
    void PlaceInColumn(int column, OrvexEngine::GameObject* object);
    // One frame with these touches; the ScriptLog of the frame is returned
    // and cleared.
    std::vector<std::string> TouchFrame(std::vector<TouchRecord> touches, double seconds = 0.02);
    static TouchRecord Finger(int32_t id, float x, OrvexEngine::TouchPhase phase, float y = 50.0f);

    ScopedObject<InputManager> m_Input;
    ListedTouches m_Touches;
    Events::EventSystem* m_EventSystem = nullptr;
    Events::TouchInputModule* m_Module = nullptr;
    ListedRaycaster* m_Raycaster = nullptr;
};
} // namespace UITests
