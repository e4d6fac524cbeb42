#pragma once

// The game service's own screens: the achievements, a leaderboard and the
// local player's sign-in. Each is a view controller that a caller shows over
// another view controller; the user's finishing with it only tells its
// delegate, and the controller it is shown over takes it away again. Their
// contents are the service's; only showing, finishing and dismissal are
// modelled. Main thread only.

#include "Platform/Host/HostViews.h"

#include <string>

class GameServiceScreen;

class GameServiceScreenDelegate
{
public:
    virtual ~GameServiceScreenDelegate() = default;
    virtual void GameServiceScreenDidFinish(GameServiceScreen& screen) = 0;
};

class GameServiceScreen : public HostViewController
{
public:
    enum Kind
    {
        kAchievements,
        kLeaderboard,
        kSignIn,
    };

    explicit GameServiceScreen(Kind kind) : m_Kind(kind) {}
    // A screen still shown is taken away first.
    ~GameServiceScreen() override;

    Kind GetKind() const { return m_Kind; }
    GameServiceScreenDelegate* GetDelegate() const { return m_Delegate; }
    void SetDelegate(GameServiceScreenDelegate* delegate) { m_Delegate = delegate; }
    // A leaderboard's category (empty: the default one) and time scope.
    const std::string& GetCategory() const { return m_Category; }
    void SetCategory(const std::string& category) { m_Category = category; }
    int GetTimeScope() const { return m_TimeScope; }
    void SetTimeScope(int timeScope) { m_TimeScope = timeScope; }

    // The controller the screen is shown over; null when not shown.
    HostViewController* GetPresenter() const { return m_Presenter; }
    bool WasPresentedAnimated() const { return m_PresentedAnimated; }

    // The user is done with the screen: its delegate hears it, last (the
    // delegate may destroy the screen).
    void Finish();

private:
    friend bool GameServicePresentScreen(HostViewController&, GameServiceScreen&, bool);
    friend void GameServiceDismissScreen(HostViewController&, bool);

    Kind m_Kind;
    GameServiceScreenDelegate* m_Delegate = nullptr;
    std::string m_Category;
    int m_TimeScope = 0;
    HostViewController* m_Presenter = nullptr;
    bool m_PresentedAnimated = false;
};

// Shows the screen over the controller, whose view disappears. A controller
// shows one screen at a time: false when it shows one already or the screen
// is shown elsewhere.
bool GameServicePresentScreen(HostViewController& presenter, GameServiceScreen& screen, bool animated);
// The controller takes its screen away and its view appears again; nothing
// when it shows none.
void GameServiceDismissScreen(HostViewController& presenter, bool animated);
// The screen the controller shows; null when none.
GameServiceScreen* GameServiceGetPresentedScreen(const HostViewController& presenter);
