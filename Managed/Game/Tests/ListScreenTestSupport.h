#pragma once

// The hub's list screens on the rows' fixture: each screen's interface built
// in code under the names the screen binds, with a row template under its
// grid holding a child of each widget name its row control binds, added to
// the hub's object and set up as the hub sets it up; the hub's gated tabs
// have markers that blink, and the windows the screens open have their
// prefabs.

#include "Managed/Game/Screens/SceneCompany.h"
#include "Managed/Game/Screens/SceneDorm.h"
#include "Managed/Game/Screens/SceneStock.h"
#include "Managed/Game/Screens/SceneTraining.h"
#include "Managed/Game/Screens/SceneWorks.h"
#include "Managed/Game/Tests/ControlTestSupport.h"

#include <initializer_list>

namespace GameTests
{
class ListScreenTest : public ControlTest
{
protected:
    // A list's grid cells: their height and the space between them.
    static constexpr float kCellHeight = 120.0f;
    static constexpr float kCellSpacing = 8.0f;
    static constexpr float kRowPitch = kCellHeight + kCellSpacing;
    // The stock screen's viewport height.
    static constexpr float kViewportHeight = 500.0f;

    void SetUp() override;
    void TearDown() override;

    // Each screen, its interface built; Init has run, as the hub runs it,
    // for all but the stock screen, which sets itself up on its first enter.
    Game::SceneCompany* MakeCompanyScreen();
    Game::SceneDorm* MakeDormScreen();
    Game::SceneStock* MakeStockScreen();
    Game::SceneTraining* MakeTrainingScreen();
    Game::SceneWorks* MakeWorksScreen();
    // What the hub does to show a sub-screen.
    void Enter(Game::SceneState* screen) { m_Hub->ChangeState(screen); }
    // The grid's height as the list sized it.
    static float ListHeight(OrvexEngine::UI::GridLayoutGroup* grid);
    // Whether the marker still has a blink.
    static bool Blinks(OrvexEngine::UI::Image* marker);

private:
    struct RowWidgets
    {
        std::initializer_list<const char16_t*> texts;
        std::initializer_list<const char16_t*> images;
        std::initializer_list<const char16_t*> buttons;
        std::initializer_list<const char16_t*> objects;
    };
    OrvexEngine::RectTransform* RectChild(OrvexEngine::RectTransform* parent, const char16_t* name)
    {
        return MakeRect(Moxtar::ToUTF8(Moxtar::NewString(name)).c_str(), parent);
    }
    // A root with a canvas, as a screen's prefab has, with an animated panel
    // (named as the stock and training screens bind it).
    OrvexEngine::RectTransform* MakeScreenRoot(const char* name, OrvexEngine::RectTransform*& panel);
    // A one-column grid of the list's cells under `parent`.
    OrvexEngine::RectTransform* MakeGrid(OrvexEngine::RectTransform* parent, const char16_t* name);
    // A row template under the grid: a button itself with an image, and the
    // widget children.
    void MakeRowTemplate(OrvexEngine::RectTransform* grid, const char16_t* name, const RowWidgets& widgets);
    template<class S>
    S* AddScreen(OrvexEngine::RectTransform* root);
};
} // namespace GameTests
