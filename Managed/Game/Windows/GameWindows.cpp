/*
 * Binds, opens and closes windows that share a canvas, an animated panel and the hub's pause flag.
 * A window has to go through one of the two Bind methods before Open, which uses the rootAnimator
 * they set.
 */
#include "Managed/Game/Windows/GameWindows.h"

#include "Managed/Game/Flow/SceneMain.h"

namespace Game
{
void GameWindows::BindCanvasAndPanel(SceneState* window, const char16_t* panelName)
{
    window->canvas = Moxtar::NotNull(window->get_Root())->GetComponent<OrvexEngine::Canvas>();
    window->rootAnimator = Child<OrvexEngine::Animator>(window->get_Root(), panelName);
}

void GameWindows::BindGrowingPanel(SceneState* window, const char16_t* panelName)
{
    BindCanvasAndPanel(window, panelName);
    Moxtar::NotNull(window->rootAnimator)->get_transform()->set_localScale(OrvexEngine::Vector3{0.0f, 0.0f, 0.0f});
}

void GameWindows::Open(SceneState* window)
{
    window->Show(true);
    Moxtar::NotNull(window->rootAnimator)->Rebind();
    SetHubPaused(true);
}

void GameWindows::Close(SceneState* window)
{
    window->Show(false);
    SetHubPaused(false);
}

void GameWindows::SetHubPaused(bool paused)
{
    // With no hub there is nothing to hold. The flag is a plain bool, not a count, so the latest
    // call decides.
    if (SceneMain* hub = SceneMain::get_Instance(); OrvexEngine::Object::op_Inequality(hub, nullptr))
        hub->paused = paused;
}

namespace
{
const auto s_GameWindows = Moxtar::ClassBuilder<GameWindows>(kGameAssemblyName, "", "GameWindows");
} // namespace
} // namespace Game
