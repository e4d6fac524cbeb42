#pragma once

// The hub over the street and location screens of the street tests: its
// interface built in code under the names it binds, its other sub-screens
// added as the hub adds them, each with a root of its own (the list screens
// quiet), an ad manager on
// the recording stand-ins of the bridges, and the hub bound as it binds
// itself once its interface exists.

#include "Managed/Game/Ads/AdManager.h"
#include "Managed/Game/Tests/AdTestSupport.h"
#include "Managed/Game/Tests/StreetTestSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace GameTests
{
// A list screen whose own steps only count: the hub's tests watch the hub,
// the list screens' tests the screens.
template<class S>
class QuietScreen : public S
{
public:
    void OnEnter() override { ++entered; }
    void OnExit() override {}
    void OnUpdate() override { ++ticks; }

    int32_t entered;
    int32_t ticks;
};

class HubTest : public StreetScreenTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Hub frames of the given length, the game time running with them.
    void HubFrames(int count, float seconds);
    static void Press(OrvexEngine::UI::Button* button);
    // A root with a canvas and rect transform, as a screen's prefab has.
    OrvexEngine::RectTransform* MakeCanvasRoot(const char* name);
    // A child of `parent` named `name`, with a T unless T is the game object.
    template<class T>
    T* Child(OrvexEngine::RectTransform* parent, const char16_t* name)
    {
        OrvexEngine::RectTransform* rect = MakeRect(Moxtar::ToUTF8(Moxtar::NewString(name)).c_str(), parent);
        if constexpr (std::is_same_v<T, OrvexEngine::GameObject>)
            return rect->get_gameObject();
        else
            return rect->get_gameObject()->AddComponent<T>();
    }
    // The clips played since the last call, by name.
    std::vector<std::string> TakeSounds();

    std::optional<BridgeStandInScope> m_Bridges;
    Game::AdManager* m_Ads = nullptr;

private:
    OrvexEngine::GameObject* BuildHubInterface();
    template<class S>
    S* AddScreen();
};
} // namespace GameTests
