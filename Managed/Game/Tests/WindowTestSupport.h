#pragma once

// The game's windows over their prefabs built in code (FlowTest::AddWindowPrefabs
// lists them under the windows' resource paths), a started ad manager and a
// hub for the windows to hold still.

#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/Game/Tests/AdTestSupport.h"
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/Canvas.h"

#include <string>

namespace GameTests
{
// Under `parent`, an object with a rect transform; with a canvas renderer
// and a T when asked for one.
OrvexEngine::GameObject* AddUIChild(OrvexEngine::GameObject* parent, const char* name);
template<class T>
T* AddUIGraphic(OrvexEngine::GameObject* parent, const char* name)
{
    OrvexEngine::GameObject* child = AddUIChild(parent, name);
    child->AddComponent<OrvexEngine::CanvasRenderer>();
    return child->AddComponent<T>();
}
// A control over an image that is its target graphic.
template<class T>
T* AddUIControl(OrvexEngine::GameObject* parent, const char* name)
{
    return AddUIGraphic<OrvexEngine::UI::Image>(parent, name)->get_gameObject()->template AddComponent<T>();
}

// The text shown, "" for none.
std::string TextOf(OrvexEngine::UI::Text* text);
// The T on the first object under root, inactive ones included, named so.
template<class T>
T* Under(OrvexEngine::GameObject* root, const char* name)
{
    return Game::GenericHelper::FindInChildren<T>(root, Moxtar::NewString(name), true);
}

class WindowTest : public AdTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A click of the button's click event, as a tap raises it.
    static void Click(OrvexEngine::UI::Button* button);
    Game::PlayerStatus* Status() { return Player()->status; }

    Game::AdManager* m_Ads = nullptr;
    Game::SceneMain* m_Hub = nullptr;
};
} // namespace GameTests
