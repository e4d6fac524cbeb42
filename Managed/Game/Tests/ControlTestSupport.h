#pragma once

// The game's list rows and panels over the UI library's script classes, on
// the authored tables' fresh player data: rows are rect objects with a child
// of each widget name, every sound clip is found by its path (each one-shot
// is recorded), the hub screen exists, and the windows the controls open go
// with the test.

#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Flow/SceneMain.h"
#include "Managed/Game/Tests/GameUITestSupport.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"

#include <string>
#include <vector>

namespace GameTests
{
// A text whose preferred width the test gives, as a font would measure it.
class MeasuredText : public OrvexEngine::UI::Text
{
public:
    float get_preferredWidth() override { return width; }

    float width;
};

class ControlTest : public GameUITest
{
public:
    // What the rows' callbacks reported during the test, in order.
    static std::vector<std::string>& Reports();

protected:
    void SetUp() override;
    void TearDown() override;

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
    // The hub's current sub-screen is a new one of class T, not entered.
    template<class T>
    T* ShowOnHub()
    {
        T* screen = Game::BaseState::AddChildState<T>(m_Hub->get_gameObject());
        m_Hub->currentState = screen;
        return screen;
    }
    // The stock trade panel's prefab, built in code and listed under its path.
    OrvexEngine::GameObject* AddTradePanelPrefab();
    // The clips played since the last call, by path.
    std::vector<std::string> TakeSounds();
    static std::string Clip(Game::GameAssets::SoundClip clip);
    // The texts of the message boxes up now, as TakeBoxTexts gives them, each
    // marked "(plain)" when it is not centred or calls something back: the
    // rows' boxes are centred and call nothing back.
    std::vector<std::string> TakeRowBoxTexts();
    // A message box's texts as TakeBoxTexts gives them.
    static std::string BoxText(const char16_t* title, const char16_t* text)
    {
        return Moxtar::ToUTF8(Moxtar::NewString(title)) + "|" + Moxtar::ToUTF8(Moxtar::NewString(text));
    }
    static std::string TextOf(OrvexEngine::UI::Text* text) { return Moxtar::ToUTF8(text->get_text()); }
    static Game::PlayerData* Player() { return Game::RuntimeData::get_PlayerData(); }
    // The tables' row or the player's entry with the id.
    template<class E>
    static E* ById(System::Collections::Generic::List<E*>* list, int32_t id)
    {
        for (E* element : *list)
            if (element->id == id)
                return element;
        return nullptr;
    }

    Game::SceneMain* m_Hub = nullptr;
};
} // namespace GameTests
