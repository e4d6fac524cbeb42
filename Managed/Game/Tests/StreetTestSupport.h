#pragma once

// The street and location screens on the hub's object, as the hub adds
// them, each with its interface built in code under the names the screens
// bind; the tutorial guide, the chat window and the hub present; every actor
// animation, sound clip and location picture found by its resource path, on
// the authored tables.

#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Guide/GameGuideTxt.h"
#include "Managed/Game/Screens/SceneHandbill.h"
#include "Managed/Game/Screens/SceneLocation.h"
#include "Managed/Game/Tests/GameUITestSupport.h"
#include "Managed/Game/Windows/WndChat.h"

#include <initializer_list>
#include <string>

namespace GameTests
{
class StreetScreenTest : public GameUITest
{
protected:
    // The location buttons the location screen's interface holds, in the
    // order they are made.
    static constexpr std::initializer_list<const char*> kLocationButtons = {"Location_2", "Location_10", "Location_1",
                                                                            "Location_4"};

    void SetUp() override;
    // The street's player and walkers go with the test.
    void TearDown() override;

    // What the hub does to show a sub-screen.
    void EnterStreet() { m_Hub->ChangeState(m_Street); }
    void EnterLocation() { m_Hub->ChangeState(m_Location); }
    // Street frames of the given length, as the hub forwards them.
    void StreetFrames(int count, float seconds);

    static std::string TextOf(OrvexEngine::UI::Text* text);
    static bool Shown(OrvexEngine::Component* component);
    Game::PlayerData* Player() { return Game::RuntimeData::get_PlayerData(); }
    Game::PlayerStatus* Status() { return Player()->status; }
    // A walker of the character row with `id` at x, in the street's list.
    Game::Walker* AddWalker(int32_t id, float x);

    Game::SceneMain* m_Hub = nullptr;
    Game::GameGuideTxt* m_Guide = nullptr;
    Game::WndChat* m_Chat = nullptr;
    Game::SceneHandbill* m_Street = nullptr;
    Game::SceneLocation* m_Location = nullptr;

private:
    OrvexEngine::GameObject* BuildStreetInterface();
    OrvexEngine::GameObject* BuildLocationInterface();
    // A root with a canvas, as a screen's prefab has.
    OrvexEngine::RectTransform* MakeScreenRoot(const char* name);
    template<class T>
    T* MakeChild(const char16_t* name, OrvexEngine::RectTransform* parent);
};
} // namespace GameTests
