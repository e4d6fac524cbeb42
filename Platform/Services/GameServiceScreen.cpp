/*
 * Shows and dismisses screens by keeping two links in step: the map from controller to screen, and
 * the screen's own pointer to its controller. Presenting sets both, dismissing clears both, and
 * the two controllers get their appearance callbacks around the change.
 */
#include "Platform/Services/GameServiceScreen.h"

#include <map>

namespace
{
// Each controller's shown screen.
std::map<const HostViewController*, GameServiceScreen*> gPresented;
} // namespace

GameServiceScreen::~GameServiceScreen()
{
    // Without this the map would keep a pointer to a destroyed screen. Overrides in a derived
    // class are already gone here, so they miss these callbacks.
    if (m_Presenter != nullptr)
        GameServiceDismissScreen(*m_Presenter, false);
}

void GameServiceScreen::Finish()
{
    if (m_Delegate != nullptr)
        m_Delegate->GameServiceScreenDidFinish(*this);
}

bool GameServicePresentScreen(HostViewController& presenter, GameServiceScreen& screen, bool animated)
{
    if (screen.m_Presenter != nullptr || gPresented.count(&presenter) != 0)
        return false;
    presenter.ViewWillDisappear();
    screen.ViewWillAppear();
    gPresented[&presenter] = &screen;
    screen.m_Presenter = &presenter;
    screen.m_PresentedAnimated = animated;
    presenter.ViewDidDisappear();
    screen.ViewDidAppear();
    return true;
}

void GameServiceDismissScreen(HostViewController& presenter, bool)
{
    const auto found = gPresented.find(&presenter);
    if (found == gPresented.end())
        return;
    GameServiceScreen& screen = *found->second;
    screen.ViewWillDisappear();
    presenter.ViewWillAppear();
    // Both links are cleared before the did callbacks, so those find the controller free for
    // another screen.
    gPresented.erase(found);
    screen.m_Presenter = nullptr;
    screen.ViewDidDisappear();
    presenter.ViewDidAppear();
}

GameServiceScreen* GameServiceGetPresentedScreen(const HostViewController& presenter)
{
    const auto found = gPresented.find(&presenter);
    return found != gPresented.end() ? found->second : nullptr;
}
